#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>

#include "console/terminal/palette.hpp"
#include "console/terminal/terminal_capabilities.hpp"
#include "console/terminal/terminal_profile.hpp"

namespace zorvane::terminal {
namespace {

// The expected table swaps bits 0 and 2 of the colour number, since blue and red trade places
// between the two orders, and keeps the bright bit 3: 6 (110) becomes 3 (011), and 14 becomes 11.
TEST(TerminalPalette, PutsTheTextColoursInAnsiOrder) {
  // blue is ANSI 4, red ANSI 1, brown ANSI 3 (yellow), and the bright ones follow suit.
  constexpr std::array<int, 16> ansi = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int color = 0; color < 16; ++color) {
    EXPECT_EQ(ansi_color_of(color), ansi[static_cast<std::size_t>(color)]) << color;
  }
}

TEST(TerminalPalette, PicksTheNearest256ColourEntries) {
  // The entries all lie at 16 or above, in the cube or the grey ramp. Brown, 170, 85, 0, goes to
  // 130, which is 175, 95, 0; 248 and 240 are greys of the ramp, 168 and 88.
  constexpr std::array<int, 16> nearest = {16,  19, 34, 37, 124, 127, 130, 248,
                                           240, 63, 83, 87, 203, 207, 227, 231};
  for (std::size_t color = 0; color < 16; ++color) {
    EXPECT_EQ(palette_entries_of_text_colors()[color], nearest[color]) << color;
  }
}

// A cube entry is 16 + 36r + 6g + b, each level from 0 to 5 standing for 0, 95, 135, 175, 215 or
// 255. So 130 is 16 + 3*36 + 1*6, or AF 5F 00. A grey is 8 + 10 * (entry - 232), which ends at 238
// for 255.
TEST(TerminalPalette, KnowsTheXterm256ColourCubeAndGreyRamp) {
  EXPECT_EQ(rgb_of_palette_entry(16), (Rgb{0, 0, 0}));
  EXPECT_EQ(rgb_of_palette_entry(130), (Rgb{0xAF, 0x5F, 0x00}));
  EXPECT_EQ(rgb_of_palette_entry(231), (Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(rgb_of_palette_entry(232), (Rgb{8, 8, 8}));
  EXPECT_EQ(rgb_of_palette_entry(255), (Rgb{238, 238, 238}));
  // The round trip can hold for every entry only because no two share a colour: the greys all end
  // in the digit 8, and no cube level does.
  for (int entry = 16; entry < 256; ++entry) {
    EXPECT_EQ(nearest_palette_entry(rgb_of_palette_entry(entry)), entry);
  }
}

struct ProfileCase {
  const char* term = "";
  const char* colorterm = "";
  // Only colors and keys are compared. A row that gives just a ColorMode expects the default key
  // dialect of TerminalProfile.
  TerminalProfile profile;
  const char* screen_session = "";  // $STY
};

// Inside GNU screen COLORTERM is the outer terminal's, passed on by screen, which itself shows
// only what its TERM says.
TEST(TerminalProfileDetection, ChoosesColoursAndKeysByTermAndColorterm) {
  // With xterm-256color, both truecolor and 24bit raise the colours to direct_rgb, while "yes"
  // does nothing for vt220. Once a screen session is named, truecolor no longer lifts screen above
  // ansi16, yet screen-direct still gets direct_rgb from its TERM.
  const ProfileCase cases[] = {
      {"xterm-256color", "truecolor", {ColorMode::direct_rgb, KeyDialect::xterm}},
      {"xterm-256color", "24bit", {ColorMode::direct_rgb, KeyDialect::xterm}},
      {"xterm-256color", "", {ColorMode::indexed256, KeyDialect::xterm}},
      {"xterm", "", {ColorMode::ansi16, KeyDialect::xterm}},
      {"xterm-direct", "", {ColorMode::direct_rgb, KeyDialect::xterm}},
      {"xterm-kitty", "truecolor", {ColorMode::direct_rgb, KeyDialect::xterm}},
      {"tmux-256color", "", {ColorMode::indexed256, KeyDialect::xterm}},
      {"screen", "", {ColorMode::ansi16, KeyDialect::xterm}},
      {"rxvt-unicode-256color", "", {ColorMode::indexed256, KeyDialect::rxvt}},
      {"rxvt", "", {ColorMode::ansi16, KeyDialect::rxvt}},
      {"linux", "", {ColorMode::ansi16, KeyDialect::linux_console}},
      {"linux-16color", "", {ColorMode::ansi16, KeyDialect::linux_console}},
      {"", "", {ColorMode::ansi16, KeyDialect::xterm}},
      {"vt220", "yes", {ColorMode::ansi16, KeyDialect::xterm}},
      {"screen", "truecolor", {ColorMode::ansi16, KeyDialect::xterm}, "4711.pts-0.host"},
      {"screen.xterm-256color",
       "truecolor",
       {ColorMode::indexed256, KeyDialect::xterm},
       "4711.pts-0.host"},
      {"screen.xterm-256color", "24bit", {ColorMode::indexed256}, "4711.pts-0.host"},
      {"screen-direct", "", {ColorMode::direct_rgb}, "4711.pts-0.host"},
  };
  for (const ProfileCase& profile_case : cases) {
    SCOPED_TRACE(std::string("TERM=") + profile_case.term + " COLORTERM=" + profile_case.colorterm +
                 " STY=" + profile_case.screen_session);
    const TerminalProfile profile = profile_for(
        TerminalNames{profile_case.term, profile_case.colorterm, profile_case.screen_session});
    EXPECT_EQ(profile.colors, profile_case.profile.colors);
    EXPECT_EQ(profile.keys, profile_case.profile.keys);
  }
}

// Erases are used only where erased cells are known to take the background in force: not inside
// GNU screen, whatever TERM says, and not where only TERM is known and its terminal is not one
// known to erase so.
TEST(TerminalProfileDetection, ErasesInTheBackgroundOnlyWhereTheTerminalIsKnownTo) {
  struct EraseCase {
    TerminalNames names;
    EraseColor erase;
  };
  constexpr auto current = EraseColor::current_background;
  constexpr auto fallback = EraseColor::default_background;
  // The names stand in the order TERM, COLORTERM, STY, TMUX. STY outweighs the rest: screen-bce
  // falls back with it, and so does screen with TMUX set as well. TMUX alone turns plain screen to
  // current, and with neither set the name must vouch for itself, as screen-256color-bce does and
  // screen-256color does not.
  const EraseCase cases[] = {
      {{"screen", "", "12345.pts-0.host", ""}, fallback},
      {{"screen.xterm-256color", "", "12345.pts-0.host", ""}, fallback},
      {{"screen-bce", "", "12345.pts-0.host", ""}, fallback},
      {{"screen", "", "12345.pts-0.host", "/tmp/tmux-0/default,1,0"}, fallback},
      {{"screen", "", "", "/tmp/tmux-0/default,1,0"}, current},
      {{"tmux-256color", "", "", ""}, current},
      {{"screen", "", "", ""}, fallback},
      {{"screen-256color", "", "", ""}, fallback},
      {{"screen-256color-bce", "", "", ""}, current},
      {{"vt220", "", "", ""}, fallback},
      {{"", "", "", ""}, fallback},
      {{"xterm-256color", "truecolor", "", ""}, current},
      {{"xterm-kitty", "", "", ""}, current},
      {{"rxvt-unicode-256color", "", "", ""}, current},
      {{"linux", "", "", ""}, current},
      {{"alacritty", "", "", ""}, current},
      {{"st-256color", "", "", ""}, current},
      {{"foot", "", "", ""}, current},
  };
  for (const EraseCase& erase_case : cases) {
    SCOPED_TRACE(std::string("TERM=") + std::string(erase_case.names.term) +
                 " STY=" + std::string(erase_case.names.screen_session) +
                 " TMUX=" + std::string(erase_case.names.tmux));
    EXPECT_EQ(profile_for(erase_case.names).erase, erase_case.erase);
  }
}

// REP where the terminal's own entry has it, and never through a multiplexer or on the Linux
// console, whatever entry TERM names there.
TEST(TerminalProfileDetection, RepeatsGlyphsOnlyWhereTheTerminalItselfHasRep) {
  struct RepeatCase {
    TerminalNames names;
    TerminfoRepeat terminfo;
    GlyphRepeat repeat;
  };
  constexpr auto present = TerminfoRepeat::present;
  constexpr auto absent = TerminfoRepeat::absent;
  const RepeatCase cases[] = {
      {{"xterm", ""}, present, GlyphRepeat::rep},
      {{"xterm-256color", "truecolor"}, present, GlyphRepeat::rep},
      {{"alacritty", "truecolor"}, present, GlyphRepeat::rep},
      {{"vte-256color", ""}, present, GlyphRepeat::rep},
      {{"xterm-256color", ""}, absent, GlyphRepeat::none},
      {{"xterm-kitty", ""}, absent, GlyphRepeat::none},
      {{"rxvt-unicode-256color", ""}, absent, GlyphRepeat::none},
      {{"xterm-256color", "", "", "/tmp/tmux-0/default,1,0"}, present, GlyphRepeat::none},
      {{"xterm-256color", "truecolor", "4711.pts-0.host", ""}, present, GlyphRepeat::none},
      {{"tmux-256color", ""}, present, GlyphRepeat::none},
      {{"screen.xterm-256color", ""}, present, GlyphRepeat::none},
      {{"screen-256color", ""}, present, GlyphRepeat::none},
      {{"linux", ""}, present, GlyphRepeat::none},
      {{"linux-16color", ""}, present, GlyphRepeat::none},
  };
  for (const RepeatCase& repeat_case : cases) {
    SCOPED_TRACE(std::string("TERM=") + std::string(repeat_case.names.term) +
                 " STY=" + std::string(repeat_case.names.screen_session) +
                 " TMUX=" + std::string(repeat_case.names.tmux) +
                 (repeat_case.terminfo == present ? " with rep" : " without rep"));
    EXPECT_EQ(profile_for(repeat_case.names, repeat_case.terminfo).repeat, repeat_case.repeat);
  }
}

// Debian's own entries: xterm's and alacritty's have rep as CSI n b, tmux's, screen's and the
// Linux console's have none, and a name without an entry has nothing.
TEST(TerminalCapabilities, ReadsRepFromTheTerminfoEntry) {
  const int output = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(output, 0);
  EXPECT_EQ(terminfo_repeat("xterm-256color", output), TerminfoRepeat::present);
  EXPECT_EQ(terminfo_repeat("alacritty", output), TerminfoRepeat::present);
  EXPECT_EQ(terminfo_repeat("tmux-256color", output), TerminfoRepeat::absent);
  EXPECT_EQ(terminfo_repeat("screen-256color", output), TerminfoRepeat::absent);
  EXPECT_EQ(terminfo_repeat("linux", output), TerminfoRepeat::absent);
  EXPECT_EQ(terminfo_repeat("no-such-terminal-anywhere", output), TerminfoRepeat::absent);
  close(output);
}

}  // namespace
}  // namespace zorvane::terminal
