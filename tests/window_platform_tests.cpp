// The window platform under SDL's offscreen video driver: the picture in pixels against the
// font's bitmaps and the palette, its scale and place, the blink, and SDL's key events as the
// console's key-downs.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "console/pc_keys.hpp"
#include "console/silent_tone_player.hpp"
#include "console/steady_clock.hpp"
#include "console/text_palette.hpp"
#include "console/window/picture_drawing.hpp"
#include "console/window/scancode_places.hpp"
#include "console/window/vga_font.hpp"
#include "console/window/window_platform.hpp"
#include "flow/program.hpp"
#include "support/screen_fixture.hpp"
#include "support/scripted_run.hpp"
#include "support/window_picture.hpp"
#include "tests/harness/platform_stand_ins.hpp"

namespace zorvane {
namespace {

using testing::fit_window_picture;
using testing::match_window_picture;
using testing::shows_text;
using window::layout_in;
using window::PictureLayout;

// Puts a key event into SDL's queue as the window system would: the key, then its text.
void push_key_down(SDL_Scancode code, SDL_Keycode sym, Uint16 modifiers, const char* text = nullptr,
                   Uint8 repeat = 0) {
  // The event starts all zero, so fields not set below, such as the window's id, stay 0. SDL
  // copies the event into its queue, and the local may go at the end of the function.
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.repeat = repeat;
  event.key.keysym.scancode = code;
  event.key.keysym.sym = sym;
  event.key.keysym.mod = modifiers;
  SDL_PushEvent(&event);
  // A null text queues the key alone, as for a key that types nothing: a bare Shift, a dead key,
  // Enter. The text goes in second, so whoever reads the queue always meets the key before what it
  // typed.
  if (text != nullptr) {
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    // The text is copied into the event's own fixed array, cut to its size and terminated, so a
    // caller may pass the c_str() of a string that is gone before the event is read.
    SDL_strlcpy(typed.text.text, text, sizeof(typed.text.text));
    SDL_PushEvent(&typed);
  }
}

// Opens a window of its own for each test. Tests put events into SDL's queue with press and
// release, then let the window take them with arrived() or next_key_down(); nothing reaches the
// window's key handling until one of those two runs. Pictures go in through show() and are read
// back with pixels().
class WindowPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL picks its video driver when video is initialised, so the variable must be set before the
    // window opens. The last argument replaces a value already in the environment, so that the
    // tests do not open a window on the desktop.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    window_ = WindowPlatform::open(clock_);
    // A fatal failure in SetUp keeps the test body from running, so the tests may use window_
    // without checking it.
    ASSERT_NE(window_, nullptr);
  }

  static void press(SDL_Scancode code, SDL_Keycode sym, Uint16 modifiers = KMOD_NONE,
                    const char* text = nullptr, Uint8 repeat = 0) {
    push_key_down(code, sym, modifiers, text, repeat);
  }

  // Carries neither modifiers nor text. A release must make no key-down, which the tests check by
  // counting what arrives after it.
  static void release(SDL_Scancode code, SDL_Keycode sym) {
    SDL_Event event{};
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = sym;
    SDL_PushEvent(&event);
  }

  // Every key-down that has arrived.
  std::vector<KeyDown> arrived() {
    // The loop ends at the first wait that brings no key-down, so it relies on a default Wait
    // returning once the queue is used up. It also empties the queue, which keeps the events of
    // one case out of the next.
    std::vector<KeyDown> key_downs;
    while (const std::optional<KeyDown> key_down = window_->next_key_down(Wait{})) {
      key_downs.push_back(*key_down);
    }
    return key_downs;
  }

  void resize(int width_px, int height_px) { window_->resize_window(width_px, height_px); }

  // Declared before window_, so it is built before the window is opened with it and destroyed
  // after the window. Keep this order.
  SteadyClock clock_;
  std::unique_ptr<WindowPlatform> window_;
};

// Puts one byte of text in each cell, so the text must be in the console's code page rather than
// UTF-8, and must fit in the row from the given column. "Scale" at column 38 fills columns 38 to
// 42; the rest keeps the default cell.
Cells cells_with(std::string_view text, int row, int column, std::uint8_t attribute) {
  Cells cells;
  for (std::size_t index = 0; index < text.size(); ++index) {
    cells.at(row, column + static_cast<int>(index)) =
        Cell{static_cast<std::uint8_t>(text[index]), attribute};
  }
  return cells;
}

// A glyph is sixteen rows of eight pixels, the highest bit at the left. In the 'A', 0x10 is the
// single pixel of the tip, 0x38 the three below it, and 0xfe the crossbar, seven pixels wide with
// the eighth column empty.
TEST(WindowFont, IsTheVgaFontInCodePageOrder) {
  // 'A' and the solid block as the VGA draws them.
  EXPECT_EQ(window::vga_font['A'],
            (window::GlyphRows{0x00, 0x00, 0x10, 0x38, 0x6c, 0xc6, 0xc6, 0xfe, 0xc6, 0xc6, 0xc6,
                               0xc6, 0x00, 0x00, 0x00, 0x00}));
  for (const std::uint8_t row : window::vga_font[219]) {
    EXPECT_EQ(row, 0xff);
  }
}

TEST(WindowLayout, TakesTheLargestWholeScaleThatFitsCentredOnBlack) {
  struct Case {
    int width_px;
    int height_px;
    PictureLayout layout;
  };
  // The scale is the smaller of width / 720 and height / 400, rounded down but at least 1, and
  // half of what is left over goes to each side. 1439 x 800 is one pixel short of scale 2, so it
  // falls to 1, with (1439 - 720) / 2 = 359 at the left and 200 at the top. 700 x 390 gives
  // negative offsets: the picture begins 10 pixels left of the area and 5 above it.
  const std::vector<Case> cases = {
      {720, 400, {1, 0, 0}},       {1440, 800, {2, 0, 0}},   {1439, 800, {1, 359, 200}},
      {1500, 900, {2, 30, 50}},    {2000, 800, {2, 280, 0}}, {3840, 2160, {5, 120, 80}},
      {2560, 1600, {3, 200, 200}}, {700, 390, {1, -10, -5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layout_in(c.width_px, c.height_px), c.layout) << c.width_px << "x" << c.height_px;
  }
}

TEST(WindowOpening, TakesTheLargestWholeScaleWithinThreeQuartersOfTheDesktop) {
  struct Case {
    window::AreaSize desktop;
    window::AreaSize usable;
    int scale;
  };
  // Three quarters are taken of the whole desktop, while the free area counts in full. For 3840 x
  // 2160 that is 2880 x 1620, scale 4, and its 1600 rows fit in the free 2100; three quarters of
  // 2100 would allow only 3. With 1920 x 1080 free on the same desktop, the free area holds the
  // scale to 2.
  const std::vector<Case> cases = {
      {{1920, 1080}, {1920, 1040}, 2},  // 1440 x 800: three quarters of the width
      {{3840, 2160}, {3840, 2100}, 4},  // 4K: 2880 x 1600
      {{2560, 1440}, {2560, 1400}, 2}, {{5120, 2880}, {5120, 2840}, 5},
      {{3440, 1440}, {3440, 1400}, 2},  // wide, held by its height
      {{1366, 768}, {1366, 740}, 1},   {{1024, 768}, {1024, 768}, 1},
      {{800, 600}, {800, 570}, 1},      // smaller than the picture: still its own size
      {{3840, 2160}, {1920, 1080}, 2},  // free area much smaller than the desktop
      {{2880, 1600}, {2880, 1600}, 3},  // three quarters, not the whole
  };
  for (const Case& c : cases) {
    EXPECT_EQ(window::opening_scale(c.desktop, c.usable), c.scale)
        << c.desktop.width_px << "x" << c.desktop.height_px << " free " << c.usable.width_px << "x"
        << c.usable.height_px;
  }
}

// An area too small for the picture (a desktop smaller than 720 x 400) cuts it at its edges.
TEST(WindowDrawing, CutsThePictureAtTheEdgesOfAnAreaTooSmallForIt) {
  constexpr int width_px = 700;
  constexpr int height_px = 390;
  // Exactly the area's pixels with no margin, so drawing must clip each row: a pixel too far right
  // would land at the start of the next row, and one below the last row outside the vector.
  std::vector<std::uint32_t> buffer(static_cast<std::size_t>(width_px) * height_px);
  window::PixelColors colors;
  for (std::size_t color = 0; color < colors.text.size(); ++color) {
    const Rgb rgb = text_palette[color];
    // Packs a colour as 0x00RRGGBB, so blue {0x00, 0x00, 0xAA} becomes 0x000000AA. The loop that
    // reads the buffer back takes it apart with the same shifts, and the two must stay alike.
    colors.text[color] =
        (std::uint32_t{rgb.red} << 16U) | (std::uint32_t{rgb.green} << 8U) | rgb.blue;
  }
  window::PictureDrawing drawing;
  // The drawing needs its target and colours before the first draw, and the layout checked below
  // follows from this size.
  drawing.retarget(window::PixelTarget{buffer.data(), width_px, width_px, height_px}, colors);
  testing::ScriptedRun run = testing::ScriptedRun::typing(" ");
  run.run();
  const Cells& menu = run.waits().back().cells;
  // The splash, then the menu over it: the second picture is drawn as a change.
  drawing.draw(run.waits().front().cells, BlinkPhase::shown);
  drawing.draw(menu, BlinkPhase::shown);
  WindowPixels pixels{width_px, height_px, {}};
  for (const std::uint32_t value : buffer) {
    pixels.pixels.push_back(Rgb{static_cast<std::uint8_t>(value >> 16U),
                                static_cast<std::uint8_t>(value >> 8U),
                                static_cast<std::uint8_t>(value)});
  }
  EXPECT_EQ(drawing.layout(), (PictureLayout{1, -10, -5}));
  // Compares against the menu alone, so anything of the splash left where the two pictures differ
  // shows up as a difference.
  const testing::WindowPictureMatch match = match_window_picture(pixels, menu, BlinkPhase::shown);
  EXPECT_TRUE(match.matches) << match.differences;
}

TEST_F(WindowPlatformTest, ShowsEveryPictureOfTheProgramAtItsWaitsAsTheVgaDrawsIt) {
  // The splash, Motorola's whole sequence, and Q.
  testing::ScriptedRun run = testing::ScriptedRun::typing(" m    q");
  // The scripted run on the simulated platform supplies the cells of each wait. It must have ended
  // by itself and waited more than ten times, or the loop below could pass after comparing next to
  // nothing.
  ASSERT_EQ(run.run().outcome, SimulatedPlatform::Outcome::ended);
  ASSERT_GT(run.waits().size(), 10U);
  resize(1440, 800);
  for (std::size_t index = 0; index < run.waits().size(); ++index) {
    const Cells& cells = run.waits()[index].cells;
    // No wait comes between these pictures, and the blink changes phase only inside one, so each
    // can be compared in the shown phase.
    window_->show(cells);
    const testing::WindowPictureMatch match =
        match_window_picture(window_->pixels(), cells, BlinkPhase::shown);
    ASSERT_TRUE(match.matches) << "wait " << index << ":\n" << match.differences;
  }
}

TEST_F(WindowPlatformTest, RepeatsTheEighthColumnInTheNinthOnlyForLineDrawingCodes) {
  // A horizontal line, a letter, and the dark shade (ink in its eighth column, but no line
  // glyph), in white on blue.
  Cells cells;
  // Cells count from 1 and measure 9 x 16 pixels, so at scale 1 this one covers x 0 to 8 and y 0
  // to 15, its right neighbour x 9 to 17, and rows 2 and 3 start at y 16 and 32. In 0x1F the high
  // digit is the background, blue, and the low one the ink, white.
  cells.at(1, 1) = Cell{196, 0x1F};
  cells.at(1, 2) = Cell{196, 0x1F};
  cells.at(2, 1) = Cell{'A', 0x1F};
  cells.at(3, 1) = Cell{178, 0x1F};
  // At this size the scale is 1 with no border, so the pixel positions below are those of the
  // picture itself.
  resize(720, 400);
  window_->show(cells);
  const WindowPixels pixels = window_->pixels();
  const Rgb white{0xFF, 0xFF, 0xFF};
  const Rgb blue{0x00, 0x00, 0xAA};
  // The line's row runs through all nine columns of both cells.
  for (int x = 0; x < 18; ++x) {
    EXPECT_EQ(pixels.at(x, 7), white) << x;
  }
  // x = 8 is the ninth column of the first cell. It has to keep the background over the letter's
  // whole height, and likewise for the shade below.
  for (int y = 16; y < 32; ++y) {
    EXPECT_EQ(pixels.at(8, y), blue) << y;
  }
  for (int y = 32; y < 48; ++y) {
    EXPECT_EQ(pixels.at(8, y), blue) << y;
  }
  // Bit 0 of a glyph row is its eighth column. Reading it from the font shows what column nine
  // would have repeated if the shade were treated as a line glyph.
  EXPECT_EQ(pixels.at(7, 32), window::vga_font[178][0] & 1U ? white : blue);
  EXPECT_TRUE(match_window_picture(pixels, cells, BlinkPhase::shown).matches);
}

TEST_F(WindowPlatformTest, ScalesAndCentresThePictureAsTheWindowIsResized) {
  const Cells cells = cells_with("Scale", 13, 38, 0x4E);
  window_->show(cells);
  for (const auto& [width_px, height_px, scale] : std::vector<std::tuple<int, int, int>>{
           {1600, 1000, 2}, {720, 400, 1}, {2200, 1250, 3}, {2900, 1610, 4}, {3610, 2010, 5}}) {
    resize(width_px, height_px);
    const WindowPixels pixels = window_->pixels();
    ASSERT_EQ(pixels.width_px, width_px);
    ASSERT_EQ(pixels.height_px, height_px);
    EXPECT_EQ(window_->layout().scale, scale);
    const testing::WindowPictureMatch match =
        match_window_picture(pixels, cells, BlinkPhase::shown);
    EXPECT_TRUE(match.matches) << width_px << "x" << height_px << ":\n" << match.differences;
  }
}

TEST_F(WindowPlatformTest, BlinksAllBlinkingCellsInOnePhaseDuringAWait) {
  // Bit 7 of an attribute makes the cell blink: 0x9E is 0x1E with that bit added, and 0xCA is 0x4A
  // with it. The 0x0F cell has it clear and must look the same in both phases.
  Cells cells = cells_with("BLINK", 5, 10, 0x9E);
  cells.at(6, 10) = Cell{'X', 0xCA};
  cells.at(7, 10) = Cell{'s', 0x0F};
  window_->show(cells);
  EXPECT_TRUE(match_window_picture(window_->pixels(), cells, BlinkPhase::shown).matches);
  // The phase changes only inside a wait, so the picture between two waits shows one phase
  // whole; short waits see every change of phase, however slowly the test runs.
  std::vector<BlinkPhase> phases = {BlinkPhase::shown};
  // The limit of 30 ticks ends the loop when the blink never changes; the list of phases is then
  // too short and the comparison after the loop fails.
  const Instant until = clock_.now() + Ticks{30};
  while (clock_.now() < until && phases.size() < 3) {
    // No key is queued, so the wait must run to its deadline and return nothing. The deadline is
    // taken anew on each pass, one tick ahead.
    EXPECT_FALSE(window_->next_key_down(Wait{WaitPurpose::pause, clock_.now() + Ticks{1}, 1}));
    const BlinkPhase phase = window_->blink_phase();
    // Only changes are recorded, so the list can do nothing but alternate, and each new phase is
    // compared with the pixels once.
    if (phase == phases.back()) {
      continue;
    }
    phases.push_back(phase);
    const testing::WindowPictureMatch match = match_window_picture(window_->pixels(), cells, phase);
    EXPECT_TRUE(match.matches) << match.differences;
  }
  EXPECT_EQ(phases,
            (std::vector<BlinkPhase>{BlinkPhase::shown, BlinkPhase::hidden, BlinkPhase::shown}));
}

TEST_F(WindowPlatformTest, StopsBlinkingWithAPictureWithoutBlinkingCells) {
  // The first picture sets cells blinking; the second has the same colours with the blink bit
  // clear (0x1E for 0x9E). The six ticks of waiting give a blink that was not stopped the time to
  // show.
  window_->show(cells_with("BLINK", 5, 10, 0x9E));
  const Cells still = cells_with("STILL", 5, 10, 0x1E);
  window_->show(still);
  EXPECT_FALSE(window_->next_key_down(Wait{WaitPurpose::pause, clock_.now() + Ticks{6}, 6}));
  EXPECT_EQ(window_->blink_phase(), BlinkPhase::shown);
  EXPECT_TRUE(match_window_picture(window_->pixels(), still, BlinkPhase::shown).matches);
}

struct KeyCase {
  const char* name;
  // The place on the keyboard, named after the US layout, whereas sym is what the user's own
  // layout has there. On AZERTY the place Q carries the sym a.
  SDL_Scancode code;
  SDL_Keycode sym;
  Uint16 modifiers;
  // UTF-8 as SDL delivers it, or null when the key brings no text event.
  const char* text;
  KeyDown expected;
};

// A key event is a pair of character and scan code. Typed characters have scan code 0, and
// extended keys have character 0 and are told apart by the scan code alone.
KeyDown character(std::uint8_t code) { return KeyDown::of(KeyEvent{code, 0}); }
KeyDown extended(std::uint8_t scan) { return KeyDown::of(KeyEvent{0, scan}); }

TEST_F(WindowPlatformTest, MakesThePcKeyDownOfEveryKey) {
  const KeyDown no_event = KeyDown::modifier_only();
  const std::vector<KeyCase> cases = {
      {"bare Shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_NONE, nullptr, no_event},
      {"bare Ctrl", SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_NONE, nullptr, no_event},
      {"bare Alt", SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE, nullptr, no_event},
      {"Windows key", SDL_SCANCODE_LGUI, SDLK_LGUI, KMOD_NONE, nullptr, no_event},
      {"Caps Lock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_NONE, nullptr, no_event},
      {"Num Lock", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, KMOD_NONE, nullptr, no_event},
      {"Pause alone", SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_NONE, nullptr, no_event},
      {"a dead key", SDL_SCANCODE_LEFTBRACKET, SDLK_CARET, KMOD_NONE, nullptr, no_event},
      {"AZERTY A", SDL_SCANCODE_Q, SDLK_a, KMOD_NONE, "a", character('a')},
      {"AZERTY 1 key", SDL_SCANCODE_1, SDLK_AMPERSAND, KMOD_NONE, "&", character('&')},
      {"AZERTY shifted A", SDL_SCANCODE_Q, SDLK_a, KMOD_LSHIFT, "A", character('A')},
      {"e acute", SDL_SCANCODE_2, 0xE9, KMOD_NONE, "\xC3\xA9", character(130)},
      {"German sharp s", SDL_SCANCODE_MINUS, 0xDF, KMOD_NONE, "\xC3\x9F", character(225)},
      // A character that code page 437 lacks: the place's key, as the US layout types it with
      // the modifiers held.
      {"AltGr+E, the euro", SDL_SCANCODE_E, SDLK_e, KMOD_MODE, "\xE2\x82\xAC", character('e')},
      {"Czech e caron on 2", SDL_SCANCODE_2, 0x11B, KMOD_NONE, "\xC4\x9B", character('2')},
      {"Czech u ring", SDL_SCANCODE_SEMICOLON, 0x16F, KMOD_NONE, "\xC5\xAF", character(';')},
      {"Polish AltGr+E", SDL_SCANCODE_E, SDLK_e, KMOD_MODE, "\xC4\x99", character('e')},
      {"Polish AltGr+Shift+E", SDL_SCANCODE_E, SDLK_e, KMOD_MODE | KMOD_LSHIFT, "\xC4\x98",
       character('E')},
      {"Shift on a Cyrillic letter", SDL_SCANCODE_M, 0x44C, KMOD_RSHIFT, "\xD0\xAC",
       character('M')},
      {"Shift on a Greek letter at 1", SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT, "\xCE\x86",
       character('!')},
      {"Alt with a Czech letter", SDL_SCANCODE_3, 0x161, KMOD_LALT, "\xC5\xA1", extended(122)},
      {"Ctrl with a Czech letter", SDL_SCANCODE_2, 0x11B, KMOD_LCTRL, nullptr, extended(3)},
      {"keypad digit of another script", SDL_SCANCODE_KP_1, SDLK_KP_1, KMOD_NUM, "\xD9\xA1",
       character('1')},
      {"text of broken UTF-8", SDL_SCANCODE_2, 0xE9, KMOD_NONE, "\xC3\x28", character('2')},
      {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, nullptr, character(13)},
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, nullptr, character(13)},
      {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, "\t", character(9)},
      {"Shift+Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, nullptr, extended(15)},
      {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, nullptr, character(8)},
      {"Escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, nullptr, character(27)},
      {"Ctrl+C", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, nullptr, character(3)},
      {"Ctrl+A on AZERTY", SDL_SCANCODE_Q, SDLK_a, KMOD_RCTRL, nullptr, character(1)},
      {"Ctrl+Z", SDL_SCANCODE_Z, SDLK_z, KMOD_LCTRL, nullptr, character(26)},
      {"Alt+X", SDL_SCANCODE_X, SDLK_x, KMOD_LALT, "x", extended(45)},
      {"Alt on the AZERTY A key", SDL_SCANCODE_Q, SDLK_a, KMOD_LALT, "a", extended(16)},
      {"Alt+1", SDL_SCANCODE_1, SDLK_1, KMOD_LALT, "1", extended(120)},
      {"AltGr is no Alt", SDL_SCANCODE_2, SDLK_2, KMOD_MODE, "@", character('@')},
      // Where the window system does not say what the right Alt is, the text tells.
      {"right Alt typing @ is AltGr", SDL_SCANCODE_0, SDLK_0, KMOD_RALT, "@", character('@')},
      {"right Alt typing the euro is AltGr", SDL_SCANCODE_E, SDLK_e, KMOD_RALT, "\xE2\x82\xAC",
       character('e')},
      {"right Alt typing its key's own letter is Alt", SDL_SCANCODE_X, SDLK_x, KMOD_RALT, "x",
       extended(45)},
      {"F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, nullptr, extended(59)},
      {"Shift+F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_RSHIFT, nullptr, extended(84)},
      {"Ctrl+F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LCTRL, nullptr, extended(94)},
      {"Alt+F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LALT, nullptr, extended(104)},
      {"F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, nullptr, extended(68)},
      {"F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, nullptr, extended(134)},
      {"Alt+F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_LALT, nullptr, extended(140)},
      {"Up", SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, nullptr, extended(72)},
      {"Ctrl+Left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL, nullptr, extended(115)},
      {"Alt+Page Down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_LALT, nullptr, extended(161)},
      {"Delete", SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, nullptr, extended(83)},
      {"keypad 7 with Num Lock", SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM, "7", character('7')},
      {"keypad 7 without", SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NONE, nullptr, extended(71)},
      {"German keypad comma", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM, ",",
       character(',')},
      {"keypad 0 with Num Lock, no text", SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM, nullptr,
       character('0')},
      {"keypad Delete", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NONE, nullptr, extended(83)},
      {"Shift+keypad 8 with Num Lock", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM | KMOD_LSHIFT,
       nullptr, extended(72)},
      {"Ctrl+keypad 4", SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_LCTRL, nullptr, extended(115)},
      {"keypad 5 without Num Lock", SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NONE, nullptr, no_event},
      {"keypad plus", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_NUM, "+", character('+')},
      {"Ctrl+Pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL, nullptr, KeyDown::ctrl_break()},
      {"Ctrl+Scroll Lock", SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, KMOD_RCTRL, nullptr,
       KeyDown::ctrl_break()},
  };
  for (const KeyCase& c : cases) {
    press(c.code, c.sym, c.modifiers, c.text);
    release(c.code, c.sym);
    const std::vector<KeyDown> key_downs = arrived();
    ASSERT_EQ(key_downs.size(), 1U) << c.name;
    EXPECT_EQ(key_downs[0], c.expected) << c.name;
  }
}

// The PC's key-down, or one without an event where the PC makes none.
KeyDown pc_key_down(std::optional<KeyEvent> event) {
  // A key without an event still counts as a key-down, since it can end a pause, so the result is
  // never empty.
  return event ? KeyDown::of(*event) : KeyDown::modifier_only();
}

struct ModifierCase {
  Uint16 sdl;
  Modifiers pc;
};
// The same modifier in SDL's terms and in the PC's. The left-hand keys are used because a right
// Alt may be AltGr, depending on the text it brings.
const std::vector<ModifierCase> modifier_cases = {
    {KMOD_NONE, {}},
    {KMOD_LSHIFT, Modifier::shift},
    {KMOD_LCTRL, Modifier::ctrl},
    {KMOD_LALT, Modifier::alt},
};

// Every row of the window's tables of key places, sent as SDL events, with each modifier: the
// PC's codes for the key at that place. SDL's own names of the places and its US keymap say what
// each place is, so a row that names the wrong place fails.
TEST_F(WindowPlatformTest, WalksEveryRowOfTheKeyPlaceTables) {
  const std::vector<std::string> extended_names = {
      "F1",    "F2",  "F3",   "F4",       "F5",     "F6",    "F7",     "F8",
      "F9",    "F10", "F11",  "F12",      "Home",   "Up",    "PageUp", "Left",
      "Right", "End", "Down", "PageDown", "Insert", "Delete"};
  for (const window::ExtendedPlace& row : window::extended_places) {
    EXPECT_EQ(SDL_GetScancodeName(row.code), extended_names[static_cast<std::size_t>(row.key)]);
    for (const ModifierCase& modifiers : modifier_cases) {
      press(row.code, SDL_GetKeyFromScancode(row.code), modifiers.sdl);
      EXPECT_EQ(arrived(),
                std::vector<KeyDown>{KeyDown::of(extended_key_event(row.key, modifiers.pc))})
          << SDL_GetScancodeName(row.code) << " with " << modifiers.sdl;
    }
  }
  for (const window::KeypadPlace& row : window::keypad_places) {
    const std::string typed(1, row.character);
    EXPECT_EQ(SDL_GetScancodeName(row.code), "Keypad " + typed);
    press(row.code, SDL_GetKeyFromScancode(row.code), KMOD_NUM, typed.c_str());
    EXPECT_EQ(arrived(), std::vector<KeyDown>{character(static_cast<std::uint8_t>(row.character))})
        << typed;
    // Without Num Lock the keypad is the cursor block that its keys show, the 5 none of it.
    const std::string cursor_names =
        "End Down PageDown Left - Right Home Up PageUp Insert Delete";  // 1 to 9, 0, .
    std::istringstream shown(cursor_names);
    std::vector<std::string> cursor_by_digit(std::istream_iterator<std::string>(shown), {});
    const std::size_t index = std::string_view("1234567890.").find(row.character);
    const auto named =
        std::find(extended_names.begin(), extended_names.end(), cursor_by_digit[index]);
    const KeyDown cursor =
        named == extended_names.end()
            ? KeyDown::modifier_only()
            : KeyDown::of(extended_key_event(
                  static_cast<ExtendedKey>(named - extended_names.begin()), Modifiers{}));
    press(row.code, SDL_GetKeyFromScancode(row.code), KMOD_NONE);
    EXPECT_EQ(arrived(), std::vector<KeyDown>{cursor}) << typed;
  }
  for (const window::CharacterPlace& row : window::control_places) {
    const bool named =
        SDL_GetKeyFromScancode(row.code) == static_cast<SDL_Keycode>(row.character) ||
        std::string_view(SDL_GetScancodeName(row.code)) == "Keypad Enter";
    EXPECT_TRUE(named) << SDL_GetScancodeName(row.code);
    for (const ModifierCase& modifiers : modifier_cases) {
      // Alt+Enter is the window's own (full screen), and is pressed again to go back.
      const bool windows_own =
          modifiers.pc.has(Modifier::alt) && row.character == control_character::enter;
      for (int times = windows_own ? 2 : 1; times > 0; --times) {
        press(row.code, SDL_GetKeyFromScancode(row.code), modifiers.sdl);
      }
      const std::vector<KeyDown> expected = windows_own
                                                ? std::vector<KeyDown>{}
                                                : std::vector<KeyDown>{pc_key_down(typing_key_event(
                                                      row.character, std::nullopt, modifiers.pc))};
      EXPECT_EQ(arrived(), expected) << SDL_GetScancodeName(row.code) << " with " << modifiers.sdl;
    }
  }
  for (const window::CharacterPlace& row : window::us_layout_places) {
    const std::string typed(1, static_cast<char>(row.character));
    // SDL names the ISO keyboard's extra key by no character.
    const bool named =
        SDL_GetKeyFromScancode(row.code) == static_cast<SDL_Keycode>(row.character) ||
        SDL_GetScancodeName(row.code) == "Keypad " + typed ||
        row.code == SDL_SCANCODE_NONUSBACKSLASH;
    EXPECT_TRUE(named) << SDL_GetScancodeName(row.code) << " as " << typed;
    for (const Modifier pc : {Modifier::alt, Modifier::ctrl}) {
      press(row.code, SDL_GetKeyFromScancode(row.code),
            pc == Modifier::alt ? KMOD_LALT : KMOD_LCTRL, typed.c_str());
      EXPECT_EQ(
          arrived(),
          std::vector<KeyDown>{pc_key_down(typing_key_event(row.character, std::nullopt, pc))})
          << SDL_GetScancodeName(row.code) << (pc == Modifier::alt ? " with Alt" : " with Ctrl");
    }
    // Text that code page 437 lacks: the character that SDL's US keymap names for the place.
    press(row.code, SDL_GetKeyFromScancode(row.code), KMOD_NONE, "\xE2\x82\xAC");
    EXPECT_EQ(arrived(), std::vector<KeyDown>{character(static_cast<std::uint8_t>(row.character))})
        << SDL_GetScancodeName(row.code) << " typing the euro";
  }
  std::vector<SDL_Scancode> places;
  for (const auto& row : window::extended_places) places.push_back(row.code);
  for (const auto& row : window::keypad_places) places.push_back(row.code);
  for (const auto& row : window::control_places) places.push_back(row.code);
  for (const auto& row : window::us_layout_places) places.push_back(row.code);
  std::sort(places.begin(), places.end());
  EXPECT_EQ(std::adjacent_find(places.begin(), places.end()), places.end())
      << "a place in two rows";
}

TEST_F(WindowPlatformTest, TakesEveryAutoRepeatAsAKeyDownAndReleasesAsNothing) {
  press(SDL_SCANCODE_J, SDLK_j, KMOD_NONE, "j");
  press(SDL_SCANCODE_J, SDLK_j, KMOD_NONE, "j", 1);
  press(SDL_SCANCODE_J, SDLK_j, KMOD_NONE, "j", 1);
  release(SDL_SCANCODE_J, SDLK_j);
  // One press and two repeats make three key-downs; a fourth would have come from the release.
  EXPECT_EQ(arrived(), std::vector<KeyDown>(3, character('j')));
}

TEST_F(WindowPlatformTest,
       TakesTextWithoutAKeyAsTypedAndTogglesFullScreenAtAltEnterUnseenByTheConsole) {
  SDL_Event typed{};
  typed.type = SDL_TEXTINPUT;
  SDL_strlcpy(typed.text.text, "\xC3\xBC", sizeof(typed.text.text));  // from an input method
  SDL_PushEvent(&typed);
  press(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  // Taking the events is what switches to full screen, so this has to come before the flags are
  // read. C3 BC is the u with two dots, 129 in the code page, and Alt+Enter adds nothing to it.
  EXPECT_EQ(arrived(), std::vector<KeyDown>{character(129)});
  SDL_Window* const window = SDL_GetWindowFromID(window_->window_id());
  EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0U);
  // The keypad's Enter and the right Alt work as well as the main Enter and the left Alt, and the
  // second press leaves full screen.
  press(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT);
  EXPECT_TRUE(arrived().empty());
  EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0U);
}

TEST_F(WindowPlatformTest, EndsAPauseAtABareShift) {
  const Instant start = clock_.now();
  press(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
  // The key is queued before the wait begins. Getting a value at all shows that the key ended the
  // pause, as a wait that reaches its deadline returns nothing.
  const std::optional<KeyDown> key_down =
      window_->next_key_down(Wait{WaitPurpose::pause, start + Ticks{1000}, 1000});
  ASSERT_TRUE(key_down.has_value());
  EXPECT_EQ(*key_down, KeyDown::modifier_only());
}

// Passes every picture on to the window and acts as the operator: Ctrl+Pause in the first
// picture's pause, and a key once the break ending waits for one to return to the system.
class BreakingOperator final : public Display {
 public:
  explicit BreakingOperator(WindowPlatform& window) : window_(window) {}
  void show(const Cells& cells) override {
    window_.show(cells);
    // The key goes into the queue while the first picture is being shown, so it is already there
    // when the pause after it starts to wait.
    if (++shows_ == 1) {
      push_key_down(SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL);
    }
    if (!shows_text(cells, "Hit any key to return to system")) {
      return;
    }
    // Shown once for the delay that lets the message be read, then for the key wait.
    if (++ending_shows_ == 2) {
      // Cells and pixels are copied at the same moment, right after the window showed them, so the
      // test can compare the two after the program has ended.
      ending_ = cells;
      pixels_ = window_.pixels();
      push_key_down(SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, " ");
    }
  }
  void show_final(const Cells& cells, CursorPlace cursor) override {
    window_.show_final(cells, cursor);
  }

  int ending_shows_ = 0;
  Cells ending_;
  WindowPixels pixels_;

 private:
  // Not owned; the window must outlive the operator.
  WindowPlatform& window_;
  int shows_ = 0;
};

TEST_F(WindowPlatformTest, CtrlPauseEndsAPauseAndTheProgramAtTheNextTone) {
  SilentTonePlayer tones(clock_);
  // Turns the program's exit into an exception, so the test process lives on and can look at the
  // status.
  harness::ThrowingExit exit;
  BreakingOperator operator_at_keys(*window_);
  // Pictures go through the operator, but keys are read straight from the window, so what the
  // operator pushes takes the same path as a real key press.
  Console console(Platform{operator_at_keys, *window_, clock_, tones, exit});
  int status = -1;
  const Instant start = clock_.now();
  try {
    console.clear_screen();
    console.sleep_seconds(3);
    // The pause ended at the key-down; the program goes on to the tone.
    EXPECT_LT(clock_.now() - start, Ticks{18});
    console.tone(880, 2);
    // Reached only if the tone returns; status would then still be -1 and fail the check below
    // too.
    ADD_FAILURE() << "the tone did not end the program";
  } catch (const harness::ProgramEnded& ended) {
    status = ended.status;
  }
  EXPECT_EQ(status, 0);
  ASSERT_EQ(operator_at_keys.ending_shows_, 2);
  EXPECT_TRUE(shows_text(operator_at_keys.ending_, "*Break*"));
  const testing::WindowPictureMatch match =
      match_window_picture(operator_at_keys.pixels_, operator_at_keys.ending_, BlinkPhase::shown);
  EXPECT_TRUE(match.matches) << match.differences;
}

TEST_F(WindowPlatformTest, EndsWithStatusZeroAtOnceWhenTheWindowIsClosed) {
  // The text goes to stderr because that is where the death test looks for it: finding it shows
  // that the callback ran before the process ended.
  window_->on_ending([] { std::fputs("device closed\n", stderr); });
  window_->show(cells_with("Closing", 1, 1, 0x07));
  // The block runs in a child process, so its exit leaves the test program running. The wait has
  // no deadline and the close event is all that is pushed for it; if the wait returned instead of
  // ending the process, status 3 would fail the test.
  EXPECT_EXIT(
      {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        event.window.windowID = window_->window_id();
        SDL_PushEvent(&event);
        window_->next_key_down(Wait{WaitPurpose::key_event, std::nullopt, 0});
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "device closed");
}

}  // namespace
}  // namespace zorvane
