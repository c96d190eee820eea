/*
 * Matches the sixteen text colours to entries 16 to 255 of the 256-colour palette. The search
 * turns each candidate back into RGB and keeps the one at the smallest squared distance. The first
 * request runs it for the whole text palette; later ones read the stored table.
 */
#include "palette.hpp"

namespace zorvane::terminal {

namespace {

constexpr int first_cube_entry = 16;
constexpr int first_grey_entry = 232;
constexpr int last_entry = 255;
constexpr std::array<std::uint8_t, 6> cube_levels = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};

int squared_distance(Rgb a, Rgb b) {
  const int red = a.red - b.red;
  const int green = a.green - b.green;
  const int blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

std::array<std::uint8_t, 16> compute_text_color_entries() {
  std::array<std::uint8_t, 16> entries{};
  for (std::size_t color = 0; color < entries.size(); ++color) {
    entries[color] = static_cast<std::uint8_t>(nearest_palette_entry(text_palette[color]));
  }
  return entries;
}

}  // namespace

// The entry must be 16 to 255: below that the cube index goes negative and the cast sends it far
// outside cube_levels.
Rgb rgb_of_palette_entry(int entry) {
  if (entry >= first_grey_entry) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (entry - first_grey_entry));
    return {grey, grey, grey};
  }
  // Entry 110 gives 94, so levels 2, 3 and 4: 87 AF D7.
  const int cube = entry - first_cube_entry;
  return {cube_levels[static_cast<std::size_t>(cube / 36)],
          cube_levels[static_cast<std::size_t>((cube / 6) % 6)],
          cube_levels[static_cast<std::size_t>(cube % 6)]};
}

int nearest_palette_entry(Rgb color) {
  int best_entry = first_cube_entry;
  int best_distance = squared_distance(color, rgb_of_palette_entry(best_entry));
  for (int entry = first_cube_entry + 1; entry <= last_entry; ++entry) {
    const int distance = squared_distance(color, rgb_of_palette_entry(entry));
    // Strictly less, so the lowest entry wins a tie.
    if (distance < best_distance) {
      best_entry = entry;
      best_distance = distance;
    }
  }
  return best_entry;
}

const std::array<std::uint8_t, 16>& palette_entries_of_text_colors() {
  static const std::array<std::uint8_t, 16> entries = compute_text_color_entries();
  return entries;
}

}  // namespace zorvane::terminal
