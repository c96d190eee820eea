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

#include "canvas_pictures.hpp"
#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/simulated_platform.hpp"
#include "flow/program.hpp"
#include "page_driver.hpp"
#include "served_console.hpp"
#include "support/screen_fixture.hpp"
#include "support/scripted_run.hpp"

namespace zorvane::browser_e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testing::expected_pictures;
using testing::ExpectedPicture;
using testing::shows_text;

class ProgramInBrowser : public ::testing::Test {
 protected:
  void SetUp() override { serve({}); }

  void serve(const std::vector<std::string>& arguments) {
    std::string why_not;
    served_ = ServedConsole::start("127.0.0.1:0", arguments, why_not);
    ASSERT_NE(served_, nullptr) << why_not;
  }

  // A server again at the port of one that has gone.
  void serve_at(int port) {
    std::string why_not;
    served_ = ServedConsole::start("127.0.0.1:" + std::to_string(port), {}, why_not);
    ASSERT_NE(served_, nullptr) << why_not;
  }

  void open_page(const PageOptions& options = {}, const std::string& url = "") {
    std::string why_not;
    page_ = PageDriver::open(url.empty() ? served_->url() : url, options, why_not);
    ASSERT_NE(page_, nullptr) << why_not;
  }

  // Follows the program through the pictures; fails when a picture does not come.
  // Keys are pressed on the keyboard unless the test presses them its own way.
  void follow(const std::vector<ExpectedPicture>& pictures,
              const std::function<void(std::size_t)>& at_picture = nullptr,
              const std::function<bool(const std::string&)>& press_key = nullptr) {
    ASSERT_TRUE(follow_on_page(*page_, pictures, at_picture, press_key));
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
  EXPECT_TRUE(canvas_shows(page_->pixels(), pictures.back().cells));
}

// Where the browser runs no WebAssembly, the page draws its cells in script: the same pictures.
TEST_F(ProgramInBrowser, WithoutWebAssemblyThePageDrawsTheSamePictures) {
  PageOptions no_webassembly;
  no_webassembly.no_webassembly = true;
  ASSERT_NO_FATAL_FAILURE(open_page(no_webassembly));
  follow(expected_pictures(" m ", {"Space", "m", "Space"}));
}

TEST_F(ProgramInBrowser, AtTwiceTheDevicePixelsEachFontPixelIsASharpSquareOfFour) {
  PageOptions twice_the_pixels;
  twice_the_pixels.device_scale = 2;
  ASSERT_NO_FATAL_FAILURE(open_page(twice_the_pixels));
  const std::vector<ExpectedPicture> pictures = expected_pictures("", {});
  follow({pictures.front()});
  EXPECT_EQ(page_->pixels().width_px, 2 * picture_width_px);
}

// The Czech 2 key types an e caron, which code page 437 lacks: it is the 2 key all the same, and
// the attach prompt goes on to the model menu.
TEST_F(ProgramInBrowser, AnECaronAtTheAttachPromptGoesOn) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  // The attach prompt's key is pressed here, not by the follower.
  std::vector<ExpectedPicture> pictures = expected_pictures(" m2", {"Space", "m"});
  ASSERT_TRUE(shows_text(pictures.back().cells, "Tacs M 0000"));
  const ExpectedPicture model_menu = pictures.back();
  pictures.pop_back();
  ASSERT_TRUE(pictures.back().keys.empty());
  follow(pictures);
  ASSERT_TRUE(page_->press_at("Digit2", "\xc4\x9b"));
  follow({model_menu});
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

// A name made to lead to the loopback, as a rebound one does, is served only when it was given
// with --allow-host: at that name the page is the console's, pixel for pixel; at any other the
// browser shows the refusal, which names the option.
TEST_F(ProgramInBrowser, APageAtANameGivenWithAllowHostRunsAndAtAnyOtherNameIsRefused) {
  serve({"--allow-host", "console.example"});
  const std::string port = std::to_string(served_->port());
  ASSERT_NO_FATAL_FAILURE(open_page(PageOptions{.host_rules = "MAP *.example 127.0.0.1"},
                                    "http://console.example:" + port + "/"));
  follow({expected_pictures("", {}).front()});
  EXPECT_TRUE(served_->wait_for_error_line("session 1 from 127.0.0.1:", 10000));
  const std::optional<LoadedPage> refused = page_->go_to("http://evil.example:" + port + "/");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 421);
  EXPECT_NE(refused->text.find("start the server with --allow-host NAME to serve this name"),
            std::string::npos)
      << refused->text;
  EXPECT_TRUE(served_->wait_for_error_line(
      "with 421: the name 'evil.example:" + port + "' is not served", 10000));
  for (const std::string& line : served_->error_lines()) {
    EXPECT_EQ(line.find("session 2 "), std::string::npos) << "the refused page ran: " << line;
  }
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

// The picture's rows as text, code page 437 as Unicode, without the spaces that end each row.
std::vector<std::string> rows_of(const Cells& cells) {
  std::vector<std::string> rows;
  for (int row = 1; row <= screen_rows; ++row) {
    std::string text;
    for (int column = 1; column <= screen_columns; ++column) {
      text += cp437::to_utf8(cells.at(row, column).glyph);
    }
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  return rows;
}

std::string copied_text_of(const Cells& cells) {
  std::string text;
  for (const std::string& row : rows_of(cells)) {
    text += row + "\n";
  }
  return text;
}

std::vector<std::string> read_aloud_rows_of(const Cells& cells) {
  std::vector<std::string> rows = rows_of(cells);
  std::erase(rows, std::string());
  return rows;
}

std::size_t first_showing(const std::vector<ExpectedPicture>& pictures, std::string_view text) {
  const auto found = std::find_if(pictures.begin(), pictures.end(), [text](const auto& picture) {
    return shows_text(picture.cells, text);
  });
  return static_cast<std::size_t>(found - pictures.begin());
}

// Chromium builds its accessibility tree after the page's changes, so it is looked at until it
// holds the rows or the limit has passed.
::testing::AssertionResult offers_screen_readers(PageDriver& page, const Cells& cells) {
  const std::vector<std::string> expected = read_aloud_rows_of(cells);
  std::vector<std::string> read;
  for (int look = 0; look < 200; ++look) {
    read = page.accessible_screen_text();
    if (read == expected) {
      return ::testing::AssertionSuccess();
    }
    std::this_thread::sleep_for(milliseconds(50));
  }
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "the accessibility tree holds " << read.size() << " rows:\n";
  for (const std::string& row : read) {
    failure << "  |" << row << "|\n";
  }
  return failure << "the picture:\n" << testing::picture_of(cells);
}

// The splash's blinking line is in the text in either phase: it is looked at while its glyphs
// are off the canvas.
TEST_F(ProgramInBrowser, TheSplashMenuAndPromptAreTextForScreenReadersAndCopyTextCopiesTheirRows) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  const std::vector<ExpectedPicture> pictures = expected_pictures(" m", {"Space", "m"});
  const std::size_t splash = first_showing(pictures, "NOT AVAIABLE FOR SALE");
  const std::size_t menu = first_showing(pictures, "Motorola (early and Tac II)");
  const std::size_t prompt = first_showing(pictures, "Please slide the phone into the");
  ASSERT_LT(splash, menu);
  ASSERT_LT(menu, prompt);
  ASSERT_LT(prompt, pictures.size());
  EXPECT_EQ(page_->screen_text_live(), "polite");
  follow(pictures, [&](std::size_t index) {
    if (index == splash) {
      bool hidden = false;
      for (int look = 0; look < 100 && !hidden; ++look) {
        hidden = shows_in_phase(page_->pixels(), pictures[index].cells, BlinkPhase::hidden);
      }
      EXPECT_TRUE(hidden) << "the splash's line never blinked off";
    }
    if (index == splash || index == menu || index == prompt) {
      EXPECT_TRUE(offers_screen_readers(*page_, pictures[index].cells)) << "picture " << index;
      EXPECT_EQ(page_->copied_text(), copied_text_of(pictures[index].cells)) << "picture " << index;
    }
  });
}

// The rows for screen readers are written after the frame that shows their picture; Copy text
// clicked before that frame still copies the picture's rows. The updates are held and drawn with
// a click of Copy text in one task, until the canvas shows the attach prompt.
TEST_F(ProgramInBrowser, CopyTextClickedBeforeThePicturesFrameCopiesThatPicturesRows) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  std::vector<ExpectedPicture> pictures = expected_pictures(" m", {"Space", "m"});
  const std::size_t menu = first_showing(pictures, "Motorola (early and Tac II)");
  const std::size_t prompt = first_showing(pictures, "Please slide the phone into the");
  ASSERT_LT(prompt, pictures.size());
  pictures[menu].keys.clear();
  follow({pictures.begin(), pictures.begin() + static_cast<std::ptrdiff_t>(menu) + 1});
  ASSERT_TRUE(page_->hold_updates());
  ASSERT_TRUE(page_->press("m"));
  const auto limit = steady_clock::now() + milliseconds(picture_limit_ms);
  bool at_prompt = false;
  while (!at_prompt && steady_clock::now() < limit) {
    const std::string copied = page_->copied_text_with_held();
    int scale = 0;
    const CanvasPixels canvas = page_->picture(scale);
    at_prompt = canvas_shows(canvas, pictures[prompt].cells);
    if (at_prompt || canvas_shows(canvas, pictures[menu].cells)) {
      EXPECT_EQ(copied, copied_text_of(pictures[at_prompt ? prompt : menu].cells));
    }
  }
  EXPECT_TRUE(at_prompt) << "the attach prompt never came";
}

// The state of the page's sound once it has had the time to start.
std::string audio_once_settled(PageDriver& page) {
  std::string state = page.audio_state();
  for (int look = 0; look < 200 && state != "running"; ++look) {
    std::this_thread::sleep_for(milliseconds(50));
    state = page.audio_state();
  }
  return state;
}

// On a touch screen: a tap raises the typing input; a key of a physical keyboard goes once, the
// text of an on-screen keyboard goes as its keys, the Enter and Esc buttons as those keys; the
// tap starts the sound.
TEST_F(ProgramInBrowser, OnATouchScreenATapFocusesTheTypingInputWhoseTextAndTheEnterButtonAreKeys) {
  ASSERT_NO_FATAL_FAILURE(open_page(PageOptions{.touch = true, .sound_needs_gesture = true}));
  ASSERT_TRUE(page_->tap("#screen"));
  EXPECT_EQ(page_->focused_element(), "typing");
  EXPECT_EQ(audio_once_settled(*page_), "running");
  const std::vector<ExpectedPicture> pictures = expected_pictures(" m\r", {"Space", "m", "Enter"});
  ASSERT_LT(first_showing(pictures, "Please slide the phone into the") + 1, pictures.size())
      << "no picture after the attach prompt";
  follow(pictures, nullptr, [this](const std::string& key) {
    if (key == "m") {
      return page_->insert_text("m");
    }
    if (key == "Enter") {
      return page_->tap("#enter");
    }
    return page_->press(key);
  });
  ASSERT_TRUE(page_->tap("#escape"));
  EXPECT_EQ(page_->sent_keys(),
            (std::vector<std::string>{"Space  ", " m", "Enter Enter", "Escape Escape"}));
  EXPECT_EQ(page_->focused_element(), "typing") << "the Enter button took the focus";
}

// An input method sends its text as it grows and shrinks, and nothing more when it commits it;
// an on-screen keyboard's Backspace without a place goes as Backspace.
TEST_F(ProgramInBrowser, AnInputMethodsTextAndAPlacelessBackspaceGoAsTheKeysTheyStandFor) {
  ASSERT_NO_FATAL_FAILURE(open_page(PageOptions{.touch = true}));
  ASSERT_TRUE(page_->tap("#screen"));
  for (const std::string text : {"h", "he", "h"}) {
    ASSERT_TRUE(page_->compose_text(text));
  }
  ASSERT_TRUE(page_->insert_text("hi"));
  ASSERT_TRUE(page_->press_placeless("Backspace"));
  EXPECT_EQ(page_->sent_keys(), (std::vector<std::string>{" h", " e", "Backspace Backspace", " i",
                                                          "Backspace Backspace"}));
}

// Where the browser starts sound only from a gesture, a click before the splash lets its two
// tones play.
TEST_F(ProgramInBrowser, AClickAsTheFirstGestureStartsTheSoundForTheSplashTones) {
  ASSERT_NO_FATAL_FAILURE(open_page(PageOptions{.sound_needs_gesture = true}));
  ASSERT_EQ(page_->audio_state(), "suspended") << "the browser starts sound without a gesture";
  ASSERT_TRUE(page_->click("#screen"));
  EXPECT_EQ(audio_once_settled(*page_), "running");
  testing::ScriptedRun run = testing::ScriptedRun::typing("");
  run.run();
  ASSERT_EQ(run.platform().tones().size(), 2U);
  follow({ExpectedPicture{run.key_waits().front(), {}}});
  const std::vector<PlayedTone> played = page_->tones();
  ASSERT_EQ(played.size(), 2U);
  for (std::size_t index = 0; index < played.size(); ++index) {
    EXPECT_NEAR(played[index].frequency_hz, run.platform().tones()[index].tone.frequency_hz(),
                0.01);
  }
}

// The page's status once it offers to start again.
PageStatus status_once_ended(PageDriver& page) {
  PageStatus status;
  for (int look = 0; look < 200 && !status.offers_again; ++look) {
    status = page.status();
    std::this_thread::sleep_for(milliseconds(50));
  }
  return status;
}

// The server stopped (SIGTERM, SIGINT), or the connection lost with it (SIGKILL): the page says
// which, and Start again leaves the page as it is while the server is down and starts a session
// once it is back.
TEST_F(ProgramInBrowser,
       AStoppedServerAndALostConnectionAreToldApartAndStartAgainWaitsForTheServer) {
  struct Case {
    int signal_number;
    std::string told;
  };
  for (const Case& ending :
       {Case{SIGTERM,
             "The console has been stopped on its server. Start again once it is running "
             "again."},
        Case{SIGINT,
             "The console has been stopped on its server. Start again once it is running "
             "again."},
        Case{SIGKILL,
             "The connection to the console was lost: the network or the server is "
             "down."}}) {
    SCOPED_TRACE(ending.signal_number);
    ASSERT_NO_FATAL_FAILURE(open_page());
    follow({expected_pictures("", {}).front()});
    const int port = served_->port();
    served_->stop(ending.signal_number, 10000);
    const PageStatus ended = status_once_ended(*page_);
    EXPECT_TRUE(ended.offers_again);
    EXPECT_EQ(ended.text, ending.told);
    EXPECT_EQ(ended.problems, "");
    ASSERT_TRUE(page_->click("#again"));
    PageStatus down = page_->status();
    for (int look = 0; look < 200 && down.text == ending.told; ++look) {
      std::this_thread::sleep_for(milliseconds(50));
      down = page_->status();
    }
    EXPECT_EQ(down.text,
              "The console cannot be reached yet. Start again once it is running again.");
    EXPECT_TRUE(down.offers_again);
    ASSERT_NO_FATAL_FAILURE(serve_at(port));
    ASSERT_TRUE(page_->click("#again"));
    follow({expected_pictures("", {}).front()});
    EXPECT_TRUE(served_->wait_for_error_line("session 1 from 127.0.0.1:", 10000));
    page_.reset();
  }
}

// Past the most sessions at once the page says the console is busy; once a session has ended,
// Start again starts one.
TEST_F(ProgramInBrowser, ABusyConsoleIsToldAndStartAgainStartsASessionOnceThereIsRoom) {
  ASSERT_NO_FATAL_FAILURE(serve({"--max-sessions", "1"}));
  ASSERT_NO_FATAL_FAILURE(open_page());
  follow({expected_pictures("", {}).front()});
  std::string why_not;
  std::unique_ptr<PageDriver> second = PageDriver::open(served_->url(), {}, why_not);
  ASSERT_NE(second, nullptr) << why_not;
  const PageStatus busy = status_once_ended(*second);
  EXPECT_TRUE(busy.offers_again);
  EXPECT_EQ(busy.text, "The console is busy: every session is taken. Try again later.");
  ASSERT_TRUE(page_->close_page());
  EXPECT_TRUE(served_->wait_for_error_line("s: the page left", 10000));
  page_ = std::move(second);
  ASSERT_TRUE(page_->click("#again"));
  follow({expected_pictures("", {}).front()});
  EXPECT_TRUE(served_->wait_for_error_line("session 2 from 127.0.0.1:", 10000));
}

}  // namespace
}  // namespace zorvane::browser_e2e
