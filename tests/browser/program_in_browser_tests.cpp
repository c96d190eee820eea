// The real program served to Debian's Chromium: the canvas's pixels at the program's waits are
// the pictures of the program on the simulated console, drawn with the font and palette; the
// keys are real key-downs of the browser; the tones are those Web Audio is asked for; closing
// the page ends its session.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "console/console.hpp"
#include "console/simulated_platform.hpp"
#include "flow/program.hpp"
#include "page_driver.hpp"
#include "served_console.hpp"
#include "support/picture_follower.hpp"
#include "support/screen_fixture.hpp"
#include "support/scripted_run.hpp"
#include "support/window_picture.hpp"

namespace zorvane::browser_e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testing::expected_pictures;
using testing::ExpectedPicture;
using testing::shows_text;

constexpr int picture_limit_ms = 20000;
constexpr int picture_width_px = 720;
constexpr int picture_height_px = 400;

// The canvas shows the picture in this blink phase: every device pixel that of its font pixel,
// at a whole scale, centred in the canvas (whose store may have a few device pixels to spare
// around it). A cheap look at a sample of the pixels first.
bool shows_in_phase(const CanvasPixels& canvas, const Cells& cells, BlinkPhase phase) {
  const int scale =
      std::min(canvas.width_px / picture_width_px, canvas.height_px / picture_height_px);
  if (scale < 1) {
    return false;
  }
  const int left = (canvas.width_px - picture_width_px * scale) / 2;
  const int top = (canvas.height_px - picture_height_px * scale) / 2;
  for (const int step : {7, 1}) {
    for (int y = 0; y < picture_height_px * scale; y += step) {
      for (int x = 0; x < picture_width_px * scale; x += step) {
        if (!(canvas.at(left + x, top + y) ==
              testing::expected_picture_pixel(cells, phase, x / scale, y / scale))) {
          return false;
        }
      }
    }
  }
  return true;
}

bool shows(const CanvasPixels& canvas, const Cells& cells) {
  return shows_in_phase(canvas, cells, BlinkPhase::shown) ||
         shows_in_phase(canvas, cells, BlinkPhase::hidden);
}

class ProgramInBrowser : public ::testing::Test {
 protected:
  void SetUp() override { serve({}); }

  void serve(const std::vector<std::string>& arguments) {
    std::string why_not;
    served_ = ServedConsole::start("127.0.0.1:0", arguments, why_not);
    ASSERT_NE(served_, nullptr) << why_not;
  }

  void open_page(const PageOptions& options = {}) {
    std::string why_not;
    page_ = PageDriver::open(served_->url(), options, why_not);
    ASSERT_NE(page_, nullptr) << why_not;
  }

  // Follows the program through the pictures; fails when a picture does not come.
  void follow(const std::vector<ExpectedPicture>& pictures,
              const std::function<void(std::size_t)>& at_picture = nullptr) {
    const testing::FollowedDisplay page{
        .take_picture = [this]() -> testing::ShownPicture {
          // The store's squares checked in the page, the picture here at one pixel a font pixel.
          int scale = 0;
          return
              [canvas = page_->picture(scale)](const Cells& cells) { return shows(canvas, cells); };
        },
        .press = [this](const std::string& key) -> ::testing::AssertionResult {
          if (!page_->press(key)) {
            return ::testing::AssertionFailure() << "the page took no " << key;
          }
          return ::testing::AssertionSuccess();
        },
        .picture_limit = milliseconds(picture_limit_ms)};
    ASSERT_TRUE(testing::follow_pictures(page, pictures, at_picture));
  }

  void expect_page_offers_again() {
    PageStatus status;
    for (int look = 0; look < 100 && !status.offers_again; ++look) {
      status = page_->status();
      std::this_thread::sleep_for(milliseconds(50));
    }
    EXPECT_TRUE(status.offers_again) << status.text;
    EXPECT_EQ(status.text, "The program has ended.");
    EXPECT_EQ(status.problems, "");
  }

  std::unique_ptr<ServedConsole> served_;
  std::unique_ptr<PageDriver> page_;
};

TEST_F(ProgramInBrowser, ShowsTheSimulatedPicturesThroughAWholeMotorolaSequenceAndEndsAtQ) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  const std::vector<ExpectedPicture> pictures =
      expected_pictures(" m    q", {"Space", "m", "Space", "Space", "Space", "Space", "q"});
  ASSERT_GT(pictures.size(), 10U);
  follow(pictures);
  expect_page_offers_again();
  EXPECT_TRUE(served_->wait_for_error_line("s: the program ended", 10000));
  // The last picture stays on the page.
  EXPECT_TRUE(shows(page_->pixels(), pictures.back().cells));
}

TEST_F(ProgramInBrowser, AtTwiceTheDevicePixelsEachFontPixelIsASharpSquareOfFour) {
  ASSERT_NO_FATAL_FAILURE(open_page(PageOptions{2, "800x500"}));
  const std::vector<ExpectedPicture> pictures = expected_pictures("", {});
  follow({pictures.front()});
  EXPECT_EQ(page_->pixels().width_px, 2 * picture_width_px);
}

// The canvas whole on the screen.
void expect_inside_screen(const CanvasBox& box) {
  EXPECT_GE(box.left, 0);
  EXPECT_GE(box.top, 0);
  EXPECT_GT(box.width, 0);
  EXPECT_LE(box.left + box.width, box.screen_width);
  EXPECT_LE(box.top + box.height, box.screen_height);
}

std::string screen_name(const Screen& screen) {
  return screen.viewport + " at " + std::to_string(screen.ratio) +
         (screen.mobile ? " (mobile)" : "");
}

// Screens with room for the picture at one device pixel a font pixel: the largest whole scale,
// the canvas's store on whole device pixels of the screen and 1:1 onto them, every cell exact.
TEST_F(ProgramInBrowser, OnScreensWithRoomThePictureIsTheLargestWholeScaleOnWholeDevicePixels) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  const ExpectedPicture first = expected_pictures("", {}).front();
  const std::vector<Screen> screens = {
      {"1600x900", 1},      {"1600x900", 1.25}, {"1600x900", 1.5}, {"1600x900", 1.75},
      {"1600x900", 2},      {"1600x900", 2.5},  {"1600x900", 3},   {"390x844", 3, true},
      {"844x390", 2, true}, {"800x450", 1.5}};
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen_name(screen));
    ASSERT_TRUE(page_->open_on(screen));
    ASSERT_NO_FATAL_FAILURE(follow({first}));
    const CanvasBox box = page_->canvas_box();
    expect_inside_screen(box);
    int scale = 0;
    ASSERT_FALSE(page_->picture(scale).pixels.empty()) << "font pixels that are no whole squares";
    EXPECT_TRUE(picture_width_px * (scale + 1) > box.screen_width * box.ratio ||
                picture_height_px * (scale + 1) > box.screen_height * box.ratio)
        << "scale " << scale + 1 << " fits";
    const std::optional<StoreOnScreen> shown = page_->store_on_screen();
    ASSERT_TRUE(shown.has_value()) << "the canvas's store is not on the screen pixel for pixel";
    EXPECT_NEAR(shown->left, box.left * box.ratio, 0.01);
    EXPECT_NEAR(shown->top, box.top * box.ratio, 0.01);
  }
  EXPECT_EQ(page_->status().problems, "");
}

// A window moved to a monitor of another ratio, and back, and to a third: the page refits at each,
// its store again 1:1 onto whole device pixels (that a screenshot shows it so, the screens above).
TEST_F(ProgramInBrowser, EachChangeOfTheRatioRefitsThePicture) {
  ASSERT_NO_FATAL_FAILURE(open_page(PageOptions{1, "1600x900"}));
  const ExpectedPicture first = expected_pictures("", {}).front();
  ASSERT_NO_FATAL_FAILURE(follow({first}));
  for (const auto& [ratio, scale] : std::vector<std::pair<double, int>>{{2, 4}, {1, 2}, {1.5, 3}}) {
    SCOPED_TRACE(ratio);
    ASSERT_TRUE(page_->change_ratio(ratio));
    bool refitted = false;
    for (int look = 0; look < 100 && !refitted; ++look) {
      refitted = page_->canvas_box().store_width_px / picture_width_px == scale;
      std::this_thread::sleep_for(milliseconds(50));
    }
    EXPECT_TRUE(refitted) << "not at scale " << scale;
    // On whole device pixels, the store as large as the canvas in them.
    const CanvasBox box = page_->canvas_box();
    expect_inside_screen(box);
    for (const double css_px : {box.left, box.top, box.width, box.height}) {
      EXPECT_NEAR(css_px * ratio, std::round(css_px * ratio), 1e-6);
    }
    EXPECT_EQ(std::lround(box.width * ratio), box.store_width_px);
  }
}

// Screens too small for that: the whole picture, centred, nearly as large as the screen allows.
TEST_F(ProgramInBrowser, OnSmallScreensThePictureIsWholeAndNearlyAsLargeAsFits) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  const ExpectedPicture first = expected_pictures("", {}).front();
  const std::vector<Screen> screens = {{"640x360", 1}, {"360x640", 1.5}, {"320x568", 2, true}};
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen_name(screen));
    ASSERT_TRUE(page_->open_on(screen));
    ASSERT_NO_FATAL_FAILURE(follow({first}));
    const CanvasBox box = page_->canvas_box();
    expect_inside_screen(box);
    const double largest =
        std::min(box.screen_width / picture_width_px, box.screen_height / picture_height_px);
    EXPECT_GE(box.width, 0.85 * largest * picture_width_px);
    EXPECT_NEAR(box.width / box.height, 1.0 * picture_width_px / picture_height_px, 0.02);
    EXPECT_NEAR(box.left + box.width / 2, box.screen_width / 2, 1.0) << "not centred";
  }
  EXPECT_EQ(page_->status().problems, "");
}

// Each pause of the start-up ends at a key-down, a bare Shift's too: with one in every pause the
// virus check is over long before its fourteen seconds.
TEST_F(ProgramInBrowser, ABareShiftInEachPauseShortensTheStartUp) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  SimulatedPlatform platform;
  std::vector<ExpectedPicture> pictures;
  platform.on_wait([&](const SimulatedPlatform::WaitPoint& wait) {
    if (pictures.empty() || !(pictures.back().cells == platform.shown())) {
      pictures.push_back(ExpectedPicture{platform.shown(), {}});
    }
    if (wait.purpose == WaitPurpose::pause) {
      pictures.back().keys.emplace_back("Shift");
      platform.key_down_at(wait.now, KeyDown::modifier_only());
    }
  });
  platform.run(run_program);
  ASSERT_TRUE(shows_text(pictures.back().cells, "Checked: OK"));
  const auto began = steady_clock::now();
  follow(pictures);
  const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - began);
  constexpr int checking_pauses = 14;
  const auto pauses_in_full = milliseconds(checking_pauses * pause_ticks(1) * 1000 * 10 / 182);
  EXPECT_LT(took, pauses_in_full) << "the pauses ran in full";
}

// The pictures of a run in which Ctrl+Break comes in the first pause and a key answers the
// break ending.
std::vector<ExpectedPicture> expected_pictures_of_break() {
  SimulatedPlatform platform;
  std::vector<ExpectedPicture> pictures;
  bool broken = false;
  platform.on_wait([&](const SimulatedPlatform::WaitPoint& wait) {
    if (pictures.empty() || !(pictures.back().cells == platform.shown())) {
      pictures.push_back(ExpectedPicture{platform.shown(), {}});
    }
    if (!broken && wait.purpose == WaitPurpose::pause) {
      broken = true;
      pictures.back().keys.emplace_back("Control+Pause");
      platform.key_down_at(wait.now, KeyDown::ctrl_break());
    }
    if (wait.purpose == WaitPurpose::key_event) {
      platform.press_now(SimulatedPlatform::character(' '));
    }
  });
  EXPECT_EQ(platform.run(run_program).outcome, SimulatedPlatform::Outcome::ended);
  return pictures;
}

TEST_F(ProgramInBrowser, CtrlPauseGivesTheBreakEndingAndThePageOffersToStartAgain) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  const std::vector<ExpectedPicture> pictures = expected_pictures_of_break();
  ASSERT_GE(pictures.size(), 2U);
  ASSERT_TRUE(shows_text(pictures.back().cells, "*Break*"));
  follow(pictures);
  // The ending drops the keys of its first half second, so the answer is pressed until it
  // ends the program.
  PageStatus status;
  for (int attempt = 0; attempt < 20 && !status.offers_again; ++attempt) {
    page_->press("Space");
    std::this_thread::sleep_for(milliseconds(300));
    status = page_->status();
  }
  expect_page_offers_again();
  ASSERT_TRUE(page_->click("#again"));
  // A new page load, a new session from the start-up screen.
  follow({expected_pictures("", {}).front()});
  EXPECT_TRUE(served_->wait_for_error_line("session 2 from 127.0.0.1:", 10000));
}

// The splash's two tones come as the program sounds them: their pitch, their length, in order,
// the second straight after the first.
TEST_F(ProgramInBrowser, PlaysTheSplashTonesAsTheProgramSoundsThem) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  testing::ScriptedRun run = testing::ScriptedRun::typing("");
  run.run();
  std::vector<Tone> sounded;
  for (const SimulatedPlatform::ToneRecord& record : run.platform().tones()) {
    sounded.push_back(record.tone);
  }
  ASSERT_EQ(sounded.size(), 2U);
  follow({ExpectedPicture{run.key_waits().front(), {}}});
  const std::vector<PlayedTone> played = page_->tones();
  ASSERT_EQ(played.size(), sounded.size());
  for (std::size_t index = 0; index < played.size(); ++index) {
    EXPECT_NEAR(played[index].frequency_hz, sounded[index].frequency_hz(), 0.01) << index;
    const double length_s = static_cast<double>(sounded[index].periods) * cycles_per_tone_period /
                            static_cast<double>(timer_hz);
    EXPECT_NEAR(played[index].stop_s - played[index].start_s, length_s, 1e-6) << index;
  }
  EXPECT_NEAR(played[1].start_s, played[0].stop_s, 1e-9) << "a gap between the tones";
}

int threads_at_rest(const ServedConsole& served) {
  // The main thread runs the network; nothing else runs without a session.
  return served.thread_count();
}

TEST_F(ProgramInBrowser, ClosingThePageEndsItsSessionAndItsThread) {
  const int before = threads_at_rest(*served_);
  ASSERT_NO_FATAL_FAILURE(open_page());
  follow({expected_pictures("", {}).front()});
  EXPECT_EQ(served_->thread_count(), before + 1);
  ASSERT_TRUE(page_->close_page());
  EXPECT_TRUE(served_->wait_for_error_line("s: the page left", 10000));
  EXPECT_TRUE(served_->wait_for_threads(before, 10000));
  EXPECT_EQ(served_->stop(SIGTERM, 10000), std::optional<int>(0));
}

}  // namespace
}  // namespace zorvane::browser_e2e
