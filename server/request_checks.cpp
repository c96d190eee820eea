#include "request_checks.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <cctype>
#include <iterator>

namespace zorvane::server {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;

constexpr std::string_view malformed_answer = "Bad request\n";
constexpr std::string_view header_too_long_answer = "Request header fields too large\n";
constexpr std::string_view body_answer = "Content too large: no request here has a body\n";
constexpr std::string_view transfer_coding_answer = "Bad request: no request here has a body\n";
constexpr std::string_view no_host_answer = "Bad request: no Host header\n";
constexpr std::string_view hosts_answer = "Bad request: more than one Host header\n";
constexpr std::string_view malformed_host_answer = "Bad request: malformed Host header\n";
constexpr std::string_view name_not_served_answer =
    "Misdirected request: start the server with --allow-host NAME to serve this name\n";
constexpr std::string_view other_origin_answer = "Forbidden: not the page's own origin\n";

std::string_view text_of(beast::string_view text) { return {text.data(), text.size()}; }

bool same_text_ignoring_case(std::string_view one, std::string_view other) {
  return one.size() == other.size() &&
         std::equal(one.begin(), one.end(), other.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

bool is_name_character(char character) {
  return std::isalnum(static_cast<unsigned char>(character)) != 0 || character == '-' ||
         character == '.' || character == '_';
}

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char each) { return std::isdigit(static_cast<unsigned char>(each)) != 0; });
}

// The host of a Host header's value, without its port: a name, an IPv4 address, or an IPv6
// address in its brackets; none when the value is not one of these with at most a port after it.
std::optional<std::string_view> host_of(std::string_view value) {
  constexpr std::size_t longest_port = 5;
  std::string_view host = value;
  std::string_view port;
  if (value.starts_with('[')) {
    const std::size_t close = value.find(']');
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    host = value.substr(0, close + 1);
    const std::string_view after = value.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) {
      return std::nullopt;
    }
    port = after.empty() ? after : after.substr(1);
  } else {
    const std::size_t colon = value.find(':');
    if (colon != std::string_view::npos) {
      host = value.substr(0, colon);
      port = value.substr(colon + 1);
    }
    if (!std::all_of(host.begin(), host.end(), is_name_character)) {
      return std::nullopt;
    }
  }
  if (host.empty() || port.size() > longest_port || !all_digits(port)) {
    return std::nullopt;
  }
  return host;
}

bool is_ip_address(std::string_view host) {
  if (host.starts_with('[')) {
    const std::string inside(host.substr(1, host.size() - 2));
    in6_addr address{};
    return inet_pton(AF_INET6, inside.c_str(), &address) == 1;
  }
  const std::string text(host);
  in_addr address{};
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool is_served_host(std::string_view host, std::span<const std::string> allowed_hosts) {
  return is_ip_address(host) || same_text_ignoring_case(host, "localhost") ||
         std::any_of(
             allowed_hosts.begin(), allowed_hosts.end(),
             [host](const std::string& allowed) { return same_text_ignoring_case(host, allowed); });
}

std::optional<Refusal> refusal_of_host(const PageRequest& request,
                                       std::span<const std::string> allowed_hosts) {
  const auto hosts = request.equal_range(http::field::host);
  const auto count = std::distance(hosts.first, hosts.second);
  // HTTP/1.0 may leave the Host out; a browser never does, and no such request upgrades.
  if (count == 0) {
    if (request.version() < 11) {
      return std::nullopt;
    }
    return Refusal{http::status::bad_request, no_host_answer, "no Host header"};
  }
  if (count > 1) {
    return Refusal{http::status::bad_request, hosts_answer, "more than one Host header"};
  }
  const std::string_view value = text_of(hosts.first->value());
  const std::optional<std::string_view> host = host_of(value);
  if (!host) {
    return Refusal{http::status::bad_request, malformed_host_answer,
                   "a malformed Host header '" + printable(value) + "'"};
  }
  if (!is_served_host(*host, allowed_hosts)) {
    return Refusal{http::status::misdirected_request, name_not_served_answer,
                   "the name '" + printable(value) +
                       "' is not served (start the server with --allow-host NAME to serve it)"};
  }
  return std::nullopt;
}

// The page's own origin is that of the address it was loaded from, which the Host header names,
// also behind a reverse proxy that passes it on (and may add TLS).
bool is_pages_own_origin(const PageRequest& request) {
  const auto origin = request.find(http::field::origin);
  const auto host = request.find(http::field::host);
  if (origin == request.end() || host == request.end() || host->value().empty()) {
    return false;
  }
  const std::string_view origin_text = text_of(origin->value());
  const std::string_view host_text = text_of(host->value());
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (origin_text.starts_with(scheme) &&
        same_text_ignoring_case(origin_text.substr(scheme.size()), host_text)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<Refusal> refusal_of_unread(const beast::error_code& error) {
  if (error == http::error::header_limit) {
    return Refusal{http::status::request_header_fields_too_large, header_too_long_answer,
                   "its header is longer than the server takes"};
  }
  if (error == http::error::body_limit) {
    return Refusal{http::status::payload_too_large, body_answer, "a request with a body"};
  }
  const bool malformed =
      error.category() == http::make_error_code(http::error::bad_method).category() &&
      error != http::error::end_of_stream && error != http::error::partial_message;
  if (malformed) {
    return Refusal{http::status::bad_request, malformed_answer,
                   "not a well-formed HTTP request (" + error.message() + ")"};
  }
  return std::nullopt;
}

std::optional<Refusal> refusal_of_request(const PageRequest& request,
                                          std::span<const std::string> allowed_hosts) {
  // No request here has a body; one framed in chunks is not read on, so that nothing of it can
  // be taken for a request of its own.
  if (request.find(http::field::transfer_encoding) != request.end()) {
    return Refusal{http::status::bad_request, transfer_coding_answer,
                   "a request with a Transfer-Encoding"};
  }
  return refusal_of_host(request, allowed_hosts);
}

std::optional<Refusal> refusal_of_origin(const PageRequest& request) {
  if (is_pages_own_origin(request)) {
    return std::nullopt;
  }
  const auto origin = request.find(http::field::origin);
  return Refusal{http::status::forbidden, other_origin_answer,
                 origin == request.end()
                     ? std::string("a WebSocket with no Origin")
                     : "a WebSocket from the origin '" + printable(text_of(origin->value())) +
                           "', not the page's own"};
}

std::string printable(std::string_view text) {
  constexpr std::size_t longest = 100;
  constexpr std::string_view hex_digits = "0123456789abcdef";
  std::string shown;
  for (const char character : text.substr(0, longest)) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte < 0x20 || byte >= 0x7f) {
      shown += "\\x";
      shown += hex_digits[byte >> 4U];
      shown += hex_digits[byte & 0xfU];
    } else {
      shown += character;
    }
  }
  return text.size() > longest ? shown + "..." : shown;
}

}  // namespace zorvane::server
