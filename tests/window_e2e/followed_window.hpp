#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "support/picture_follower.hpp"
#include "x_server.hpp"

namespace zorvane::window_e2e {

// Keys pressed on the window through XTEST, as a user types them.
inline std::function<::testing::AssertionResult(const std::string&)> typing_into(
    XServer& server, unsigned long window) {
  return [&server, window](const std::string& key) -> ::testing::AssertionResult {
    server.tap(window, key);
    return ::testing::AssertionSuccess();
  };
}

// The program's window followed through its pixels as the server has them; `shows` tells
// whether the pixels are the picture.
inline testing::FollowedDisplay followed_window(
    XServer& server, unsigned long window,
    const std::function<bool(const WindowPixels&, const Cells&)>& shows,
    std::chrono::milliseconds picture_limit) {
  return {.take_picture = [&server, window, shows]() -> testing::ShownPicture {
            return [pixels = server.capture(window), shows](const Cells& cells) {
              return shows(pixels, cells);
            };
          },
          .press = typing_into(server, window),
          .picture_limit = picture_limit,
          .between_pictures = std::chrono::milliseconds(15)};
}

}  // namespace zorvane::window_e2e
