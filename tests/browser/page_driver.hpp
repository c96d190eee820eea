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
  // A phone's touch screen in place of a mouse (Chromium's mobile emulation).
  bool touch = false;
  // The browser's own autoplay policy: the page's sound starts only from a user's gesture.
  bool sound_needs_gesture = false;
  // Chromium's --host-resolver-rules, for names that lead to this machine; none when empty.
  std::string host_rules{};
  // A browser that runs no WebAssembly (as iOS's Lockdown Mode).
  bool no_webassembly = false;
  // Only the measures of the figures recorded in the page: the tones, the keys sent and the
  // drawings are not, since their recording costs the page's handlers time of its own.
  bool measures_only = false;
};

// What the browser shows for an address it was sent to.
struct LoadedPage {
  int status = 0;
  std::string text;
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
  // The key at a place (KeyboardEvent.code) typing a character (KeyboardEvent.key), as a layout
  // Playwright does not know would: "Digit2", "ě" of a Czech keyboard.
  bool press_at(const std::string& code, const std::string& key);
  bool down(const std::string& key);
  bool up(const std::string& key);
  // Presses the key the number of times, each time waiting for the frame drawn after it, and
  // then the gap.
  bool press_until_drawn(const std::string& key, int count, int gap_ms);
  bool click(const std::string& selector);
  bool tap(const std::string& selector);
  // Text committed as an on-screen keyboard commits it, with no key-downs.
  bool insert_text(const std::string& text);
  // An input method's text as it is being composed; insert_text commits it.
  bool compose_text(const std::string& text);
  // A named key ("Backspace") as an on-screen keyboard may send it, without its place.
  bool press_placeless(const std::string& key);
  // The id of the element that has the focus.
  std::string focused_element();
  // The texts that Chromium's accessibility tree holds for the screen's rows, in order.
  std::vector<std::string> accessible_screen_text();
  // How the accessibility tree has the screen's text announced ("polite"); empty when not live.
  std::string screen_text_live();
  // What the page's Copy text button puts on the clipboard.
  std::string copied_text();
  // The updates that come from now on wait undrawn, until copied_text_with_held.
  bool hold_updates();
  // The held updates drawn and Copy text clicked in the same task, before a frame can come
  // between; the updates after them are held again.
  std::string copied_text_with_held();
  // The states of the page's audio contexts ("running", "suspended"), one word each.
  std::string audio_state();
  // The key-downs the page has sent, each as its code and key ("KeyM m", " m"); any other
  // message as "message" and its first byte.
  std::vector<std::string> sent_keys();
  bool screenshot(const std::string& file);
  bool close_page();
  // Sends the page to another address; none when the browser could not load it at all.
  std::optional<LoadedPage> go_to(const std::string& url);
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
  // The main thread's time in each task the page runs after a frame (the screen's text written).
  std::vector<double> text_costs_ms();
  // The four measures above started afresh.
  bool forget_measures();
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

// The numbers of the JSON list whose opening bracket `list` points at.
std::vector<double> json_numbers(const char* list);

}  // namespace zorvane::browser_e2e
