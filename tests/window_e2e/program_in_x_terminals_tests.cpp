// The real program in real terminals on a real X server: xterm (TERM=xterm) and kitty
// (TERM=xterm-kitty), whose entries have rep, so that the program repeats glyphs with REP there.
// At each wait the terminal's own screen, as the terminal reports it with the colours of every
// cell, is the picture of the simulated console.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/terminal/glyph_bytes.hpp"
#include "console/terminal/palette.hpp"
#include "console/terminal/picture_writer.hpp"
#include "console/terminal/terminal_capabilities.hpp"
#include "console/text_palette.hpp"
#include "followed_window.hpp"
#include "support/picture_follower.hpp"
#include "support/scripted_run.hpp"
#include "x_server.hpp"

namespace zorvane::window_e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using terminal::ColorMode;
using testing::ExpectedPicture;

constexpr const char* xterm_title = "zorvane in xterm";
constexpr int window_limit_ms = 20000;
constexpr auto print_limit = std::chrono::seconds(10);

// One cell of a terminal's screen as the terminal itself reports it: its text and the colours in
// force for it, as ANSI numbers (0 to 15) or as 24-bit colours (rgb_color), none for the
// terminal's default.
struct PrintedCell {
  std::string text;
  std::optional<int> foreground;
  std::optional<int> background;
};
using PrintedRow = std::vector<PrintedCell>;

constexpr int rgb_color(Rgb rgb) {
  return 0x1000000 | (rgb.red << 16) | (rgb.green << 8) | rgb.blue;
}

// SGR parameters, with ';' or ':' between them: 0, 30-37, 90-97, 40-47, 100-107, 39, 49, and
// 38 or 48 with 5;n or 2;r;g;b.
void take_rendition(const std::string& parameters, PrintedCell& pen) {
  std::vector<int> numbers;
  std::string number;
  for (const char character : parameters + ";") {
    if (character == ';' || character == ':') {
      numbers.push_back(number.empty() ? 0 : std::stoi(number));
      number.clear();
    } else {
      number += character;
    }
  }
  for (std::size_t at = 0; at < numbers.size(); ++at) {
    const int value = numbers[at];
    std::optional<int>* const layer = value / 10 % 10 == 4 ? &pen.background : &pen.foreground;
    if (value == 0) {
      pen.foreground.reset();
      pen.background.reset();
    } else if (value == 39 || value == 49) {
      layer->reset();
    } else if ((value >= 30 && value <= 37) || (value >= 40 && value <= 47)) {
      *layer = value % 10;
    } else if ((value >= 90 && value <= 97) || (value >= 100 && value <= 107)) {
      *layer = 8 + value % 10;
    } else if ((value == 38 || value == 48) && at + 2 < numbers.size() && numbers[at + 1] == 5) {
      *layer = numbers[at + 2];
      at += 2;
    } else if ((value == 38 || value == 48) && at + 4 < numbers.size() && numbers[at + 1] == 2) {
      *layer = rgb_color(Rgb{static_cast<std::uint8_t>(numbers[at + 2]),
                             static_cast<std::uint8_t>(numbers[at + 3]),
                             static_cast<std::uint8_t>(numbers[at + 4])});
      at += 4;
    }
  }
}

// A screen as SGR sequences and characters, a row a line; a row may stop at its last cell with
// ink (xterm leaves out cells it only erased at a row's end, kitty trailing blanks), so cells
// past its end are taken as blanks of unknown colour. Other escape sequences (xterm's ESC # 5,
// the single-width line) are passed over.
std::vector<PrintedRow> printed_rows(const std::string& printed) {
  std::vector<PrintedRow> rows(1);
  PrintedCell pen;
  for (std::size_t at = 0; at < printed.size();) {
    const char byte = printed[at];
    if (byte == '\x1b' && at + 1 < printed.size() && printed[at + 1] == '[') {
      const std::size_t end = printed.find_first_of("ABCDEFGHJKSTfhlmnsu", at + 2);
      if (end != std::string::npos && printed[end] == 'm') {
        take_rendition(printed.substr(at + 2, end - at - 2), pen);
      }
      at = end == std::string::npos ? printed.size() : end + 1;
    } else if (byte == '\x1b') {
      at += 3;
    } else if (byte == '\r') {
      ++at;
    } else if (byte == '\n') {
      rows.emplace_back();
      ++at;
    } else {
      std::size_t length = 1;
      while (at + length < printed.size() && (printed[at + length] & 0xC0) == 0x80) {
        ++length;
      }
      PrintedCell cell = pen;
      cell.text = printed.substr(at, length);
      rows.back().push_back(cell);
      at += length;
    }
  }
  return rows;
}

// A text colour as the terminal reports it in the colour mode the program chose there.
int reported_color(int color, ColorMode mode, bool is_background) {
  if (mode == ColorMode::direct_rgb) {
    return rgb_color(text_palette[static_cast<std::size_t>(color)]);
  }
  const int ansi = terminal::ansi_color_of(color);
  return is_background ? ansi & 7 : ansi;
}

bool cell_shows(const PrintedRow& row, int column, Cell cell, ColorMode mode) {
  const bool blank = terminal::is_blank_glyph(cell.glyph);
  if (static_cast<std::size_t>(column) > row.size()) {
    return blank;
  }
  const PrintedCell& printed = row[static_cast<std::size_t>(column - 1)];
  const bool background_fits =
      printed.background == reported_color(background_of(cell.attribute), mode, true);
  if (blank) {
    return (printed.text == " " || printed.text == "\u00a0") && background_fits;
  }
  return printed.text == terminal::utf8_of_glyph(cell.glyph).view() && background_fits &&
         printed.foreground == reported_color(foreground_of(cell.attribute), mode, false);
}

bool screen_shows(const std::vector<PrintedRow>& rows, const Cells& cells, ColorMode mode) {
  if (rows.size() < static_cast<std::size_t>(screen_rows)) {
    return false;
  }
  for (const BlinkPhase phase : {BlinkPhase::shown, BlinkPhase::hidden}) {
    bool same = true;
    for (int row = 1; row <= screen_rows && same; ++row) {
      for (int column = 1; column <= screen_columns && same; ++column) {
        same = cell_shows(rows[static_cast<std::size_t>(row - 1)], column,
                          displayed_cell(cells.at(row, column), phase), mode);
      }
    }
    if (same) {
      return true;
    }
  }
  return false;
}

bool has_rep(const char* term) {
  const int output = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const bool present = terminal::terminfo_repeat(term, output) == terminal::TerminfoRepeat::present;
  close(output);
  return present;
}

// A terminal on the test's own X server with the program in it, and a directory of the test's
// own for the terminal's files.
class ProgramInXTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why_not;
    server_ = XServer::start(why_not);
    ASSERT_NE(server_, nullptr) << why_not;
    std::string directory = (fs::temp_directory_path() / "zorvane-terminal-XXXXXX").string();
    ASSERT_NE(mkdtemp(directory.data()), nullptr);
    directory_ = directory;
  }

  void TearDown() override {
    terminal_.reset();
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }

  void start(const std::string& program, const std::vector<std::string>& arguments,
             const std::string& title) {
    harness::Command command{
        program,
        arguments,
        {"DISPLAY=" + server_->display_name(), "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
         "HOME=" + directory_.string(), "SHELL=/bin/sh", "SDL_AUDIODRIVER=dummy"}};
    // Through the terminal to the program, as the other tests pass them on.
    for (std::string& entry :
         harness::passed_on({"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})) {
      command.environment.push_back(std::move(entry));
    }
    exec_arguments_ = std::make_unique<harness::ExecArguments>(command);
    terminal_ = std::make_unique<harness::Child>([this] {
      const int nothing = open("/dev/null", O_RDWR);
      harness::take_as_standard_streams(nothing, nothing, nothing);
      exec_arguments_->exec();
    });
    const std::optional<unsigned long> window = server_->wait_for_window(title, window_limit_ms);
    ASSERT_TRUE(window.has_value()) << "no window of " << program;
    window_ = *window;
  }

  // Follows the program through a whole Motorola sequence to its end at Q, taking the
  // terminal's screen with `screen` at each picture.
  void follow_a_sequence(const std::function<std::string()>& screen, ColorMode mode) {
    const std::vector<ExpectedPicture> pictures = testing::expected_pictures(
        " m    q", {"space", "m", "space", "space", "space", "space", "q"});
    ASSERT_GT(pictures.size(), 10U);
    const testing::FollowedDisplay display{
        .take_picture = [&screen, mode]() -> testing::ShownPicture {
          return [rows = printed_rows(screen()), mode](const Cells& cells) {
            return screen_shows(rows, cells, mode);
          };
        },
        .press = typing_into(*server_, window_),
        .picture_limit = milliseconds(30000),
        .between_pictures = milliseconds(20)};
    EXPECT_TRUE(testing::follow_pictures(display, pictures, nullptr));
  }

  std::unique_ptr<XServer> server_;
  fs::path directory_;
  std::unique_ptr<harness::ExecArguments> exec_arguments_;
  std::unique_ptr<harness::Child> terminal_;
  unsigned long window_ = 0;
};

// xterm prints its screen through its printer command, with the colours of every cell, into a
// file of the test's; F12 is bound to printing it, so the program never sees F12.
TEST_F(ProgramInXTerminal, ShowsTheSimulatedPicturesInXtermWithRep) {
  ASSERT_TRUE(has_rep("xterm")) << "TERM=xterm would not take REP here";
  const fs::path printed = directory_ / "printed";
  const std::string part = printed.string() + ".part";
  start("/usr/bin/xterm",
        {"-geometry", "80x25+0+0", "-T", "zorvane in xterm", "-tn", "xterm", "-u8", "+sb", "-xrm",
         "XTerm*allowTitleOps: false", "-xrm",
         "XTerm*printerCommand: cat > " + part + " && mv " + part + " " + printed.string(), "-xrm",
         "XTerm*printAttributes: 2", "-xrm",
         "XTerm*VT100.translations: #override <Key>F12: print()", "-e", ZORVANE_BINARY},
        "zorvane in xterm");
  // The printed screen, once the printer command has finished with it.
  const auto screen = [this, &printed] {
    server_->tap(window_, "F12");
    const auto give_up_at = std::chrono::steady_clock::now() + print_limit;
    while (!fs::exists(printed) && std::chrono::steady_clock::now() < give_up_at) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    std::ifstream file(printed, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::error_code ignored;
    fs::remove(printed, ignored);
    return text;
  };
  follow_a_sequence(screen, ColorMode::ansi16);
}

// kitty gives its screen, with the colours, to its remote control; it sets COLORTERM=truecolor,
// so the program sends 24-bit colours there.
TEST_F(ProgramInXTerminal, ShowsTheSimulatedPicturesInKittyWithRep) {
  ASSERT_TRUE(has_rep("xterm-kitty")) << "TERM=xterm-kitty would not take REP here";
  const std::string socket = "unix:" + (directory_ / "kitty").string();
  start("/usr/bin/kitty",
        {"--config", "NONE", "-o", "allow_remote_control=yes", "--listen-on", socket, "-o",
         "initial_window_width=80c", "-o", "initial_window_height=25c", "-o",
         "remember_window_size=no", "-o", "update_check_interval=0", "-T", "zorvane in kitty",
         ZORVANE_BINARY},
        "zorvane in kitty");
  const std::vector<std::string> environment = {"HOME=" + directory_.string(), "PATH=/usr/bin:/bin",
                                                "LANG=C.UTF-8"};
  const auto screen = [&socket, &environment] {
    return harness::run_to_end("/usr/bin/kitty",
                               {"@", "--to", socket, "get-text", "--extent", "screen", "--ansi"},
                               environment)
        .output;
  };
  follow_a_sequence(screen, ColorMode::direct_rgb);
}

}  // namespace
}  // namespace zorvane::window_e2e
