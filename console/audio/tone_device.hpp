#pragma once

#include <memory>

#include "../platform.hpp"
#include "stall_watch.hpp"

namespace zorvane {

// The machine's tone player: the audio device when one opens, and otherwise the same timing in
// silence. Opening prints nothing, so the picture on the terminal is never disturbed.
std::unique_ptr<TonePlayer> open_tone_device(const Clock& clock);

// Tones on the audio device, kept in the device's own sample time: a tone's end is measured on
// the samples the device has taken, and the next tone is laid at that end sample. A device that
// fails or stalls in the middle of a run leaves the player keeping the same timing in silence.
class AudioDeviceTonePlayer final : public TonePlayer {
 public:
  // None when no audio device opens.
  static std::unique_ptr<AudioDeviceTonePlayer> open(const Clock& clock);

  AudioDeviceTonePlayer(const AudioDeviceTonePlayer&) = delete;
  AudioDeviceTonePlayer& operator=(const AudioDeviceTonePlayer&) = delete;
  AudioDeviceTonePlayer(AudioDeviceTonePlayer&&) = delete;
  AudioDeviceTonePlayer& operator=(AudioDeviceTonePlayer&&) = delete;
  ~AudioDeviceTonePlayer() override;

  void start(const Tone& tone) override;
  [[nodiscard]] TimerCycles time_left() const override;
  void stop() override;

  // False once the device has failed and the tones go on in silence.
  [[nodiscard]] bool on_device() const { return device_alive(); }
  [[nodiscard]] int rate_hz() const;
  [[nodiscard]] int buffer_samples() const;
  // The samples the device has taken since it opened, silence included.
  [[nodiscard]] std::int64_t samples_taken() const;

  // A device that takes no sample for this long has stopped; a live one takes a buffer every
  // few milliseconds.
  static constexpr TimerCycles stall_limit{timer_hz / 2};
  // The next tone must be known this many device buffers before the renderer reaches the last
  // one's end: time_left runs out that early (about 40 ms at 48 kHz, less the device's own
  // buffering), so a wait that wakes late on a busy machine still lays the next tone right
  // behind the last.
  static constexpr int join_lead_buffers = 4;

 private:
  struct Device;
  AudioDeviceTonePlayer(const Clock& clock, std::unique_ptr<Device> device);

  // Looks at the device and, the first time it is found dead, moves the tones to silence.
  [[nodiscard]] bool device_alive() const;

  const Clock& clock_;
  std::unique_ptr<Device> device_;
  mutable StallWatch watch_{stall_limit};
  mutable bool failed_ = false;
  mutable bool hung_ = false;
  mutable Instant silent_end_{0};  // after a failure: the last tone's end, as SilentTonePlayer
};

}  // namespace zorvane
