#pragma once

#include <string>

#include "console/blink.hpp"
#include "console/cells.hpp"
#include "console/window/window_platform.hpp"

// Whether a window's pixels show a picture of the console as the VGA text mode shows it: each
// cell's 9 x 16 box from the font's bitmap in the palette's colours, at the largest whole scale
// that fits, centred on black.
namespace zorvane::testing {

// The colour of a pixel of the 720 x 400 picture.
Rgb expected_picture_pixel(const Cells& cells, BlinkPhase phase, int x, int y);

struct WindowPictureMatch {
  bool matches = false;
  std::string differences;  // the first pixels that differ
};

WindowPictureMatch match_window_picture(const WindowPixels& pixels, const Cells& cells,
                                        BlinkPhase phase);

// In one blink phase or the other; the phase seen, when one fits.
struct BlinkFit {
  bool fits = false;
  BlinkPhase phase = BlinkPhase::shown;
  std::string differences;
};
BlinkFit fit_window_picture(const WindowPixels& pixels, const Cells& cells);

}  // namespace zorvane::testing
