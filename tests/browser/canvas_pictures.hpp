#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/blink.hpp"
#include "console/cells.hpp"
#include "page_driver.hpp"
#include "support/scripted_run.hpp"

// The page's canvas against the pictures of the simulated console, drawn with the font and
// palette: every device pixel that of its font pixel, at a whole scale, in either blink phase.
namespace zorvane::browser_e2e {

constexpr int picture_width_px = 720;
constexpr int picture_height_px = 400;
constexpr int picture_limit_ms = 20000;

bool canvas_shows(const CanvasPixels& canvas, const Cells& cells);
// The canvas in one blink phase only.
bool shows_in_phase(const CanvasPixels& canvas, const Cells& cells, BlinkPhase phase);

// Follows the program on the page through the pictures, pressing each picture's keys on the
// keyboard unless `press_key` presses them its own way; fails when a picture does not come.
::testing::AssertionResult follow_on_page(
    PageDriver& page, const std::vector<testing::ExpectedPicture>& pictures,
    const std::function<void(std::size_t)>& at_picture = nullptr,
    const std::function<bool(const std::string&)>& press_key = nullptr);

}  // namespace zorvane::browser_e2e
