#include "page_compression.hpp"

#include "server/page_deflate.hpp"

namespace zorvane::bench {

namespace zlib = boost::beast::zlib;

PageCompression::PageCompression() : out_(std::size_t{1} << 16U) {
  stream_.reset(server::page_deflate_level, server::page_deflate_window_bits,
                server::page_deflate_memory_level, zlib::Strategy::normal);
}

std::size_t PageCompression::compressed_bytes(std::span<const std::uint8_t> message) {
  zlib::z_params params;
  params.next_in = message.data();
  params.avail_in = message.size();
  params.next_out = out_.data();
  params.avail_out = out_.size();
  boost::beast::error_code error;
  stream_.write(params, zlib::Flush::none, error);
  stream_.write(params, zlib::Flush::block, error);
  stream_.write(params, zlib::Flush::full, error);
  constexpr std::size_t flush_marker = 4;
  return params.total_out - flush_marker;
}

}  // namespace zorvane::bench
