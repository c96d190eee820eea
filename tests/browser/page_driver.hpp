#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "console/rgb_pixels.hpp"

// The console's page in Debian's Chromium, driven headless by playwright-core through
// page_driver.mjs: real key-downs, the canvas's pixels, the tones asked of Web Audio.
namespace zorvane::browser_e2e {

// The canvas's pixels as the page drew them.
using CanvasPixels = RgbPixels;

// A tone as the page asked Web Audio for it, in the audio clock's seconds.
struct PlayedTone {
  double frequency_hz = 0;
  double start_s = 0;
  double stop_s = 0;
};

struct PageStatus {
  std::string text;
  bool offers_again = false;
  std::string problems;  // errors the page's script or console reported
};

// The canvas's place in CSS px and the screen it is on.
struct CanvasBox {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  double ratio = 0;  // device px per CSS px
  double screen_width = 0;
  double screen_height = 0;
  int store_width_px = 0;  // the canvas's backing store
};

// Where the screenshot shows the canvas's store pixel for pixel, in device px; nothing when it
// does not.
struct StoreOnScreen {
  int left = 0;
  int top = 0;
};

// A screen the page can be opened on.
struct Screen {
  std::string viewport;  // WIDTHxHEIGHT in CSS px
  double ratio = 1;
  bool mobile = false;
};

struct PageOptions {
  double device_scale = 1;
  std::string viewport = "800x500";
};

class PageDriver {
 public:
  // Opens the page; nothing when the browser or the driver cannot start (why_not says why).
  static std::unique_ptr<PageDriver> open(const std::string& url, const PageOptions& options,
                                          std::string& why_not);
  PageDriver(const PageDriver&) = delete;
  PageDriver& operator=(const PageDriver&) = delete;
  PageDriver(PageDriver&&) = delete;
  PageDriver& operator=(PageDriver&&) = delete;
  ~PageDriver();

  // Playwright's key names: "Shift", "Enter", "Control+Pause", "m".
  bool press(const std::string& key);
  bool down(const std::string& key);
  bool up(const std::string& key);
  // Presses the key the number of times, each time waiting for the frame drawn after it, and
  // then the gap.
  bool press_until_drawn(const std::string& key, int count, int gap_ms);
  bool click(const std::string& selector);
  bool screenshot(const std::string& file);
  bool close_page();
  // The page again, on another screen, in a new browser context of the same browser.
  bool open_on(const Screen& screen);
  // The screen's device px per CSS px changed under the open page.
  bool change_ratio(double ratio);
  CanvasBox canvas_box();
  std::optional<StoreOnScreen> store_on_screen();
  CanvasPixels pixels();
  // The store's picture at one pixel a font pixel, checked in the page to be whole squares of
  // `scale` device pixels; empty where it is not.
  CanvasPixels picture(int& scale);
  std::vector<PlayedTone> tones();
  // From each key-down to its picture drawn, and to the frame after it.
  std::vector<double> latencies_ms();
  std::vector<double> frame_latencies_ms();
  // The main thread's time in the page's handler of each update.
  std::vector<double> update_costs_ms();
  PageStatus status();

 private:
  PageDriver() = default;
  // The answer's result, as JSON text; none when the command failed.
  std::optional<std::string> command(const std::string& line);
  std::vector<double> numbers(const std::string& line);
  CanvasPixels pixels_of(const std::string& line, int* scale);

  std::unique_ptr<harness::PipedChild> driver_;
  std::unique_ptr<harness::LineReader> answers_;
  std::string last_error_;
};

}  // namespace zorvane::browser_e2e
