#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/cp437.hpp"
#include "console/simulated_platform.hpp"
#include "flow/program.hpp"
#include "screens/screens.hpp"
#include "tests/support/screen_fixture.hpp"
#include "tests/support/scripted_run.hpp"

// The start-up and the make menu as the operator sees them: the screen at every wait, the pauses
// and tones, the keys that hurry the pauses and the keys the menu ignores, and the cells that
// each routine of the start-up leaves alone.
namespace zorvane {
namespace {

using testing::cells_match;
using testing::picture_of;
using testing::screen_matches;
using testing::ScriptedRun;
using testing::WaitSnapshot;
using Outcome = SimulatedPlatform::Outcome;

constexpr TimerCycles one_tick{cycles_per_tick};
constexpr std::int64_t ticks_per_second_pause = 18;
constexpr std::size_t splash_pauses = 14;
constexpr int first_bar_column = 32;
// Where a key-down lands in the pause that it hurries.
constexpr std::int64_t ticks_into_pause = 5;

const KeyEvent enter = SimulatedPlatform::character('\r');
const KeyEvent quit = SimulatedPlatform::character('Q');
const KeyEvent letter_x = SimulatedPlatform::character('x');
const KeyEvent letter_y = SimulatedPlatform::character('y');

// Whether the splash waits for its key, or finds one queued already.
enum class SplashKey : std::uint8_t { waited_for, queued };

// The waits of a start-up that runs to the make menu's key read: the two pauses of the
// start-up, the splash's check pauses, the second tone waiting for the first, the splash's key
// (unless a key was already queued), the menu's pause and its key read.
std::vector<WaitPurpose> start_up_waits(SplashKey splash_key) {
  std::vector<WaitPurpose> waits(2 + splash_pauses, WaitPurpose::pause);
  waits.push_back(WaitPurpose::tone_end);
  if (splash_key == SplashKey::waited_for) {
    waits.push_back(WaitPurpose::key_event);
  }
  waits.push_back(WaitPurpose::pause);
  waits.push_back(WaitPurpose::key_event);
  return waits;
}

// Where each picture of the start-up stands in its list of waits, and the menu's pause in the
// log of pauses. The waits before the splash's tone are all pauses, so up to there a wait's
// place and its pause's number are the same.
constexpr std::size_t first_splash_pause = 2;
constexpr std::size_t tone_wait = first_splash_pause + splash_pauses;
constexpr std::size_t splash_key_wait = tone_wait + 1;
constexpr std::size_t menu_pause_wait = splash_key_wait + 1;
constexpr std::size_t menu_key_wait = menu_pause_wait + 1;
constexpr std::size_t menu_pause_number = 2 + splash_pauses;

std::vector<WaitPurpose> purposes_of(const std::vector<WaitSnapshot>& waits) {
  std::vector<WaitPurpose> purposes;
  purposes.reserve(waits.size());
  for (const WaitSnapshot& wait : waits) {
    purposes.push_back(wait.purpose);
  }
  return purposes;
}

// The splash at its check pause number `red_cells` (from 0): that many cells of the bar red
// from its left end, the rest still green.
Cells splash_check_picture(int red_cells) {
  Cells cells = testing::load_screen_fixture("startup_splash_check_0");
  for (int column = first_bar_column; column < first_bar_column + red_cells; ++column) {
    cells.at(18, column) = Cell{' ', attribute_from_colors(4, 4)};
  }
  return cells;
}

void expect_full_pause(const SimulatedPlatform::PauseRecord& pause) {
  EXPECT_EQ(pause.asked_ticks, ticks_per_second_pause);
  EXPECT_FALSE(pause.ended_early());
  EXPECT_GT(pause.lasted(), (ticks_per_second_pause - 1) * one_tick);
  EXPECT_LE(pause.lasted(), ticks_per_second_pause * one_tick);
}

// ---- The screen at every wait ----

TEST(StartUpScreens, WaitsInOrderFromTheFirstPauseToTheMenu) {
  ScriptedRun run = ScriptedRun::typing("\rQ");
  const auto result = run.run();
  EXPECT_EQ(result.outcome, Outcome::ended);
  EXPECT_EQ(purposes_of(run.waits()), start_up_waits(SplashKey::waited_for));
}

TEST(StartUpScreens, WholeScreenAtEachWait) {
  ScriptedRun run = ScriptedRun::typing("\rQ");
  run.run();
  const std::vector<std::pair<std::size_t, std::string>> cases = {
      {0, "startup_cleared"},
      {1, "startup_frame"},
      {first_splash_pause, "startup_splash_check_0"},
      {first_splash_pause + 5, "startup_splash_check_5"},
      {tone_wait, "startup_splash_checked"},
      {splash_key_wait, "startup_splash"},
      {menu_pause_wait, "menu_pause"},
      {menu_key_wait, "menu"},
  };
  ASSERT_EQ(run.waits().size(), menu_key_wait + 1);
  for (const auto& [wait, fixture] : cases) {
    EXPECT_TRUE(screen_matches(run.waits()[wait].cells, fixture)) << "wait " << wait;
  }
}

TEST(StartUpScreens, EachCheckPauseShowsOneMoreRedCell) {
  ScriptedRun run = ScriptedRun::typing("\rQ");
  run.run();
  ASSERT_GT(run.waits().size(), tone_wait);
  for (std::size_t red = 0; red < splash_pauses; ++red) {
    const WaitSnapshot& wait = run.waits()[first_splash_pause + red];
    EXPECT_EQ(wait.purpose, WaitPurpose::pause);
    EXPECT_TRUE(cells_match(wait.cells, splash_check_picture(static_cast<int>(red))))
        << red << " red cells";
  }
}

TEST(StartUpScreens, QuitLeavesTheMenuWithItsMarksAndShowsTheCursor) {
  for (const char key : {'Q', 'q'}) {
    SCOPED_TRACE(std::string("key ") + key);
    ScriptedRun run({enter, SimulatedPlatform::character(key)});
    const auto result = run.run();
    EXPECT_EQ(result.outcome, Outcome::ended);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(screen_matches(run.platform().shown(), "menu"));
    EXPECT_TRUE(run.platform().cursor_visible());
    EXPECT_EQ(run.platform().cursor().row, 4);
    EXPECT_EQ(run.platform().cursor().column, 12);
    // Nothing after the key: no pause, no tone.
    EXPECT_EQ(run.platform().pauses().size(), menu_pause_number + 1);
    EXPECT_EQ(run.platform().tones().size(), 2U);
  }
}

// ---- Pauses and tones ----

TEST(StartUpTiming, PausesAreOneSecondEachAndTheSplashHasFourteen) {
  ScriptedRun run = ScriptedRun::typing("\rQ");
  run.run();
  const auto& pauses = run.platform().pauses();
  ASSERT_EQ(pauses.size(), menu_pause_number + 1);
  for (std::size_t number = 0; number < pauses.size(); ++number) {
    SCOPED_TRACE("pause " + std::to_string(number));
    expect_full_pause(pauses[number]);
  }
  // The splash's pauses follow one another with nothing in between.
  for (std::size_t number = first_splash_pause + 1; number < menu_pause_number; ++number) {
    EXPECT_EQ(pauses[number].start, pauses[number - 1].end) << "pause " << number;
  }
  const TimerCycles animation =
      pauses[menu_pause_number - 1].end - pauses[first_splash_pause].start;
  EXPECT_GT(animation, 14 * (ticks_per_second_pause - 1) * one_tick);
  EXPECT_LE(animation, 14 * ticks_per_second_pause * one_tick);
}

TEST(StartUpTiming, TheTwoTonesSoundBackToBackAfterTheLastRedCell) {
  ScriptedRun run = ScriptedRun::typing("\rQ");
  run.run();
  const auto& pauses = run.platform().pauses();
  const auto& tones = run.platform().tones();
  ASSERT_EQ(tones.size(), 2U);
  ASSERT_EQ(pauses.size(), menu_pause_number + 1);

  EXPECT_EQ(tones[0].tone.divisor, 596);
  EXPECT_EQ(tones[0].tone.periods, 66);
  EXPECT_NEAR(tones[0].tone.frequency_hz(), 2002.0, 0.05);
  EXPECT_EQ(tones[1].tone.divisor, 397);
  EXPECT_EQ(tones[1].tone.periods, 99);
  EXPECT_NEAR(tones[1].tone.frequency_hz(), 3005.5, 0.05);

  // No pause after the last red cell: the first tone starts the moment the last pause ends.
  EXPECT_EQ(tones[0].start, pauses[menu_pause_number - 1].end);
  EXPECT_EQ(tones[0].end - tones[0].start, TimerCycles{66 * cycles_per_tone_period});
  // The second waits for the first and starts exactly when it ends.
  EXPECT_EQ(tones[1].start, tones[0].end);
  EXPECT_EQ(run.waits()[tone_wait].at, tones[0].start);
  // The last line and the badge are drawn while the second tone sounds.
  EXPECT_EQ(run.waits()[splash_key_wait].at, tones[1].start);
  EXPECT_LT(run.waits()[splash_key_wait].at, tones[1].end);
}

// ---- Keys during the pauses ----

TEST(StartUpKeys, AKeyEndsThePauseUnderWayAndThenEndsTheSplashAtItsBadge) {
  const std::vector<std::size_t> pause_numbers = {0, 1, first_splash_pause, 8,
                                                  menu_pause_number - 1};
  for (const std::size_t pause_number : pause_numbers) {
    SCOPED_TRACE("key in pause " + std::to_string(pause_number));
    ScriptedRun run({quit});
    run.into_pause(pause_number, ticks_into_pause, KeyDown::of(letter_x));
    const auto result = run.run();
    EXPECT_EQ(result.outcome, Outcome::ended);
    // The splash takes the queued key without waiting; the menu's read waits for a new one.
    ASSERT_EQ(purposes_of(run.waits()), start_up_waits(SplashKey::queued));

    const auto& pauses = run.platform().pauses();
    ASSERT_EQ(pauses.size(), menu_pause_number + 1);
    for (std::size_t number = 0; number < pauses.size(); ++number) {
      if (number == pause_number) {
        EXPECT_TRUE(pauses[number].ended_early());
        EXPECT_EQ(pauses[number].lasted(), ticks_into_pause * one_tick);
      } else {
        SCOPED_TRACE("pause " + std::to_string(number));
        expect_full_pause(pauses[number]);
      }
    }
    // The splash returns as soon as its badge is drawn, with the second tone just started.
    const auto& tones = run.platform().tones();
    ASSERT_EQ(tones.size(), 2U);
    EXPECT_EQ(pauses[menu_pause_number].start, tones[1].start);
    EXPECT_TRUE(screen_matches(run.waits()[menu_pause_wait - 1].cells, "menu_pause"));
    EXPECT_TRUE(screen_matches(run.waits()[menu_key_wait - 1].cells, "menu"));
  }
}

TEST(StartUpKeys, AKeyInACheckPauseTurnsTheNextCellRedAtOnce) {
  ScriptedRun run({quit});
  const std::size_t hurried = first_splash_pause + 4;
  run.into_pause(hurried, ticks_into_pause, KeyDown::of(letter_x));
  run.run();
  ASSERT_GT(run.waits().size(), tone_wait);
  const WaitSnapshot& next = run.waits()[hurried + 1];
  EXPECT_EQ(next.at, run.waits()[hurried].at + ticks_into_pause * one_tick);
  EXPECT_TRUE(cells_match(next.cells, splash_check_picture(5)));
}

TEST(StartUpKeys, AModifierAloneEndsAPauseButNotTheSplash) {
  for (const std::size_t pause_number : {std::size_t{0}, first_splash_pause + 5}) {
    SCOPED_TRACE("modifier in pause " + std::to_string(pause_number));
    ScriptedRun run({enter, quit});
    run.into_pause(pause_number, ticks_into_pause, KeyDown::modifier_only());
    const auto result = run.run();
    EXPECT_EQ(result.outcome, Outcome::ended);
    ASSERT_EQ(purposes_of(run.waits()), start_up_waits(SplashKey::waited_for));
    EXPECT_TRUE(run.platform().pauses()[pause_number].ended_early());
    EXPECT_TRUE(screen_matches(run.waits()[splash_key_wait].cells, "startup_splash"));
  }
}

TEST(StartUpKeys, AKeyTypedBeforeTheProgramDoesNotShortenTheFirstPause) {
  ScriptedRun run({quit});
  run.platform().key_at(Instant{0}, letter_x);
  run.run();
  ASSERT_EQ(purposes_of(run.waits()), start_up_waits(SplashKey::queued));
  for (const auto& pause : run.platform().pauses()) {
    expect_full_pause(pause);
  }
}

TEST(StartUpKeys, AKeyAlreadyQueuedDoesNotShortenTheMenuPauseAndIsReadThere) {
  // Two keys in one check pause: the splash takes the first, the menu reads the second.
  ScriptedRun run({quit});
  run.into_pause(first_splash_pause + 3, ticks_into_pause, KeyDown::of(letter_x));
  run.into_pause(first_splash_pause + 3, ticks_into_pause, KeyDown::of(letter_y));
  const auto result = run.run();
  EXPECT_EQ(result.outcome, Outcome::ended);
  ASSERT_EQ(purposes_of(run.waits()), start_up_waits(SplashKey::queued));
  ASSERT_EQ(run.platform().pauses().size(), menu_pause_number + 1);
  expect_full_pause(run.platform().pauses()[menu_pause_number]);
  // y named no make: the menu still waits for a key, unchanged.
  EXPECT_TRUE(screen_matches(run.waits().back().cells, "menu"));
  EXPECT_TRUE(screen_matches(run.platform().shown(), "menu"));
}

TEST(StartUpKeys, AKeyDuringTheMenuPauseDrawsTheMenuAtOnceAndIsReadThere) {
  ScriptedRun run({enter});
  run.into_pause(menu_pause_number, ticks_into_pause, KeyDown::of(quit));
  const auto result = run.run();
  EXPECT_EQ(result.outcome, Outcome::ended);
  EXPECT_EQ(result.exit_status, 0);
  // Q was queued by the pause and read straight after the menu was drawn.
  std::vector<WaitPurpose> expected = start_up_waits(SplashKey::waited_for);
  expected.pop_back();
  EXPECT_EQ(purposes_of(run.waits()), expected);
  ASSERT_EQ(run.platform().pauses().size(), menu_pause_number + 1);
  EXPECT_TRUE(run.platform().pauses()[menu_pause_number].ended_early());
  EXPECT_TRUE(screen_matches(run.platform().shown(), "menu"));
}

TEST(StartUpKeys, QAtTheSplashOnlyEndsTheSplash) {
  ScriptedRun run = ScriptedRun::typing("QQ");
  const auto result = run.run();
  EXPECT_EQ(result.outcome, Outcome::ended);
  ASSERT_EQ(run.key_waits().size(), 2U);
  EXPECT_TRUE(screen_matches(run.key_waits()[1], "menu"));
}

// ---- The menu's keys ----

struct NamedKey {
  const char* name;
  KeyEvent key;
};

std::vector<NamedKey> keys_the_menu_ignores() {
  const auto ch = [](char c) { return SimulatedPlatform::character(c); };
  const auto ext = [](std::uint8_t scan_code) { return SimulatedPlatform::extended(scan_code); };
  constexpr std::uint8_t alt_p_scan = 25;
  return {
      {"0", ch('0')},
      {"5", ch('5')},
      {"9", ch('9')},
      {"space", ch(' ')},
      {"Enter", ch('\r')},
      {"Escape", ch('\x1b')},
      {"Backspace", ch('\b')},
      {"Tab", ch('\t')},
      {"Ctrl+C", ch('\x03')},
      {"a", ch('a')},
      {"b", ch('b')},
      {"o", ch('o')},
      {"z", ch('z')},
      {"A", ch('A')},
      {"O", ch('O')},
      {"X", ch('X')},
      {"Z", ch('Z')},
      {"F1", ext(scan::f1)},
      {"F10", ext(scan::f10)},
      {"F11", ext(scan::f11)},
      {"F12", ext(scan::f12)},
      {"Home", ext(scan::home)},
      {"End", ext(scan::end)},
      {"Page Up", ext(scan::page_up)},
      {"Page Down", ext(scan::page_down)},
      {"Up", ext(scan::up)},
      {"Down", ext(scan::down)},
      {"Left", ext(scan::left)},
      {"Right", ext(scan::right)},
      {"Insert", ext(scan::insert)},
      {"Delete", ext(scan::del)},
      {"Alt+P", ext(alt_p_scan)},
  };
}

TEST(MenuKeys, AnIgnoredKeyChangesNoCellAndTheNextKeyIsRead) {
  for (const NamedKey& ignored : keys_the_menu_ignores()) {
    SCOPED_TRACE(ignored.name);
    ScriptedRun run({enter, ignored.key, quit});
    const auto result = run.run();
    EXPECT_EQ(result.outcome, Outcome::ended);
    const std::vector<Cells> pictures = run.key_waits();
    ASSERT_EQ(pictures.size(), 3U);
    EXPECT_TRUE(screen_matches(pictures[2], "menu"));
    // Nothing between the two reads: no pause, no tone, no other wait.
    EXPECT_EQ(run.waits().back().at, run.waits()[run.waits().size() - 2].at);
    EXPECT_EQ(run.platform().pauses().size(), menu_pause_number + 1);
    EXPECT_EQ(run.platform().tones().size(), 2U);
    EXPECT_TRUE(screen_matches(run.platform().shown(), "menu"));
  }
}

TEST(MenuKeys, ManyIgnoredKeysInARowLeaveTheMenuAsItWas) {
  std::vector<KeyEvent> keys = {enter};
  for (const NamedKey& ignored : keys_the_menu_ignores()) {
    keys.push_back(ignored.key);
  }
  keys.push_back(SimulatedPlatform::character('q'));
  ScriptedRun run(keys);
  EXPECT_EQ(run.run().outcome, Outcome::ended);
  const std::vector<Cells> pictures = run.key_waits();
  ASSERT_EQ(pictures.size(), keys.size());
  for (std::size_t wait = 1; wait < pictures.size(); ++wait) {
    EXPECT_TRUE(screen_matches(pictures[wait], "menu")) << "key wait " << wait;
  }
}

TEST(MenuKeys, LowerAndUpperCaseMakeLettersActAlike) {
  // The make key is followed by keys that carry the programming sequence on; the two runs must
  // wait at the same moments with the same pictures.
  const std::string after = "zzzzzzzz";
  for (const char letter : std::string("PMNTIE")) {
    const char lower = static_cast<char>(letter - 'A' + 'a');
    SCOPED_TRACE(std::string("make key ") + letter + " and " + lower);
    ScriptedRun upper_run = ScriptedRun::typing(std::string("\r") + letter + after);
    ScriptedRun lower_run = ScriptedRun::typing(std::string("\r") + lower + after);
    const auto upper_result = upper_run.run();
    const auto lower_result = lower_run.run();
    EXPECT_EQ(upper_result.outcome, Outcome::waiting_for_key);
    EXPECT_EQ(lower_result.outcome, upper_result.outcome);
    ASSERT_EQ(upper_run.waits().size(), lower_run.waits().size());
    for (std::size_t wait = 0; wait < upper_run.waits().size(); ++wait) {
      EXPECT_EQ(upper_run.waits()[wait].purpose, lower_run.waits()[wait].purpose);
      EXPECT_EQ(upper_run.waits()[wait].at, lower_run.waits()[wait].at);
      EXPECT_TRUE(cells_match(lower_run.waits()[wait].cells, upper_run.waits()[wait].cells))
          << "wait " << wait;
    }
    // A make key is not ignored: the next key wait no longer shows the bare menu.
    ASSERT_GT(upper_run.key_waits().size(), 2U);
    EXPECT_FALSE(cells_match(upper_run.key_waits()[2], testing::load_screen_fixture("menu")));
  }
}

// ---- What each routine draws and what it leaves alone ----

struct PatternCell {
  std::uint8_t glyph = 0;
  int foreground = 0;
  int background = 0;
};

// A glyph that no routine of the start-up writes, in changing colours, so that every cell that
// a routine should write differs from it.
PatternCell pattern_cell(int row, int column) {
  return PatternCell{static_cast<std::uint8_t>(128 + (row * 7 + column) % 48), (row + column) % 16,
                     (row * 3 + column) % 8};
}

Cell pattern_as_cell(int row, int column) {
  const PatternCell cell = pattern_cell(row, column);
  return Cell{cell.glyph, attribute_from_colors(cell.foreground, cell.background)};
}

void paint_pattern(Console& console) {
  console.reset_view();
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      const PatternCell cell = pattern_cell(row, column);
      console.set_color(cell.foreground, cell.background);
      console.locate(row, column);
      console.print_text(Console::glyph(cell.glyph));
    }
  }
}

using Footprint = std::function<bool(int row, int column)>;

bool in_box(int row, int column, int top, int left, int bottom, int right) {
  return row >= top && row <= bottom && column >= left && column <= right;
}

bool side_button_cell(int row, int column) {
  for (const int label_row : {3, 7, 11, 15, 19, 23}) {
    if (in_box(row, column, label_row, 2, label_row, 10) ||
        in_box(row, column, label_row + 1, 2, label_row + 1, 11) ||
        in_box(row, column, label_row + 2, 4, label_row + 2, 11)) {
      return true;
    }
  }
  return false;
}

bool work_area_cell(int row, int column) {
  if (row == 3 || row == 15) {
    return column >= 13;
  }
  if (row >= 23) {
    return in_box(row, column, 23, 13, 25, 76);
  }
  return in_box(row, column, 4, 13, 22, 79);
}

bool status_panel_cell(int row, int column) {
  return in_box(row, column, 4, 40, 25, 78) && !(row == 4 && column == 78) &&
         !(row == 25 && column == 40);
}

bool manufacturer_menu_cell(int row, int column) {
  const bool panel = in_box(row, column, 3, 13, 19, 48) && !(row == 3 && column == 48) &&
                     !(row == 19 && column == 13);
  const bool attach_marks =
      (row == 3 && column == 9) || in_box(row, column, 5, 4, 5, 11) || (row == 4 && column == 11);
  return panel || attach_marks;
}

bool help_splash_cell(int row, int column) {
  return in_box(row, column, 7, 25, 22, 54) && !(row == 7 && column == 54) &&
         !(row == 22 && column == 25);
}

struct RoutineCase {
  const char* name;
  void (*routine)(Console&);
  Footprint writes;
  Cells drawn;  // what the routine leaves in the cells that it writes
};

Cells blank_cells(int foreground, int background) {
  Cells cells;
  for (Cell& cell : cells.all()) {
    cell = Cell{' ', attribute_from_colors(foreground, background)};
  }
  return cells;
}

std::vector<RoutineCase> routine_cases() {
  return {
      {"draw_side_buttons", draw_side_buttons, side_button_cell,
       testing::load_screen_fixture("startup_frame")},
      {"clear_work_area", clear_work_area, work_area_cell, blank_cells(9, 9)},
      {"draw_status_panel", draw_status_panel, status_panel_cell,
       testing::load_screen_fixture("menu_pause")},
      {"show_manufacturer_menu", show_manufacturer_menu, manufacturer_menu_cell,
       testing::load_screen_fixture("menu")},
      {"show_help_splash", show_help_splash, help_splash_cell,
       testing::load_screen_fixture("startup_splash")},
      {"restore_background", restore_background,
       [](int row, int /*column*/) { return row >= 2 && row <= 22; }, blank_cells(15, 9)},
  };
}

TEST(RoutineCells, EachRoutineDrawsItsCellsAndLeavesTheRestAlone) {
  for (const RoutineCase& routine : routine_cases()) {
    for (const int calls : {1, 2}) {
      SCOPED_TRACE(std::string(routine.name) + " called " + std::to_string(calls) + " times");
      SimulatedPlatform sim;
      // The splash waits for a key each time; the others leave a queued key alone.
      sim.key_at(Instant{0}, letter_x);
      sim.key_at(Instant{0}, letter_y);
      const auto result = sim.run([&](Console& console) {
        paint_pattern(console);
        for (int call = 0; call < calls; ++call) {
          routine.routine(console);
        }
      });
      EXPECT_NE(result.outcome, Outcome::out_of_time);
      Cells expected;
      for (int row = 1; row <= screen_rows; ++row) {
        for (int column = 1; column <= screen_columns; ++column) {
          expected.at(row, column) = routine.writes(row, column) ? routine.drawn.at(row, column)
                                                                 : pattern_as_cell(row, column);
        }
      }
      EXPECT_TRUE(cells_match(sim.console().screen().cells(), expected));
    }
  }
}

TEST(RoutineCells, MainFrameCoversTheWholeScreenWhateverItHeld) {
  for (const bool patterned : {false, true}) {
    SCOPED_TRACE(patterned ? "over a patterned screen" : "over a cleared screen");
    SimulatedPlatform sim;
    sim.run([&](Console& console) {
      console.reset_view();
      console.clear_screen();
      if (patterned) {
        paint_pattern(console);
      }
      draw_main_frame(console);
    });
    EXPECT_TRUE(screen_matches(sim.console().screen().cells(), "startup_main_frame"));
  }
}

TEST(RoutineCells, MainFrameBottomBandAndTitleWrapQuirks) {
  SimulatedPlatform sim;
  sim.run([](Console& console) {
    console.reset_view();
    console.clear_screen();
    draw_main_frame(console);
  });
  const Cells& cells = sim.console().screen().cells();
  // Rows 23 to 25 are black on blue, row 23 by the scroll alone: not the cleared screen's 7/0
  // and not the 15/9 of the background rows.
  for (int row = 23; row <= 25; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      EXPECT_EQ(cells.at(row, column), (Cell{' ', attribute_from_colors(0, 9)}))
          << "row " << row << ", column " << column;
    }
  }
  // The four title characters that wrap onto row 2 are painted over by the background.
  for (int column = 1; column <= 4; ++column) {
    EXPECT_EQ(cells.at(2, column), (Cell{' ', attribute_from_colors(15, 9)}))
        << "row 2, column " << column;
  }
}

TEST(RoutineCells, WhereEachRoutineLeavesThePrintPositionAndColour) {
  struct Case {
    const char* name;
    void (*routine)(Console&);
    PrintPosition position;
    std::uint8_t attribute;
  };
  const std::vector<Case> cases = {
      {"draw_main_frame", draw_main_frame, {23, 1}, attribute_from_colors(15, 9)},
      {"restore_background", restore_background, {23, 1}, attribute_from_colors(15, 9)},
      {"draw_side_buttons", draw_side_buttons, {23, 10}, attribute_from_colors(0, 7)},
      {"clear_work_area", clear_work_area, {1, 1}, attribute_from_colors(9, 9)},
      {"draw_status_panel", draw_status_panel, {25, 1}, attribute_from_colors(15, 0)},
      {"show_manufacturer_menu", show_manufacturer_menu, {4, 12}, attribute_from_colors(15, 0)},
  };
  for (const Case& routine : cases) {
    SCOPED_TRACE(routine.name);
    SimulatedPlatform sim;
    sim.run([&](Console& console) {
      console.reset_view();
      console.clear_screen();
      draw_main_frame(console);
      draw_side_buttons(console);
      console.locate(12, 34);
      console.set_color(3, 5);
      routine.routine(console);
    });
    EXPECT_EQ(sim.console().screen().print_position(), routine.position);
    EXPECT_EQ(sim.console().screen().current_attribute(), routine.attribute);
  }
}

}  // namespace
}  // namespace zorvane
