#include "x_server.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "process_cpu.hpp"

namespace zorvane::harness {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Xvfb writes the display number it chose to this descriptor once it listens.
std::optional<std::string> read_display_number(int fd, int limit_ms) {
  // The number may arrive in pieces, so they are joined until a newline shows it is whole: "1" and
  // then "7\n" give "17".
  std::string number;
  const auto until = steady_clock::now() + milliseconds(limit_ms);
  while (steady_clock::now() < until) {
    pollfd ready{fd, POLLIN, 0};
    // Waiting in slices of 100 ms lets the loop look at its limit again; a timeout and an
    // interrupted poll both just go round once more.
    if (poll(&ready, 1, 100) <= 0) {
      continue;
    }
    std::array<char, 32> bytes{};
    const ssize_t count = read(fd, bytes.data(), bytes.size());
    // A count of zero means that no writing end is open any more, so no number can follow.
    if (count <= 0) {
      return std::nullopt;
    }
    number.append(bytes.data(), static_cast<std::size_t>(count));
    if (number.find('\n') != std::string::npos) {
      return number.substr(0, number.find('\n'));
    }
  }
  return std::nullopt;
}

std::string window_title(::Display* connection, Window window) {
  char* name = nullptr;
  if (XFetchName(connection, window, &name) == 0 || name == nullptr) {
    // A window without a name reads as one with an empty title.
    return {};
  }
  std::string title(name);
  XFree(name);
  return title;
}

bool is_viewable(::Display* connection, Window window) {
  // A window can vanish before it is asked about; the call then returns zero, which counts as not
  // viewable.
  XWindowAttributes attributes{};
  return XGetWindowAttributes(connection, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// Xlib's default handler ends the process on an error such as BadWindow. With this one the failing
// call reports through its own result instead.
int ignore_x_errors(::Display* /*connection*/, XErrorEvent* /*error*/) { return 0; }

// The position of a channel's lowest bit and its width in a pixel value.
int shift_of(unsigned long mask) {
  // 0xFF0000 gives 16. An empty mask has no bit to stop at, so it is tested for and gives 0.
  int shift = 0;
  while (mask != 0 && (mask & 1UL) == 0) {
    mask >>= 1U;
    ++shift;
  }
  return shift;
}

// A key by its X key name ("e", "at", "Return"), or by the place XKB names in angle brackets
// ("<RALT>"), whatever the layout puts there.
KeyCode keycode_of(::Display* connection, const std::string& name) {
  if (name.size() < 3 || name.front() != '<' || name.back() != '>') {
    return XKeysymToKeycode(connection, XStringToKeysym(name.c_str()));
  }
  const std::string place = name.substr(1, name.size() - 2);
  // Asking for no map components still yields a keyboard description with its key code range,
  // which XkbGetNames then fills with the names.
  XkbDescPtr keyboard = XkbGetMap(connection, 0, XkbUseCoreKbd);
  KeyCode found = 0;
  if (keyboard != nullptr && XkbGetNames(connection, XkbKeyNamesMask, keyboard) == Success) {
    for (int code = keyboard->min_key_code; code <= keyboard->max_key_code && found == 0; ++code) {
      // An XKB key name is four bytes with no terminator when it fills them, as "RALT" does, so
      // the comparison is bounded.
      if (std::strncmp(keyboard->names->keys[code].name, place.c_str(), XkbKeyNameLength) == 0) {
        found = static_cast<KeyCode>(code);
      }
    }
  }
  if (keyboard != nullptr) {
    XkbFreeKeyboard(keyboard, 0, True);
  }
  return found;
}

}  // namespace

std::unique_ptr<XServer> XServer::start(std::string& why_not) {
  std::array<int, 2> number_pipe{};
  if (pipe(number_pipe.data()) != 0) {
    why_not = "no pipe";
    return nullptr;
  }
  const std::string fd = std::to_string(number_pipe[1]);
  // The pipe is made without close-on-exec, so its writing end keeps its number across exec and
  // can be named on the command line. -noreset keeps the server from resetting when its last
  // client leaves.
  const ExecArguments xvfb(
      Command{"Xvfb",
              {"-displayfd", fd, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"},
              this_environment()});
  auto server = std::make_unique<Child>(
      [&] {
        close(number_pipe[0]);
        xvfb.exec();
      },
      Ending::terminate);
  // The parent's copy of the writing end has to go before the read: while it is open, an Xvfb that
  // died early would give no end of file and the wait would last the full 20 seconds.
  close(number_pipe[1]);
  const std::optional<std::string> number = read_display_number(number_pipe[0], 20000);
  close(number_pipe[0]);
  if (!number) {
    why_not = "Xvfb did not start (is the xvfb package installed?)";
    return nullptr;
  }
  const std::string name = ":" + *number;
  ::Display* connection = XOpenDisplay(name.c_str());
  if (connection == nullptr) {
    why_not = "no connection to Xvfb on " + name;
    return nullptr;
  }
  // Xlib keeps one error handler for the whole process, not one for each connection.
  XSetErrorHandler(ignore_x_errors);
  return std::unique_ptr<XServer>(new XServer(std::move(server), name, connection));
}

// Runs before the members are destroyed, so the connection closes while server_ still holds the
// Xvfb process.
XServer::~XServer() { XCloseDisplay(connection_); }

namespace {

// The viewable window with the title under the given one, at any depth: a window manager puts
// each top-level window into a frame of its own.
std::optional<Window> viewable_with_title(::Display* connection, Window under,
                                          const std::string& title) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(connection, under, &root, &parent, &children, &count) == 0) {
    return std::nullopt;
  }
  std::optional<Window> found;
  for (unsigned int index = 0; index < count && !found; ++index) {
    if (window_title(connection, children[index]) == title &&
        is_viewable(connection, children[index])) {
      found = children[index];
    } else {
      found = viewable_with_title(connection, children[index], title);
    }
  }
  XFree(children);
  return found;
}

bool has_property(::Display* connection, Window window, const char* property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long bytes_after = 0;
  unsigned char* data = nullptr;
  const Atom name = XInternAtom(connection, property, False);
  const bool read = XGetWindowProperty(connection, window, name, 0, 1, False, AnyPropertyType,
                                       &type, &format, &count, &bytes_after, &data) == Success;
  if (data != nullptr) {
    XFree(data);
  }
  return read && type != None;
}

}  // namespace

std::optional<unsigned long> XServer::wait_for_window(const std::string& title, int limit_ms) {
  const auto until = steady_clock::now() + milliseconds(limit_ms);
  while (steady_clock::now() < until) {
    const std::optional<Window> found =
        viewable_with_title(connection_, DefaultRootWindow(connection_), title);
    if (found) {
      return *found;
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
  return std::nullopt;
}

WindowPixels XServer::capture(unsigned long window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(connection_, window, &attributes) == 0) {
    return {};
  }
  // The server refuses this for a window that is unmapped or reaches off the screen, or that
  // shrank since its size was read; the image is then null and the result empty.
  XImage* image = XGetImage(connection_, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    return {};
  }
  WindowPixels pixels{attributes.width, attributes.height, {}};
  pixels.pixels.reserve(static_cast<std::size_t>(attributes.width) *
                        static_cast<std::size_t>(attributes.height));
  const int red_shift = shift_of(image->red_mask);
  const int green_shift = shift_of(image->green_mask);
  const int blue_shift = shift_of(image->blue_mask);
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      const unsigned long value = XGetPixel(image, x, y);
      // Pixels go in row by row, so (x, y) lands at y * width + x. With the red mask 0xFF0000 the
      // value 0x336699 is shifted by 16 to give red 0x33. The 0xFF fits the eight-bit channels of
      // the 24-bit screen.
      pixels.pixels.push_back(Rgb{static_cast<std::uint8_t>((value >> red_shift) & 0xFF),
                                  static_cast<std::uint8_t>((value >> green_shift) & 0xFF),
                                  static_cast<std::uint8_t>((value >> blue_shift) & 0xFF)});
    }
  }
  XDestroyImage(image);
  return pixels;
}

void XServer::tap(unsigned long window, const std::string& key_name) {
  // With no window manager the keyboard follows the pointer: it is put over the window.
  XWindowAttributes attributes{};
  XGetWindowAttributes(connection_, window, &attributes);
  // With None as the source window the move is absolute: the pointer goes to the middle of the
  // window wherever it was before.
  XWarpPointer(connection_, None, window, 0, 0, 0, 0, attributes.width / 2, attributes.height / 2);
  XSetInputFocus(connection_, window, RevertToParent, CurrentTime);
  // "Control_L+Pause": the keys go down in order and come up in the reverse order.
  std::vector<KeyCode> codes;
  std::istringstream names(key_name);
  std::string name;
  // The plus sign only separates names here, so the plus key itself has to be asked for as "plus".
  while (std::getline(names, name, '+')) {
    codes.push_back(keycode_of(connection_, name));
  }
  for (const KeyCode code : codes) {
    // The last argument is a delay in milliseconds; CurrentTime is zero, so the events follow each
    // other at once.
    XTestFakeKeyEvent(connection_, code, True, CurrentTime);
  }
  for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
    XTestFakeKeyEvent(connection_, *code, False, CurrentTime);
  }
  // Returns once the server has processed the events, which does not mean that the program has
  // read them yet.
  XSync(connection_, False);
}

std::vector<unsigned long> XServer::cardinals(unsigned long window, const std::string& property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long bytes_after = 0;
  unsigned char* data = nullptr;
  const Atom name = XInternAtom(connection_, property.c_str(), False);
  // The length counts 32-bit units, so up to 4 MiB are read. A property of another type than
  // CARDINAL comes back with no items, and so as an empty list.
  if (XGetWindowProperty(connection_, window, name, 0, 1L << 20, False, XA_CARDINAL, &type, &format,
                         &count, &bytes_after, &data) != Success ||
      data == nullptr) {
    return {};
  }
  std::vector<unsigned long> items;
  if (format == 32) {
    // Xlib hands 32-bit items over as longs, whose upper half may carry the sign.
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long index = 0; index < count; ++index) {
      // Where long has 64 bits, 0xFF000000 can arrive as 0xFFFFFFFFFF000000; the mask brings it
      // back.
      items.push_back(longs[index] & 0xFFFFFFFFUL);
    }
  }
  XFree(data);
  return items;
}

namespace {

// A client message of two 32-bit items about `window`, sent to `to` with the event mask.
void send_client_message(::Display* connection, unsigned long to, unsigned long window,
                         const char* type, long first, long second, long mask) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(connection, type, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = first;
  event.xclient.data.l[1] = second;
  XSendEvent(connection, to, False, mask, &event);
  XSync(connection, False);
}

}  // namespace

void XServer::ask_to_close(unsigned long window) {
  send_client_message(connection_, window, window, "WM_PROTOCOLS",
                      static_cast<long>(XInternAtom(connection_, "WM_DELETE_WINDOW", False)),
                      CurrentTime, NoEventMask);
}

bool XServer::set_layout(const std::string& layout, std::string& why_not) {
  const std::string command = "setxkbmap -display " + name_ + " " + layout;
  if (std::system(command.c_str()) == 0) {
    return true;
  }
  why_not = command + " (package x11-xkb-utils)";
  return false;
}

namespace {

// Whether a window mapped now is shown within the limit. openbox names its check window a moment
// before it takes every map request: a window mapped in that moment is never shown, and SDL waits
// for it to be shown for ever. So each try is a new window.
bool shows_a_new_window(::Display* connection, int limit_ms) {
  const Window probe =
      XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 1, 1, 0, 0, 0);
  XMapWindow(connection, probe);
  XSync(connection, False);
  bool shown = false;
  const auto until = steady_clock::now() + milliseconds(limit_ms);
  while (!shown && steady_clock::now() < until) {
    std::this_thread::sleep_for(milliseconds(10));
    shown = is_viewable(connection, probe);
  }
  XDestroyWindow(connection, probe);
  XSync(connection, False);
  return shown;
}

}  // namespace

bool XServer::start_window_manager(std::string& why_not) {
  std::vector<std::string> environment = this_environment();
  environment.push_back("DISPLAY=" + name_);
  manager_arguments_ =
      std::make_unique<ExecArguments>(Command{"openbox", {"--sm-disable"}, environment});
  manager_ = std::make_unique<Child>(
      [this] {
        const int nothing = open("/dev/null", O_RDWR);
        take_as_standard_streams(nothing, nothing, nothing);
        manager_arguments_->exec();
      },
      Ending::terminate);
  // A manager that has taken the display over names its check window on the root, and then
  // shows the windows that are mapped.
  const auto until = steady_clock::now() + milliseconds(20000);
  while (steady_clock::now() < until) {
    if (has_property(connection_, DefaultRootWindow(connection_), "_NET_SUPPORTING_WM_CHECK") &&
        shows_a_new_window(connection_, 500)) {
      return true;
    }
    if (manager_->wait_for_end(milliseconds(20))) {
      why_not = "openbox ended at once (is the openbox package installed?)";
      return false;
    }
  }
  why_not = "openbox did not take the display over";
  return false;
}

void XServer::ask_manager_to_close(unsigned long window) {
  // Source indication 2: a pager, which is what a user's own tool counts as.
  constexpr long from_a_pager = 2;
  send_client_message(connection_, DefaultRootWindow(connection_), window, "_NET_CLOSE_WINDOW",
                      CurrentTime, from_a_pager, SubstructureRedirectMask | SubstructureNotifyMask);
}

std::optional<std::pair<int, int>> XServer::size_of(unsigned long window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(connection_, window, &attributes) == 0) {
    return std::nullopt;
  }
  return std::pair{attributes.width, attributes.height};
}

namespace {

// Tones on SDL's disk driver, a real device that takes its samples in real time; the
// sanitizers' settings (the suppressions of the system libraries' leaks) go along.
Command window_program_command(const std::string& display_name, WindowProgram::Start start) {
  Command command{ZORVANE_BINARY,
                  {},
                  {"DISPLAY=" + display_name, "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/dev/null",
                   "HOME=/tmp"}};
  // The other way of starting leaves the arguments empty, so the program has to choose the window
  // by itself.
  if (start == WindowProgram::Start::with_window_option) {
    command.arguments.emplace_back("--window");
  }
  for (std::string& entry : passed_on({"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})) {
    command.environment.push_back(std::move(entry));
  }
  return command;
}

}  // namespace

WindowProgram::WindowProgram(const std::string& display_name, Start start)
    : exec_arguments_(window_program_command(display_name, start)),
      program_(
          [this] {
            // Opened for reading and writing because one descriptor serves as both input and
            // output; /dev/null is no terminal, which as_from_a_launcher depends on.
            const int nothing = open("/dev/null", O_RDWR);
            take_as_standard_streams(nothing, nothing, -1);
            exec_arguments_.exec();
          },
          Ending::kill) {}

std::optional<int> WindowProgram::wait_for_end(int limit_ms) {
  const std::optional<int> status = program_.wait_for_end(milliseconds(limit_ms));
  if (!status) {
    return std::nullopt;
  }
  // An end by a signal is told as shells do it: SIGKILL, 9, gives 137, which keeps it apart from
  // small exit codes.
  return exit_status_of(*status).value_or(128 + WTERMSIG(*status));
}

double WindowProgram::cpu_ms() const { return in_milliseconds(process_cpu_time(program_.pid())); }

double WindowProgram::main_thread_cpu_ms() const {
  // On Linux the main thread's id equals the process id, hence the same number twice.
  return in_milliseconds(thread_cpu_time(program_.pid(), program_.pid()));
}

}  // namespace zorvane::harness
