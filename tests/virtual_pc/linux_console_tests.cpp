// The real program on the Linux kernel's own VGA text console, in a virtual PC: keys typed on its
// keyboard, the kernel's cells read back and compared with the simulated console's pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "console/pc_timing.hpp"
#include "tests/e2e/picture_match.hpp"
#include "tests/e2e/reference_run.hpp"
#include "virtual_pc.hpp"

namespace zorvane::virtual_pc {
namespace {

using e2e::Press;
using e2e::ReferenceRun;
using e2e::Script;
using e2e::WaitInfo;
using terminal::ColorMode;

constexpr auto guard_time = std::chrono::seconds{120};
constexpr const char* keymap_path = "/etc/console-setup/us.kmap";

Press key(char character) {
  return Press{KeyDown::of(KeyEvent{static_cast<std::uint8_t>(character), 0}),
               std::string(1, character)};
}
Press ctrl_break() { return Press{KeyDown::ctrl_break(), "ctrl-pause"}; }

// The monitor's name for what a press types: its character, or Ctrl+Pause for the Break.
std::string monitor_keys(const Press& press) {
  if (press.key_down.is_ctrl_break()) {
    return "ctrl-pause";
  }
  const char character = static_cast<char>(press.key_down.event()->character);
  return character == ' ' ? "spc" : std::string(1, character);
}

// The pauses run their course; each wait for a key takes the keys given for it.
Script at_key_waits(std::vector<std::vector<Press>> keys) {
  return [keys = std::move(keys)](const WaitInfo& wait) {
    const auto number = static_cast<std::size_t>(wait.key_waits_before);
    if (wait.purpose == WaitPurpose::key_event && number < keys.size()) {
      return keys[number];
    }
    return std::vector<Press>{};
  };
}

std::string output_of(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return output;
  }
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    output.append(buffer, got);
  }
  pclose(pipe);
  return output;
}

// The sanitizers' settings of the build under test, for the program in the guest, with the
// suppressions file they name.
std::string sanitizer_settings(Initramfs& root) {
  std::string settings;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
      continue;
    }
    const std::string options = value;
    settings += std::string(name) + "='" + options + "' ";
    const std::size_t named = options.find("suppressions=");
    if (named != std::string::npos) {
      const std::size_t start = named + std::string_view("suppressions=").size();
      root.add_file(options.substr(start, options.find(':', start) - start),
                    options.substr(start, options.find(':', start) - start));
    }
  }
  return settings;
}

struct ConsoleRoot {
  Initramfs root;
  std::string environment;  // for the program's command line in the guest
};

// The program with its libraries and the terminfo entry of the Linux console; kbd's loadkeys
// and the keymap Debian's console-setup makes for a US keyboard.
const ConsoleRoot& console_root() {
  static const ConsoleRoot root = [] {
    ConsoleRoot made{VirtualPc::root_with_agent(), {}};
    made.root.add_program(ZORVANE_BINARY, "/bin/zorvane");
    made.root.add_file("/lib/terminfo/l/linux", "/lib/terminfo/l/linux");
    made.root.add_program("/bin/loadkeys", "/bin/loadkeys");
    made.root.add_text(keymap_path, output_of("ckbcomp us"), 0644);
    made.environment = "TERM=linux " + sanitizer_settings(made.root);
    return made;
  }();
  return root;
}

bool blinks_anywhere(const Cells& picture) {
  for (const Cell cell : picture.all()) {
    if (blinks(cell.attribute)) {
      return true;
    }
  }
  return false;
}

e2e::PictureMatch match(const ConsoleCells& cells, const Cells& picture) {
  return e2e::match_cells(
      [&cells](int row, int column) { return cells.terminal_cell(row, column); }, picture,
      ColorMode::ansi16);
}

std::string console_text(const ConsoleCells& cells) {
  std::string text;
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      text += e2e::utf8_of(cells.terminal_cell(row, column).character);
    }
    text += '\n';
  }
  return text;
}

// A run of the program on tty1 of the virtual PC.
class ConsoleRun {
 public:
  explicit ConsoleRun(VirtualPc& pc) : pc_(pc) {}

  void start() {
    settings_before_ = pc_.run("stty -g < /dev/tty1").output;
    const GuestReply started =
        pc_.run("cut -d' ' -f1 /proc/uptime > /tmp/started; (" + console_root().environment +
                "setsid -c /bin/zorvane <> /dev/tty1 >&0 2> /tmp/errors; echo $? > /tmp/status) "
                "> /dev/null 2>&1 &");
    ASSERT_EQ(started.status, 0) << started.output;
    started_at_ = std::strtod(pc_.run("cat /tmp/started").output.c_str(), nullptr);
  }

  // Reads the console until it shows the reference's pictures up to the end of its script,
  // typing each step's keys once its picture shows. From the program's first picture on, every
  // picture read twice the same is one of the reference's, and none comes before one already
  // seen; a read in the middle of a write may show a mix, and is passed over.
  ::testing::AssertionResult follow(const ReferenceRun& reference) {
    return follow_until(reference, reference.states().size() - 1);
  }

  // The same up to a picture, with only the keys of the steps before it.
  ::testing::AssertionResult follow_until(const ReferenceRun& reference, std::size_t last_state) {
    const std::vector<Cells>& states = reference.states();
    const auto deadline = std::chrono::steady_clock::now() + guard_time;
    ConsoleCells previous;
    bool have_previous = false;
    while (true) {
      const std::vector<e2e::Step>& steps = reference.steps();
      while (current_ >= 0 && next_step_ < steps.size() &&
             static_cast<int>(steps[next_step_].state) <= current_ &&
             steps[next_step_].state < last_state + (last_state + 1 == states.size() ? 1 : 0)) {
        const e2e::Step& step = steps[next_step_];
        if (!blinks_anywhere(states[step.state]) && !wait_for_key_wait()) {
          return ::testing::AssertionFailure()
                 << "the program never waited for a key at picture " << step.state << "\n"
                 << progress(reference) << errors();
        }
        for (const Press& press : step.presses) {
          pc_.press(monitor_keys(press));
        }
        ++next_step_;
      }
      const bool steps_done = next_step_ == steps.size() || steps[next_step_].state >= last_state;
      if (current_ >= static_cast<int>(last_state) &&
          (last_state + 1 < states.size() || steps_done)) {
        return ::testing::AssertionSuccess();
      }
      if (std::chrono::steady_clock::now() > deadline) {
        return ::testing::AssertionFailure()
               << "the console never showed picture " << current_ + 1 << " of " << states.size()
               << ":\n"
               << console_text(previous) << "differences:\n"
               << match(previous, states[static_cast<std::size_t>(current_ + 1)]).differences
               << progress(reference) << errors();
      }
      const ConsoleCells cells = pc_.console_cells();
      const int first = std::max(current_, 0);
      int found = -1;
      for (int state = first; state < static_cast<int>(states.size()) && found < 0; ++state) {
        if (match(cells, states[static_cast<std::size_t>(state)]).matches) {
          found = state;
        }
      }
      if (found >= 0) {
        if (found != current_) {
          seen_at_.push_back({found, cells.uptime_seconds});
        }
        current_ = found;
      } else if (current_ >= 0 && have_previous && cells == previous) {
        return ::testing::AssertionFailure()
               << "the console shows none of the pictures from " << first << " on:\n"
               << console_text(cells) << "differences from the picture it was in:\n"
               << match(cells, states[static_cast<std::size_t>(first)]).differences
               << "from the next:\n"
               << match(cells,
                        states[std::min(states.size() - 1, static_cast<std::size_t>(first) + 1)])
                      .differences
               << errors();
      }
      previous = cells;
      have_previous = true;
    }
  }

  // Whether the program sleeps in a wait with no deadline, as it does only in a wait for a key
  // with nothing blinking; a key typed before may be swallowed (the Break ending takes none for a
  // moment, then empties the queue). Seen in its system call: ppoll (271) with no timeout.
  bool wait_for_key_wait() {
    const auto deadline = std::chrono::steady_clock::now() + guard_time;
    while (std::chrono::steady_clock::now() < deadline) {
      std::istringstream call(pc_.run("cat /proc/$(pidof zorvane)/syscall").output);
      std::string number;
      std::string fds;
      std::string count;
      std::string timeout;
      call >> number >> fds >> count >> timeout;
      if (number == "271" && timeout == "0x0") {
        return true;
      }
    }
    return false;
  }

  // The guest's seconds from the program's start to the first read that showed the picture.
  [[nodiscard]] double seconds_to(std::size_t state) const {
    for (const auto& [seen_state, at] : seen_at_) {
      if (seen_state >= static_cast<int>(state)) {
        return at - started_at_;
      }
    }
    return -1;
  }

  // The program's exit status once it has ended.
  int wait_for_end() {
    const auto deadline = std::chrono::steady_clock::now() + guard_time;
    while (std::chrono::steady_clock::now() < deadline) {
      const GuestReply status = pc_.run("cat /tmp/status");
      if (status.status == 0 && !status.output.empty()) {
        return std::atoi(status.output.c_str());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds{50});
    }
    return -1;
  }

  // The console as the program found it: its termios, the cursor where the program left it, and
  // text written after the end in the console's default colours.
  ::testing::AssertionResult console_put_back(CursorPlace cursor) {
    const std::string settings = pc_.run("stty -g < /dev/tty1").output;
    if (settings != settings_before_) {
      return ::testing::AssertionFailure()
             << "stty -g was " << settings_before_ << " and is " << settings;
    }
    const ConsoleCells cells = pc_.console_cells();
    if (cells.cursor_row != cursor.row || cells.cursor_column != cursor.column) {
      return ::testing::AssertionFailure()
             << "the cursor should be at " << cursor.row << "," << cursor.column << ", it is at "
             << cells.cursor_row << "," << cells.cursor_column;
    }
    pc_.run("printf X > /dev/tty1");
    const ConsoleCells after = pc_.console_cells();
    const int written_attribute = after.attribute(cursor.row, cursor.column);
    if (after.glyph(cursor.row, cursor.column) != 'X' || written_attribute != 0x07) {
      return ::testing::AssertionFailure()
             << "text after the end shows with attribute " << written_attribute << ", not 7";
    }
    return ::testing::AssertionSuccess();
  }

  // The pictures seen and the steps' pictures, for failure messages.
  std::string progress(const ReferenceRun& reference) const {
    std::ostringstream out;
    out << "pictures seen:";
    for (const auto& [state, at] : seen_at_) {
      out << " " << state << "@" << at - started_at_;
    }
    out << "; steps at pictures:";
    for (const e2e::Step& step : reference.steps()) {
      out << " " << step.state;
    }
    out << "\n";
    return out.str();
  }

  std::string errors() {
    return "the console:\n" + console_text(pc_.console_cells()) +
           "the program's standard error:\n" + pc_.run("cat /tmp/errors").output +
           pc_.run("ps; cat /tmp/status").output;
  }

 private:
  VirtualPc& pc_;
  std::string settings_before_;
  double started_at_ = 0;
  int current_ = -1;
  std::size_t next_step_ = 0;
  std::vector<std::pair<int, double>> seen_at_;
};

// Shift pressed again and again, about ten times a second, until stopped.
class ShiftPresser {
 public:
  explicit ShiftPresser(VirtualPc& pc)
      : thread_([&pc](const std::stop_token& stop) {
          while (!stop.stop_requested()) {
            pc.press("shift", 50);
            std::this_thread::sleep_for(std::chrono::milliseconds{50});
          }
        }) {}

 private:
  std::jthread thread_;
};

// The start-up with no key, in the simulated console: from the start to the first wait for a key
// (the help splash's, after its check animation and beeps), less a tick a pause, as a real pause
// may begin anywhere in a tick.
struct StartUp {
  double shortest_seconds = 0;
  std::size_t splash_state = 0;
};

StartUp start_up_of(const ReferenceRun& reference, Instant splash_wait_at, int pauses) {
  const TimerCycles shortest = splash_wait_at - Instant{0} - pauses * TimerCycles{cycles_per_tick};
  return StartUp{static_cast<double>(shortest.count()) / timer_hz, reference.steps().front().state};
}

class LinuxConsoleInAVirtualPc : public ::testing::Test {
 protected:
  void SetUp() override {
    try {
      pc_ = std::make_unique<VirtualPc>(console_root().root);
    } catch (const std::exception& failure) {
      FAIL() << "the virtual PC did not start: " << failure.what();
    }
  }

  void TearDown() override {
    if (HasFailure() && pc_) {
      std::cerr << "QEMU and the kernel:\n" << pc_->log();
    }
  }

  // The reference run of a script, and when its first wait for a key began.
  static ReferenceRun reference_of(std::vector<std::vector<Press>> keys, Instant& splash_wait_at,
                                   int& pauses_before_menu) {
    auto recorded = std::make_shared<std::pair<Instant, int>>(Instant{0}, -1);
    Script script = at_key_waits(std::move(keys));
    ReferenceRun reference([script, recorded](const WaitInfo& wait) {
      if (wait.purpose == WaitPurpose::key_event && recorded->second < 0) {
        *recorded = {wait.now, static_cast<int>(wait.pauses_before)};
      }
      return script(wait);
    });
    reference.run();
    splash_wait_at = recorded->first;
    pauses_before_menu = recorded->second;
    return reference;
  }

  std::unique_ptr<VirtualPc> pc_;
};

// The start-up, a Motorola sequence and Q, every picture the kernel shows as the simulated
// console's; bright colours bright and normal ones normal. The start-up takes its whole length.
TEST_F(LinuxConsoleInAVirtualPc, ShowsTheStartUpAndASequenceAsSimulatedAndQuitsCleanly) {
  Instant splash_at{0};
  int pauses = 0;
  const ReferenceRun reference = reference_of(
      {{key('x')}, {key('m')}, {key('a')}, {key('1')}, {key('x')}, {key('x')}, {key('q')}},
      splash_at, pauses);
  ASSERT_TRUE(reference.ended());
  const StartUp start_up = start_up_of(reference, splash_at, pauses);
  ConsoleRun run(*pc_);
  ASSERT_NO_FATAL_FAILURE(run.start());
  ASSERT_TRUE(run.follow(reference));
  EXPECT_GE(run.seconds_to(start_up.splash_state), start_up.shortest_seconds);
  EXPECT_EQ(run.wait_for_end(), 0) << run.errors();
  EXPECT_TRUE(run.console_put_back(reference.final_cursor()));
}

// The bare Shift key ends the pauses of the start-up, which then comes to the help splash's wait
// for a key sooner than its pauses alone would take: measured by the guest's clock from before the
// program's start to after the make menu showed, which a loaded machine can only make longer.
TEST_F(LinuxConsoleInAVirtualPc, ShortensTheStartUpWhenShiftIsPressedDuringItsPauses) {
  Instant splash_at{0};
  int pauses = 0;
  const ReferenceRun reference = reference_of({{key('x')}, {key('q')}}, splash_at, pauses);
  ASSERT_TRUE(reference.ended());
  const StartUp start_up = start_up_of(reference, splash_at, pauses);
  ConsoleRun run(*pc_);
  ASSERT_NO_FATAL_FAILURE(run.start());
  {
    const ShiftPresser presser(*pc_);
    ASSERT_TRUE(run.follow_until(reference, start_up.splash_state));
  }
  EXPECT_LT(run.seconds_to(start_up.splash_state), start_up.shortest_seconds);
  ASSERT_TRUE(run.follow(reference));
  EXPECT_EQ(run.wait_for_end(), 0) << run.errors();
}

// The kernel's shift state is every console's: Shift pressed while another console is shown
// leaves the program's pauses alone, and the start-up takes its whole length.
TEST_F(LinuxConsoleInAVirtualPc, LeavesThePausesAloneWhenShiftIsPressedOnAnotherConsole) {
  Instant splash_at{0};
  int pauses = 0;
  const ReferenceRun reference = reference_of({{key('x')}, {key('q')}}, splash_at, pauses);
  ASSERT_TRUE(reference.ended());
  const StartUp start_up = start_up_of(reference, splash_at, pauses);
  ConsoleRun run(*pc_);
  ASSERT_EQ(pc_->run("chvt 2").status, 0);
  ASSERT_NO_FATAL_FAILURE(run.start());
  {
    const ShiftPresser presser(*pc_);
    ASSERT_TRUE(run.follow_until(reference, start_up.splash_state));
  }
  EXPECT_GE(run.seconds_to(start_up.splash_state), start_up.shortest_seconds);
  ASSERT_EQ(pc_->run("chvt 1").status, 0);
  ASSERT_TRUE(run.follow(reference));
  EXPECT_EQ(run.wait_for_end(), 0) << run.errors();
}

// With Debian's console-setup keymap, which binds Ctrl+Pause to the kernel's Break, Ctrl+Pause is
// Ctrl+Break: the program ends with the Break message, and after a key with status 0.
TEST_F(LinuxConsoleInAVirtualPc, EndsWithTheBreakMessageOnCtrlPauseUnderConsoleSetupsKeymap) {
  const GuestReply loaded = pc_->run(std::string("loadkeys ") + keymap_path);
  ASSERT_EQ(loaded.status, 0) << loaded.output;
  Instant splash_at{0};
  int pauses = 0;
  const ReferenceRun reference = reference_of(
      {{key('x')}, {ctrl_break(), key('m')}, {key('a')}, {key('1')}, {key('x')}, {key('x')}},
      splash_at, pauses);
  ASSERT_TRUE(reference.ended());
  ConsoleRun run(*pc_);
  ASSERT_NO_FATAL_FAILURE(run.start());
  ASSERT_TRUE(run.follow(reference));
  EXPECT_EQ(run.wait_for_end(), 0) << run.errors();
  EXPECT_TRUE(run.console_put_back(reference.final_cursor()));
}

}  // namespace
}  // namespace zorvane::virtual_pc
