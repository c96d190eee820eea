// The real program in a window on a real X server: the pictures it shows at its waits, read
// back from the server, are those of the program on the simulated console, with the keys sent
// through XTEST; it waits without using the processor; closing the window ends it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "console/simulated_platform.hpp"
#include "console/window/window_icon.hpp"
#include "flow/program.hpp"
#include "followed_window.hpp"
#include "support/picture_follower.hpp"
#include "support/screen_fixture.hpp"
#include "support/scripted_run.hpp"
#include "support/window_picture.hpp"
#include "x_server.hpp"

namespace zorvane::window_e2e {
namespace {

using std::chrono::milliseconds;
using testing::expected_pictures;
using testing::ExpectedPicture;
using testing::shows_text;

constexpr int window_limit_ms = 20000;
constexpr int picture_limit_ms = 20000;

// Whether the window shows the picture in one blink phase or the other; a cheap look at one
// pixel of each picture pixel first, the whole window after.
bool shows(const WindowPixels& pixels, const Cells& cells) {
  if (pixels.width_px == 0) {
    return false;
  }
  const window::PictureLayout layout = window::layout_in(pixels.width_px, pixels.height_px);
  for (const BlinkPhase phase : {BlinkPhase::shown, BlinkPhase::hidden}) {
    bool same = true;
    for (int y = 0; y < window::picture_height_px && same; y += 3) {
      for (int x = 0; x < window::picture_width_px && same; x += 2) {
        same = pixels.at(layout.left_px + x * layout.scale, layout.top_px + y * layout.scale) ==
               testing::expected_picture_pixel(cells, phase, x, y);
      }
    }
    if (same && testing::match_window_picture(pixels, cells, phase).matches) {
      return true;
    }
  }
  return false;
}

class ProgramInWindow : public ::testing::Test {
 protected:
  void SetUp() override { start(WindowProgram::Start::with_window_option); }

  void start(WindowProgram::Start how, const std::string& layout = "") {
    std::string why_not;
    server_ = XServer::start(why_not);
    ASSERT_NE(server_, nullptr) << why_not;
    if (!layout.empty()) {
      ASSERT_TRUE(server_->set_layout(layout, why_not)) << why_not;
    }
    program_ = std::make_unique<WindowProgram>(server_->display_name(), how);
    const std::optional<unsigned long> window =
        server_->wait_for_window("ZORVANE", window_limit_ms);
    ASSERT_TRUE(window.has_value()) << "no window";
    window_ = *window;
  }

  // Follows the program through the pictures; fails when a picture does not come.
  void follow(const std::vector<ExpectedPicture>& pictures,
              const std::function<void(std::size_t)>& at_picture = nullptr) {
    ASSERT_TRUE(testing::follow_pictures(
        followed_window(*server_, window_, shows, milliseconds(picture_limit_ms)), pictures,
        at_picture));
  }

  std::unique_ptr<XServer> server_;
  std::unique_ptr<WindowProgram> program_;
  unsigned long window_ = 0;
};

TEST_F(ProgramInWindow, ShowsTheSimulatedPicturesThroughAWholeSequenceAndEndsAtQ) {
  const std::vector<ExpectedPicture> pictures =
      expected_pictures(" m    q", {"space", "m", "space", "space", "space", "space", "q"});
  ASSERT_GT(pictures.size(), 10U);
  follow(pictures);
  EXPECT_EQ(program_->wait_for_end(10000), std::optional<int>(0));
}

class ProgramInWindowUnderCzech : public ProgramInWindow {
 protected:
  void SetUp() override { start(WindowProgram::Start::with_window_option, "cz"); }
};

// The Czech 2 key types an e caron, which code page 437 lacks: it is the 2 key all the same, and
// the attach prompt goes on to the model menu.
TEST_F(ProgramInWindowUnderCzech, AnECaronAtTheAttachPromptGoesOn) {
  const std::vector<ExpectedPicture> pictures = expected_pictures(" m2", {"space", "m", "ecaron"});
  ASSERT_TRUE(shows_text(pictures.back().cells, "Tacs M 0000"));
  follow(pictures);
}

TEST_F(ProgramInWindow, WaitsAtTheMakeMenuWithoutUsingTheProcessor) {
  // Up to the make menu, where nothing blinks.
  const std::vector<ExpectedPicture> pictures = expected_pictures(" ", {"space"});
  follow(pictures);
  ASSERT_FALSE(has_blinking_cell(pictures.back().cells));
  // The picture is drawn and the key read by now; what follows is the wait itself.
  std::this_thread::sleep_for(milliseconds(300));
  // The main thread draws and waits for the window's events; the audio device has threads of
  // its own.
  const double before_ms = program_->main_thread_cpu_ms();
  std::this_thread::sleep_for(milliseconds(3000));
  const double used_ms = program_->main_thread_cpu_ms() - before_ms;
  EXPECT_LE(used_ms, 20.0) << "over 3 s at the make menu";
  EXPECT_TRUE(shows(server_->capture(window_), pictures.back().cells));
}

TEST_F(ProgramInWindow, EndsWithStatusZeroWhenTheWindowIsClosed) {
  const std::vector<ExpectedPicture> pictures = expected_pictures("", {});
  follow({pictures.front()});
  server_->ask_to_close(window_);
  EXPECT_EQ(program_->wait_for_end(5000), std::optional<int>(0));
}

// The pictures of a run in which Ctrl+Break comes in the first pause and a key answers the
// break ending.
std::vector<ExpectedPicture> expected_pictures_of_break() {
  testing::ScriptedRun run;
  run.into_pause(0, 0, KeyDown::ctrl_break());
  run.then_always(SimulatedPlatform::character(' '));
  EXPECT_EQ(run.run().outcome, SimulatedPlatform::Outcome::ended);
  std::vector<ExpectedPicture> pictures;
  bool broken = false;
  for (const testing::WaitSnapshot& wait : run.waits()) {
    if (pictures.empty() || !(pictures.back().cells == wait.cells)) {
      pictures.push_back(ExpectedPicture{wait.cells, {}});
    }
    if (!broken && wait.purpose == WaitPurpose::pause) {
      broken = true;
      pictures.back().keys.emplace_back("Control_L+Pause");
    }
  }
  return pictures;
}

class BreakInWindow : public ProgramInWindow {
 protected:
  void SetUp() override {
    ProgramInWindow::SetUp();
    pictures_ = expected_pictures_of_break();
    ASSERT_GE(pictures_.size(), 2U);
    ASSERT_TRUE(shows_text(pictures_.back().cells, "*Break*"));
    ASSERT_TRUE(shows_text(pictures_.back().cells, "Hit any key to return to system"));
  }

  // The ending drops the keys of its first half second, so the answer is pressed until it
  // ends the program; its status.
  std::optional<int> answer_the_ending() {
    std::optional<int> status;
    for (int attempt = 0; attempt < 20 && !status; ++attempt) {
      server_->tap(window_, "space");
      status = program_->wait_for_end(500);
    }
    return status;
  }

  std::vector<ExpectedPicture> pictures_;
};

TEST_F(BreakInWindow, CtrlPauseEndsTheProgramAtTheNextToneAfterItsMessage) {
  follow(pictures_);
  EXPECT_EQ(answer_the_ending(), std::optional<int>(0));
}

// SIGINT is Ctrl+Break wherever the program runs, as in the terminal.
TEST_F(BreakInWindow, SigintEndsTheProgramAsCtrlBreakDoes) {
  std::size_t break_picture = pictures_.size();
  for (std::size_t index = 0; index < pictures_.size(); ++index) {
    if (!pictures_[index].keys.empty()) {
      break_picture = index;
      pictures_[index].keys.clear();
    }
  }
  ASSERT_LT(break_picture, pictures_.size());
  follow(pictures_, [&](std::size_t picture) {
    if (picture == break_picture) {
      kill(program_->pid(), SIGINT);
    }
  });
  EXPECT_EQ(answer_the_ending(), std::optional<int>(0));
}

// With no window manager (xinit, a kiosk) nobody grants full screen: the window keeps its size,
// and the picture is drawn for the size it has, not the desktop's.
TEST_F(ProgramInWindow, DrawsForTheWindowsOwnSizeWhenFullScreenIsNotGranted) {
  const std::vector<ExpectedPicture> pictures = expected_pictures(" ", {"space"});
  ASSERT_GE(pictures.size(), 2U);
  follow(pictures, [&](std::size_t picture) {
    if (picture == 0) {
      server_->tap(window_, "Alt_L+Return");
    }
  });
  const WindowPixels pixels = server_->capture(window_);
  EXPECT_EQ(pixels.width_px, 2 * window::picture_width_px);
  EXPECT_TRUE(shows(pixels, pictures.back().cells));
}

// The window opens at the largest whole multiple of the picture within three quarters of the
// desktop (1920 x 1080 here), with the desktop entry's icon.
TEST_F(ProgramInWindow, OpensAtTwiceThePictureOnAFullHdDesktopWithTheProjectsIcon) {
  const std::vector<ExpectedPicture> pictures = expected_pictures("", {});
  follow({pictures.front()});
  const WindowPixels pixels = server_->capture(window_);
  EXPECT_EQ(pixels.width_px, 2 * window::picture_width_px);
  EXPECT_EQ(pixels.height_px, 2 * window::picture_height_px);
  const std::vector<unsigned long> icon = server_->cardinals(window_, "_NET_WM_ICON");
  const window::IconPixels expected = window::icon_pixels();
  ASSERT_EQ(icon.size(), 2 + expected.size());
  EXPECT_EQ(icon[0], static_cast<unsigned long>(window::icon_size_px));
  EXPECT_EQ(icon[1], static_cast<unsigned long>(window::icon_size_px));
  // The desktop entry's blue background at the corner, the rest as painted from its rectangles.
  EXPECT_EQ(icon[2], 0xFF0000AAUL);
  std::size_t differences = 0;
  for (std::size_t index = 0; index < expected.size(); ++index) {
    differences += icon[2 + index] == expected[index] ? 0 : 1;
  }
  EXPECT_EQ(differences, 0U);
}

class ProgramFromALauncher : public ProgramInWindow {
 protected:
  void SetUp() override { start(WindowProgram::Start::as_from_a_launcher); }
};

TEST_F(ProgramFromALauncher, OpensTheWindowWithoutATerminalWhenThereIsADisplay) {
  const std::vector<ExpectedPicture> pictures = expected_pictures("", {});
  follow({pictures.front()});
  server_->ask_to_close(window_);
  EXPECT_EQ(program_->wait_for_end(5000), std::optional<int>(0));
}

}  // namespace
}  // namespace zorvane::window_e2e
