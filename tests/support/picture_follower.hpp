#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "scripted_run.hpp"

// The real program followed on a real display through the pictures of the reference run.
namespace zorvane::testing {

// Whether the display's picture, as it stood when taken, is the given one.
using ShownPicture = std::function<bool(const Cells&)>;

struct FollowedDisplay {
  // Takes the display's picture as it stands.
  std::function<ShownPicture()> take_picture;
  std::function<::testing::AssertionResult(const std::string& key)> press;
  // The longest a picture may keep the program waiting before the next one comes.
  std::chrono::milliseconds picture_limit{20000};
  // Between two pictures taken, to leave the machine to the program.
  std::chrono::milliseconds between_pictures{0};
};

// Follows the program through the pictures, never back; once a picture shows, hands it to
// at_picture and presses its keys. Fails when a picture does not come.
::testing::AssertionResult follow_pictures(const FollowedDisplay& display,
                                           const std::vector<ExpectedPicture>& pictures,
                                           const std::function<void(std::size_t)>& at_picture);

}  // namespace zorvane::testing
