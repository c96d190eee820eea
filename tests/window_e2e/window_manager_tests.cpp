// The window under a real window manager (Debian's openbox on Xvfb), as on a desktop: Alt+Enter
// is granted full screen, with the whole picture at the largest whole scale that fits, and
// Alt+Enter again gives the window back; the manager's close ends the program with status 0.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/window/picture_drawing.hpp"
#include "followed_window.hpp"
#include "support/picture_follower.hpp"
#include "support/screen_fixture.hpp"
#include "support/window_picture.hpp"
#include "x_server.hpp"

namespace zorvane::window_e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testing::expected_pictures;
using testing::ExpectedPicture;

constexpr int limit_ms = 20000;
constexpr int desktop_width_px = 1920;
constexpr int desktop_height_px = 1080;

// The whole window: the picture at the largest whole scale that fits, centred on black.
bool shows_whole(const WindowPixels& pixels, const Cells& cells) {
  return pixels.width_px > 0 && testing::fit_window_picture(pixels, cells).fits;
}

class ProgramUnderAWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why_not;
    server_ = XServer::start(why_not);
    ASSERT_NE(server_, nullptr) << why_not;
    ASSERT_TRUE(server_->start_window_manager(why_not)) << why_not;
    program_ = std::make_unique<WindowProgram>(server_->display_name());
    const std::optional<unsigned long> window = server_->wait_for_window("ZORVANE", limit_ms);
    ASSERT_TRUE(window.has_value()) << "no window";
    window_ = *window;
  }

  void follow(const std::vector<ExpectedPicture>& pictures) {
    ASSERT_TRUE(testing::follow_pictures(
        followed_window(*server_, window_, shows_whole, milliseconds(limit_ms)), pictures,
        nullptr));
  }

  // Waits until the window has the size and shows the whole picture in it; what it last had.
  std::pair<int, int> settles_at(int width_px, int height_px, const Cells& cells) {
    std::pair<int, int> size{0, 0};
    const auto until = steady_clock::now() + milliseconds(limit_ms);
    while (steady_clock::now() < until) {
      size = server_->size_of(window_).value_or(std::pair{0, 0});
      if (size == std::pair{width_px, height_px} && shows_whole(server_->capture(window_), cells)) {
        return size;
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
    return size;
  }

  std::unique_ptr<XServer> server_;
  std::unique_ptr<WindowProgram> program_;
  unsigned long window_ = 0;
};

TEST_F(ProgramUnderAWindowManager, AltEnterGivesFullScreenWithTheWholePictureAndBack) {
  const std::vector<ExpectedPicture> pictures = expected_pictures(" ", {"space"});
  follow(pictures);
  const Cells& make_menu = pictures.back().cells;
  const std::pair<int, int> window_size{2 * window::picture_width_px,
                                        2 * window::picture_height_px};
  ASSERT_EQ(server_->size_of(window_), std::optional(window_size));

  server_->tap(window_, "Alt_L+Return");
  EXPECT_EQ(settles_at(desktop_width_px, desktop_height_px, make_menu),
            std::pair(desktop_width_px, desktop_height_px));

  server_->tap(window_, "Alt_L+Return");
  EXPECT_EQ(settles_at(window_size.first, window_size.second, make_menu), window_size);
  // Still waiting at the make menu: the window manager's changes end nothing.
  EXPECT_EQ(program_->wait_for_end(0), std::nullopt);
}

TEST_F(ProgramUnderAWindowManager, EndsWithStatusZeroWhenTheManagerClosesTheWindow) {
  const std::vector<ExpectedPicture> pictures = expected_pictures("", {});
  follow({pictures.front()});
  server_->ask_manager_to_close(window_);
  EXPECT_EQ(program_->wait_for_end(10000), std::optional<int>(0));
}

}  // namespace
}  // namespace zorvane::window_e2e
