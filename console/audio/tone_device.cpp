#include "tone_device.hpp"

#include <pthread.h>

#include <csignal>
#include <future>

#include "../fault_signals.hpp"
#include "../silent_tone_player.hpp"

namespace zorvane {

namespace {

// The player once its opening has ended; until then every call waits for it.
class TonePlayerOpening final : public TonePlayer {
 public:
  explicit TonePlayerOpening(const Clock& clock) {
    // The opening thread, and the device's thread started from it, take none of the signals
    // sent to the process: those are for the main thread's wait. A fault's signal stays with
    // the thread that faults.
    sigset_t sent_from_outside{};
    sigfillset(&sent_from_outside);
    for (const int fault : fault_signals) {
      sigdelset(&sent_from_outside, fault);
    }
    sigset_t before{};
    pthread_sigmask(SIG_BLOCK, &sent_from_outside, &before);
    opening_ = std::async(std::launch::async, [&clock] {
      std::unique_ptr<TonePlayer> player = open_tone_device(clock);
      AudioDeviceTonePlayer::release_thread_state();
      return player;
    });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  TonePlayerOpening(const TonePlayerOpening&) = delete;
  TonePlayerOpening& operator=(const TonePlayerOpening&) = delete;
  TonePlayerOpening(TonePlayerOpening&&) = delete;
  TonePlayerOpening& operator=(TonePlayerOpening&&) = delete;
  ~TonePlayerOpening() override = default;

  void queue(const Tone& tone) override { opened().queue(tone); }
  [[nodiscard]] TimerCycles time_until_queued_starts() const override {
    return opened().time_until_queued_starts();
  }
  void withdraw_queued() override { opened().withdraw_queued(); }
  void stop() override { opened().stop(); }

 private:
  TonePlayer& opened() const {
    if (!player_) {
      player_ = opening_.get();
    }
    return *player_;
  }

  mutable std::future<std::unique_ptr<TonePlayer>> opening_;
  mutable std::unique_ptr<TonePlayer> player_;
};

}  // namespace

std::unique_ptr<TonePlayer> open_tone_device(const Clock& clock) {
  std::unique_ptr<AudioDeviceTonePlayer> device = AudioDeviceTonePlayer::open(clock);
  if (device) {
    return device;
  }
  return std::make_unique<SilentTonePlayer>(clock);
}

std::unique_ptr<TonePlayer> open_tone_device_meanwhile(const Clock& clock) {
  return std::make_unique<TonePlayerOpening>(clock);
}

}  // namespace zorvane
