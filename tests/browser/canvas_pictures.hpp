#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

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

// Follows the program on the page through the pictures, pressing each picture's keys; fails
// when a picture does not come.
::testing::AssertionResult follow_on_page(
    PageDriver& page, const std::vector<testing::ExpectedPicture>& pictures,
    const std::function<void(std::size_t)>& at_picture = nullptr);

}  // namespace zorvane::browser_e2e
