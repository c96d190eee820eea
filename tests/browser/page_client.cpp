#include "page_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdlib>
#include <string_view>

namespace zorvane::browser_e2e {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// The option takes seconds and microseconds, so the limit is split: 250 ms becomes 0 s and 250000
// µs, 10000 ms becomes 10 s and 0 µs. A limit of 0 would ask for no timeout at all.
void set_receive_limit(tcp::socket& socket, int limit_ms) {
  timeval limit{limit_ms / 1000, static_cast<suseconds_t>((limit_ms % 1000) * 1000)};
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// The port must fit 16 bits, since the cast wraps: 65616 would become 80.
tcp::endpoint loopback(int port) {
  return {asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)};
}

// Built on first use and shared by the sockets here. It is never run, because the calls in this
// file are synchronous and queue no handlers.
asio::io_context& client_io() {
  static asio::io_context io;
  return io;
}

}  // namespace

int upgrade_status(int port, const std::string& target, const std::string& origin,
                   const std::string& host) {
  std::vector<std::string> header_lines = {"Connection: Upgrade", "Upgrade: websocket",
                                           "Sec-WebSocket-Version: 13",
                                           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="};
  if (!origin.empty()) {
    header_lines.push_back("Origin: " + origin);
  }
  if (!host.empty()) {
    header_lines.push_back("Host: " + host);
  }
  return http_request(port, "GET", target, header_lines).status;
}

std::string own_origin(int port) { return "http://127.0.0.1:" + std::to_string(port); }

HttpAnswer http_request(int port, const std::string& method, const std::string& target,
                        const std::vector<std::string>& header_lines) {
  tcp::socket socket(client_io());
  beast::error_code error;
  socket.connect(loopback(port), error);
  if (error) {
    return {};
  }
  set_receive_limit(socket, 10000);
  const auto names = [&header_lines](const std::string& field) {
    return std::any_of(header_lines.begin(), header_lines.end(),
                       [&field](const std::string& line) { return line.starts_with(field); });
  };
  std::string request = method + " " + target + " HTTP/1.1\r\n";
  if (!names("Host:")) {
    request += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  }
  if (!names("Connection:")) {
    request += "Connection: close\r\n";
  }
  for (const std::string& line : header_lines) {
    request += line + "\r\n";
  }
  request += "\r\n";
  asio::write(socket, asio::buffer(request), error);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(socket, buffer, response, error);
  if (error && response.result_int() == 0) {
    return {};
  }
  const auto header = [&response](std::string_view name) {
    const auto found = response.find(beast::string_view(name.data(), name.size()));
    return found == response.end() ? std::string() : std::string(found->value());
  };
  return HttpAnswer{static_cast<int>(response.result_int()),
                    header("Content-Security-Policy"),
                    header("Cross-Origin-Opener-Policy"),
                    header("Cross-Origin-Embedder-Policy"),
                    header("Cache-Control"),
                    header("ETag"),
                    response.body()};
}

RawAnswer send_raw(int port, const std::string& bytes, int limit_ms) {
  // Counted from before the connection, so that no time limit of the server's can seem shorter.
  const auto began = std::chrono::steady_clock::now();
  tcp::socket socket(client_io());
  beast::error_code error;
  socket.connect(loopback(port), error);
  RawAnswer answer;
  if (error) {
    return answer;
  }
  answer.local_port = socket.local_endpoint(error).port();
  set_receive_limit(socket, 250);
  asio::write(socket, asio::buffer(bytes), error);
  std::array<char, 4096> chunk{};
  while (std::chrono::steady_clock::now() - began < std::chrono::milliseconds(limit_ms)) {
    const std::size_t count = socket.read_some(asio::buffer(chunk), error);
    answer.bytes.append(chunk.data(), count);
    if (error == asio::error::eof || error == asio::error::connection_reset) {
      answer.closed_by_server = true;
      break;
    }
  }
  answer.waited_ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - began)
                                          .count());
  return answer;
}

namespace {

// A TCP socket that counts the bytes read off it: the WebSocket's frames as they came on the wire,
// headers and all, compressed where the server compressed them.
class CountingSocket {
 public:
  using executor_type = tcp::socket::executor_type;

  explicit CountingSocket(asio::io_context& io) : socket_(io) {}

  executor_type get_executor() { return socket_.get_executor(); }
  tcp::socket& socket() { return socket_; }
  [[nodiscard]] std::size_t bytes_read() const { return bytes_read_; }

  template <typename Buffers>
  std::size_t read_some(const Buffers& buffers, beast::error_code& error) {
    const std::size_t count = socket_.read_some(buffers, error);
    bytes_read_ += count;
    return count;
  }
  template <typename Buffers>
  std::size_t read_some(const Buffers& buffers) {
    beast::error_code error;
    const std::size_t count = read_some(buffers, error);
    if (error) {
      throw beast::system_error(error);
    }
    return count;
  }
  template <typename Buffers>
  std::size_t write_some(const Buffers& buffers, beast::error_code& error) {
    return socket_.write_some(buffers, error);
  }
  template <typename Buffers>
  std::size_t write_some(const Buffers& buffers) {
    return socket_.write_some(buffers);
  }

 private:
  tcp::socket socket_;
  std::size_t bytes_read_ = 0;
};

// The WebSocket's closing handshake ends the TCP connection as it would the bare socket's.
[[maybe_unused]] void teardown(beast::role_type role, CountingSocket& stream,
                               beast::error_code& error) {
  websocket::teardown(role, stream.socket(), error);
}

}  // namespace

int RawAnswer::status() const {
  // "HTTP/1.1 421 Misdirected Request"
  constexpr std::string_view version = "HTTP/1.1 ";
  if (!bytes.starts_with(version) && !bytes.starts_with("HTTP/1.0 ")) {
    return 0;
  }
  return std::atoi(bytes.c_str() + version.size());
}

HeldConnection::HeldConnection(int port, std::string_view bytes)
    : descriptor_(socket(AF_INET, SOCK_STREAM, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sent_ = descriptor_ >= 0 &&
          connect(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
          (bytes.empty() ||
           write(descriptor_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
}

HeldConnection::~HeldConnection() {
  if (descriptor_ >= 0) {
    close(descriptor_);
  }
}

int HeldConnection::local_port() const {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (getsockname(descriptor_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    return 0;
  }
  return ntohs(local.sin_port);
}

std::vector<std::unique_ptr<HeldConnection>> half_sent_requests(int port, int count) {
  std::vector<std::unique_ptr<HeldConnection>> requests;
  for (int request = 0; request < count; ++request) {
    requests.push_back(std::make_unique<HeldConnection>(port, half_sent_request));
  }
  return requests;
}

struct PageClient::Connection {
  websocket::stream<CountingSocket> socket{client_io()};
  tcp::socket& tcp_socket() { return socket.next_layer().socket(); }
  beast::flat_buffer buffer;
};

PageClient::PageClient(int port, const std::string& origin, Deflate deflate)
    : connection_(new Connection()) {
  for (Cell& cell : view_.cells.all()) {
    cell = Cell{0, 0};
  }
  beast::error_code error;
  connection_->tcp_socket().connect(loopback(port), error);
  if (error) {
    return;
  }
  set_receive_limit(connection_->tcp_socket(), 10000);
  connection_->socket.set_option(
      websocket::stream_base::decorator([origin](websocket::request_type& request) {
        if (!origin.empty()) {
          request.set(http::field::origin, origin);
        }
      }));
  if (deflate == Deflate::offered) {
    // As Chromium offers it: the server may choose the client's window too.
    websocket::permessage_deflate offer;
    offer.client_enable = true;
    connection_->socket.set_option(offer);
  }
  websocket::response_type response;
  connection_->socket.handshake(response, "127.0.0.1:" + std::to_string(port), "/session", error);
  if (error) {
    return;
  }
  const auto extensions = response.find(http::field::sec_websocket_extensions);
  deflate_agreed_ = extensions != response.end() &&
                    std::string_view(extensions->value().data(), extensions->value().size())
                        .starts_with("permessage-deflate");
  connection_->socket.binary(true);
  open_ = true;
}

int PageClient::local_port() const {
  beast::error_code error;
  return connection_->socket.next_layer().socket().local_endpoint(error).port();
}

PageClient::~PageClient() {
  drop();
  delete connection_;
}

bool PageClient::send_key(const std::string& code, const std::string& key, std::uint8_t flags) {
  return send_binary(encode_page_message(
      browser::PageInput{browser::PageMessage::key_down, browser::BrowserKey{code, key, flags}}));
}

bool PageClient::send_binary(const std::vector<std::uint8_t>& bytes) {
  beast::error_code error;
  // The message type stays set on the stream between writes, so it is chosen again here in case
  // send_text last switched it to text. A true result means the bytes were written, not that the
  // server accepted them.
  connection_->socket.binary(true);
  connection_->socket.write(asio::buffer(bytes), error);
  return !error;
}

bool PageClient::send_text(const std::string& text) {
  beast::error_code error;
  connection_->socket.text(true);
  connection_->socket.write(asio::buffer(text), error);
  return !error;
}

bool PageClient::send_raw_bytes(const std::string& bytes) {
  beast::error_code error;
  asio::write(connection_->tcp_socket(), asio::buffer(bytes), error);
  return !error;
}

bool PageClient::read_update(int limit_ms) {
  set_receive_limit(connection_->tcp_socket(), limit_ms);
  beast::error_code error;
  connection_->buffer.consume(connection_->buffer.size());
  const std::size_t count = connection_->socket.read(connection_->buffer, error);
  if (error) {
    return false;
  }
  bytes_received_ += count;
  const auto* bytes = static_cast<const std::uint8_t*>(connection_->buffer.cdata().data());
  return browser::apply_update({bytes, connection_->buffer.size()}, view_);
}

std::optional<int> PageClient::wait_for_close(int limit_ms) {
  // A read that times out leaves the stream failed, so the limit is one read's, and updates
  // that come meanwhile are read and dropped.
  set_receive_limit(connection_->tcp_socket(), limit_ms);
  while (true) {
    beast::error_code error;
    connection_->buffer.consume(connection_->buffer.size());
    connection_->socket.read(connection_->buffer, error);
    if (!error) {
      continue;
    }
    if (error == websocket::error::closed) {
      return static_cast<int>(connection_->socket.reason().code);
    }
    if (error == asio::error::would_block || error == asio::error::try_again ||
        error == asio::error::timed_out) {
      return std::nullopt;
    }
    // Closed without a close frame.
    return 0;
  }
}

std::size_t PageClient::wire_bytes_received() const {
  return connection_->socket.next_layer().bytes_read();
}

void PageClient::drop() {
  beast::error_code ignored;
  connection_->tcp_socket().close(ignored);
}

void PageClient::cut_from_elsewhere() {
  shutdown(connection_->tcp_socket().native_handle(), SHUT_RDWR);
}

void PageClient::shrink_receive_buffer() {
  const int smallest = 1;
  setsockopt(connection_->tcp_socket().native_handle(), SOL_SOCKET, SO_RCVBUF, &smallest,
             sizeof smallest);
}

}  // namespace zorvane::browser_e2e
