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

// Square-wave tones, one after another. A tone asked for while another still sounds is handed
// over at once, queued to follow that one, so that the player can join the two on the sample
// however late the program comes back; the program then waits until the queued tone takes over.
class TonePlayer {
 public:
  virtual ~TonePlayer() = default;
  // Returns at once. On silence the tone starts now; while a tone sounds it is queued to begin
  // on that tone's last sample.
  virtual void queue(const Tone& tone) = 0;
  // How long, on the player's own clock, until the tone queued last takes over: until the tone
  // before it has been played to its last sample. Zero once it has, and for a tone that began on
  // silence.
  [[nodiscard]] virtual TimerCycles time_until_queued_starts() const = 0;
  // Drops the tone queued last if it has not yet taken over (cuts it at once if it has); the one
  // before it plays on to its end.
  virtual void withdraw_queued() = 0;
  // Cuts the sounding tone at once and drops any queued behind it.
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
