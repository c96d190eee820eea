#pragma once

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// What the server answers a request before it looks at what the request asks for: one that could
// not be read, one with a body, one without a proper Host or for a name the server does not serve,
// an upgrade from another origin. Each refusal is an answer for the client and a reason for the
// line on standard error.
namespace zorvane::server {

using PageRequest = boost::beast::http::request<boost::beast::http::empty_body>;

struct Refusal {
  boost::beast::http::status status = boost::beast::http::status::bad_request;
  std::string_view answer;  // the text the client is sent
  std::string reason;       // the line's words after the peer's address
};

// A request that could not be read whole; none when there is nobody to answer (the connection
// closed, broke or stalled).
std::optional<Refusal> refusal_of_unread(const boost::beast::error_code& error);

// The request's own framing and its Host: checked before anything is served. A name is served
// when it is an IP address, localhost or one of the allowed hosts; any other is the name of a
// page that is not this server's (a name made to point at the loopback, DNS rebinding).
std::optional<Refusal> refusal_of_request(const PageRequest& request,
                                          std::span<const std::string> allowed_hosts);

// An upgrade to the page's WebSocket from a page of another origin than the Host's.
std::optional<Refusal> refusal_of_origin(const PageRequest& request);

// Text from a request as it can stand in one line on standard error, cut short if long.
std::string printable(std::string_view text);

}  // namespace zorvane::server
