#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "../key_wait.hpp"
#include "../platform.hpp"
#include "../rgb_pixels.hpp"
#include "../text_palette.hpp"
#include "picture_drawing.hpp"

namespace zorvane {

namespace window {
class InterruptWatch;
class SdlWindow;
struct WindowInput;
}  // namespace window

// The window's pixels as they stand.
using WindowPixels = RgbPixels;

// The console's display, key source and way out in a window of its own: the VGA's text mode
// picture, scaled whole and centred, and every key-down of the keyboard. Between events the
// program sleeps in the window system's event wait until the next key, deadline or blink.
class WindowPlatform final : public Display,
                             public KeySource,
                             public ProgramExit,
                             private WaitPlatform {
 public:
  // Nothing when no window opens; one line on standard error says why.
  static std::unique_ptr<WindowPlatform> open(const Clock& clock);

  WindowPlatform(const WindowPlatform&) = delete;
  WindowPlatform& operator=(const WindowPlatform&) = delete;
  WindowPlatform(WindowPlatform&&) = delete;
  WindowPlatform& operator=(WindowPlatform&&) = delete;
  ~WindowPlatform() override;

  void show(const Cells& cells) override;
  void show_final(const Cells& cells, CursorPlace cursor) override;
  std::optional<KeyDown> next_key_down(const Wait& wait) override;
  // The window closes and the process ends.
  [[noreturn]] void end_program(int status) override;

  // Runs last before the process ends, however it ends: the audio device is closed there.
  void on_ending(std::function<void()> last_act) { last_act_ = std::move(last_act); }

  [[nodiscard]] WindowPixels pixels() const;
  [[nodiscard]] window::PictureLayout layout() const { return drawing_.layout(); }
  [[nodiscard]] BlinkPhase blink_phase() const { return key_wait_.blink_phase(); }
  // Asks the window system for a new size of the window's drawable area, and takes it.
  void resize_window(int width_px, int height_px);
  // The window system's number for the window.
  [[nodiscard]] std::uint32_t window_id() const;

 private:
  WindowPlatform(const Clock& clock, std::unique_ptr<window::SdlWindow> window);

  // The wait's input and sleep: the window system's events.
  void take_arrived() override { take_events(); }
  [[nodiscard]] std::optional<Instant> own_wake() const override { return std::nullopt; }
  void sleep(const Sleep& sleep) override;
  void show_blink_phase() override { draw(); }
  void take_events();
  void handle_window_events();
  void handle(const window::WindowInput& input);
  void retarget();
  void draw();

  std::unique_ptr<window::SdlWindow> window_;
  std::unique_ptr<window::InterruptWatch> interrupts_;  // SIGINT as Ctrl+Break
  window::PictureDrawing drawing_;
  // The key-downs translated and not yet taken, and the blink rhythm.
  KeyWait key_wait_;
  Cells picture_;
  bool size_changed_ = false;
  bool exposed_ = false;
  std::function<void()> last_act_;
};

}  // namespace zorvane
