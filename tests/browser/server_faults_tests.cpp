// The server against pages that break the rules, and against the machine: each fault ends only
// its own connection; the sessions' threads and memory come back; the limit of sessions, the
// loopback address, the signals and the exit statuses.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "page_client.hpp"
#include "served_console.hpp"
#include "support/scripted_run.hpp"

namespace zorvane::browser_e2e {
namespace {

using std::chrono::milliseconds;

constexpr int close_limit_ms = 10000;
// AddressSanitizer holds freed memory back in quarantine, so the binary's resident memory says
// nothing of leaks there (its leak check does, at the server's end). The sanitizers' own checks
// need descriptors too (UBSan's check of a virtual call probes memory through a pipe), so in a
// process with none left they report faults that are not there.
// ThreadSanitizer's shadow memory grows with every thread it has seen.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool resident_memory_tells_leaks = false;
constexpr bool runs_out_of_descriptors_cleanly = false;
#else
constexpr bool resident_memory_tells_leaks = true;
constexpr bool runs_out_of_descriptors_cleanly = true;
#endif
// ThreadSanitizer starts a thread of its own with the first thread the program starts, and keeps
// it: the server's threads at rest are counted after a first session (one a thread) has come and
// gone.
#if defined(__SANITIZE_THREAD__)
constexpr int sanitizer_threads = 1;
#else
constexpr int sanitizer_threads = 0;
#endif
constexpr int too_big = 1009;
constexpr int protocol_error = 1002;
constexpr int bad_payload = 1007;
constexpr int try_again_later = 1013;
constexpr int going_away = 1001;

// A busy loop on every core, for as long as it lives.
class BusyCores {
 public:
  BusyCores() {
    for (unsigned core = 0; core < std::max(1U, std::thread::hardware_concurrency()); ++core) {
      spinners_.emplace_back([this] {
        while (!done_.load(std::memory_order_relaxed)) {
        }
      });
    }
  }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;
  BusyCores(BusyCores&&) = delete;
  BusyCores& operator=(BusyCores&&) = delete;
  ~BusyCores() {
    done_.store(true);
    for (std::thread& spinner : spinners_) {
      spinner.join();
    }
  }

 private:
  std::atomic<bool> done_{false};
  std::vector<std::thread> spinners_;
};

double elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
      .count();
}

class ServerFaults : public ::testing::Test {
 protected:
  void SetUp() override { serve("127.0.0.1:0", {}); }

  void serve(const std::string& value, const std::vector<std::string>& arguments,
             int descriptor_limit = 0) {
    std::string why_not;
    served_ = ServedConsole::start(value, arguments, why_not, descriptor_limit);
    ASSERT_NE(served_, nullptr) << why_not;
    threads_at_rest_ = served_->thread_count() + sanitizer_threads;
    if (sanitizer_threads > 0) {
      session()->drop();
      ASSERT_TRUE(served_->wait_for_threads(threads_at_rest_, close_limit_ms));
    }
  }

  std::unique_ptr<PageClient> session() {
    auto client = std::make_unique<PageClient>(served_->port(), own_origin(served_->port()));
    EXPECT_TRUE(client->open());
    EXPECT_TRUE(client->read_update(close_limit_ms)) << "the first picture";
    return client;
  }

  // The line on standard error that refuses a request from this client port.
  [[nodiscard]] bool said_refused(int client_port, const std::string& words) const {
    return served_->wait_for_error_line("zorvane: refused a request from 127.0.0.1:" +
                                            std::to_string(client_port) + " with " + words,
                                        close_limit_ms);
  }

  [[nodiscard]] bool said_closed(const std::string& what, int client_port,
                                 const std::string& words) const {
    return served_->wait_for_error_line("zorvane: closed the " + what + " from 127.0.0.1:" +
                                            std::to_string(client_port) + ": " + words,
                                        close_limit_ms);
  }

  // The start of the line of the test's nth session.
  static std::string session_line(int number) {
    return "session " + std::to_string(number + sanitizer_threads) + " from";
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
        "/painter.js", "/tones.js", "/cells.wasm"}) {
    const HttpAnswer answer = http_request(port, "GET", target);
    EXPECT_EQ(answer.status, 200) << target;
    EXPECT_NE(answer.content_security_policy.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(answer.content_security_policy.find("script-src 'self'"), std::string::npos);
    EXPECT_EQ(answer.opener_policy, "same-origin") << target;
    EXPECT_EQ(answer.embedder_policy, "require-corp") << target;
  }
  EXPECT_EQ(http_request(port, "GET", "/cells.wasm").body.substr(0, 4), std::string("\0asm", 4));
  for (const std::string target :
       {"/etc/passwd", "/../CMakeLists.txt", "/page/console.js", "/package.json", "/cells.wat",
        "/favicon.ico", "/session", "//", "/session?x=1"}) {
    EXPECT_EQ(http_request(port, "GET", target).status, 404) << target;
  }
  EXPECT_EQ(http_request(port, "POST", "/").status, 404);
  EXPECT_EQ(http_request(port, "DELETE", "/index.html").status, 404);
  for (const std::string origin :
       {"http://evil.example", "http://127.0.0.1:1", "null", "https://127.0.0.1", ""}) {
    EXPECT_EQ(upgrade_status(port, "/session", origin), 403) << "Origin: " << origin;
    PageClient refused(port, origin);
    EXPECT_FALSE(refused.open()) << origin;
    EXPECT_TRUE(said_refused(refused.local_port(), origin.empty()
                                                       ? "403: a WebSocket with no Origin"
                                                       : "403: a WebSocket from the origin '" +
                                                             origin + "', not the page's own"))
        << origin;
  }
  EXPECT_EQ(upgrade_status(port, "/", own_origin(port)), 404) << "a WebSocket only at /session";
  EXPECT_EQ(served_->thread_count(), threads_at_rest_) << "no session for a refused page";
  EXPECT_EQ(upgrade_status(port, "/session", own_origin(port)), 101);
}

// Nagle's algorithm would hold a picture that follows another until the page acknowledges the
// first, which browsers delay: the server's own sockets, to a page's session and to a request
// for a file, are read for TCP_NODELAY.
TEST_F(ServerFaults, EveryConnectionSendsEachPictureAtOnceWithoutWaitingForAnAcknowledgement) {
  const std::unique_ptr<PageClient> page = session();
  const HeldConnection request(served_->port(), half_sent_request);
  ASSERT_TRUE(request.sent());
  EXPECT_EQ(served_->sends_at_once_to(page->local_port()), std::optional<bool>(true))
      << "the page's session";
  // The server takes the half-sent request's connection when it reads it, a moment after.
  std::optional<bool> request_at_once;
  for (int look = 0; look < 500 && !request_at_once; ++look) {
    request_at_once = served_->sends_at_once_to(request.local_port());
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_EQ(request_at_once, std::optional<bool>(true)) << "the request for a file";
}

// A browser keeps the files and asks whether they are still the same: a tag it names (strongly
// or weakly, alone or in a list, or "*") is answered 304 with no body and the same policies; any
// other tag gets the file. Refusals and unknown paths are never kept.
TEST_F(ServerFaults, AFileTheBrowserStillHoldsIsAnswered304AndAnotherIsSentWhole) {
  const int port = served_->port();
  std::vector<std::string> tags;
  for (const std::string target : {"/", "/console.js", "/vga-font.js", "/cells.wasm"}) {
    const HttpAnswer first = http_request(port, "GET", target);
    ASSERT_EQ(first.status, 200) << target;
    EXPECT_EQ(first.cache_control, "no-cache") << target;
    ASSERT_EQ(first.etag.size(), 18U) << target << ": " << first.etag;
    EXPECT_EQ(http_request(port, "GET", target).etag, first.etag) << target << ": the same tag";
    tags.push_back(first.etag);
    const std::string weak = "W/" + first.etag;
    for (const std::string& asked :
         {first.etag, weak, "\"0000000000000000\", " + weak + " ", std::string("*")}) {
      const HttpAnswer again = http_request(port, "GET", target, {"If-None-Match: " + asked});
      EXPECT_EQ(again.status, 304) << target << ", If-None-Match: " << asked;
      EXPECT_EQ(again.body, "") << target;
      EXPECT_EQ(again.etag, first.etag) << target;
      EXPECT_EQ(again.opener_policy, "same-origin") << target;
      EXPECT_NE(again.content_security_policy.find("default-src 'none'"), std::string::npos);
    }
    for (const std::string& asked : {std::string("\"0000000000000000\""), std::string(),
                                     std::string("W/"), first.etag.substr(1)}) {
      const HttpAnswer sent = http_request(port, "GET", target, {"If-None-Match: " + asked});
      EXPECT_EQ(sent.status, 200) << target << ", If-None-Match: " << asked;
      EXPECT_EQ(sent.body, first.body) << target;
    }
  }
  std::sort(tags.begin(), tags.end());
  EXPECT_EQ(std::unique(tags.begin(), tags.end()), tags.end()) << "each file its own tag";
  const HttpAnswer unknown = http_request(port, "GET", "/nothing.js", {"If-None-Match: *"});
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.cache_control, "no-store");
  EXPECT_EQ(unknown.etag, "");
}

TEST_F(ServerFaults, GarbageOversizedAndMalformedMessagesEndOnlyTheirOwnConnection) {
  std::unique_ptr<PageClient> bystander = session();
  const RawAnswer garbage =
      send_raw(served_->port(), std::string("\x16\x03\x01\x02\x00\xff\xfe", 7), 5000);
  EXPECT_TRUE(garbage.closed_by_server);
  EXPECT_EQ(garbage.status(), 400);
  EXPECT_TRUE(said_refused(garbage.local_port, "400: not a well-formed HTTP request"));
  {
    std::unique_ptr<PageClient> client = session();
    const int client_port = client->local_port();
    client->send_binary(std::vector<std::uint8_t>(browser::longest_page_message + 1, 1));
    EXPECT_EQ(client->wait_for_close(close_limit_ms), std::optional<int>(too_big));
    EXPECT_TRUE(said_closed("page", client_port, "a message longer than a key event"));
  }
  {
    // A frame from the page that is not masked breaks the protocol.
    std::unique_ptr<PageClient> client = session();
    const int client_port = client->local_port();
    client->send_raw_bytes(std::string("\x82\x02\x01\x00", 4));
    EXPECT_EQ(client->wait_for_close(close_limit_ms), std::optional<int>(protocol_error));
    EXPECT_TRUE(said_closed("page", client_port, "it broke the WebSocket protocol ("));
  }
  {
    std::unique_ptr<PageClient> client = session();
    const int client_port = client->local_port();
    client->send_binary({1, 0, 40, 'K'});
    EXPECT_EQ(client->wait_for_close(close_limit_ms), std::optional<int>(bad_payload));
    EXPECT_TRUE(said_closed("page", client_port, "a message that is not a key event"));
  }
  {
    std::unique_ptr<PageClient> client = session();
    const int client_port = client->local_port();
    client->send_text("KeyA");
    EXPECT_EQ(client->wait_for_close(close_limit_ms), std::optional<int>(bad_payload));
    EXPECT_TRUE(said_closed("page", client_port, "a message that is not a key event"));
  }
  expect_alive(*bystander);
  EXPECT_TRUE(served_->wait_for_threads(threads_at_rest_ + 1, close_limit_ms))
      << "the faulty sessions' threads are gone, the bystander's stays";
}

// The make menu as the simulated console shows it.
Cells make_menu() {
  testing::ScriptedRun run = testing::ScriptedRun::typing(" ");
  run.run();
  return run.key_waits().at(1);
}

// A session hurried to the make menu: Shift in every pause, Enter at the splash.
bool reaches(PageClient& client, const Cells& picture) {
  const auto give_up = std::chrono::steady_clock::now() + milliseconds(60000);
  while (!(client.view().cells == picture) && std::chrono::steady_clock::now() < give_up) {
    client.send_key("ShiftLeft", "Shift", browser::key_flags::shift);
    client.send_key("Enter", "Enter");
    if (!client.read_update(close_limit_ms)) {
      return false;
    }
  }
  return client.view().cells == picture;
}

// A page that offers permessage-deflate gets it, one that does not gets plain frames, and both
// see the same pictures, cell by cell; the compressed frames are fewer bytes on the wire than
// the updates they carry, the plain ones more (their headers).
TEST_F(ServerFaults, APageThatOffersDeflateGetsItAndBothKindsOfPageSeeTheSamePictures) {
  const Cells menu = make_menu();
  PageClient compressed(served_->port(), own_origin(served_->port()), PageClient::Deflate::offered);
  PageClient plain(served_->port(), own_origin(served_->port()));
  ASSERT_TRUE(compressed.open());
  ASSERT_TRUE(plain.open());
  EXPECT_TRUE(compressed.deflate_agreed());
  EXPECT_FALSE(plain.deflate_agreed());
  EXPECT_TRUE(reaches(compressed, menu)) << "the compressed page";
  EXPECT_TRUE(reaches(plain, menu)) << "the plain page";
  EXPECT_LT(compressed.wire_bytes_received(), compressed.bytes_received());
  EXPECT_GT(plain.wire_bytes_received(), plain.bytes_received());
  // Keys go the other way compressed too: the M chooses Motorola.
  compressed.send_key("KeyM", "m");
  while (compressed.view().cells == menu && compressed.read_update(close_limit_ms)) {
  }
  EXPECT_FALSE(compressed.view().cells == menu) << "the M was not taken";
}

// Compressed frames that would inflate past a key event's length, or that are no deflate stream
// at all, and a compressed frame where none was agreed, end their own connection only.
TEST_F(ServerFaults, CompressedMessagesPastTheLimitOrMalformedEndOnlyTheirOwnConnection) {
  std::unique_ptr<PageClient> bystander = session();
  const auto deflating = [this] {
    auto client = std::make_unique<PageClient>(served_->port(), own_origin(served_->port()),
                                               PageClient::Deflate::offered);
    EXPECT_TRUE(client->deflate_agreed());
    EXPECT_TRUE(client->read_update(close_limit_ms)) << "the first picture";
    return client;
  };
  {
    // A mebibyte of zeros deflates to about a kilobyte.
    std::unique_ptr<PageClient> client = deflating();
    client->send_binary(std::vector<std::uint8_t>(std::size_t{1} << 20U, 0));
    EXPECT_EQ(client->wait_for_close(close_limit_ms), std::optional<int>(too_big));
  }
  {
    std::unique_ptr<PageClient> client = deflating();
    client->send_binary(std::vector<std::uint8_t>(browser::longest_page_message + 1, 'x'));
    EXPECT_EQ(client->wait_for_close(close_limit_ms), std::optional<int>(too_big));
  }
  {
    // FIN, RSV1 (compressed), binary; masked with a zero key; a block of the reserved type.
    std::unique_ptr<PageClient> client = deflating();
    client->send_raw_bytes(std::string("\xc2\x84\0\0\0\0\xff\xff\xff\xff", 10));
    EXPECT_TRUE(client->wait_for_close(close_limit_ms).has_value());
  }
  {
    std::unique_ptr<PageClient> client = session();
    client->send_raw_bytes(std::string("\xc2\x80\0\0\0\0", 6));
    EXPECT_EQ(client->wait_for_close(close_limit_ms), std::optional<int>(protocol_error));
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
  EXPECT_TRUE(
      said_closed("connection", stalled.local_port, "its request was not whole within 10 s"));
  expect_alive(*bystander);
}

TEST_F(ServerFaults, APageThatNeitherReadsNorAnswersPingsIsClosedWithinAMinute) {
  std::unique_ptr<PageClient> bystander = session();
  PageClient silent(served_->port(), own_origin(served_->port()));
  ASSERT_TRUE(silent.open());
  const int silent_port = silent.local_port();
  silent.shrink_receive_buffer();
  EXPECT_TRUE(served_->wait_for_error_line(session_line(2), close_limit_ms));
  // The bystander reads on meanwhile; the silent page holds no queue of pictures.
  for (int update = 0; update < 5; ++update) {
    expect_alive(*bystander);
  }
  bystander->drop();
  ASSERT_TRUE(served_->wait_for_threads(threads_at_rest_ + 1, close_limit_ms));
  EXPECT_TRUE(served_->wait_for_threads(threads_at_rest_, 90000))
      << "the silent page's session did not end";
  // Whichever limit it passed first: no answer to the pings, or nothing taken. The line comes
  // before the session is told to end.
  const std::string closed = "closed the page from 127.0.0.1:" + std::to_string(silent_port);
  EXPECT_TRUE(served_->wait_for_error_line(closed + ": it answered no ping for 30 s", 0) ||
              served_->wait_for_error_line(closed + ": it took nothing for 30 s", 0));
  const std::vector<std::string> lines = served_->error_lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("s: the page left") != std::string::npos;
                          }),
            2 + sanitizer_threads);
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

// A request as a client sends it, and what the server answers: the status, a text the answer
// holds, and the words of the line on standard error that refuses it (none for one it serves).
struct RequestCase {
  std::string request;
  int status = 0;
  std::string answer_holds;
  std::string refusal;
};

std::vector<RequestCase> request_cases(int port) {
  const std::string at = std::to_string(port);
  const std::string own = "Host: 127.0.0.1:" + at + "\r\n";
  const std::string once = "Connection: close\r\n\r\n";
  const std::string upgrade =
      "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  const std::string not_served = "421: the name 'evil.example:" + at +
                                 "' is not served (start the server with --allow-host NAME";
  return {
      // A query string changes nothing of what a path names.
      {"GET /?x=1 HTTP/1.1\r\n" + own + once, 200, "<canvas", ""},
      {"GET /console.js?v=2 HTTP/1.1\r\n" + own + once, 200, "WebSocket", ""},
      {"GET /index.html? HTTP/1.1\r\n" + own + once, 200, "<canvas", ""},
      {"GET /session?x HTTP/1.1\r\n" + own + once, 404, "Not found", ""},
      // The Host: an IP address or localhost, with or without the port.
      {"GET / HTTP/1.1\r\nHost: localhost:" + at + "\r\n" + once, 200, "<canvas", ""},
      {"GET / HTTP/1.1\r\nHost: LocalHost\r\n" + once, 200, "<canvas", ""},
      {"GET / HTTP/1.1\r\nHost: [::1]:" + at + "\r\n" + once, 200, "<canvas", ""},
      {"GET / HTTP/1.1\r\nHost: 192.0.2.7\r\n" + once, 200, "<canvas", ""},
      {"GET / HTTP/1.0\r\n\r\n", 200, "<canvas", ""},
      {"GET / HTTP/1.1\r\n" + once, 400, "no Host", "400: no Host header"},
      {"GET / HTTP/1.1\r\n" + own + own + once, 400, "more than one Host",
       "400: more than one Host header"},
      {"GET / HTTP/1.1\r\nHost: [::1\r\n" + once, 400, "malformed Host",
       "400: a malformed Host header '[::1'"},
      {"GET / HTTP/1.1\r\nHost: evil.example:80:80\r\n" + once, 400, "malformed Host",
       "400: a malformed Host header"},
      // Any other name is a page's that is not this server's, however it reached the loopback.
      {"GET / HTTP/1.1\r\nHost: evil.example:" + at + "\r\n" + once, 421,
       "start the server with --allow-host NAME to serve this name", not_served},
      {"GET / HTTP/1.1\r\nHost: localhost.evil.example\r\n" + once, 421, "--allow-host NAME",
       "421: the name 'localhost.evil.example' is not served"},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1.evil.example\r\n" + once, 421, "--allow-host NAME",
       "421: the name '127.0.0.1.evil.example' is not served"},
      {"GET /session HTTP/1.1\r\nHost: evil.example:" + at +
           "\r\nOrigin: http://evil.example:" + at + "\r\n" + upgrade + "\r\n",
       421, "--allow-host NAME", not_served},
      {"GET /session HTTP/1.1\r\n" + own + "Origin: http://evil.example:" + at + "\r\n" + upgrade +
           "\r\n",
       403, "not the page's own origin",
       "403: a WebSocket from the origin 'http://evil.example:" + at + "', not the page's own"},
      // No request here has a body, nor a header past the limit.
      {"GET / HTTP/1.1\r\n" + own + "X-Padding: " + std::string(9000, 'a') + "\r\n" + once, 431,
       "too large", "431: its header is longer than the server takes"},
      {"GET / HTTP/1.1\r\n" + own + "Content-Length: 5\r\n" + once + "hello", 413, "no request",
       "413: a request with a body"},
      {"POST / HTTP/1.1\r\n" + own + "Content-Length: 100000\r\n" + once + std::string(100000, 'b'),
       413, "no request", "413: a request with a body"},
      {"GET / HTTP/1.1\r\n" + own + "Transfer-Encoding: chunked\r\n" + once + "0\r\n\r\n", 400,
       "no request", "400: a request with a Transfer-Encoding"},
      {"GET / HTTP/1.1\r\n" + own + "Transfer-Encoding: chunked\r\n" + once +
           "5\r\nhello\r\n0\r\n\r\n",
       400, "no request", "400: a request with a Transfer-Encoding"},
  };
}

TEST_F(ServerFaults, EveryRequestIsCheckedForItsFramingAndItsHostBeforeAnythingIsServed) {
  std::vector<int> served_ports;
  for (const RequestCase& each : request_cases(served_->port())) {
    const std::string shown = each.request.substr(0, each.request.find("\r\n\r\n"));
    const RawAnswer answer = send_raw(served_->port(), each.request, close_limit_ms);
    EXPECT_EQ(answer.status(), each.status) << shown;
    EXPECT_TRUE(answer.closed_by_server) << shown;
    EXPECT_NE(answer.bytes.find(each.answer_holds), std::string::npos) << shown;
    if (each.refusal.empty()) {
      served_ports.push_back(answer.local_port);
    } else {
      EXPECT_TRUE(said_refused(answer.local_port, each.refusal)) << shown;
    }
  }
  for (const std::string& line : served_->error_lines()) {
    for (const int port : served_ports) {
      EXPECT_EQ(line.find("127.0.0.1:" + std::to_string(port) + " "), std::string::npos) << line;
    }
  }
  EXPECT_EQ(served_->thread_count(), threads_at_rest_) << "no session for a refused request";
}

TEST_F(ServerFaults, TheNamesGivenWithAllowHostAreServedAndTheirOriginsStillChecked) {
  serve("127.0.0.1:0", {"--allow-host", "console.example", "--allow-host", "bench.local"});
  const int port = served_->port();
  const std::string at = ":" + std::to_string(port);
  EXPECT_EQ(http_request(port, "GET", "/", {"Host: Console.Example" + at}).status, 200);
  EXPECT_EQ(http_request(port, "GET", "/", {"Host: bench.local"}).status, 200);
  EXPECT_EQ(upgrade_status(port, "/session", "http://console.example" + at, "console.example" + at),
            101);
  EXPECT_EQ(upgrade_status(port, "/session", "https://bench.local", "bench.local"), 101);
  EXPECT_EQ(upgrade_status(port, "/session", "http://evil.example" + at, "console.example" + at),
            403);
  EXPECT_EQ(upgrade_status(port, "/session", "http://evil.example" + at, "evil.example" + at), 421);
  EXPECT_EQ(http_request(port, "GET", "/", {"Host: console.example.evil.example"}).status, 421);
}

// The number of lines on standard error that hold the text.
int lines_holding(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<int>(std::count_if(
      lines.begin(), lines.end(),
      [&text](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// The server's own soft limit of open descriptors, lowered or raised while it runs; the hard
// limit stays, so the test can give the room back.
bool set_descriptor_limit(pid_t pid, rlim_t soft) {
  rlimit limit{};
  if (prlimit(pid, RLIMIT_NOFILE, nullptr, &limit) != 0) {
    return false;
  }
  limit.rlim_cur = soft;
  return prlimit(pid, RLIMIT_NOFILE, &limit, nullptr) == 0;
}

// The descriptors run out under the server after it has set its bound (the limit lowered while
// it runs): every accept fails at once, again and again. The first failure is a line, then at
// most a line a second, the server waits between tries instead of spinning, and once the room is
// back it serves.
TEST_F(ServerFaults, AcceptErrorsAreALineAndAtMostALineASecondAndTheServerGoesOn) {
  if (!runs_out_of_descriptors_cleanly) {
    GTEST_SKIP()
        << "the sanitizers' checks fail by themselves in a process with no descriptor left";
  }
  rlimit own{};
  ASSERT_EQ(prlimit(served_->pid(), RLIMIT_NOFILE, nullptr, &own), 0);
  ASSERT_TRUE(
      set_descriptor_limit(served_->pid(), static_cast<rlim_t>(served_->descriptor_count()) + 4));
  const auto began = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<HeldConnection>> holders;
  const std::string failure = "zorvane: cannot accept a connection: Too many open files";
  // A connection at a time, each given a moment to be accepted, until one finds no room.
  for (int opened = 0; opened < 200 && !served_->wait_for_error_line(failure, 20); ++opened) {
    holders.push_back(std::make_unique<HeldConnection>(served_->port()));
  }
  ASSERT_TRUE(served_->wait_for_error_line(failure, close_limit_ms))
      << holders.size() << " connections held, the server with " << served_->descriptor_count()
      << " descriptors; it said:\n"
      << ::testing::PrintToString(served_->error_lines());
  const double cpu_before_ms = served_->cpu_ms();
  std::this_thread::sleep_for(milliseconds(2500));
  EXPECT_LT(served_->cpu_ms() - cpu_before_ms, 300.0) << "ms of CPU while every accept fails";
  const auto held_s =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began)
          .count();
  EXPECT_LE(lines_holding(served_->error_lines(), "cannot accept a connection"), held_s + 2);
  holders.clear();
  ASSERT_TRUE(set_descriptor_limit(served_->pid(), own.rlim_cur));
  int status = 0;
  for (int attempt = 0; attempt < 100 && status != 200; ++attempt) {
    std::this_thread::sleep_for(milliseconds(100));
    status = http_request(served_->port(), "GET", "/").status;
  }
  EXPECT_EQ(status, 200) << "the server serves again; it said:\n"
                         << ::testing::PrintToString(served_->error_lines());
}

// What holds every connection the server may give under a small descriptor limit: requests
// half sent, or WebSockets past --max-sessions that never read their close.
enum class Holding : std::uint8_t { half_sent_requests, websockets_past_the_most_sessions };

struct HeldConnections {
  std::vector<std::unique_ptr<HeldConnection>> requests;
  std::vector<std::unique_ptr<PageClient>> pages;
};

HeldConnections hold_connections(Holding holding, int port, int count) {
  HeldConnections held;
  if (holding == Holding::half_sent_requests) {
    held.requests = half_sent_requests(port, count);
    EXPECT_TRUE(std::all_of(held.requests.begin(), held.requests.end(),
                            [](const auto& request) { return request->sent(); }));
    return held;
  }
  for (int page = 0; page < count; ++page) {
    held.pages.push_back(std::make_unique<PageClient>(port, own_origin(port)));
  }
  EXPECT_TRUE(held.pages.front()->open()) << "the one session";
  return held;
}

// Eighty such connections under a limit of 64 descriptors: the server does not spin on them, a
// connection past the most it holds is closed at once and unanswered rather than left to wait
// in the kernel's queue, and once they have gone a page opens.
TEST_F(ServerFaults, ConnectionsPastTheDescriptorLimitCostNoCpuAndAPageOpensOnceTheyGo) {
  for (const Holding holding :
       {Holding::half_sent_requests, Holding::websockets_past_the_most_sessions}) {
    SCOPED_TRACE(holding == Holding::half_sent_requests ? "half-sent requests"
                                                        : "WebSockets past the most sessions");
    serve("127.0.0.1:0", {"--max-sessions", "1"}, 64);
    const int descriptors_at_rest = served_->descriptor_count();
    HeldConnections held = hold_connections(holding, served_->port(), 80);
    std::this_thread::sleep_for(milliseconds(200));
    const double cpu_before_ms = served_->cpu_ms();
    std::this_thread::sleep_for(milliseconds(3000));
    const double cpu_ms = served_->cpu_ms() - cpu_before_ms;
    EXPECT_LT(cpu_ms, 300.0) << "ms of CPU over 3 s with 80 connections held";
    const RawAnswer past_the_bound =
        send_raw(served_->port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 20000);
    EXPECT_TRUE(past_the_bound.closed_by_server);
    EXPECT_EQ(past_the_bound.bytes, "") << "a connection past the bound is not answered";
    EXPECT_TRUE(served_->wait_for_error_line(" at once: ", close_limit_ms))
        << "connections closed past the bound are a line";
    held = HeldConnections{};
    const auto give_up = std::chrono::steady_clock::now() + milliseconds(close_limit_ms);
    while (served_->descriptor_count() > descriptors_at_rest &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(milliseconds(20));
    }
    ASSERT_TRUE(served_->wait_for_threads(threads_at_rest_, close_limit_ms));
    const auto asked = std::chrono::steady_clock::now();
    std::unique_ptr<PageClient> page = session();
    std::printf("CPU %.1f ms over 3 s with 80 connections held; a page opened %.1f ms after\n",
                cpu_ms, elapsed_ms(asked));
    expect_alive(*page);
  }
}

// Pages that send a key and leave at once, with a busy loop on every core: no program is left
// waiting for ever, a new page opens and SIGTERM still ends the server.
TEST_F(ServerFaults, SixHundredPagesThatTypeAndLeaveUnderLoadLeaveTheServerAnswering) {
  serve("127.0.0.1:0", {"--max-sessions", "64"});
  {
    const BusyCores busy;
    for (int page = 0; page < 600; ++page) {
      PageClient client(served_->port(), own_origin(served_->port()));
      ASSERT_TRUE(client.open()) << page;
      client.send_key("KeyM", "m");
      client.drop();
    }
  }
  EXPECT_TRUE(served_->wait_for_threads(threads_at_rest_, 20000)) << "a session did not end";
  const auto asked = std::chrono::steady_clock::now();
  std::unique_ptr<PageClient> page = session();
  const double opened_ms = elapsed_ms(asked);
  const auto stopped = std::chrono::steady_clock::now();
  EXPECT_EQ(served_->stop(SIGTERM, 20000), std::optional<int>(0));
  std::printf("after 600 pages a page opened in %.1f ms; SIGTERM ended the server in %.1f ms\n",
              opened_ms, elapsed_ms(stopped));
}

// SIGTERM with a page that never reads again (nor answers its close), one whose connection is
// full and a request half sent: the server ends after its last call to them, every session
// logged, and nothing of it is used after it has gone (the sanitizers' build tells).
TEST_F(ServerFaults, SigtermWithPagesThatDoNotAnswerTheCloseEndsTheServerCleanly) {
  std::unique_ptr<PageClient> answering = session();
  PageClient silent(served_->port(), own_origin(served_->port()));
  ASSERT_TRUE(silent.open());
  PageClient full(served_->port(), own_origin(served_->port()));
  ASSERT_TRUE(full.open());
  full.shrink_receive_buffer();
  ASSERT_TRUE(served_->wait_for_error_line(session_line(3), close_limit_ms));
  const HeldConnection half_sent(served_->port(), half_sent_request);
  ASSERT_TRUE(half_sent.sent());
  std::thread closes([&] {
    EXPECT_EQ(answering->wait_for_close(close_limit_ms), std::optional<int>(going_away));
  });
  const auto stopped = std::chrono::steady_clock::now();
  EXPECT_EQ(served_->stop(SIGTERM, 20000), std::optional<int>(0));
  EXPECT_GE(elapsed_ms(stopped), 900.0) << "the pages that did not answer had their second";
  closes.join();
  const std::vector<std::string> lines = served_->error_lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("s: the server stopped") != std::string::npos;
                          }),
            3);
}

// Fifty sessions typing at once, then leaving, their connections closed or shut down; in the
// ThreadSanitizer's build the server ends at its first report, with another status.
TEST_F(ServerFaults, FiftySessionsTypingAndLeavingEndWithTheServerStatusZero) {
  serve("127.0.0.1:0", {"--max-sessions", "50"});
  std::vector<std::unique_ptr<PageClient>> pages;
  for (int page = 0; page < 50; ++page) {
    pages.push_back(session());
  }
  for (const std::string letter : {"h", "m", "x", "n"}) {
    for (const std::unique_ptr<PageClient>& page : pages) {
      page->send_key("Key" + std::string(1, static_cast<char>(letter[0] - 32)), letter);
    }
  }
  for (std::size_t page = 0; page < pages.size(); page += 2) {
    pages[page]->drop();
  }
  for (std::size_t page = 1; page < pages.size(); page += 2) {
    pages[page]->cut_from_elsewhere();
  }
  EXPECT_TRUE(served_->wait_for_threads(threads_at_rest_, 30000)) << "a session did not end";
  EXPECT_EQ(served_->stop(SIGTERM, 20000), std::optional<int>(0));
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
