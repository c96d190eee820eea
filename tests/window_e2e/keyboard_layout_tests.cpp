// The window's keys under real keyboard layouts: the platform itself on a real X server, the
// layout set with setxkbmap, keys sent through XTEST. SDL reports the AltGr of a French or
// German layout as the right Alt; it types the layout's third characters, never Alt's codes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/steady_clock.hpp"
#include "console/window/window_platform.hpp"
#include "x_server.hpp"

namespace zorvane::window_e2e {
namespace {

constexpr int window_limit_ms = 20000;

KeyDown character(std::uint8_t code) { return KeyDown::of(KeyEvent{code, 0}); }
KeyDown extended(std::uint8_t scan) { return KeyDown::of(KeyEvent{0, scan}); }
const KeyDown no_event = KeyDown::modifier_only();

struct LayoutCase {
  const char* name;
  std::string keys;  // as XServer::tap takes them
  std::vector<KeyDown> expected;
};

class WindowUnderALayout : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string why_not;
    server_ = XServer::start(why_not);
    ASSERT_NE(server_, nullptr) << why_not;
    ASSERT_TRUE(server_->set_layout(GetParam(), why_not)) << why_not;
    setenv("DISPLAY", server_->display_name().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    window_ = WindowPlatform::open(clock_);
    ASSERT_NE(window_, nullptr);
    const std::optional<unsigned long> window =
        server_->wait_for_window("ZORVANE", window_limit_ms);
    ASSERT_TRUE(window.has_value()) << "no window";
    x_window_ = *window;
  }

  void TearDown() override {
    window_.reset();
    unsetenv("DISPLAY");
  }

  // The key-downs of the keys, as many as expected, or those that came within the limit.
  std::vector<KeyDown> key_downs_of(const std::string& keys, std::size_t expected) {
    server_->tap(x_window_, keys);
    std::vector<KeyDown> key_downs;
    const Instant until = clock_.now() + Ticks{100};
    while (key_downs.size() < expected && clock_.now() < until) {
      if (const std::optional<KeyDown> key_down =
              window_->next_key_down(Wait{WaitPurpose::pause, clock_.now() + Ticks{2}, 2})) {
        key_downs.push_back(*key_down);
      }
    }
    return key_downs;
  }

  [[nodiscard]] bool full_screen() const {
    return (SDL_GetWindowFlags(SDL_GetWindowFromID(window_->window_id())) &
            SDL_WINDOW_FULLSCREEN) != 0;
  }

  void expect_key_downs(const std::vector<LayoutCase>& cases) {
    for (const LayoutCase& c : cases) {
      EXPECT_EQ(key_downs_of(c.keys, c.expected.size()), c.expected)
          << GetParam() << ": " << c.name;
    }
  }

  SteadyClock clock_;
  std::unique_ptr<XServer> server_;
  std::unique_ptr<WindowPlatform> window_;
  unsigned long x_window_ = 0;
};

class AltGrLayout : public WindowUnderALayout {};

// AltGr+Return is Enter, not the full screen toggle that Alt+Enter is; AltGr with a key of no
// third character is that key.
TEST_P(AltGrLayout, TypesTheThirdCharactersAndNeverAltsCodes) {
  std::vector<LayoutCase> cases = {
      {"AltGr+E, the euro (not in the code page): the E key",
       "<RALT>+e",
       {no_event, character('e')}},
      {"AltGr+Return", "<RALT>+Return", {no_event, character(13)}},
      {"AltGr+F1", "<RALT>+F1", {no_event, extended(59)}},
      {"left Alt+E is still Alt", "Alt_L+e", {no_event, extended(18)}},
  };
  if (GetParam() == "fr") {
    cases.push_back({"AltGr+0: @", "<RALT>+at", {no_event, character('@')}});
    cases.push_back({"AltGr+4: {", "<RALT>+braceleft", {no_event, character('{')}});
    cases.push_back({"AltGr+5: [", "<RALT>+bracketleft", {no_event, character('[')}});
    cases.push_back({"AltGr+8: \\", "<RALT>+backslash", {no_event, character('\\')}});
    cases.push_back({"AltGr+6: |", "<RALT>+bar", {no_event, character('|')}});
  } else {
    cases.push_back({"AltGr+Q: @", "<RALT>+q", {no_event, character('@')}});
    cases.push_back({"AltGr+7: {", "<RALT>+7", {no_event, character('{')}});
    cases.push_back({"AltGr+8: [", "<RALT>+8", {no_event, character('[')}});
    cases.push_back({"AltGr+9: ]", "<RALT>+9", {no_event, character(']')}});
    cases.push_back({"AltGr+0: }", "<RALT>+0", {no_event, character('}')}});
    cases.push_back({"AltGr+sharp s: \\", "<RALT>+ssharp", {no_event, character('\\')}});
    cases.push_back({"AltGr+<: |", "<RALT>+less", {no_event, character('|')}});
    cases.push_back({"AltGr++: ~", "<RALT>+plus", {no_event, character('~')}});
    cases.push_back({"AltGr+M: micro sign", "<RALT>+m", {no_event, character(230)}});
  }
  expect_key_downs(cases);
  EXPECT_FALSE(full_screen());
}

INSTANTIATE_TEST_SUITE_P(FrenchAndGerman, AltGrLayout, ::testing::Values("fr", "de"));

class AltLayout : public WindowUnderALayout {};

// Where the layout leaves the right Alt as Alt, it is Alt: its scan codes and the toggle.
TEST_P(AltLayout, TakesTheRightAltAsAlt) {
  expect_key_downs({
      {"right Alt+X", "<RALT>+x", {no_event, extended(45)}},
      {"right Alt+1", "<RALT>+1", {no_event, extended(120)}},
  });
  key_downs_of("<RALT>+Return", 1);
  EXPECT_TRUE(full_screen());
}

INSTANTIATE_TEST_SUITE_P(American, AltLayout, ::testing::Values("us"));

class CzechLayout : public WindowUnderALayout {};

// The keys are named by the letters they type, so that a key missing from the layout fails.
// The Czech number row types letters that code page 437 lacks: each is the key of its place, as
// the US layout types it; those it has are themselves.
TEST_P(CzechLayout, TypesThePlacesKeyForLettersOutsideTheCodePage) {
  expect_key_downs({
      {"e caron on the 2 key", "ecaron", {character('2')}},
      {"s caron on the 3 key", "scaron", {character('3')}},
      {"u ring left of the quote", "uring", {character(';')}},
      {"i acute, in the code page", "iacute", {character(161)}},
      {"Shift+2 types 2", "Shift_L+<AE02>", {no_event, character('2')}},
      {"Alt+e caron", "Alt_L+<AE02>", {no_event, extended(121)}},
  });
}

INSTANTIATE_TEST_SUITE_P(Czech, CzechLayout, ::testing::Values("cz"));

}  // namespace
}  // namespace zorvane::window_e2e
