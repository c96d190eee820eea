/*
 * Polls a display and moves an index forward through the expected pictures. Each round takes one
 * picture, looks for it from the current index onward, and on the first showing of an entry runs
 * the callback and then presses its keys. It ends once the last entry has been handled, a key
 * press fails, or the index stands still too long.
 */
#include "picture_follower.hpp"

#include <thread>

namespace zorvane::testing {

::testing::AssertionResult follow_pictures(const FollowedDisplay& display,
                                           const std::vector<ExpectedPicture>& pictures,
                                           const std::function<void(std::size_t)>& at_picture) {
  std::size_t current = 0;
  std::vector<bool> pressed(pictures.size(), false);
  auto last_change = std::chrono::steady_clock::now();
  while (true) {
    const ShownPicture shows = display.take_picture();
    bool current_shows = false;
    // The earliest match wins: at index 2, a picture equal to entries 2 and 4 stays at 2.
    for (std::size_t candidate = current; candidate < pictures.size(); ++candidate) {
      if (shows(pictures[candidate].cells)) {
        if (candidate != current) {
          last_change = std::chrono::steady_clock::now();
        }
        current = candidate;
        current_shows = true;
        break;
      }
    }
    if (!pressed[current] && current_shows) {
      pressed[current] = true;
      if (at_picture) {
        at_picture(current);
      }
      for (const std::string& key : pictures[current].keys) {
        const ::testing::AssertionResult pressed_key = display.press(key);
        if (!pressed_key) {
          return pressed_key;
        }
      }
    }
    if (current + 1 == pictures.size() && pressed[current]) {
      return ::testing::AssertionSuccess();
    }
    // Time runs from the last advance of the index, so showing the same picture again does not
    // extend it.
    if (std::chrono::steady_clock::now() - last_change >= display.picture_limit) {
      return ::testing::AssertionFailure()
             << "stuck after picture " << current << " of " << pictures.size();
    }
    std::this_thread::sleep_for(display.between_pictures);
  }
}

}  // namespace zorvane::testing
