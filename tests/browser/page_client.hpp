#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/browser/page_wire.hpp"

// A page as the server sees one, without a browser: plain HTTP requests, and a WebSocket that
// sends key events, reads updates and breaks the rules on purpose, for the server's tests.
namespace zorvane::browser_e2e {

struct HttpAnswer {
  int status = 0;  // 0: no answer
  std::string content_security_policy;
  std::string opener_policy;    // Cross-Origin-Opener-Policy
  std::string embedder_policy;  // Cross-Origin-Embedder-Policy
  std::string cache_control;
  std::string etag;
  std::string body;
};

// One request with the given method, target and extra header lines ("Name: value"); the Host is
// the loopback's address and the port unless a line names one.
HttpAnswer http_request(int port, const std::string& method, const std::string& target,
                        const std::vector<std::string>& header_lines = {});

// Raw bytes to the port; what comes back until the server closes, or the limit passes.
struct RawAnswer {
  std::string bytes;
  bool closed_by_server = false;
  int waited_ms = 0;   // from before the connection to the close
  int local_port = 0;  // the client's, as the server names its peer
  // The status of the answer's status line; 0 when there is none.
  [[nodiscard]] int status() const;
};
RawAnswer send_raw(int port, const std::string& bytes, int limit_ms);

// The start of a request, without the line that would end its header.
inline constexpr std::string_view half_sent_request = "GET / HTTP/1.1\r\n";

// A connection that sends these bytes (none by default) and nothing more, held until it goes.
class HeldConnection {
 public:
  explicit HeldConnection(int port, std::string_view bytes = {});
  HeldConnection(const HeldConnection&) = delete;
  HeldConnection& operator=(const HeldConnection&) = delete;
  HeldConnection(HeldConnection&&) = delete;
  HeldConnection& operator=(HeldConnection&&) = delete;
  ~HeldConnection();

  // Connected, and the bytes written.
  [[nodiscard]] bool sent() const { return sent_; }
  // The client's port, as the server names its peer.
  [[nodiscard]] int local_port() const;

 private:
  int descriptor_;
  bool sent_ = false;
};

// That many half-sent requests, each sent or not.
std::vector<std::unique_ptr<HeldConnection>> half_sent_requests(int port, int count);

class PageClient {
 public:
  // Whether the handshake offers permessage-deflate, as every browser does.
  enum class Deflate : std::uint8_t { not_offered, offered };

  // The WebSocket handshake with this Origin (none when empty).
  PageClient(int port, const std::string& origin, Deflate deflate = Deflate::not_offered);
  PageClient(const PageClient&) = delete;
  PageClient& operator=(const PageClient&) = delete;
  PageClient(PageClient&&) = delete;
  PageClient& operator=(PageClient&&) = delete;
  ~PageClient();

  [[nodiscard]] bool open() const { return open_; }
  // The client's port, as the server names its peer.
  [[nodiscard]] int local_port() const;

  bool send_key(const std::string& code, const std::string& key, std::uint8_t flags = 0);
  bool send_binary(const std::vector<std::uint8_t>& bytes);
  bool send_text(const std::string& text);
  // Bytes straight onto the connection, past the WebSocket's framing.
  bool send_raw_bytes(const std::string& bytes);
  // Reads the next update into the view; false when the connection closed or nothing came
  // within the limit.
  bool read_update(int limit_ms);
  // Reads until the server closes; its close code, or none if it did not close within the limit.
  std::optional<int> wait_for_close(int limit_ms);
  // Drops the connection without a close frame.
  void drop();
  // Ends the connection from another thread, cutting short a read under way there.
  void cut_from_elsewhere();
  // Makes the client's receive buffer as small as the system allows, before it stops reading.
  void shrink_receive_buffer();

  [[nodiscard]] const browser::PageView& view() const { return view_; }
  [[nodiscard]] std::size_t bytes_received() const { return bytes_received_; }
  // The bytes that have come on the wire, the handshake's answer among them, and frames with
  // their headers as sent (which may be read ahead of the update being read).
  [[nodiscard]] std::size_t wire_bytes_received() const;
  // The server took the offer of permessage-deflate.
  [[nodiscard]] bool deflate_agreed() const { return deflate_agreed_; }

 private:
  struct Connection;
  Connection* connection_ = nullptr;
  bool open_ = false;
  browser::PageView view_;
  std::size_t bytes_received_ = 0;
  bool deflate_agreed_ = false;
};

// The HTTP status of an upgrade to a WebSocket at the target with this Origin (none when empty),
// and this Host (the loopback's address and the port when empty).
int upgrade_status(int port, const std::string& target, const std::string& origin,
                   const std::string& host = "");

// The page's own origin for the port.
std::string own_origin(int port);

}  // namespace zorvane::browser_e2e
