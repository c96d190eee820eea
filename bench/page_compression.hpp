#pragma once

#include <boost/beast/zlib/deflate_stream.hpp>
#include <cstdint>
#include <span>
#include <vector>

// The page's messages compressed as the server's permessage-deflate compresses them: with its
// window, memory level and level, each message deflated and ended with a full flush whose marker
// the wire leaves out, as Beast does.
namespace zorvane::bench {

class PageCompression {
 public:
  PageCompression();

  // The compressed payload's bytes.
  std::size_t compressed_bytes(std::span<const std::uint8_t> message);

 private:
  boost::beast::zlib::deflate_stream stream_;
  std::vector<std::uint8_t> out_;
};

}  // namespace zorvane::bench
