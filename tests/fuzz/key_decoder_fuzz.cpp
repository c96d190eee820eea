// libFuzzer target: any bytes, in any pieces, with the Escape timeout running out anywhere. The
// decoder must not crash or read out of bounds, must make no more inputs than it was given
// bytes, and must hold nothing once the timeout has run out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/terminal/key_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  using zorvane::terminal::KeyDialect;
  const auto dialect = static_cast<KeyDialect>(data[0] % 3);
  const std::uint8_t timeout_rhythm = data[1];
  zorvane::terminal::KeyDecoder decoder(dialect);
  std::vector<zorvane::terminal::DecodedInput> out;
  for (std::size_t index = 2; index < size; ++index) {
    decoder.feed(data[index], out);
    if (timeout_rhythm != 0 && index % timeout_rhythm == 0) {
      decoder.time_out(out);
    }
  }
  decoder.time_out(out);
  if (decoder.has_partial() || out.size() > size - 2) {
    std::abort();
  }
  return 0;
}
