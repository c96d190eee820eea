#pragma once

#include <string>

#include "console/cells.hpp"
#include "console/terminal/palette.hpp"
#include "vterm_screen.hpp"

// Whether the terminal's screen shows a picture of the simulated console, cell by cell: the glyph
// as its code page 437 shape, the foreground (where the glyph has ink) and the background in the
// colour mode's terms, blinking cells all in one phase.
namespace zorvane::e2e {

using terminal::ColorMode;

enum class BlinkSeen : std::uint8_t {
  none,    // no blinking glyph in the picture
  shown,   // the blinking glyphs are showing
  hidden,  // only their background shows
};

struct PictureMatch {
  bool matches = false;
  BlinkSeen blink = BlinkSeen::none;
  std::string differences;  // the first cells that differ, when it does not match
};

PictureMatch match_picture(const VtermScreen& screen, const Cells& cells, ColorMode mode);

// The cells right of column 80 and below row 25 are blank in the terminal's own colours.
bool outside_is_blank(const VtermScreen& screen);

}  // namespace zorvane::e2e
