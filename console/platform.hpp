#pragma once

#include <cstdint>
#include <optional>

#include "cells.hpp"
#include "keys.hpp"
#include "pc_timing.hpp"

// The small interfaces through which the console reaches its platform: a display, a key
// source, a clock, a tone player and the way out of the process. The terminal, the audio device
// and the simulated platform of the tests each implement them; nothing else in the program sees
// a terminal or a sound library.
namespace zorvane {

struct CursorPlace {
  int row = 1;
  int column = 1;
};

class Display {
 public:
  virtual ~Display() = default;
  // Makes the picture visible as it stands; called before every wait and every key read (one
  // that finds its key already queued too), and never in between.
  virtual void show(const Cells& cells) = 0;
  // The last picture, with the cursor shown again at the given place; the program ends next.
  virtual void show_final(const Cells& cells, CursorPlace cursor) = 0;
};

// What the console is waiting for; the simulated platform keeps its log by it, the terminal
// needs nothing of it.
enum class WaitPurpose : std::uint8_t {
  poll,         // no wait at all: take what has already arrived
  key_event,    // a key read with an empty queue
  pause,        // sleep_seconds
  tone_end,     // a tone still sounding before the next one starts
  break_delay,  // the fixed delay of the Ctrl+Break ending
};

struct Wait {
  WaitPurpose purpose = WaitPurpose::poll;
  std::optional<Instant> deadline;  // none: until a key-down arrives
  std::int64_t pause_ticks = 0;     // for a pause, the ticks asked for
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key-down, if one arrives before the deadline (a deadline not later than now asks
  // only for what has already arrived).
  virtual std::optional<KeyDown> next_key_down(const Wait& wait) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual Instant now() const = 0;
};

// A square-wave tone: the timer divisor that sets its pitch and its length in tone periods.
struct Tone {
  int divisor = 1;
  std::int64_t periods = 0;

  [[nodiscard]] double frequency_hz() const { return static_cast<double>(timer_hz) / divisor; }
  [[nodiscard]] TimerCycles length() const { return TimerCycles{periods * cycles_per_tone_period}; }
};

class TonePlayer {
 public:
  virtual ~TonePlayer() = default;
  // Starts the tone and returns at once; if the previous tone has not quite ended, the new one
  // follows it without a gap.
  virtual void start(const Tone& tone) = 0;
  // How long the sounding tone has still to run, on the player's own clock; zero when silent.
  [[nodiscard]] virtual TimerCycles time_left() const = 0;
  virtual void stop() = 0;
};

class ProgramExit {
 public:
  virtual ~ProgramExit() = default;
  [[noreturn]] virtual void end_program(int status) = 0;
};

struct Platform {
  Display& display;
  KeySource& keys;
  const Clock& clock;
  TonePlayer& tones;
  ProgramExit& exit;
};

}  // namespace zorvane
