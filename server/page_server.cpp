#include "page_server.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "console/standard_error.hpp"
#include "line_flood.hpp"
#include "page_deflate.hpp"
#include "page_files.hpp"
#include "request_checks.hpp"

namespace zorvane::server {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using std::chrono::seconds;

// A request that has not arrived whole by then, or a WebSocket handshake not finished, closes
// its connection.
constexpr seconds handshake_limit{10};
// A page that answers no ping for this long is gone; pings go out at half of it.
constexpr seconds silent_page_limit{30};
// After the last answer on a connection, what the client still sends is read and dropped this
// long: a close on unread bytes would reset the connection before the client reads the answer.
constexpr seconds linger_limit{2};
constexpr seconds flooded_line_interval{1};
constexpr std::size_t longest_request_header = 8192;
// After an accept fails (out of descriptors, or of the kernel's memory), the connection stays in
// the kernel's queue and the next accept would fail at once: the server pauses instead of spinning.
constexpr std::chrono::milliseconds accept_retry_pause{100};
// Descriptors kept free beyond those open when serving begins: the accept that takes a connection
// past the bound to close it, and what the libraries may open later.
constexpr std::size_t spare_descriptors = 16;
// The most descriptors looked at to count those open when serving begins.
constexpr int most_descriptors_counted = 1 << 16;
// How long the end waits for the connections it has cut to finish their handlers.
constexpr seconds drain_limit{1};
constexpr std::string_view session_path = "/session";
// Scripts only from the page itself; 'wasm-unsafe-eval' lets them compile WebAssembly, which is
// how the page's own cells.wasm runs (it can load no code from anywhere else).
constexpr std::string_view content_security_policy =
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; "
    "connect-src 'self'; img-src 'self' data:; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

void say(const std::string& line) { say_on_stderr("zorvane: " + line + "\n"); }

std::string address_text(const tcp::endpoint& endpoint) {
  const asio::ip::address address = endpoint.address();
  const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  return host + ":" + std::to_string(endpoint.port());
}

std::string_view ending_text(browser::SessionEnding ending) {
  switch (ending) {
    case browser::SessionEnding::program_ended:
      return "the program ended";
    case browser::SessionEnding::page_left:
      return "the page left";
    case browser::SessionEnding::server_stopped:
      return "the server stopped";
    case browser::SessionEnding::program_failed:
      return "the program failed";
  }
  return "";
}

std::string ending_text_of(const browser::PageSession& session, browser::SessionEnding ending) {
  const std::string text(ending_text(ending));
  return ending == browser::SessionEnding::program_failed
             ? text + " (" + printable(session.failure()) + ")"
             : text;
}

// Why the server closed a page's WebSocket, for the line on standard error; none when the page
// closed or dropped it itself, or the server closed it on purpose.
std::optional<std::string> page_fault_of(const beast::error_code& error) {
  if (error == beast::error::timeout) {
    return "it answered no ping for " + std::to_string(silent_page_limit.count()) + " s";
  }
  if (error == websocket::error::message_too_big) {
    return std::string("a message longer than a key event");
  }
  if (error.category() == websocket::make_error_code(websocket::error::closed).category() &&
      error != websocket::error::closed) {
    return "it broke the WebSocket protocol (" + error.message() + ")";
  }
  return std::nullopt;
}

// Everything a request's target names here is its path: a query string changes nothing.
std::string_view path_of(beast::string_view target) {
  const std::string_view text(target.data(), target.size());
  return text.substr(0, text.find('?'));
}

class Server;

// An open connection, as the server counts them against its descriptors and cuts them at its end.
class OpenConnection {
 public:
  // Closes the socket: every operation pending on it ends, and with them the connection.
  virtual void cut() = 0;

 protected:
  OpenConnection() = default;
  OpenConnection(const OpenConnection&) = default;
  OpenConnection& operator=(const OpenConnection&) = default;
  OpenConnection(OpenConnection&&) = default;
  OpenConnection& operator=(OpenConnection&&) = default;
  ~OpenConnection() = default;
};

// The descriptors open in this process now.
std::size_t open_descriptor_count(rlim_t limit) {
  const int last = static_cast<int>(std::min<rlim_t>(limit, most_descriptors_counted));
  std::size_t count = 0;
  for (int descriptor = 0; descriptor < last; ++descriptor) {
    count += fcntl(descriptor, F_GETFD) != -1 ? 1 : 0;
  }
  return count;
}

// How many connections the server may hold at once: its descriptor limit, less the descriptors
// it holds itself and a few spare.
std::size_t connections_within_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<std::size_t>::max();
  }
  const std::size_t held = open_descriptor_count(limit.rlim_cur) + spare_descriptors;
  return limit.rlim_cur > held ? static_cast<std::size_t>(limit.rlim_cur) - held : 1;
}

// One page's WebSocket and the session of the program behind it. The program's thread hands
// news over through the io_context; the pictures go out one write at a time, each the
// difference from the one sent before.
class PageConnection final : public OpenConnection,
                             public std::enable_shared_from_this<PageConnection> {
 public:
  PageConnection(Server& server, tcp::socket socket, tcp::endpoint peer);
  PageConnection(const PageConnection&) = delete;
  PageConnection& operator=(const PageConnection&) = delete;
  PageConnection(PageConnection&&) = delete;
  PageConnection& operator=(PageConnection&&) = delete;
  ~PageConnection();

  void accept(const http::request<http::empty_body>& request);
  // The server stops: the session ends and the page is told.
  void stop();
  // The program's thread is waited for, once it has been told to end.
  void finish_program();
  void cut() override;

 private:
  void on_accept(beast::error_code error);
  void start_program();
  void read_next();
  void on_read(beast::error_code error);
  void send_news();
  void on_write(beast::error_code error);
  void on_write_overdue(beast::error_code error);
  void on_program_finished();
  void close_with(websocket::close_code code, std::string_view reason);

  Server& server_;
  websocket::stream<beast::tcp_stream> socket_;
  tcp::endpoint peer_;
  beast::flat_buffer received_;
  std::vector<std::uint8_t> sending_;
  bool writing_ = false;
  // A page that reads nothing fills the connection until a write never ends; the pings, which
  // wait behind that write, cannot tell, so the write has a limit of its own.
  asio::steady_timer write_watch_;
  bool closing_ = false;
  bool program_done_ = false;
  std::shared_ptr<browser::PageSession> session_;
  std::thread program_thread_;
  // Keeps the server's end waiting until the program's end has been handled here.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> program_running_;
  std::shared_ptr<std::atomic<browser::SessionEnding>> ending_;
  std::uint64_t number_ = 0;
  std::chrono::steady_clock::time_point began_;
};

// One HTTP connection: the page's files, or the upgrade to a page's WebSocket.
class HttpConnection final : public OpenConnection,
                             public std::enable_shared_from_this<HttpConnection> {
 public:
  HttpConnection(Server& server, tcp::socket socket);
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;
  HttpConnection(HttpConnection&&) = delete;
  HttpConnection& operator=(HttpConnection&&) = delete;
  ~HttpConnection();

  void read_next();
  void cut() override;

 private:
  void on_read(beast::error_code error);
  void on_unread(beast::error_code error);
  void refuse(const Refusal& refusal);
  void answer_file(const PageFile& file);
  void answer_text(http::status status, std::string_view text);
  void start_answer(http::status status);
  void send_answer(bool keep_alive);
  void on_write(beast::error_code error, bool keep_alive);
  void drain();

  Server& server_;
  beast::tcp_stream stream_;
  tcp::endpoint peer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  http::response<http::string_body> response_;
};

// Lines that come in floods (out of descriptors, every accept fails at once; a client opening
// connection after connection past the bound): the first is said at once, and then how many
// came, at most once a second.
class FloodedLines {
 public:
  explicit FloodedLines(asio::io_context& io) : timer_(io) {}

  void note(const std::string& text);

 private:
  void say_counted();

  LineFlood flood_{flooded_line_interval};
  asio::steady_timer timer_;
  bool timer_set_ = false;
  std::string last_text_;
};

class Server {
 public:
  Server(const ServeOptions& options, const browser::Program& program)
      : options_(options),
        program_(program),
        acceptor_(io_),
        signals_(io_, SIGINT, SIGTERM),
        accept_pause_(io_),
        drain_watch_(io_) {}

  int run();

  asio::io_context& io() { return io_; }
  const browser::Program& program() const { return program_; }
  // A session may start: fewer than the most at once are running.
  [[nodiscard]] bool has_room() const {
    return static_cast<int>(running_.size()) < options_.max_sessions;
  }
  [[nodiscard]] int max_sessions() const { return options_.max_sessions; }
  [[nodiscard]] bool stopping() const { return stopping_; }
  [[nodiscard]] std::span<const std::string> allowed_hosts() const {
    return options_.allowed_hosts;
  }
  std::uint64_t session_began(PageConnection* connection) {
    running_.insert(connection);
    return ++sessions_begun_;
  }
  void session_ended(PageConnection* connection) { running_.erase(connection); }
  // A connection made after the end has cut the others (an upgrade already read) is cut too.
  void connection_opened(OpenConnection* connection) {
    open_connections_.insert(connection);
    if (finished_) {
      connection->cut();
    }
  }
  void connection_closed(OpenConnection* connection);
  void page_connection_opened(OpenConnection* connection) {
    connection_opened(connection);
    ++page_connections_;
  }
  // The server ends once the last page has had its close frame, so that every page is told.
  void page_connection_gone(OpenConnection* connection) {
    --page_connections_;
    connection_closed(connection);
    if (stopping_ && page_connections_ == 0) {
      finish();
    }
  }

 private:
  bool bind(std::string& why_not);
  void accept_next();
  void on_accept_error(const beast::error_code& error);
  void take(tcp::socket socket);
  void stop();
  void finish();

  ServeOptions options_;
  const browser::Program& program_;
  std::size_t most_connections_ = 0;
  // What the connections use until the last of them is gone, which may be in io_'s destructor,
  // where the handlers it still holds go: so it is declared before io_, and outlives it.
  std::unordered_set<OpenConnection*> open_connections_;
  std::unordered_set<PageConnection*> running_;
  std::uint64_t sessions_begun_ = 0;
  int page_connections_ = 0;
  bool stopping_ = false;
  bool finished_ = false;
  bool io_done_ = false;
  asio::io_context io_{1};
  tcp::acceptor acceptor_;
  asio::signal_set signals_;
  asio::steady_timer accept_pause_;
  std::optional<asio::steady_timer> last_call_;
  FloodedLines accept_errors_{io_};
  FloodedLines connections_past_the_bound_{io_};
  asio::steady_timer drain_watch_;
};

HttpConnection::HttpConnection(Server& server, tcp::socket socket)
    : server_(server), stream_(std::move(socket)) {
  beast::error_code ignored;
  peer_ = stream_.socket().remote_endpoint(ignored);
  server_.connection_opened(this);
}

HttpConnection::~HttpConnection() { server_.connection_closed(this); }

void HttpConnection::cut() { stream_.close(); }

void HttpConnection::read_next() {
  parser_.emplace();
  parser_->header_limit(longest_request_header);
  parser_->body_limit(0);
  stream_.expires_after(handshake_limit);
  http::async_read_header(
      stream_, buffer_, *parser_,
      [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_read(error); });
}

void HttpConnection::on_read(beast::error_code error) {
  if (error) {
    on_unread(error);
    return;
  }
  PageRequest& request = parser_->get();
  if (const std::optional<Refusal> refusal = refusal_of_request(request, server_.allowed_hosts())) {
    refuse(*refusal);
    return;
  }
  const std::string_view path = path_of(request.target());
  if (websocket::is_upgrade(request)) {
    if (path != session_path) {
      answer_text(http::status::not_found, "Not found\n");
      return;
    }
    if (const std::optional<Refusal> refusal = refusal_of_origin(request)) {
      refuse(*refusal);
      return;
    }
    stream_.expires_never();
    std::make_shared<PageConnection>(server_, stream_.release_socket(), peer_)
        ->accept(parser_->release());
    return;
  }
  const bool reads = request.method() == http::verb::get || request.method() == http::verb::head;
  const PageFile* file = reads ? find_page_file(path) : nullptr;
  if (file == nullptr) {
    answer_text(http::status::not_found, "Not found\n");
    return;
  }
  answer_file(*file);
}

void HttpConnection::on_unread(beast::error_code error) {
  if (const std::optional<Refusal> refusal = refusal_of_unread(error)) {
    refuse(*refusal);
    return;
  }
  // A connection on which no request has begun is a browser's spare one, left idle: only a
  // request that stalls is worth a line.
  if (error == beast::error::timeout && parser_->got_some()) {
    say("closed the connection from " + address_text(peer_) +
        ": its request was not whole within " + std::to_string(handshake_limit.count()) + " s");
  }
  // A closed, broken or stalled connection: only it ends.
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
}

void HttpConnection::refuse(const Refusal& refusal) {
  say("refused a request from " + address_text(peer_) + " with " +
      std::to_string(static_cast<int>(refusal.status)) + ": " + refusal.reason);
  answer_text(refusal.status, refusal.answer);
}

void HttpConnection::start_answer(http::status status) {
  response_ = http::response<http::string_body>(status, parser_->get().version());
  response_.set(http::field::server, "zorvane");
  response_.set("Content-Security-Policy",
                beast::string_view(content_security_policy.data(), content_security_policy.size()));
  response_.set("X-Content-Type-Options", "nosniff");
  response_.set("Referrer-Policy", "no-referrer");
  // Cross-origin isolated: no other site's window or resource shares the page's process, and the
  // page's clock keeps its fine resolution (its own measures of drawing are in microseconds).
  response_.set("Cross-Origin-Opener-Policy", "same-origin");
  response_.set("Cross-Origin-Embedder-Policy", "require-corp");
  response_.set(http::field::cache_control, "no-store");
}

// A browser may keep the page's files, asking each time whether they are still the same (a
// file it holds is answered 304 with no body), so that it keeps its compiled scripts too.
void HttpConnection::answer_file(const PageFile& file) {
  const std::string tag = entity_tag(file.bytes);
  const auto asked = parser_->get().find(http::field::if_none_match);
  const bool still_held =
      asked != parser_->get().end() &&
      names_entity_tag(std::string_view(asked->value().data(), asked->value().size()), tag);
  start_answer(still_held ? http::status::not_modified : http::status::ok);
  response_.set(http::field::cache_control, "no-cache");
  response_.set(http::field::etag, tag);
  if (still_held) {
    send_answer(parser_->get().keep_alive());
    return;
  }
  response_.set(http::field::content_type,
                beast::string_view(file.content_type.data(), file.content_type.size()));
  if (parser_->get().method() != http::verb::head) {
    response_.body() = file.bytes;
  }
  response_.content_length(file.bytes.size());
  // The page's files may share one connection.
  send_answer(parser_->get().keep_alive());
}

// A refused or unknown request ends the connection.
void HttpConnection::answer_text(http::status status, std::string_view text) {
  start_answer(status);
  response_.set(http::field::content_type, "text/plain; charset=utf-8");
  response_.content_length(text.size());
  if (parser_->get().method() != http::verb::head) {
    response_.body() = text;
  }
  send_answer(false);
}

void HttpConnection::send_answer(bool keep_alive) {
  response_.keep_alive(keep_alive);
  http::async_write(stream_, response_,
                    [self = shared_from_this(), keep_alive](beast::error_code error, std::size_t) {
                      self->on_write(error, keep_alive);
                    });
}

void HttpConnection::on_write(beast::error_code error, bool keep_alive) {
  if (!error && keep_alive) {
    read_next();
    return;
  }
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  if (!error) {
    stream_.expires_after(linger_limit);
    drain();
  }
}

void HttpConnection::drain() {
  constexpr std::size_t drained_at_once = 4096;
  stream_.async_read_some(buffer_.prepare(drained_at_once),
                          [self = shared_from_this()](beast::error_code error, std::size_t) {
                            if (!error) {
                              self->drain();
                            }
                          });
}

void FloodedLines::note(const std::string& text) {
  last_text_ = text;
  if (flood_.say_now(LineFlood::Clock::now())) {
    say(last_text_);
    return;
  }
  if (timer_set_) {
    return;
  }
  timer_set_ = true;
  timer_.expires_at(*flood_.counted_due());
  timer_.async_wait([this](beast::error_code wait_error) {
    timer_set_ = false;
    if (!wait_error) {
      say_counted();
    }
  });
}

void FloodedLines::say_counted() {
  const int counted = flood_.take_counted(LineFlood::Clock::now());
  say(last_text_ + " (" + std::to_string(counted) + (counted == 1 ? " more time" : " more times") +
      " in the last second)");
}

PageConnection::PageConnection(Server& server, tcp::socket socket, tcp::endpoint peer)
    : server_(server),
      socket_(std::move(socket)),
      peer_(std::move(peer)),
      write_watch_(socket_.get_executor()) {
  server_.page_connection_opened(this);
}

// The program's thread holds its connection until it has posted its end, which joins it: so no
// connection goes while its program runs, and the network's thread never waits for a program.
PageConnection::~PageConnection() { server_.page_connection_gone(this); }

void PageConnection::cut() {
  if (session_) {
    session_->hang_up(browser::SessionEnding::server_stopped);
  }
  beast::get_lowest_layer(socket_).close();
}

void PageConnection::accept(const http::request<http::empty_body>& request) {
  websocket::stream_base::timeout timeouts =
      websocket::stream_base::timeout::suggested(beast::role_type::server);
  timeouts.handshake_timeout = handshake_limit;
  timeouts.idle_timeout = silent_page_limit;
  socket_.set_option(timeouts);
  // The limit holds for a compressed message once inflated: Beast stops inflating past it.
  socket_.read_message_max(browser::longest_page_message);
  socket_.set_option(page_deflate_options());
  socket_.binary(true);
  socket_.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& response) { response.set(http::field::server, "zorvane"); }));
  // The answer to the upgrade is made from the request here and now; it is not kept.
  socket_.async_accept(
      request, [self = shared_from_this()](beast::error_code error) { self->on_accept(error); });
}

void PageConnection::on_accept(beast::error_code error) {
  if (error) {
    if (error != asio::error::operation_aborted) {
      say("the WebSocket handshake with " + address_text(peer_) + " failed: " + error.message());
    }
    return;
  }
  if (server_.stopping()) {
    // A page whose handshake the stop overtook hears what the running pages hear.
    stop();
    read_next();
    return;
  }
  if (!server_.has_room()) {
    say("a page from " + address_text(peer_) + " was told the console is busy (" +
        std::to_string(server_.max_sessions()) + " sessions at once)");
    close_with(websocket::close_code::try_again_later, "the console is busy");
    read_next();
    return;
  }
  start_program();
  read_next();
}

void PageConnection::start_program() {
  number_ = server_.session_began(this);
  began_ = std::chrono::steady_clock::now();
  say("session " + std::to_string(number_) + " from " + address_text(peer_) + " began");
  asio::io_context& io = server_.io();
  const std::weak_ptr<PageConnection> weak = weak_from_this();
  session_ = std::make_shared<browser::PageSession>([&io, weak] {
    asio::post(io, [weak] {
      if (const std::shared_ptr<PageConnection> self = weak.lock()) {
        self->send_news();
      }
    });
  });
  ending_ =
      std::make_shared<std::atomic<browser::SessionEnding>>(browser::SessionEnding::page_left);
  program_running_.emplace(io.get_executor());
  program_thread_ = std::thread([session = session_, ending = ending_, &program = server_.program(),
                                 &io, self = shared_from_this()]() mutable {
    ending->store(session->run(program));
    // The connection goes with this handler, on the network's thread, never on this one.
    asio::post(io, [self = std::move(self)] { self->on_program_finished(); });
  });
}

void PageConnection::read_next() {
  socket_.async_read(received_, [self = shared_from_this()](beast::error_code error, std::size_t) {
    self->on_read(error);
  });
}

void PageConnection::on_read(beast::error_code error) {
  if (error) {
    // Closed, broken, silent past its pings, too big or malformed (Beast has sent the close
    // frame with the code that says which): this page's session ends, and nothing else.
    if (const std::optional<std::string> fault = page_fault_of(error)) {
      say("closed the page from " + address_text(peer_) + ": " + *fault);
    }
    if (session_) {
      session_->hang_up(browser::SessionEnding::page_left);
    }
    return;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(received_.cdata().data());
  const std::optional<browser::PageInput> input =
      socket_.got_binary() ? browser::decode_page_message({bytes, received_.size()}) : std::nullopt;
  received_.consume(received_.size());
  if (!input) {
    say("closed the page from " + address_text(peer_) + ": a message that is not a key event");
    if (session_) {
      session_->hang_up(browser::SessionEnding::page_left);
    }
    close_with(websocket::close_code::bad_payload, "not a key event");
  } else if (session_ && !program_done_) {
    session_->page_input(*input);
  }
  read_next();
}

void PageConnection::send_news() {
  if (writing_ || closing_ || !session_) {
    return;
  }
  sending_ = session_->take_update();
  if (sending_.empty()) {
    if (program_done_) {
      close_with(websocket::close_code::normal, "the program has ended");
    }
    return;
  }
  writing_ = true;
  write_watch_.expires_after(silent_page_limit);
  write_watch_.async_wait(
      [self = shared_from_this()](beast::error_code error) { self->on_write_overdue(error); });
  socket_.async_write(
      asio::buffer(sending_),
      [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_write(error); });
}

void PageConnection::on_write_overdue(beast::error_code error) {
  if (error == asio::error::operation_aborted || !writing_) {
    return;
  }
  say("closed the page from " + address_text(peer_) + ": it took nothing for " +
      std::to_string(silent_page_limit.count()) + " s");
  session_->hang_up(browser::SessionEnding::page_left);
  beast::error_code ignored;
  beast::get_lowest_layer(socket_).socket().close(ignored);
}

void PageConnection::on_write(beast::error_code error) {
  write_watch_.cancel();
  writing_ = false;
  if (error) {
    session_->hang_up(browser::SessionEnding::page_left);
    return;
  }
  send_news();
}

void PageConnection::on_program_finished() {
  finish_program();
  program_running_.reset();
  send_news();
}

void PageConnection::finish_program() {
  if (!program_thread_.joinable()) {
    return;
  }
  session_->hang_up(browser::SessionEnding::page_left);
  program_thread_.join();
  program_done_ = true;
  const auto length = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_);
  char seconds_text[32];
  std::snprintf(seconds_text, sizeof seconds_text, "%.1f", length.count());
  say("session " + std::to_string(number_) + " from " + address_text(peer_) + " ended after " +
      seconds_text + " s: " + ending_text_of(*session_, ending_->load()));
  server_.session_ended(this);
}

void PageConnection::stop() {
  if (session_) {
    session_->hang_up(browser::SessionEnding::server_stopped);
  }
  close_with(websocket::close_code::going_away, "the server is stopping");
}

void PageConnection::close_with(websocket::close_code code, std::string_view reason) {
  if (closing_) {
    return;
  }
  closing_ = true;
  socket_.async_close(
      websocket::close_reason(code, beast::string_view(reason.data(), reason.size())),
      [self = shared_from_this()](beast::error_code) {});
}

int Server::run() {
  std::string why_not;
  if (!bind(why_not)) {
    say("cannot serve at " + options_.address + ":" + std::to_string(options_.port) + ": " +
        why_not);
    return 1;
  }
  // Fixed before the address is told, so that no client comes before the bound.
  most_connections_ = connections_within_descriptor_limit();
  const tcp::endpoint bound = acceptor_.local_endpoint();
  const std::string line =
      "zorvane: serving the console at http://" + address_text(bound) + "/ (Ctrl+C ends)\n";
  [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, line.data(), line.size());
  signals_.async_wait([this](beast::error_code error, int) {
    if (!error) {
      stop();
    }
  });
  accept_next();
  io_.run();
  io_done_ = true;
  // Programs whose end the drain did not wait for: they have been told to end.
  const std::vector<PageConnection*> left(running_.begin(), running_.end());
  for (PageConnection* connection : left) {
    connection->finish_program();
  }
  return 0;
}

bool Server::bind(std::string& why_not) {
  beast::error_code error;
  const asio::ip::address address = asio::ip::make_address(options_.address, error);
  if (error) {
    why_not = error.message();
    return false;
  }
  const tcp::endpoint endpoint(address, options_.port);
  if (acceptor_.open(endpoint.protocol(), error) ||
      acceptor_.set_option(asio::socket_base::reuse_address(true), error) ||
      acceptor_.bind(endpoint, error) ||
      acceptor_.listen(asio::socket_base::max_listen_connections, error)) {
    why_not = error.message();
    return false;
  }
  return true;
}

void Server::accept_next() {
  acceptor_.async_accept([this](beast::error_code error, tcp::socket socket) {
    if (error == asio::error::operation_aborted || !acceptor_.is_open()) {
      return;
    }
    if (error) {
      on_accept_error(error);
      return;
    }
    take(std::move(socket));
    accept_next();
  });
}

// The one place where a failed accept is handled: it is told (at most a line a second) and the
// next is tried after a pause.
void Server::on_accept_error(const beast::error_code& error) {
  accept_errors_.note("cannot accept a connection: " + error.message());
  accept_pause_.expires_after(accept_retry_pause);
  accept_pause_.async_wait([this](beast::error_code wait_error) {
    if (!wait_error) {
      accept_next();
    }
  });
}

// Past the most connections at once, a new one is closed at once: left in the kernel's queue it
// would wait unanswered, and the descriptors could run out under the connections already held.
void Server::take(tcp::socket socket) {
  if (open_connections_.size() >= most_connections_) {
    beast::error_code ignored;
    const tcp::endpoint peer = socket.remote_endpoint(ignored);
    connections_past_the_bound_.note("closed a connection from " + address_text(peer) +
                                     " at once: " + std::to_string(most_connections_) +
                                     " connections are open, the most the descriptors allow");
    socket.close(ignored);
    return;
  }
  // A picture goes out the moment it is made: Nagle's algorithm would hold one that follows
  // another until the page's acknowledgement, which a browser delays by up to 40 ms (or a
  // round trip).
  beast::error_code unset;
  socket.set_option(tcp::no_delay(true), unset);
  std::make_shared<HttpConnection>(*this, std::move(socket))->read_next();
}

void Server::connection_closed(OpenConnection* connection) {
  open_connections_.erase(connection);
  if (finished_ && !io_done_ && open_connections_.empty()) {
    drain_watch_.cancel();
  }
}

// Every session ends and its page is told; the server goes once all are gone, or after a second
// for pages that do not answer the close.
void Server::stop() {
  stopping_ = true;
  beast::error_code ignored;
  acceptor_.close(ignored);
  accept_pause_.cancel();
  const std::vector<PageConnection*> running(running_.begin(), running_.end());
  for (PageConnection* connection : running) {
    connection->stop();
  }
  if (page_connections_ == 0) {
    finish();
    return;
  }
  last_call_.emplace(io_, seconds{1});
  last_call_->async_wait([this](beast::error_code error) {
    if (!error) {
      finish();
    }
  });
}

// The server's end: every connection still open is cut, so that the handlers pending on it end
// and io_ runs out of work once each program's end has been handled. A drain that takes too long
// is stopped; what io_ then still holds goes in its destructor.
void Server::finish() {
  if (finished_) {
    return;
  }
  finished_ = true;
  if (last_call_) {
    last_call_->cancel();
  }
  signals_.cancel();
  const std::vector<OpenConnection*> open(open_connections_.begin(), open_connections_.end());
  for (OpenConnection* connection : open) {
    connection->cut();
  }
  if (open_connections_.empty()) {
    return;
  }
  drain_watch_.expires_after(drain_limit);
  drain_watch_.async_wait([this](beast::error_code error) {
    if (!error) {
      io_.stop();
    }
  });
}

}  // namespace

int serve(const ServeOptions& options, const browser::Program& program) {
  Server server(options, program);
  return server.run();
}

}  // namespace zorvane::server
