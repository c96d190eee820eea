#include "canvas_pictures.hpp"

#include <algorithm>
#include <chrono>

#include "support/picture_follower.hpp"
#include "support/window_picture.hpp"

namespace zorvane::browser_e2e {

// Every device pixel that of its font pixel, at a whole scale, centred in the canvas (whose store
// may have a few device pixels to spare around it). A cheap look at a sample of the pixels first.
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

bool canvas_shows(const CanvasPixels& canvas, const Cells& cells) {
  return shows_in_phase(canvas, cells, BlinkPhase::shown) ||
         shows_in_phase(canvas, cells, BlinkPhase::hidden);
}

::testing::AssertionResult follow_on_page(
    PageDriver& page, const std::vector<testing::ExpectedPicture>& pictures,
    const std::function<void(std::size_t)>& at_picture,
    const std::function<bool(const std::string&)>& press_key) {
  const testing::FollowedDisplay display{
      .take_picture = [&page]() -> testing::ShownPicture {
        // The store's squares checked in the page, the picture here at one pixel a font pixel.
        int scale = 0;
        return [canvas = page.picture(scale)](const Cells& cells) {
          return canvas_shows(canvas, cells);
        };
      },
      .press = [&page, &press_key](const std::string& key) -> ::testing::AssertionResult {
        if (!(press_key ? press_key(key) : page.press(key))) {
          return ::testing::AssertionFailure() << "the page took no " << key;
        }
        return ::testing::AssertionSuccess();
      },
      .picture_limit = std::chrono::milliseconds(picture_limit_ms)};
  return testing::follow_pictures(display, pictures, at_picture);
}

}  // namespace zorvane::browser_e2e
