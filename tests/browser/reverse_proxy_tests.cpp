// The console behind a real reverse proxy: Debian's nginx, configured with the README's location
// block, on a port of its own in front of two servers as one upstream. The page through it is the
// console's, pixel for pixel; sessions spread over both servers up to their limits; the names
// given with --allow-host pass and other names are refused.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "canvas_pictures.hpp"
#include "page_client.hpp"
#include "page_driver.hpp"
#include "reverse_proxy.hpp"
#include "served_console.hpp"

namespace zorvane::browser_e2e {
namespace {

using testing::expected_pictures;

constexpr int most_sessions = 2;
constexpr int limit_ms = 10000;
constexpr int try_again_later = 1013;

TEST(ReverseProxyConfiguration, TheReadmesNginxBlockIsTheOneTheProxyTestsInclude) {
  const std::string location = nginx_location_block();
  ASSERT_NE(location.find("proxy_set_header Host $http_host;"), std::string::npos) << location;
  EXPECT_EQ(readme_nginx_block(), location);
}

class ThroughNginx : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<int> ports;
    for (std::unique_ptr<ServedConsole>& served : servers_) {
      std::string why_not;
      served = ServedConsole::start(
          "127.0.0.1:0",
          {"--max-sessions", std::to_string(most_sessions), "--allow-host", "console.example"},
          why_not);
      ASSERT_NE(served, nullptr) << why_not;
      threads_at_rest_.push_back(served->thread_count());
      ports.push_back(served->port());
    }
    std::string why_not;
    proxy_ = ReverseProxy::start(ports, why_not);
    ASSERT_NE(proxy_, nullptr) << why_not;
    ASSERT_NE(proxy_->port(), 80);
  }

  void TearDown() override {
    if (HasFailure() && proxy_) {
      std::cerr << "nginx said: " << proxy_->log() << "\n";
    }
  }

  [[nodiscard]] std::string proxied_at(const std::string& name) const {
    return "http://" + name + ":" + std::to_string(proxy_->port()) + "/";
  }

  void open_page(const std::string& url) {
    std::string why_not;
    page_ = PageDriver::open(url, PageOptions{.host_rules = "MAP *.example 127.0.0.1"}, why_not);
    ASSERT_NE(page_, nullptr) << why_not;
  }

  std::unique_ptr<ServedConsole> servers_[2];
  std::vector<int> threads_at_rest_;
  std::unique_ptr<ReverseProxy> proxy_;
  std::unique_ptr<PageDriver> page_;
};

TEST_F(ThroughNginx, ThePageOnTheProxysPortIsTheConsolesPixelForPixelKeysAndAll) {
  ASSERT_NO_FATAL_FAILURE(open_page(proxied_at("127.0.0.1")));
  EXPECT_TRUE(follow_on_page(*page_, expected_pictures(" m", {"Space", "m"})));
  const std::string began = "session 1 from 127.0.0.1:";
  EXPECT_TRUE(servers_[0]->wait_for_error_line(began, 0) ||
              servers_[1]->wait_for_error_line(began, 0))
      << "no server began the page's session";
  EXPECT_EQ(page_->status().problems, "");
}

TEST_F(ThroughNginx, SessionsSpreadOverBothServersUpToTheirLimitsAndTheNextPageIsToldItIsBusy) {
  const int port = proxy_->port();
  std::vector<std::unique_ptr<PageClient>> pages;
  for (int page = 0; page < 2 * most_sessions; ++page) {
    pages.push_back(std::make_unique<PageClient>(port, own_origin(port)));
    ASSERT_TRUE(pages.back()->open()) << page;
    EXPECT_TRUE(pages.back()->read_update(limit_ms)) << "the first picture of page " << page;
  }
  for (std::size_t server = 0; server < 2; ++server) {
    EXPECT_TRUE(
        servers_[server]->wait_for_threads(threads_at_rest_[server] + most_sessions, limit_ms))
        << "server " << server << " does not run " << most_sessions << " sessions";
  }
  PageClient next(port, own_origin(port));
  ASSERT_TRUE(next.open());
  EXPECT_EQ(next.wait_for_close(limit_ms), std::optional<int>(try_again_later));
  ASSERT_NO_FATAL_FAILURE(open_page(proxied_at("127.0.0.1")));
  PageStatus status;
  for (int look = 0; look < 100 && !status.offers_again; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    status = page_->status();
  }
  EXPECT_EQ(status.text, "The console is busy: every session is taken. Try again later.");
}

TEST_F(ThroughNginx, ANameGivenWithAllowHostPassesTheProxyAndAnotherNameIsRefused) {
  ASSERT_NO_FATAL_FAILURE(open_page(proxied_at("console.example")));
  EXPECT_TRUE(follow_on_page(*page_, {expected_pictures("", {}).front()}));
  const std::optional<LoadedPage> refused = page_->go_to(proxied_at("evil.example"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 421);
  EXPECT_NE(refused->text.find("--allow-host NAME"), std::string::npos) << refused->text;
}

}  // namespace
}  // namespace zorvane::browser_e2e
