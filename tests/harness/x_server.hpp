#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "child_process.hpp"
#include "console/window/window_platform.hpp"

struct _XDisplay;

// A private X server for one test: Xvfb on a display number it picks itself, a connection to
// it, and the program started on it.
namespace zorvane::harness {

class XServer {
 public:
  // None when Xvfb does not start; the reason is in the failure message of the test.
  static std::unique_ptr<XServer> start(std::string& why_not);

  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  XServer(XServer&&) = delete;
  XServer& operator=(XServer&&) = delete;
  ~XServer();

  [[nodiscard]] const std::string& display_name() const { return name_; }

  // The top-level window with the title, once it is mapped (up to the time limit).
  std::optional<unsigned long> wait_for_window(const std::string& title, int limit_ms);
  // The window's pixels as the server holds them.
  WindowPixels capture(unsigned long window);
  // A key pressed and released through XTEST, by its X key name ("space", "m", "Shift_L") or its
  // place in angle brackets ("<RALT>"), or keys held together ("Control_L+Pause").
  void tap(unsigned long window, const std::string& key_name);
  // A property of 32-bit items (CARDINAL), such as _NET_WM_ICON; empty when the window has none.
  std::vector<unsigned long> cardinals(unsigned long window, const std::string& property);
  // What a window manager sends when the window's close button is pressed.
  void ask_to_close(unsigned long window);

  // The display's keyboard layout set with setxkbmap; false, with the reason, when it fails.
  bool set_layout(const std::string& layout, std::string& why_not);
  // Debian's openbox managing the display's windows from now on, as on a desktop; false, with
  // the reason, when it does not take the display over.
  bool start_window_manager(std::string& why_not);
  // What a pager or `wmctrl -c` sends: a request to the window manager to close the window,
  // which the manager passes on in its own way.
  void ask_manager_to_close(unsigned long window);
  // The window's size as the server has it; none for a window that is gone.
  std::optional<std::pair<int, int>> size_of(unsigned long window);

 private:
  XServer(std::unique_ptr<Child> server, std::string name, _XDisplay* connection)
      : server_(std::move(server)), name_(std::move(name)), connection_(connection) {}

  std::unique_ptr<Child> server_;
  std::string name_;
  _XDisplay* connection_;
  std::unique_ptr<ExecArguments> manager_arguments_;
  std::unique_ptr<Child> manager_;
};

// The program started on the display, with standard input and output no terminal; killed at the
// end if still running.
class WindowProgram {
 public:
  enum class Start : std::uint8_t {
    with_window_option,  // zorvane --window
    as_from_a_launcher,  // zorvane alone, which finds no terminal but a display
  };
  explicit WindowProgram(const std::string& display_name, Start start = Start::with_window_option);
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;
  WindowProgram(WindowProgram&&) = delete;
  WindowProgram& operator=(WindowProgram&&) = delete;
  ~WindowProgram() = default;

  // The exit status once it has ended within the limit; none if it still runs.
  std::optional<int> wait_for_end(int limit_ms);
  // CPU time used so far, user and system, in milliseconds.
  [[nodiscard]] double cpu_ms() const;
  // The same for the program's main thread alone, which draws and waits for events.
  [[nodiscard]] double main_thread_cpu_ms() const;
  [[nodiscard]] pid_t pid() const { return program_.pid(); }

 private:
  ExecArguments exec_arguments_;
  Child program_;
};

}  // namespace zorvane::harness

// The names the window's end-to-end tests have always used.
namespace zorvane::window_e2e {
using harness::WindowProgram;
using harness::XServer;
}  // namespace zorvane::window_e2e
