#pragma once

#include <SDL.h>

#include <memory>
#include <span>
#include <vector>

#include "../text_palette.hpp"
#include "key_translation.hpp"
#include "picture_drawing.hpp"

// The SDL window itself: opened at a whole multiple of the picture that suits the desktop, with
// the project's icon, resizable, in full screen on request, and its pixels in memory to draw into.
namespace zorvane::window {

class SdlWindow {
 public:
  static constexpr const char* title = "ZORVANE";

  // None when the video system or the window does not open; the reason is in SDL_GetError.
  static std::unique_ptr<SdlWindow> open();

  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;
  SdlWindow(SdlWindow&&) = delete;
  SdlWindow& operator=(SdlWindow&&) = delete;
  ~SdlWindow();

  // The window's pixels, taken afresh after every change of size. False when there are none.
  bool take_surface();
  // The window's size is no longer what the pixels are drawn for, though no size event said so:
  // full screen granted after SDL took it as granted.
  [[nodiscard]] bool shown_size_changed() const;
  [[nodiscard]] PixelTarget target() const { return target_; }
  [[nodiscard]] PixelColors colors() const { return colors_; }
  // Puts the changed rectangles on the screen.
  void present(std::span<const PixelRect> changed);
  // Puts all of it on the screen again, as after the window system has lost it.
  void present_whole();
  // The colour of a pixel as drawn.
  [[nodiscard]] Rgb color_at(int x, int y) const;

  void toggle_full_screen();
  // What the keyboard layout makes of the right Alt key, learnt afresh when the layout changes.
  [[nodiscard]] RightAlt right_alt() const { return right_alt_; }
  void learn_keymap();
  [[nodiscard]] Uint32 id() const { return SDL_GetWindowID(window_); }
  [[nodiscard]] SDL_Window* handle() const { return window_; }

 private:
  explicit SdlWindow(SDL_Window* window) : window_(window) {}
  [[nodiscard]] AreaSize shown_size() const;
  void release_shadow();

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;
  // Where the window's pixels are not 32 bits wide, the picture is drawn here and converted.
  SDL_Surface* shadow_ = nullptr;
  PixelTarget target_;
  PixelColors colors_;
  std::vector<SDL_Rect> rects_;
  RightAlt right_alt_ = RightAlt::unknown;
};

}  // namespace zorvane::window
