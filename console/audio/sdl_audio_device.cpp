// The one file that talks to SDL: the audio device behind AudioDeviceTonePlayer.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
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
  // The terminal owns the signals; SDL is here for its audio alone.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "zorvane");
  quiet_alsa();
}

class DeviceLock {
 public:
  explicit DeviceLock(SDL_AudioDeviceID id) : id_(id) { SDL_LockAudioDevice(id_); }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  DeviceLock(DeviceLock&&) = delete;
  DeviceLock& operator=(DeviceLock&&) = delete;
  ~DeviceLock() { SDL_UnlockAudioDevice(id_); }

 private:
  SDL_AudioDeviceID id_;
};

// Runs on SDL's audio thread with the device locked.
void SDLCALL render_samples(void* userdata, Uint8* stream, int length_bytes) {
  auto* const schedule = static_cast<ToneSchedule*>(userdata);
  const std::span<float> out(reinterpret_cast<float*>(stream),
                             static_cast<std::size_t>(length_bytes) / sizeof(float));
  schedule->render(out);
}

}  // namespace

struct AudioDeviceTonePlayer::Device {
  SDL_AudioDeviceID id = 0;
  int rate_hz = wanted_rate_hz;
  int buffer_samples = wanted_buffer_samples;
  ToneSchedule schedule{wanted_rate_hz, 0};
};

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
  wanted.callback = &render_samples;
  wanted.userdata = &device->schedule;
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
  {
    const DeviceLock lock(device->id);
    device->schedule =
        ToneSchedule(obtained.freq, join_lead_buffers * std::int64_t{obtained.samples});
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
  const QuietStderr quiet;
  SDL_CloseAudioDevice(device_->id);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int AudioDeviceTonePlayer::rate_hz() const { return device_->rate_hz; }

int AudioDeviceTonePlayer::buffer_samples() const { return device_->buffer_samples; }

std::int64_t AudioDeviceTonePlayer::samples_taken() const {
  const DeviceLock lock(device_->id);
  return device_->schedule.rendered_samples();
}

bool AudioDeviceTonePlayer::device_alive() const {
  if (failed_) {
    return false;
  }
  std::int64_t rendered = 0;
  TimerCycles left{0};
  {
    const DeviceLock lock(device_->id);
    rendered = device_->schedule.rendered_samples();
    left = device_->schedule.time_left();
  }
  const bool stopped = SDL_GetAudioDeviceStatus(device_->id) != SDL_AUDIO_PLAYING;
  const bool stalled = watch_.stalled(rendered, clock_.now());
  if (!stopped && !stalled) {
    return true;
  }
  failed_ = true;
  hung_ = !stopped;
  // The device played up to its last move; the rest of the tone goes on in silence from there.
  silent_end_ = watch_.last_move() + left;
  return false;
}

void AudioDeviceTonePlayer::start(const Tone& tone) {
  if (!device_alive()) {
    const Instant now = clock_.now();
    silent_end_ = std::max(silent_end_, now) + tone.length();
    return;
  }
  const DeviceLock lock(device_->id);
  device_->schedule.start(tone);
}

TimerCycles AudioDeviceTonePlayer::time_left() const {
  if (!device_alive()) {
    return std::max(TimerCycles::zero(), silent_end_ - clock_.now());
  }
  const DeviceLock lock(device_->id);
  return device_->schedule.time_left();
}

// Cuts the schedule even when the device is taken for dead: one that was only slow (a loaded
// machine) must not go on sounding. The lock is held by SDL only while the callback renders, so
// it is safe to take on a device that no longer plays.
void AudioDeviceTonePlayer::stop() {
  silent_end_ = std::min(silent_end_, clock_.now());
  const DeviceLock lock(device_->id);
  device_->schedule.stop();
}

}  // namespace zorvane
