#include "canvas_pictures.hpp"

#include <chrono>

#include "support/picture_follower.hpp"
#include "support/window_picture.hpp"

namespace zorvane::browser_e2e {

// A cheap look at a sample of the pixels first.
bool shows_in_phase(const CanvasPixels& canvas, const Cells& cells, BlinkPhase phase) {
  const int scale = canvas.width_px / picture_width_px;
  if (scale < 1 || canvas.width_px != picture_width_px * scale ||
      canvas.height_px != picture_height_px * scale) {
    return false;
  }
  for (const int step : {7, 1}) {
    for (int y = 0; y < canvas.height_px; y += step) {
      for (int x = 0; x < canvas.width_px; x += step) {
        if (!(canvas.at(x, y) ==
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
        return [canvas = page.pixels()](const Cells& cells) { return canvas_shows(canvas, cells); };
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
