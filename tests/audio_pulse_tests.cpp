// Real sound: the help splash's two beeps played through a PulseAudio server that the test
// starts on its own, into a null sink whose monitor parec records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_test_kit.hpp"
#include "console/audio/square_wave.hpp"
#include "console/audio/tone_device.hpp"
#include "console/console.hpp"
#include "tests/harness/child_process.hpp"

namespace zorvane {
namespace {

using audio_test::eventually;
using audio_test::ScopedEnvironment;
using audio_test::TemporaryFolder;

constexpr int rate_hz = 48000;

std::optional<std::filesystem::path> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

harness::Command command_with_environment(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& extra_environment) {
  harness::Command command{program.string(), arguments, extra_environment};
  for (std::string& entry : harness::this_environment()) {
    command.environment.push_back(std::move(entry));
  }
  return command;
}

// A program the test started, with its output sent to a file; stopped and reaped by its own
// process id when the test is done with it.
class ChildProcess {
 public:
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& extra_environment,
               const std::filesystem::path& output, const std::filesystem::path& errors)
      : exec_arguments_(command_with_environment(program, arguments, extra_environment)),
        child_(
            [this, &output, &errors] {
              harness::take_as_standard_streams(
                  open("/dev/null", O_RDONLY),
                  open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                  open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
              exec_arguments_.exec();
            },
            harness::Ending::terminate) {}

  [[nodiscard]] bool running() { return child_.running(); }

  // The test's way of making the program's sound server die or hang.
  void signal(int number) {
    if (child_.running()) {
      kill(child_.pid(), number);
    }
  }

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&&) = delete;
  ChildProcess& operator=(ChildProcess&&) = delete;
  // One that was made to hang is let go on, so that it can take the ending signal.
  ~ChildProcess() {
    if (child_.running()) {
      kill(child_.pid(), SIGCONT);
    }
  }

 private:
  harness::ExecArguments exec_arguments_;
  harness::Child child_;
};

std::string file_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A PulseAudio server of the test's own, with a null sink, and parec recording its monitor.
class TestSoundServer {
 public:
  TestSoundServer() {
    server_program_ = find_program("pulseaudio");
    recorder_program_ = find_program("parec");
    if (!server_program_ || !recorder_program_) {
      why_not_ =
          "no PulseAudio server to start here (the Debian packages pulseaudio and "
          "pulseaudio-utils bring pulseaudio and parec)";
      return;
    }
    const std::string home = folder_.path().string();
    server_.emplace(
        *server_program_,
        std::vector<std::string>{
            "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--realtime=yes",
            "--high-priority=yes", "--log-target=stderr", "--log-level=debug",
            "--load=module-null-sink sink_name=zorvane_test rate=48000 channels=1 "
            "format=float32le",
            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket().string()},
        std::vector<std::string>{"HOME=" + home, "XDG_RUNTIME_DIR=" + home,
                                 "PULSE_RUNTIME_PATH=" + home + "/runtime",
                                 "PULSE_STATE_PATH=" + home + "/state"},
        folder_.path() / "server.out", server_log());
    const bool server_up =
        eventually([&] { return !server_->running() || std::filesystem::exists(socket()); },
                   std::chrono::seconds(20));
    if (!server_up || !server_->running()) {
      why_not_ = "the PulseAudio server would not start here: " + file_text(server_log());
      return;
    }
    recorder_.emplace(
        *recorder_program_,
        std::vector<std::string>{"--server=" + address(), "--device=zorvane_test.monitor", "--raw",
                                 "--format=float32le", "--rate=48000", "--channels=1",
                                 "--latency-msec=10"},
        std::vector<std::string>{"HOME=" + home}, recording(), folder_.path() / "recorder.log");
  }

  // Why no server runs, when none does.
  [[nodiscard]] const std::optional<std::string>& why_not() const { return why_not_; }
  [[nodiscard]] bool recording_started() const {
    return eventually([&] { return audio_test::file_size_or_zero(recording()) > 0; });
  }
  [[nodiscard]] std::string recorder_errors() const {
    return file_text(folder_.path() / "recorder.log");
  }
  [[nodiscard]] std::string address() const { return "unix:" + socket().string(); }
  [[nodiscard]] std::filesystem::path recording() const { return folder_.path() / "monitor.raw"; }
  [[nodiscard]] std::filesystem::path server_log() const { return folder_.path() / "server.log"; }
  void signal(int number) { server_->signal(number); }

  // On a machine too busy to feed a buffer of a few milliseconds in time the server fills the
  // gap with silence and logs the start of an underrun.
  [[nodiscard]] int underruns() const {
    std::ifstream in(server_log());
    int count = 0;
    for (std::string line; std::getline(in, line);) {
      count += line.find("Implicit underrun") != std::string::npos ? 1 : 0;
    }
    return count;
  }

 private:
  [[nodiscard]] std::filesystem::path socket() const { return folder_.path() / "native"; }

  TemporaryFolder folder_;
  std::optional<std::filesystem::path> server_program_;
  std::optional<std::filesystem::path> recorder_program_;
  std::optional<ChildProcess> server_;
  std::optional<ChildProcess> recorder_;
  std::optional<std::string> why_not_;
};

// The player on the test's server, the way the program opens it, with a console in real time.
struct PlayerOnServer {
  explicit PlayerOnServer(const TestSoundServer& server, KeySource& keys)
      : address("PULSE_SERVER", server.address()),
        player(AudioDeviceTonePlayer::open(clock)),
        console(player ? std::make_unique<Console>(Platform{display, keys, clock, *player, exit})
                       : nullptr) {}

  ScopedEnvironment driver{"SDL_AUDIODRIVER", "pulseaudio"};
  ScopedEnvironment address;
  SteadyClock clock;
  std::unique_ptr<AudioDeviceTonePlayer> player;
  audio_test::BlankDisplay display;
  audio_test::ThrowingExit exit;
  std::unique_ptr<Console> console;
};

const Tone low_beep = tone_command(2000, 2).tone;
const Tone high_beep = tone_command(3000, 3).tone;

// The first beep wakes a resting device, so it is heard no sooner than the wake's lead and its
// own length after the call that handed it over; the second, no sooner than its length after.
double ms_of(TimerCycles span) { return 1000.0 * static_cast<double>(span.count()) / timer_hz; }
const double first_beep_heard_ms = ms_of(AudioDeviceTonePlayer::wake_lead + low_beep.length());
const double second_beep_ms = ms_of(high_beep.length());

using Milliseconds = std::chrono::duration<double, std::milli>;

// The beeps as heard: whole, joined, at their pitch. How soon after its ideal the second call
// returns is a figure of zorvane_figures; the test asks only that it never comes before the
// first beep could have been heard to its end, which no load can make happen.
TEST(RealSound, TheHelpSplashsBeepsThroughAPulseAudioServer) {
  const TestSoundServer server;
  if (server.why_not()) {
    GTEST_SKIP() << "skipped: " << *server.why_not();
  }
  ASSERT_TRUE(server.recording_started()) << "parec recorded nothing: " << server.recorder_errors();
  SteadyClock real_time;
  audio_test::NoKeysInRealTime keys(real_time);
  PlayerOnServer on_server(server, keys);
  ASSERT_NE(on_server.player, nullptr) << "SDL could not open the test's PulseAudio server";
  AudioDeviceTonePlayer& player = *on_server.player;
  // A new stream's first few milliseconds can be lost while the server starts it; in the
  // program the first beep comes many seconds after the device opened.
  ASSERT_TRUE(eventually([&] { return player.samples_taken() > rate_hz / 10; }));

  // A take the server filled with silence for a busy machine measures the machine, not the
  // player, and is played again. The device's rest starts an underrun as well, by design, but
  // only a linger after the beeps, when the take has been measured.
  constexpr int takes = 3;
  for (int take = 1; take <= takes; ++take) {
    // In the program the beeps come long after any other tone, to a device at rest.
    ASSERT_TRUE(eventually([&] { return player.resting(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int underruns_before = server.underruns();
    const std::size_t recorded_before = audio_test::read_float_samples(server.recording()).size();
    const auto first_called = std::chrono::steady_clock::now();
    on_server.console->tone(2000, 2);
    on_server.console->tone(3000, 3);
    const auto second_returned = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return player.time_left() == TimerCycles::zero(); }));
    ASSERT_TRUE(player.on_device());

    // The monitor runs on after the beeps: wait until a tenth of a second of silence follows.
    std::vector<float> samples;
    ASSERT_TRUE(eventually([&] {
      samples = audio_test::read_float_samples(server.recording());
      samples.erase(samples.begin(),
                    samples.begin() + static_cast<std::ptrdiff_t>(recorded_before));
      const auto end = audio_test::last_sounding(samples);
      return end && samples.size() > *end + rate_hz / 10;
    })) << "the beeps never reached the monitor";
    if (server.underruns() != underruns_before) {
      continue;
    }

    const auto measured = audio_test::measure_two_tones(samples, rate_hz);
    ASSERT_TRUE(measured);
    EXPECT_GE(Milliseconds(second_returned - first_called).count(), first_beep_heard_ms)
        << "the second call returned before the first beep could have been heard to its end";
    EXPECT_EQ(measured->end - measured->start, 5438U + 8156U) << "both beeps whole";
    EXPECT_NEAR(measured->join - static_cast<double>(measured->start), 5438.0, 0.5)
        << "the second beep rises where the first falls";
    EXPECT_TRUE(audio_test::unbroken(samples, measured->start + 1, measured->end, tone_amplitude))
        << "a gap or an overlap between the beeps";
    EXPECT_NEAR(measured->first_hz, 2002.0, 2002.0 * 0.01);
    EXPECT_NEAR(measured->second_hz, 3005.5, 3005.5 * 0.01);
    return;
  }
  GTEST_SKIP() << "skipped: the machine was too busy for real-time sound; the server reported "
                  "underruns in all "
               << takes << " takes";
}

// A key source in real time that, in the wait for the first beep's end, makes the sound server
// die or hang once the device has taken the given samples, and notes when.
class ServerFaultDuringTheBeep final : public KeySource {
 public:
  ServerFaultDuringTheBeep(const SteadyClock& clock, TestSoundServer& server, int signal)
      : clock_(clock), server_(server), signal_(signal) {}

  void fault_at_sample(const AudioDeviceTonePlayer& player, std::int64_t sample) {
    player_ = &player;
    fault_sample_ = sample;
  }
  [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> fault_time() const {
    return fault_time_;
  }

  std::optional<KeyDown> next_key_down(const Wait& wait) override {
    const auto deadline = clock_.to_steady(wait.deadline.value_or(clock_.now()));
    while (!fault_time_ && player_ != nullptr && wait.purpose == WaitPurpose::tone_end &&
           player_->samples_taken() < fault_sample_ &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!fault_time_ && player_ != nullptr && wait.purpose == WaitPurpose::tone_end) {
      server_.signal(signal_);
      fault_time_ = std::chrono::steady_clock::now();
    }
    std::this_thread::sleep_until(deadline);
    return std::nullopt;
  }

 private:
  const SteadyClock& clock_;
  TestSoundServer& server_;
  int signal_;
  const AudioDeviceTonePlayer* player_ = nullptr;
  std::int64_t fault_sample_ = 0;
  std::optional<std::chrono::steady_clock::time_point> fault_time_;
};

struct ServerFault {
  const char* name;
  int signal;
};

class SoundServerFault : public ::testing::TestWithParam<ServerFault> {};

// The server dies (the device is reported gone at once) or hangs (the device just stops taking
// samples) 40 ms into the first beep. The tones keep their time on the clock: the second call
// returns no sooner than the first beep's end, the third no sooner than the second beep's, and
// the program never stands still waiting for the stall limit that gives a hung device up. That
// one bound is the stall limit less a tenth of a second, more than twice what the wait after
// the fault takes; a wait held to the stall limit exceeds it by its nature, not by load.
TEST_P(SoundServerFault, KeepsTheTonesTimingOnTheClock) {
  TestSoundServer server;
  if (server.why_not()) {
    GTEST_SKIP() << "skipped: " << *server.why_not();
  }
  SteadyClock real_time;
  ServerFaultDuringTheBeep keys(real_time, server, GetParam().signal);
  PlayerOnServer on_server(server, keys);
  ASSERT_NE(on_server.player, nullptr) << "SDL could not open the test's PulseAudio server";
  AudioDeviceTonePlayer& player = *on_server.player;
  ASSERT_TRUE(eventually([&] { return player.resting(); }));

  const auto first_called = std::chrono::steady_clock::now();
  keys.fault_at_sample(player, player.samples_taken() + rate_hz * 40 / 1000);
  on_server.console->tone(2000, 2);
  on_server.console->tone(3000, 3);
  const auto second_returned = std::chrono::steady_clock::now();
  on_server.console->tone(2000, 2);
  const auto third_returned = std::chrono::steady_clock::now();

  ASSERT_TRUE(keys.fault_time()) << "the server was never made to fail";
  EXPECT_GE(Milliseconds(second_returned - first_called).count(), first_beep_heard_ms);
  EXPECT_GE(Milliseconds(third_returned - first_called).count(),
            first_beep_heard_ms + second_beep_ms);
  EXPECT_LT(Milliseconds(second_returned - *keys.fault_time()).count(),
            ms_of(AudioDeviceTonePlayer::stall_limit) - 100.0)
      << "the program stood still until the device was given up";
  EXPECT_TRUE(eventually([&] { return !player.on_device(); }))
      << "the dead or hung device was never given up";
}

INSTANTIATE_TEST_SUITE_P(RealSound, SoundServerFault,
                         ::testing::Values(ServerFault{"Killed", SIGKILL},
                                           ServerFault{"Hung", SIGSTOP}),
                         [](const ::testing::TestParamInfo<ServerFault>& fault) {
                           return std::string(fault.param.name);
                         });

}  // namespace
}  // namespace zorvane
