#pragma once

#include <boost/beast/websocket/option.hpp>

// How the server compresses its messages for a page that offers permessage-deflate (Chromium
// always does). Beast ends every message with a full flush, which forgets what came before, so
// each message is compressed on its own and a larger window buys nothing measurable (README's
// figures): a small window and memory level bound each session's memory.
namespace zorvane::server {

constexpr int page_deflate_window_bits = 10;
constexpr int page_deflate_memory_level = 4;
constexpr int page_deflate_level = 6;

inline boost::beast::websocket::permessage_deflate page_deflate_options() {
  boost::beast::websocket::permessage_deflate options;
  options.server_enable = true;
  options.server_max_window_bits = page_deflate_window_bits;
  // Any window of the page's own: a page whose offer names none is refused the
  // extension by Beast when a smaller one is asked, and the page's keys are a few bytes each.
  options.client_max_window_bits = 15;
  options.memLevel = page_deflate_memory_level;
  options.compLevel = page_deflate_level;
  return options;
}

}  // namespace zorvane::server
