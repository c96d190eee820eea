#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "console.hpp"
#include "platform.hpp"
#include "silent_tone_player.hpp"

namespace zorvane {

// The whole console's platform in virtual time, for running the program inside a test: key-downs
// are scheduled at virtual instants, every wait jumps straight to its end or to the next key-down,
// and the pictures, pauses and tones are kept for the test to look at.
class SimulatedPlatform final : public Display,
                                public KeySource,
                                public Clock,
                                public TonePlayer,
                                public ProgramExit {
 public:
  struct PauseRecord {
    Instant start;
    std::int64_t asked_ticks = 0;
    Instant deadline;  // the tick at which the pause would have ended by itself
    Instant end;
    [[nodiscard]] TimerCycles lasted() const { return end - start; }
    [[nodiscard]] bool ended_early() const { return end < deadline; }
  };

  struct ToneRecord {
    Tone tone;
    Instant start;  // for a tone queued behind another, that one's end
    Instant end;    // when it stopped: its full length, or the moment it was cut
  };

  // Where the program stands when the test looks: at a wait, about to block.
  struct WaitPoint {
    WaitPurpose purpose = WaitPurpose::key_event;
    Instant now;
    std::optional<Instant> deadline;
  };

  enum class Outcome : std::uint8_t {
    ended,            // the program called terminate (or the break ending)
    waiting_for_key,  // it waits for a key and nothing more is scheduled
    out_of_time,      // the run went on for a year of virtual time: it would never have ended
  };

  struct RunResult {
    Outcome outcome = Outcome::waiting_for_key;
    int exit_status = 0;
  };

  SimulatedPlatform();
  // The tone timing keeps the platform as its clock.
  SimulatedPlatform(const SimulatedPlatform&) = delete;
  SimulatedPlatform& operator=(const SimulatedPlatform&) = delete;
  SimulatedPlatform(SimulatedPlatform&&) = delete;
  SimulatedPlatform& operator=(SimulatedPlatform&&) = delete;
  ~SimulatedPlatform() override = default;

  [[nodiscard]] Platform platform() { return Platform{*this, *this, *this, *this, *this}; }
  Console& console() { return console_; }

  // Scheduling input. A key-down at an instant that the program has already passed arrives as
  // soon as the program next looks at the keyboard.
  void key_down_at(Instant at, KeyDown key_down);
  void key_at(Instant at, KeyEvent key) { key_down_at(at, KeyDown::of(key)); }
  void press_now(KeyEvent key) { key_at(now_, key); }
  static constexpr KeyEvent character(char c) { return KeyEvent{static_cast<std::uint8_t>(c), 0}; }
  static constexpr KeyEvent extended(std::uint8_t scan_code) { return KeyEvent{0, scan_code}; }

  // Called at every point where the program is about to wait, after the picture is shown; the
  // hook may look at everything and schedule more key-downs.
  void on_wait(std::function<void(const WaitPoint&)> hook) { on_wait_ = std::move(hook); }
  // Called with every picture the program shows, as it shows it.
  void on_show(std::function<void(const Cells&)> hook) { on_show_ = std::move(hook); }

  // Runs a program on this platform's console until it ends, or until it waits for a key with
  // nothing left to come.
  RunResult run(const std::function<void(Console&)>& program);

  // What a test reads.
  [[nodiscard]] const Cells& shown() const { return shown_; }
  [[nodiscard]] bool cursor_visible() const { return cursor_visible_; }
  [[nodiscard]] CursorPlace cursor() const { return cursor_; }
  [[nodiscard]] const std::vector<PauseRecord>& pauses() const { return pauses_; }
  [[nodiscard]] const std::vector<ToneRecord>& tones() const { return tones_; }
  void clear_logs();

  // The platform interfaces.
  void show(const Cells& cells) override;
  void show_final(const Cells& cells, CursorPlace cursor) override;
  std::optional<KeyDown> next_key_down(const Wait& wait) override;
  [[nodiscard]] Instant now() const override { return now_; }
  void queue(const Tone& tone) override;
  [[nodiscard]] TimerCycles time_until_queued_starts() const override;
  void withdraw_queued() override;
  void stop() override;
  [[noreturn]] void end_program(int status) override;

 private:
  std::optional<KeyDown> take_scheduled_until(Instant until);
  void record_pause(const Wait& wait, Instant start);

  static constexpr TimerCycles time_limit{timer_hz * 3600 * 24 * 365};

  Console console_;
  Instant now_{0};
  std::multimap<Instant, KeyDown> scheduled_;
  std::function<void(const WaitPoint&)> on_wait_;
  std::function<void(const Cells&)> on_show_;

  Cells shown_;
  bool cursor_visible_ = false;
  CursorPlace cursor_;
  std::vector<PauseRecord> pauses_;
  std::vector<ToneRecord> tones_;
  SilentTonePlayer tone_timing_{*this};  // when tones start and end; tones_ records them
};

}  // namespace zorvane
