// The server against pages that break the rules, and against the machine: each fault ends only
// its own connection; the sessions' threads and memory come back; the limit of sessions, the
// loopback address, the signals and the exit statuses.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "page_client.hpp"
#include "served_console.hpp"

namespace zorvane::browser_e2e {
namespace {

using std::chrono::milliseconds;

constexpr int close_limit_ms = 10000;
// AddressSanitizer holds freed memory back in quarantine, so the binary's resident memory says
// nothing of leaks there (its leak check does, at the server's end).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool resident_memory_tells_leaks = false;
#else
constexpr bool resident_memory_tells_leaks = true;
#endif
constexpr int too_big = 1009;
constexpr int protocol_error = 1002;
constexpr int bad_payload = 1007;
constexpr int try_again_later = 1013;
constexpr int going_away = 1001;

class ServerFaults : public ::testing::Test {
 protected:
  void SetUp() override { serve("127.0.0.1:0", {}); }

  void serve(const std::string& value, const std::vector<std::string>& arguments) {
    std::string why_not;
    served_ = ServedConsole::start(value, arguments, why_not);
    ASSERT_NE(served_, nullptr) << why_not;
    threads_at_rest_ = served_->thread_count();
  }

  std::unique_ptr<PageClient> session() {
    auto client = std::make_unique<PageClient>(served_->port(), own_origin(served_->port()));
    EXPECT_TRUE(client->open());
    EXPECT_TRUE(client->read_update(close_limit_ms)) << "the first picture";
    return client;
  }

  // A session that goes on: the virus check's pictures keep coming.
  static void expect_alive(PageClient& client) {
    EXPECT_TRUE(client.read_update(close_limit_ms)) << "a session that should go on did not";
  }

  std::unique_ptr<ServedConsole> served_;
  int threads_at_rest_ = 0;
};

TEST_F(ServerFaults, ServesOnlyItsPageWithAStrictPolicyAndRefusesOtherOriginsWith403) {
  const int port = served_->port();
  for (const std::string target :
       {"/", "/index.html", "/console.js", "/console.css", "/vga-font.js", "/wire.js", "/fit.js",
        "/painter.js", "/tones.js"}) {
    const HttpAnswer answer = http_request(port, "GET", target);
    EXPECT_EQ(answer.status, 200) << target;
    EXPECT_NE(answer.content_security_policy.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(answer.content_security_policy.find("script-src 'self'"), std::string::npos);
  }
  for (const std::string target :
       {"/etc/passwd", "/../CMakeLists.txt", "/page/console.js", "/package.json", "/favicon.ico",
        "/session", "//", "/index.html?x"}) {
    EXPECT_EQ(http_request(port, "GET", target).status, 404) << target;
  }
  EXPECT_EQ(http_request(port, "POST", "/").status, 404);
  EXPECT_EQ(http_request(port, "DELETE", "/index.html").status, 404);
  for (const std::string origin :
       {"http://evil.example", "http://127.0.0.1:1", "null", "https://127.0.0.1", ""}) {
    EXPECT_EQ(upgrade_status(port, "/session", origin), 403) << "Origin: " << origin;
    EXPECT_FALSE(PageClient(port, origin).open()) << origin;
  }
  EXPECT_EQ(upgrade_status(port, "/", own_origin(port)), 404) << "a WebSocket only at /session";
  EXPECT_EQ(served_->thread_count(), threads_at_rest_) << "no session for a refused page";
  EXPECT_EQ(upgrade_status(port, "/session", own_origin(port)), 101);
}

TEST_F(ServerFaults, GarbageOversizedAndMalformedMessagesEndOnlyTheirOwnConnection) {
  std::unique_ptr<PageClient> bystander = session();
  const RawAnswer garbage =
      send_raw(served_->port(), std::string("\x16\x03\x01\x02\x00\xff\xfe", 7), 5000);
  EXPECT_TRUE(garbage.closed_by_server);
  {
    std::unique_ptr<PageClient> client = session();
    client->send_binary(std::vector<std::uint8_t>(browser::longest_page_message + 1, 1));
    EXPECT_EQ(client->wait_for_close(close_limit_ms), std::optional<int>(too_big));
  }
  {
    // A frame from the page that is not masked breaks the protocol.
    std::unique_ptr<PageClient> client = session();
    client->send_raw_bytes(std::string("\x82\x02\x01\x00", 4));
    EXPECT_EQ(client->wait_for_close(close_limit_ms), std::optional<int>(protocol_error));
  }
  {
    std::unique_ptr<PageClient> client = session();
    client->send_binary({1, 0, 40, 'K'});
    EXPECT_EQ(client->wait_for_close(close_limit_ms), std::optional<int>(bad_payload));
  }
  {
    std::unique_ptr<PageClient> client = session();
    client->send_text("KeyA");
    EXPECT_EQ(client->wait_for_close(close_limit_ms), std::optional<int>(bad_payload));
  }
  expect_alive(*bystander);
  EXPECT_TRUE(served_->wait_for_threads(threads_at_rest_ + 1, close_limit_ms))
      << "the faulty sessions' threads are gone, the bystander's stays";
}

TEST_F(ServerFaults, AHandshakeThatStallsIsClosedAfterTenSecondsAndNoSooner) {
  std::unique_ptr<PageClient> bystander = session();
  const RawAnswer stalled = send_raw(served_->port(), "GET / HTTP/1.1\r\nHost: 127", 30000);
  EXPECT_TRUE(stalled.closed_by_server);
  EXPECT_GE(stalled.waited_ms, 10000);
  expect_alive(*bystander);
}

TEST_F(ServerFaults, APageThatNeitherReadsNorAnswersPingsIsClosedWithinAMinute) {
  std::unique_ptr<PageClient> bystander = session();
  PageClient silent(served_->port(), own_origin(served_->port()));
  ASSERT_TRUE(silent.open());
  silent.shrink_receive_buffer();
  EXPECT_TRUE(served_->wait_for_error_line("session 2 from", close_limit_ms));
  // The bystander reads on meanwhile; the silent page holds no queue of pictures.
  for (int update = 0; update < 5; ++update) {
    expect_alive(*bystander);
  }
  bystander->drop();
  ASSERT_TRUE(served_->wait_for_threads(threads_at_rest_ + 1, close_limit_ms));
  EXPECT_TRUE(served_->wait_for_threads(threads_at_rest_, 90000))
      << "the silent page's session did not end";
  const std::vector<std::string> lines = served_->error_lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("s: the page left") != std::string::npos;
                          }),
            2);
}

TEST_F(ServerFaults, TwoHundredPagesOpenedAndDroppedLeaveNoThreadAndNoMemoryBehind) {
  // The first sessions warm the allocator's arenas up.
  for (int warm_up = 0; warm_up < 20; ++warm_up) {
    session()->drop();
  }
  ASSERT_TRUE(served_->wait_for_threads(threads_at_rest_, close_limit_ms));
  const long warm_kb = served_->resident_kb();
  for (int page = 0; page < 200; ++page) {
    PageClient client(served_->port(), own_origin(served_->port()));
    ASSERT_TRUE(client.open()) << page;
    if (page % 2 == 0) {
      client.read_update(close_limit_ms);
    }
    client.drop();
  }
  EXPECT_TRUE(served_->wait_for_threads(threads_at_rest_, 30000));
  if (resident_memory_tells_leaks) {
    EXPECT_LT(served_->resident_kb() - warm_kb, 2048) << "kB more after 200 pages";
  }
  // The server's own end, where a sanitizer's leak check runs.
  EXPECT_EQ(served_->stop(SIGTERM, close_limit_ms), std::optional<int>(0));
}

TEST_F(ServerFaults, PastTheMostSessionsANewPageIsToldTheConsoleIsBusyAndNoThreadStarts) {
  serve("127.0.0.1:0", {"--max-sessions", "2"});
  std::unique_ptr<PageClient> first = session();
  std::unique_ptr<PageClient> second = session();
  ASSERT_TRUE(served_->wait_for_threads(threads_at_rest_ + 2, close_limit_ms));
  PageClient third(served_->port(), own_origin(served_->port()));
  ASSERT_TRUE(third.open());
  EXPECT_EQ(third.wait_for_close(close_limit_ms), std::optional<int>(try_again_later));
  EXPECT_EQ(served_->thread_count(), threads_at_rest_ + 2);
  EXPECT_TRUE(served_->wait_for_error_line("told the console is busy (2 sessions at once)", 1000));
  first->drop();
  ASSERT_TRUE(served_->wait_for_threads(threads_at_rest_ + 1, close_limit_ms));
  std::unique_ptr<PageClient> fourth = session();
  expect_alive(*fourth);
}

// The listening sockets of /proc/net/tcp and tcp6 on the port: their local addresses in hex.
std::vector<std::string> listening_addresses(int port) {
  std::vector<std::string> addresses;
  char port_hex[8];
  std::snprintf(port_hex, sizeof port_hex, "%04X", port);
  for (const std::string table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream lines(table);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string slot;
      std::string local;
      std::string remote;
      std::string state;
      fields >> slot >> local >> remote >> state;
      const std::size_t colon = local.rfind(':');
      if (state == "0A" && local.substr(colon + 1) == port_hex) {
        addresses.push_back(local.substr(0, colon));
      }
    }
  }
  return addresses;
}

TEST_F(ServerFaults, WithNoAddressGivenOnlyTheLoopbackIsBound) {
  serve("0", {});
  EXPECT_NE(served_->serving_line().find("http://127.0.0.1:"), std::string::npos);
  EXPECT_EQ(listening_addresses(served_->port()), std::vector<std::string>{"0100007F"});
}

TEST_F(ServerFaults, SigtermEndsEverySessionAndTheServerWithStatusZero) {
  std::unique_ptr<PageClient> first = session();
  std::unique_ptr<PageClient> second = session();
  std::thread closes(
      [&] { EXPECT_EQ(first->wait_for_close(close_limit_ms), std::optional<int>(going_away)); });
  EXPECT_EQ(served_->stop(SIGTERM, close_limit_ms), std::optional<int>(0));
  closes.join();
  int stopped = 0;
  for (const std::string& line : served_->error_lines()) {
    stopped += line.find("s: the server stopped") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(stopped, 2);
}

TEST(ServeCommandLine, AnAddressThatCannotBeBoundIsOneLineAndStatusOne) {
  std::string why_not;
  const std::unique_ptr<ServedConsole> holder = ServedConsole::start("127.0.0.1:0", {}, why_not);
  ASSERT_NE(holder, nullptr) << why_not;
  for (const std::string& value :
       {"127.0.0.1:" + std::to_string(holder->port()), std::string("192.0.2.1:8437")}) {
    const Outcome outcome = run_binary({"--serve", value});
    EXPECT_EQ(outcome.status, 1) << value;
    EXPECT_EQ(outcome.output, "");
    EXPECT_TRUE(outcome.errors.starts_with("zorvane: cannot serve at " + value + ": "))
        << outcome.errors;
    EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 1) << outcome.errors;
  }
}

TEST(ServeCommandLine, AMalformedServeValueIsAUsageError) {
  const Outcome outcome = run_binary({"--serve", "eighty"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.errors,
            "zorvane: --serve needs [ADDRESS:]PORT, not 'eighty' (zorvane --help lists the "
            "options)\n");
}

}  // namespace
}  // namespace zorvane::browser_e2e
