#pragma once

#include <memory>
#include <optional>

#include "../platform.hpp"
#include "../silent_tone_player.hpp"
#include "stall_watch.hpp"

namespace zorvane {

// The machine's tone player: the audio device when one opens, and otherwise the same timing in
// silence. Opening prints nothing, so the picture on the terminal is never disturbed.
std::unique_ptr<TonePlayer> open_tone_device(const Clock& clock);
// The same, opened on a thread of its own while the program goes on: a sound server that is slow
// to answer keeps no picture waiting. The first call on the player waits for the opening.
std::unique_ptr<TonePlayer> open_tone_device_meanwhile(const Clock& clock);

// Tones on the audio device, kept in the device's own sample time: a tone's end is measured on
// the samples the device has played, and a queued tone is laid at the last one's end sample.
// Between tones the device's thread sleeps. A device that fails or stalls in the middle of a run
// leaves the player keeping the same timing in silence.
class AudioDeviceTonePlayer final : public TonePlayer {
 public:
  // None when no audio device opens.
  static std::unique_ptr<AudioDeviceTonePlayer> open(const Clock& clock);
  // Frees what SDL keeps for the calling thread: for a thread of the program's own, not SDL's,
  // that has opened the device and ends.
  static void release_thread_state();

  AudioDeviceTonePlayer(const AudioDeviceTonePlayer&) = delete;
  AudioDeviceTonePlayer& operator=(const AudioDeviceTonePlayer&) = delete;
  AudioDeviceTonePlayer(AudioDeviceTonePlayer&&) = delete;
  AudioDeviceTonePlayer& operator=(AudioDeviceTonePlayer&&) = delete;
  ~AudioDeviceTonePlayer() override;

  void queue(const Tone& tone) override;
  [[nodiscard]] TimerCycles time_until_queued_starts() const override;
  void withdraw_queued() override;
  void stop() override;

  // False once the device has failed and the tones go on in silence.
  [[nodiscard]] bool on_device() const { return device_alive(); }
  [[nodiscard]] int rate_hz() const;
  [[nodiscard]] int buffer_samples() const;
  // The samples the device has taken since it opened, silence included, and of those the ones
  // it has played: all but the buffer it took last, while it plays.
  [[nodiscard]] std::int64_t samples_taken() const;
  [[nodiscard]] std::int64_t samples_played() const;
  // How long until the device has played every tone handed over; zero when silent.
  [[nodiscard]] TimerCycles time_left() const;
  // True while the device rests: no tone to play, and its thread asleep until the next one.
  [[nodiscard]] bool resting() const;

  // A device that takes no sample for this long while it plays has stopped; a live one takes a
  // buffer every few milliseconds.
  static constexpr TimerCycles stall_limit{timer_hz / 2};
  // After a tone the device takes this much silence before it rests, so that its own buffers
  // end in silence and tones a moment apart do not wake it each time.
  static constexpr TimerCycles linger{timer_hz / 2};
  // A tone that wakes a resting device begins this much later: PulseAudio drops up to a few
  // milliseconds of what it is given first after a rest (256 samples at 48 kHz).
  static constexpr TimerCycles wake_lead{timer_hz * 256 / 48000};
  // A device takes its samples a buffer at a time: once the sample a wait is for is due, the
  // wait looks again this often until the device has taken the buffer.
  static constexpr TimerCycles due_sample_poll{timer_hz / 1000};
  // Once a tone's end is past on the clock, a wait follows a late device only while it keeps
  // taking samples: one that has taken nothing for this many times the longest it lately went
  // between two buffers is not waited for (a sound server that hangs), and the program keeps its
  // time on the clock until the stall limit tells whether the device is gone. A device slower
  // than a sixteenth of the stall limit a buffer is followed to the stall limit: a busy machine
  // can hold its thread for a few of its buffers.
  static constexpr int late_device_patience = 8;

 private:
  struct Device;
  AudioDeviceTonePlayer(const Clock& clock, std::unique_ptr<Device> device);

  // Looks at the device and, the first time it is found dead, moves the tones to silence.
  [[nodiscard]] bool device_alive() const;
  void go_silent(Instant played_until) const;

  const Clock& clock_;
  std::unique_ptr<Device> device_;
  // The tones' timing on the clock: no device can play them sooner, however many samples it
  // takes ahead of what it plays, so no wait for a tone ends before this says.
  SilentTonePlayer on_clock_{clock_};
  mutable StallWatch watch_{stall_limit};
  mutable bool hung_ = false;
  mutable std::optional<SilentTonePlayer> silent_;  // after a failure: the same timing, unheard
};

}  // namespace zorvane
