#include "window_setup.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "window_icon.hpp"
#include "x11_window.hpp"

namespace zorvane::window {

namespace {

// Where SDL knows no desktop, as under the offscreen driver.
constexpr int scale_without_a_desktop = 2;

int opening_scale_for_desktop() {
  SDL_Rect desktop{};
  SDL_Rect usable{};
  if (SDL_GetDisplayBounds(0, &desktop) != 0 || SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    return scale_without_a_desktop;
  }
  return opening_scale(AreaSize{desktop.w, desktop.h}, AreaSize{usable.w, usable.h});
}

// The desktop entry's icon, for the window's title bar and the task switcher.
void give_icon(SDL_Window* window) {
  IconPixels pixels = icon_pixels();
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      pixels.data(), icon_size_px, icon_size_px, 32, icon_size_px * 4, SDL_PIXELFORMAT_ARGB8888);
  if (icon != nullptr) {
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
  }
}

std::string_view environment(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr ? std::string_view(value) : std::string_view();
}

bool same_name(std::string_view one, std::string_view other) {
  return std::equal(one.begin(), one.end(), other.begin(), other.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

// SDL_VIDEODRIVER is a list of names separated by commas, as SDL reads it.
bool named_in_driver_list(std::string_view driver, std::string_view list) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (same_name(list.substr(0, comma), driver)) {
      return true;
    }
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return false;
}

// Where no display answers, SDL falls back to drivers that show nothing, and the program would
// wait for keys nobody can type; they are for pictures and tests, which name them outright.
bool shows_nothing_unasked(std::string_view driver) {
  return (driver == "offscreen" || driver == "dummy") &&
         !named_in_driver_list(driver, environment("SDL_VIDEODRIVER"));
}

// Unless a driver is named, only those of the displays named are tried: the others would fail
// too, and some of them say so on standard error.
void try_only_the_named_displays() {
  if (!environment("SDL_VIDEODRIVER").empty()) {
    return;
  }
  const bool x11 = !environment("DISPLAY").empty();
  const bool wayland = !environment("WAYLAND_DISPLAY").empty();
  if (x11 != wayland) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland");
  }
}

void say_no_display_answers() {
  std::string named;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (!environment(variable).empty()) {
      named += (named.empty() ? " at " : " nor at ") + std::string(variable) + "=" +
               std::string(environment(variable));
    }
  }
  SDL_SetError("no display answers%s", named.c_str());
}

PixelColors colors_in(const SDL_PixelFormat* format) {
  PixelColors colors;
  for (std::size_t color = 0; color < text_palette.size(); ++color) {
    const Rgb rgb = text_palette[color];
    colors.text[color] = SDL_MapRGB(format, rgb.red, rgb.green, rgb.blue);
  }
  colors.black = SDL_MapRGB(format, 0, 0, 0);
  return colors;
}

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::open() {
  try_only_the_named_displays();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    say_no_display_answers();
    return nullptr;
  }
  if (shows_nothing_unasked(SDL_GetCurrentVideoDriver())) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    say_no_display_answers();
    return nullptr;
  }
  const int scale = opening_scale_for_desktop();
  SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        picture_width_px * scale, picture_height_px * scale,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, picture_width_px, picture_height_px);
  give_icon(window);
  // X11 (and the offscreen driver) show the window's pixels themselves, rectangle by rectangle,
  // where SDL would otherwise send the whole picture through OpenGL at every change. Elsewhere,
  // as on Wayland, SDL's own way is the only one.
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  if (driver == "x11" || driver == "offscreen") {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  std::unique_ptr<SdlWindow> opened(new SdlWindow(window));
  if (!opened->take_surface()) {
    return nullptr;
  }
  opened->learn_keymap();
  SDL_StartTextInput();
  return opened;
}

SdlWindow::~SdlWindow() {
  release_shadow();
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlWindow::take_surface() {
  release_shadow();
  surface_ = SDL_GetWindowSurface(window_);
  if (surface_ == nullptr) {
    target_ = PixelTarget{};
    return false;
  }
  SDL_Surface* drawn = surface_;
  if (surface_->format->BytesPerPixel != 4) {
    shadow_ =
        SDL_CreateRGBSurfaceWithFormat(0, surface_->w, surface_->h, 32, SDL_PIXELFORMAT_XRGB8888);
    if (shadow_ == nullptr) {
      target_ = PixelTarget{};
      return false;
    }
    drawn = shadow_;
  }
  const AreaSize shown = shown_size();
  target_ = PixelTarget{static_cast<std::uint32_t*>(drawn->pixels), drawn->pitch / 4,
                        shown.width_px, shown.height_px};
  colors_ = colors_in(drawn->format);
  return true;
}

void SdlWindow::present(std::span<const PixelRect> changed) {
  if (changed.empty() || surface_ == nullptr) {
    return;
  }
  rects_.clear();
  for (const PixelRect& rect : changed) {
    SDL_Rect sdl_rect{rect.left_px, rect.top_px, rect.width_px, rect.height_px};
    if (shadow_ != nullptr) {
      SDL_BlitSurface(shadow_, &sdl_rect, surface_, &sdl_rect);
    }
    rects_.push_back(sdl_rect);
  }
  SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
}

void SdlWindow::present_whole() {
  present(std::array<PixelRect, 1>{PixelRect{0, 0, target_.width_px, target_.height_px}});
}

Rgb SdlWindow::color_at(int x, int y) const {
  const SDL_Surface* drawn = shadow_ != nullptr ? shadow_ : surface_;
  const std::uint32_t value = target_.pixels[static_cast<std::ptrdiff_t>(y) * target_.pitch_px + x];
  Rgb rgb;
  SDL_GetRGB(value, drawn->format, &rgb.red, &rgb.green, &rgb.blue);
  return rgb;
}

void SdlWindow::toggle_full_screen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool SdlWindow::shown_size_changed() const {
  const AreaSize shown = shown_size();
  return surface_ != nullptr &&
         (shown.width_px != target_.width_px || shown.height_px != target_.height_px);
}

// The part of the surface that the window shows: all of it, unless the window system kept the
// window smaller than SDL takes it to be (full screen that nobody granted). The surface is shown
// from its top left corner.
AreaSize SdlWindow::shown_size() const {
  const AreaSize surface{surface_->w, surface_->h};
  const std::optional<AreaSize> window = x11_window_size(window_);
  if (!window) {
    return surface;
  }
  return AreaSize{std::min(surface.width_px, window->width_px),
                  std::min(surface.height_px, window->height_px)};
}

void SdlWindow::learn_keymap() { right_alt_ = x11_right_alt(window_).value_or(RightAlt::unknown); }

void SdlWindow::release_shadow() {
  if (shadow_ != nullptr) {
    SDL_FreeSurface(shadow_);
    shadow_ = nullptr;
  }
}

}  // namespace zorvane::window
