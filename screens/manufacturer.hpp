#pragma once

#include <cstdint>

namespace zorvane {

// The six makes of phone the console programs; each is chosen by the letter of its key badge.
enum class Manufacturer : std::uint8_t {
  Panasonic,
  Motorola,
  NokiaMobira,
  Technophone,
  Mitsubishi,
  Nec,
};

}  // namespace zorvane
