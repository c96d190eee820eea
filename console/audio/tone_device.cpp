/*
 * Tries the audio device once and, on a null result, falls back to a silent player on the same
 * clock.
 */
#include "tone_device.hpp"

#include "../silent_tone_player.hpp"

namespace zorvane {

std::unique_ptr<TonePlayer> open_tone_device(const Clock& clock) {
  std::unique_ptr<AudioDeviceTonePlayer> device = AudioDeviceTonePlayer::open(clock);
  if (device) {
    return device;
  }
  return std::make_unique<SilentTonePlayer>(clock);
}

}  // namespace zorvane
