#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvane {

inline constexpr int screen_rows = 25;
inline constexpr int screen_columns = 80;
inline constexpr std::size_t cell_count = std::size_t{screen_rows} * std::size_t{screen_columns};

// One character cell of the colour text screen: a code page 437 glyph code and an attribute
// (bits 0-3 foreground, bits 4-6 background, bit 7 blink).
struct Cell {
  std::uint8_t glyph = ' ';
  std::uint8_t attribute = 0x07;

  friend constexpr bool operator==(Cell, Cell) = default;
};

namespace attribute_bits {
inline constexpr std::uint8_t foreground_mask = 0x0F;
inline constexpr std::uint8_t background_mask = 0x70;
inline constexpr std::uint8_t blink = 0x80;
}  // namespace attribute_bits

constexpr int foreground_of(std::uint8_t attribute) {
  return attribute & attribute_bits::foreground_mask;
}
constexpr int background_of(std::uint8_t attribute) {
  return (attribute & attribute_bits::background_mask) >> 4;
}
constexpr bool blinks(std::uint8_t attribute) { return (attribute & attribute_bits::blink) != 0; }

// Foreground numbers 16 to 31 are the colours 0 to 15 blinking; backgrounds 8 to 15 show as 0 to 7.
constexpr std::uint8_t attribute_from_colors(int foreground, int background) {
  const int blink_bit = (foreground & 16) != 0 ? attribute_bits::blink : 0;
  return static_cast<std::uint8_t>(blink_bit | ((background & 7) << 4) | (foreground & 15));
}

// The 2000 cells, row-major, row 1 first.
class Cells {
 public:
  Cells() = default;

  Cell& at(int row, int column) { return cells_[index(row, column)]; }
  [[nodiscard]] const Cell& at(int row, int column) const { return cells_[index(row, column)]; }

  [[nodiscard]] const std::array<Cell, cell_count>& all() const { return cells_; }
  std::array<Cell, cell_count>& all() { return cells_; }

  friend bool operator==(const Cells&, const Cells&) = default;

 private:
  static constexpr std::size_t index(int row, int column) {
    return static_cast<std::size_t>(row - 1) * std::size_t{screen_columns} +
           static_cast<std::size_t>(column - 1);
  }

  std::array<Cell, cell_count> cells_{};
};

}  // namespace zorvane
