#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "cells.hpp"
#include "pc_timing.hpp"

// The blink rhythm of the text screen, the same on every real display: all blinking cells in one
// phase, showing their glyph and then only their background.
namespace zorvane {

enum class BlinkPhase : std::uint8_t {
  shown,   // blinking cells show their glyph
  hidden,  // blinking cells show their background only
};

inline bool has_blinking_cell(const Cells& cells) {
  return std::any_of(cells.all().begin(), cells.all().end(),
                     [](Cell cell) { return blinks(cell.attribute); });
}

// Whether a picture on the screen shows blinking cells.
enum class Blinking : std::uint8_t { none, some_cells };

inline Blinking blinking_of(const Cells& cells) {
  return has_blinking_cell(cells) ? Blinking::some_cells : Blinking::none;
}

// A cell as it looks in a blink phase: the blink flag is gone and, in the hidden phase, the
// glyph of a blinking cell is a space.
constexpr Cell displayed_cell(Cell cell, BlinkPhase phase) {
  const bool hide = blinks(cell.attribute) && phase == BlinkPhase::hidden;
  return Cell{hide ? static_cast<std::uint8_t>(' ') : cell.glyph,
              static_cast<std::uint8_t>(cell.attribute & ~attribute_bits::blink)};
}

// When blinking cells change phase. It runs only while the picture holds a blinking cell; each
// toggle that falls due is taken one at a time, so a program woken late still shows every
// phase in turn rather than skipping one.
class BlinkTimer {
 public:
  // Five ticks a phase, 275 ms: the glyph shows and hides about twice a second.
  static constexpr TimerCycles half_period = Ticks{5};

  // The picture on the screen has (or no longer has) blinking cells.
  void picture_shown(Blinking blinking, Instant now) {
    if (blinking == Blinking::none) {
      next_toggle_.reset();
      phase_ = BlinkPhase::shown;
      return;
    }
    if (!next_toggle_) {
      phase_ = BlinkPhase::shown;
      next_toggle_ = now + half_period;
    }
  }

  // Changes the phase if its time has come; true when it did.
  bool toggle_if_due(Instant now) {
    if (!next_toggle_ || now < *next_toggle_) {
      return false;
    }
    phase_ = phase_ == BlinkPhase::shown ? BlinkPhase::hidden : BlinkPhase::shown;
    *next_toggle_ += half_period;
    if (*next_toggle_ <= now) {
      next_toggle_ = now + half_period;
    }
    return true;
  }

  [[nodiscard]] BlinkPhase phase() const { return phase_; }
  [[nodiscard]] std::optional<Instant> next_toggle() const { return next_toggle_; }

 private:
  BlinkPhase phase_ = BlinkPhase::shown;
  std::optional<Instant> next_toggle_;
};

}  // namespace zorvane
