// The real program in a real xterm on a real X server, with TERM=xterm, whose entry has rep, so
// that the program repeats glyphs with REP: at each wait xterm's own screen, printed through its
// printer command with the colours of every cell, is the picture of the simulated console.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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
#include "support/picture_follower.hpp"
#include "support/scripted_run.hpp"
#include "x_server.hpp"

namespace zorvane::window_e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::ExpectedPicture;

constexpr const char* xterm_title = "zorvane in xterm";
constexpr int window_limit_ms = 20000;
constexpr auto print_limit = std::chrono::seconds(10);

// One cell of xterm's printed screen: its text and the SGR colour numbers in force for it (0
// where the default colour is).
struct PrintedCell {
  std::string text;
  int foreground = 0;
  int background = 0;
};
using PrintedRow = std::vector<PrintedCell>;

void take_rendition(const std::string& parameters, PrintedCell& pen) {
  std::istringstream numbers(parameters);
  std::string number;
  while (std::getline(numbers, number, ';')) {
    const int value = number.empty() ? 0 : std::stoi(number);
    if (value == 0) {
      pen.foreground = 0;
      pen.background = 0;
    } else if ((value >= 30 && value <= 37) || (value >= 90 && value <= 97)) {
      pen.foreground = value;
    } else if ((value >= 40 && value <= 47) || (value >= 100 && value <= 107)) {
      pen.background = value;
    }
  }
}

// xterm prints each row as SGR sequences and characters, a row a line; a row stops at its last
// written cell, so cells it only erased at the end of a row are not in it.
std::vector<PrintedRow> printed_rows(const std::string& printed) {
  std::vector<PrintedRow> rows(1);
  PrintedCell pen;
  for (std::size_t at = 0; at < printed.size();) {
    const char byte = printed[at];
    if (byte == '\x1b' && at + 1 < printed.size() && printed[at + 1] == '[') {
      const std::size_t end = printed.find('m', at);
      take_rendition(printed.substr(at + 2, end - at - 2), pen);
      at = end == std::string::npos ? printed.size() : end + 1;
    } else if (byte == '\x1b') {
      at += 3;  // ESC # 5, the single-width line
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

int foreground_number(int color) {
  const int ansi = terminal::ansi_color_of(color);
  return ansi < 8 ? 30 + ansi : 90 + ansi - 8;
}

int background_number(int color) { return 40 + (terminal::ansi_color_of(color) & 7); }

bool cell_shows(const PrintedRow& row, int column, Cell cell) {
  const bool blank = terminal::is_blank_glyph(cell.glyph);
  if (static_cast<std::size_t>(column) > row.size()) {
    return blank;
  }
  const PrintedCell& printed = row[static_cast<std::size_t>(column - 1)];
  if (blank) {
    return (printed.text == " " || printed.text == "\u00a0") &&
           printed.background == background_number(background_of(cell.attribute));
  }
  return printed.text == terminal::utf8_of_glyph(cell.glyph).view() &&
         printed.foreground == foreground_number(foreground_of(cell.attribute)) &&
         printed.background == background_number(background_of(cell.attribute));
}

bool screen_shows(const std::vector<PrintedRow>& rows, const Cells& cells, BlinkPhase phase) {
  if (rows.size() < static_cast<std::size_t>(screen_rows)) {
    return false;
  }
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      if (!cell_shows(rows[static_cast<std::size_t>(row - 1)], column,
                      displayed_cell(cells.at(row, column), phase))) {
        return false;
      }
    }
  }
  return true;
}

// xterm with the program in it, its printer command writing each printed screen to a file of
// the test's own, and F12 bound to printing the screen (so the program never sees F12).
class ProgramInXterm : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why_not;
    server_ = XServer::start(why_not);
    ASSERT_NE(server_, nullptr) << why_not;
    std::string directory = (fs::temp_directory_path() / "zorvane-xterm-XXXXXX").string();
    ASSERT_NE(mkdtemp(directory.data()), nullptr);
    directory_ = directory;
    const std::string printed = (directory_ / "printed").string();
    const harness::Command command{
        "/usr/bin/xterm",
        {"-geometry", "80x25+0+0", "-T", xterm_title, "-tn", "xterm", "-u8", "+sb", "-xrm",
         "XTerm*allowTitleOps: false", "-xrm",
         "XTerm*printerCommand: cat > " + printed + ".part && mv " + printed + ".part " + printed,
         "-xrm", "XTerm*printAttributes: 2", "-xrm",
         "XTerm*VT100.translations: #override <Key>F12: print()", "-e", ZORVANE_BINARY},
        {"DISPLAY=" + server_->display_name(), "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
         "HOME=" + directory_.string(), "SHELL=/bin/sh", "SDL_AUDIODRIVER=dummy"}};
    exec_arguments_ = std::make_unique<harness::ExecArguments>(command);
    xterm_ = std::make_unique<harness::Child>([this] {
      const int nothing = open("/dev/null", O_RDWR);
      harness::take_as_standard_streams(nothing, nothing, nothing);
      exec_arguments_->exec();
    });
    const std::optional<unsigned long> window =
        server_->wait_for_window(xterm_title, window_limit_ms);
    ASSERT_TRUE(window.has_value()) << "no xterm window";
    window_ = *window;
  }

  void TearDown() override {
    xterm_.reset();
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }

  // xterm's screen as it stands: printed, and taken once the printer command has finished.
  std::vector<PrintedRow> print_screen() {
    const fs::path printed = directory_ / "printed";
    server_->tap(window_, "F12");
    const auto give_up_at = std::chrono::steady_clock::now() + print_limit;
    while (!fs::exists(printed) && std::chrono::steady_clock::now() < give_up_at) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    std::ifstream file(printed, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    std::error_code ignored;
    fs::remove(printed, ignored);
    return printed_rows(text);
  }

  std::unique_ptr<XServer> server_;
  fs::path directory_;
  std::unique_ptr<harness::ExecArguments> exec_arguments_;
  std::unique_ptr<harness::Child> xterm_;
  unsigned long window_ = 0;
};

TEST_F(ProgramInXterm, ShowsTheSimulatedPicturesThroughAWholeSequenceWithRep) {
  const int output = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_EQ(terminal::terminfo_repeat("xterm", output), terminal::TerminfoRepeat::present)
      << "TERM=xterm would not take REP here";
  close(output);
  const std::vector<ExpectedPicture> pictures = testing::expected_pictures(
      " m    q", {"space", "m", "space", "space", "space", "space", "q"});
  ASSERT_GT(pictures.size(), 10U);
  const testing::FollowedDisplay xterm{
      .take_picture = [this]() -> testing::ShownPicture {
        return [rows = print_screen()](const Cells& cells) {
          return screen_shows(rows, cells, BlinkPhase::shown) ||
                 screen_shows(rows, cells, BlinkPhase::hidden);
        };
      },
      .press = [this](const std::string& key) -> ::testing::AssertionResult {
        server_->tap(window_, key);
        return ::testing::AssertionSuccess();
      },
      .picture_limit = milliseconds(30000),
      .between_pictures = milliseconds(20)};
  EXPECT_TRUE(testing::follow_pictures(xterm, pictures, nullptr));
}

}  // namespace
}  // namespace zorvane::window_e2e
