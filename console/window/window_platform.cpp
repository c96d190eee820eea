#include "window_platform.hpp"

#include <cstdlib>
#include <string>

#include "../standard_error.hpp"
#include "interrupt_watch.hpp"
#include "key_translation.hpp"
#include "window_setup.hpp"

namespace zorvane {

namespace {

constexpr std::int64_t cycles_per_ms = timer_hz / 1000;

// Reused from one look at the events to the next, so that a look allocates nothing; kept here
// rather than in the platform so that its header stays free of SDL's types.
template <typename Item>
std::vector<Item>& reused_buffer() {
  static std::vector<Item> items = [] {
    std::vector<Item> reserved;
    reserved.reserve(256);
    return reserved;
  }();
  return items;
}

bool is_close(const SDL_Event& event) {
  return event.type == SDL_QUIT ||
         (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
}

}  // namespace

std::unique_ptr<WindowPlatform> WindowPlatform::open(const Clock& clock) {
  // SDL would otherwise turn Ctrl+C in the starting terminal into a close of the window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window stays as it is when it loses the focus in full screen.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  std::unique_ptr<window::SdlWindow> window = window::SdlWindow::open();
  if (!window) {
    say_on_stderr(std::string("zorvane: cannot open a window: ") + SDL_GetError() + "\n");
    return nullptr;
  }
  return std::unique_ptr<WindowPlatform>(new WindowPlatform(clock, std::move(window)));
}

WindowPlatform::WindowPlatform(const Clock& clock, std::unique_ptr<window::SdlWindow> window)
    : window_(std::move(window)), interrupts_(window::InterruptWatch::install()), key_wait_(clock) {
  retarget();
}

WindowPlatform::~WindowPlatform() = default;

void WindowPlatform::show(const Cells& cells) {
  picture_ = cells;
  key_wait_.picture_shown(cells);
  draw();
}

void WindowPlatform::show_final(const Cells& cells, CursorPlace /*cursor*/) {
  picture_ = cells;
  key_wait_.blink_stopped();
  draw();
}

std::optional<KeyDown> WindowPlatform::next_key_down(const Wait& wait) {
  return key_wait_.next_key_down(wait, *this);
}

// The window goes with the process: taking SDL's video down first can race with its own wake-up
// message to the window, which the X server then refuses as sent to a window that is gone.
void WindowPlatform::end_program(int status) {
  if (last_act_) {
    last_act_();
  }
  std::exit(status);
}

WindowPixels WindowPlatform::pixels() const {
  const window::PixelTarget target = window_->target();
  WindowPixels read{target.width_px, target.height_px, {}};
  read.pixels.reserve(static_cast<std::size_t>(target.width_px) *
                      static_cast<std::size_t>(target.height_px));
  for (int y = 0; y < target.height_px; ++y) {
    for (int x = 0; x < target.width_px; ++x) {
      read.pixels.push_back(window_->color_at(x, y));
    }
  }
  return read;
}

void WindowPlatform::resize_window(int width_px, int height_px) {
  SDL_SetWindowSize(window_->handle(), width_px, height_px);
  take_events();
}

std::uint32_t WindowPlatform::window_id() const { return window_->id(); }

void WindowPlatform::take_events() {
  std::vector<SDL_Event>& events = reused_buffer<SDL_Event>();
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    events.push_back(event);
  }
  for (const SDL_Event& taken : events) {
    if (is_close(taken)) {
      end_program(0);
    }
    if (taken.type == SDL_KEYMAPCHANGED) {
      window_->learn_keymap();
    }
    if (interrupts_ && interrupts_->is_interrupt(taken)) {
      key_wait_.arrive(KeyDown::ctrl_break());
    }
    if (taken.type == SDL_WINDOWEVENT) {
      size_changed_ = size_changed_ || taken.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
      exposed_ = exposed_ || taken.window.event == SDL_WINDOWEVENT_EXPOSED;
    }
  }
  std::vector<window::WindowInput>& inputs = reused_buffer<window::WindowInput>();
  inputs.clear();
  window::translate_key_events(events, window_->right_alt(), inputs);
  events.clear();
  for (const window::WindowInput& input : inputs) {
    handle(input);
  }
  handle_window_events();
}

void WindowPlatform::handle(const window::WindowInput& input) {
  switch (input.kind) {
    case window::WindowInput::Kind::key_down:
      key_wait_.arrive(input.key_down);
      return;
    case window::WindowInput::Kind::toggle_full_screen:
      window_->toggle_full_screen();
      size_changed_ = true;
      return;
  }
}

void WindowPlatform::handle_window_events() {
  if (size_changed_) {
    size_changed_ = false;
    exposed_ = false;
    retarget();
    draw();
    return;
  }
  if (exposed_) {
    exposed_ = false;
    if (window_->shown_size_changed()) {
      retarget();
      draw();
      return;
    }
    window_->present_whole();
  }
}

void WindowPlatform::retarget() {
  if (window_->take_surface()) {
    drawing_.retarget(window_->target(), window_->colors());
  }
}

void WindowPlatform::draw() { window_->present(drawing_.draw(picture_, key_wait_.blink_phase())); }

// Sleeps in SDL's event wait, which counts in whole milliseconds: a deadline's sleep rounds
// down, so that it ends before the deadline's last stretch, and any other rounds up, so that
// it never ends just short of its moment.
void WindowPlatform::sleep(const Sleep& sleep) {
  int timeout_ms = -1;
  if (sleep.span) {
    const std::int64_t rounding = sleep.wake_for == WakeFor::deadline ? 0 : cycles_per_ms - 1;
    timeout_ms = static_cast<int>((sleep.span->count() + rounding) / cycles_per_ms);
  }
  SDL_Event event;
  const int got =
      timeout_ms == 0 ? SDL_PollEvent(&event) : SDL_WaitEventTimeout(&event, timeout_ms);
  if (got != 0) {
    reused_buffer<SDL_Event>().push_back(event);
  }
}

}  // namespace zorvane
