// The audio's one file that talks to SDL: the device behind AudioDeviceTonePlayer. The window
// opens SDL's video on its own; each keeps to its own subsystem.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>

#include "tone_device.hpp"
#include "tone_schedule.hpp"

namespace zorvane {

namespace {

constexpr int wanted_rate_hz = 48000;
// 512 samples at 48 kHz is 10.7 ms: a tone is heard within about that of its start. Half that
// ran dry on a busy machine, since a sound server keeps part of the buffer for its own side.
constexpr int wanted_buffer_samples = 512;

// Holds fd 2 on /dev/null for a while: the sound libraries probe for devices and report every
// failure on stderr, which is the terminal showing the picture.
class QuietStderr {
 public:
  QuietStderr() : saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
    if (saved_ < 0) {
      return;
    }
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd >= 0) {
      dup2(null_fd, STDERR_FILENO);
      close(null_fd);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;
  QuietStderr(QuietStderr&&) = delete;
  QuietStderr& operator=(QuietStderr&&) = delete;
  ~QuietStderr() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }

 private:
  int saved_;
};

// alsa-lib also reports on stderr while a device plays (buffer underruns, for one); its report
// hook is pointed at a function that drops every report. SDL loads the same library by the
// same name, so the hook holds for it too.
using AlsaReport = void (*)(const char*, int, const char*, int, const char*, ...);
void drop_alsa_report(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                      const char* /*format*/, ...) {}

void quiet_alsa() {
  static void* const library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return;
  }
  using SetHandler = int (*)(AlsaReport);
  const auto set_handler =
      reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"));
  if (set_handler != nullptr) {
    set_handler(&drop_alsa_report);
  }
}

void drop_sdl_log(void* /*userdata*/, int /*category*/, SDL_LogPriority /*priority*/,
                  const char* /*message*/) {}

void quiet_libraries() {
  SDL_LogSetOutputFunction(&drop_sdl_log, nullptr);
  // The signals are the program's own, in the terminal and in the window alike: SDL takes none.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "zorvane");
  quiet_alsa();
}

}  // namespace

// The schedule is shared with SDL's audio thread under the device's own lock, not SDL's: the
// audio thread sleeps inside the callback while the device rests, holding SDL's lock all along.
struct AudioDeviceTonePlayer::Device {
  SDL_AudioDeviceID id = 0;
  int rate_hz = wanted_rate_hz;
  int buffer_samples = wanted_buffer_samples;
  std::mutex lock;
  std::condition_variable wake;
  bool closing = false;
  bool resting = false;
  ToneSchedule schedule{wanted_rate_hz, 0};
  // When the device last took a buffer, and the gaps between its last takes, in the machine's
  // own time: what this device's pace looks like while it lives.
  std::chrono::steady_clock::time_point last_take{};
  std::array<std::chrono::steady_clock::duration, 8> recent_gaps{};
  std::size_t next_gap = 0;
  std::size_t gaps_seen = 0;

  // Runs on SDL's audio thread. With nothing to play it sleeps until a tone comes: SDL would
  // otherwise go on taking silence, waking every buffer, for as long as the program runs.
  static void SDLCALL render_samples(void* userdata, Uint8* stream, int length_bytes) {
    auto& device = *static_cast<Device*>(userdata);
    const std::span<float> out(reinterpret_cast<float*>(stream),
                               static_cast<std::size_t>(length_bytes) / sizeof(float));
    std::unique_lock<std::mutex> held(device.lock);
    device.schedule.device_asks();
    bool woke = false;
    if (device.schedule.at_rest() && !device.closing) {
      device.resting = true;
      device.wake.wait(held, [&] { return device.closing || !device.schedule.at_rest(); });
      device.resting = false;
      woke = true;
    }
    device.note_take(woke);
    device.schedule.render(out);
  }

  // The time asleep at rest is no part of the device's pace, nor is the start of the stream.
  void note_take(bool woke) {
    const auto now = std::chrono::steady_clock::now();
    if (!woke && last_take != std::chrono::steady_clock::time_point{}) {
      recent_gaps[next_gap] = now - last_take;
      next_gap = (next_gap + 1) % recent_gaps.size();
      gaps_seen = std::min(gaps_seen + 1, recent_gaps.size());
    }
    last_take = now;
  }

  // Has taken nothing for much longer than its own pace, or its buffer's length where that is
  // longer. A device whose pace is not known yet (it has only just opened) is never lagging: it
  // is followed until the stall limit. Called under the lock.
  [[nodiscard]] bool lagging() const {
    if (gaps_seen < recent_gaps.size()) {
      return false;
    }
    const auto buffer_length = std::chrono::steady_clock::duration(
        std::chrono::nanoseconds(std::int64_t{1'000'000'000} * buffer_samples / rate_hz));
    const auto pace =
        std::max(*std::max_element(recent_gaps.begin(), recent_gaps.end()), buffer_length);
    return std::chrono::steady_clock::now() - last_take > pace * late_device_patience;
  }

  void start_closing() {
    {
      const std::lock_guard<std::mutex> held(lock);
      closing = true;
    }
    wake.notify_all();
  }
};

void AudioDeviceTonePlayer::release_thread_state() { SDL_TLSCleanup(); }

std::unique_ptr<AudioDeviceTonePlayer> AudioDeviceTonePlayer::open(const Clock& clock) {
  quiet_libraries();
  const QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    return nullptr;
  }
  auto device = std::make_unique<Device>();
  SDL_AudioSpec wanted{};
  wanted.freq = wanted_rate_hz;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 1;
  wanted.samples = wanted_buffer_samples;
  wanted.callback = &Device::render_samples;
  wanted.userdata = device.get();
  SDL_AudioSpec obtained{};
  // SDL converts the format and the channels where the device wants others; a rate or buffer
  // of the device's own is taken as it is, so that the samples are rendered at the device's rate.
  device->id =
      SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                          SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device->id == 0 || obtained.freq <= 0 || obtained.samples == 0) {
    if (device->id != 0) {
      SDL_CloseAudioDevice(device->id);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  device->rate_hz = obtained.freq;
  device->buffer_samples = obtained.samples;
  const std::int64_t linger_samples = linger.count() * obtained.freq / timer_hz;
  const std::int64_t wake_lead_samples =
      (wake_lead.count() * obtained.freq + timer_hz / 2) / timer_hz;
  {
    const std::lock_guard<std::mutex> held(device->lock);
    device->schedule = ToneSchedule(obtained.freq, linger_samples, wake_lead_samples);
  }
  SDL_PauseAudioDevice(device->id, 0);
  return std::unique_ptr<AudioDeviceTonePlayer>(
      new AudioDeviceTonePlayer(clock, std::move(device)));
}

AudioDeviceTonePlayer::AudioDeviceTonePlayer(const Clock& clock, std::unique_ptr<Device> device)
    : clock_(clock), device_(std::move(device)) {}

AudioDeviceTonePlayer::~AudioDeviceTonePlayer() {
  if (hung_) {
    // Closing joins the device's thread, which may never come back; the device and its schedule
    // are left to the end of the process, since the thread may yet call back into them.
    static_cast<void>(device_.release());
    return;
  }
  // SDL takes its own lock to close, which a resting callback holds: it is woken first.
  device_->start_closing();
  const QuietStderr quiet;
  SDL_CloseAudioDevice(device_->id);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int AudioDeviceTonePlayer::rate_hz() const { return device_->rate_hz; }

int AudioDeviceTonePlayer::buffer_samples() const { return device_->buffer_samples; }

std::int64_t AudioDeviceTonePlayer::samples_taken() const {
  const std::lock_guard<std::mutex> held(device_->lock);
  return device_->schedule.rendered_samples();
}

std::int64_t AudioDeviceTonePlayer::samples_played() const {
  const std::lock_guard<std::mutex> held(device_->lock);
  return device_->schedule.played_samples();
}

bool AudioDeviceTonePlayer::resting() const {
  const std::lock_guard<std::mutex> held(device_->lock);
  return device_->resting;
}

bool AudioDeviceTonePlayer::device_alive() const {
  if (silent_) {
    return false;
  }
  std::int64_t rendered = 0;
  bool device_resting = false;
  {
    const std::lock_guard<std::mutex> held(device_->lock);
    rendered = device_->schedule.rendered_samples();
    device_resting = device_->resting;
  }
  const bool stopped = SDL_GetAudioDeviceStatus(device_->id) != SDL_AUDIO_PLAYING;
  if (device_resting) {
    watch_.restart();
  }
  const bool stalled = !device_resting && watch_.stalled(rendered, clock_.now());
  if (!stopped && !stalled) {
    return true;
  }
  hung_ = !stopped;
  // At rest the device has played all it was given; otherwise up to its count's last move.
  go_silent(device_resting ? clock_.now() : watch_.last_move());
  return false;
}

// The rest of the tones goes on in silence from where the device stopped playing.
void AudioDeviceTonePlayer::go_silent(Instant played_until) const {
  std::int64_t until_queued = 0;
  std::int64_t left_to_play = 0;
  bool queued = false;
  {
    const std::lock_guard<std::mutex> held(device_->lock);
    until_queued = device_->schedule.samples_until_queued_starts();
    queued = until_queued > 0;
    left_to_play = device_->schedule.samples_left_to_play();
  }
  const int rate = device_->rate_hz;
  std::optional<Instant> queued_start;
  if (queued) {
    queued_start = played_until + samples_to_timer_cycles(until_queued, rate);
  }
  silent_.emplace(clock_, queued_start, played_until + samples_to_timer_cycles(left_to_play, rate));
}

void AudioDeviceTonePlayer::queue(const Tone& tone) {
  if (!device_alive()) {
    silent_->queue(tone);
    on_clock_.queue(tone);
    return;
  }
  bool wakes_device = false;
  {
    const std::lock_guard<std::mutex> held(device_->lock);
    wakes_device = device_->schedule.at_rest();
    device_->schedule.queue(tone);
  }
  on_clock_.queue_after(wakes_device ? wake_lead : TimerCycles::zero(), tone);
  device_->wake.notify_all();
}

// The device's count says when it has taken the tone before the queued one to its last sample;
// a device lets its client take samples some buffers ahead of what it plays (after a rest, a
// sound server takes two at once), so the count alone would end the wait early.
TimerCycles AudioDeviceTonePlayer::time_until_queued_starts() const {
  const TimerCycles on_clock = on_clock_.time_until_queued_starts();
  if (!device_alive()) {
    return std::max(silent_->time_until_queued_starts(), on_clock);
  }
  std::int64_t samples = 0;
  bool lagging = false;
  {
    const std::lock_guard<std::mutex> held(device_->lock);
    samples = device_->schedule.samples_until_queued_starts();
    lagging = device_->lagging();
  }
  if (samples == 0 || (on_clock == TimerCycles::zero() && lagging)) {
    return on_clock;
  }
  return std::max({samples_to_timer_cycles(samples, device_->rate_hz), due_sample_poll, on_clock});
}

TimerCycles AudioDeviceTonePlayer::time_left() const {
  if (!device_alive()) {
    return silent_->time_left();
  }
  const std::lock_guard<std::mutex> held(device_->lock);
  return samples_to_timer_cycles(device_->schedule.samples_left_to_play(), device_->rate_hz);
}

// Both cut the schedule even when the device is taken for dead: one that was only slow (a
// loaded machine) must not go on sounding.
void AudioDeviceTonePlayer::withdraw_queued() {
  on_clock_.withdraw_queued();
  if (silent_) {
    silent_->withdraw_queued();
  }
  const std::lock_guard<std::mutex> held(device_->lock);
  device_->schedule.withdraw_queued();
}

void AudioDeviceTonePlayer::stop() {
  on_clock_.stop();
  if (silent_) {
    silent_->stop();
  }
  const std::lock_guard<std::mutex> held(device_->lock);
  device_->schedule.stop();
}

}  // namespace zorvane
