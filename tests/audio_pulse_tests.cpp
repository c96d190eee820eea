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

TEST(RealSound, TheHelpSplashsBeepsThroughAPulseAudioServer) {
  const std::optional<std::filesystem::path> server_program = find_program("pulseaudio");
  const std::optional<std::filesystem::path> recorder_program = find_program("parec");
  if (!server_program || !recorder_program) {
    GTEST_SKIP() << "skipped: no PulseAudio server to start here (the Debian packages "
                    "pulseaudio and pulseaudio-utils bring pulseaudio and parec)";
  }
  const TemporaryFolder folder;
  const std::filesystem::path socket = folder.path() / "native";
  const std::string home = folder.path().string();
  ChildProcess server(
      *server_program,
      {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--realtime=yes",
       "--high-priority=yes", "--log-target=stderr", "--log-level=debug",
       "--load=module-null-sink sink_name=zorvane_test rate=48000 channels=1 format=float32le",
       "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket.string()},
      {"HOME=" + home, "XDG_RUNTIME_DIR=" + home, "PULSE_RUNTIME_PATH=" + home + "/runtime",
       "PULSE_STATE_PATH=" + home + "/state"},
      folder.path() / "server.out", folder.path() / "server.log");
  const bool server_up =
      eventually([&] { return !server.running() || std::filesystem::exists(socket); },
                 std::chrono::seconds(20));
  if (!server_up || !server.running()) {
    GTEST_SKIP() << "skipped: the PulseAudio server would not start here: "
                 << file_text(folder.path() / "server.log");
  }

  const std::filesystem::path recording = folder.path() / "monitor.raw";
  const std::string server_address = "unix:" + socket.string();
  ChildProcess recorder(*recorder_program,
                        {"--server=" + server_address, "--device=zorvane_test.monitor", "--raw",
                         "--format=float32le", "--rate=48000", "--channels=1", "--latency-msec=10"},
                        {"HOME=" + home}, recording, folder.path() / "recorder.log");
  ASSERT_TRUE(eventually([&] { return audio_test::file_size_or_zero(recording) > 0; }))
      << "parec recorded nothing: " << file_text(folder.path() / "recorder.log");

  const ScopedEnvironment driver("SDL_AUDIODRIVER", "pulseaudio");
  const ScopedEnvironment address("PULSE_SERVER", server_address);
  SteadyClock clock;
  std::unique_ptr<AudioDeviceTonePlayer> player = AudioDeviceTonePlayer::open(clock);
  ASSERT_NE(player, nullptr) << "SDL could not open the test's PulseAudio server";
  audio_test::BlankDisplay display;
  audio_test::NoKeysInRealTime keys(clock);
  audio_test::ThrowingExit exit;
  Console console(Platform{display, keys, clock, *player, exit});
  // A new stream's first few milliseconds can be lost while the server starts it; in the
  // program the first beep comes many seconds after the device opened.
  ASSERT_TRUE(eventually([&] { return player->samples_taken() > rate_hz / 10; }));

  // On a machine too busy to feed a buffer of a few milliseconds in time the server fills the
  // gap with silence and logs the start of an underrun; such a take measures the machine, not
  // the player, and is played again. The device's rest starts one as well, by design, but only
  // a linger after the beeps, when the take has been measured.
  const std::filesystem::path server_log = folder.path() / "server.log";
  const auto underruns = [&] {
    std::ifstream in(server_log);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
      count += line.find("Implicit underrun") != std::string::npos ? 1 : 0;
    }
    return count;
  };
  const double buffer_ms = 1000.0 * player->buffer_samples() / player->rate_hz();
  constexpr int takes = 3;
  for (int take = 1; take <= takes; ++take) {
    // In the program the beeps come long after any other tone, to a device at rest.
    ASSERT_TRUE(eventually([&] { return player->resting(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int underruns_before = underruns();
    const std::size_t recorded_before = audio_test::read_float_samples(recording).size();
    console.tone(2000, 2);
    const auto first_returned = std::chrono::steady_clock::now();
    console.tone(3000, 3);
    const auto second_returned = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return player->time_left() == TimerCycles::zero(); }));
    ASSERT_TRUE(player->on_device());

    // The monitor runs on after the beeps: wait until a tenth of a second of silence follows.
    std::vector<float> samples;
    ASSERT_TRUE(eventually([&] {
      samples = audio_test::read_float_samples(recording);
      samples.erase(samples.begin(),
                    samples.begin() + static_cast<std::ptrdiff_t>(recorded_before));
      const auto end = audio_test::last_sounding(samples);
      return end && samples.size() > *end + rate_hz / 10;
    })) << "the beeps never reached the monitor";
    if (underruns() != underruns_before) {
      continue;
    }

    const auto measured = audio_test::measure_two_tones(samples, rate_hz);
    ASSERT_TRUE(measured);
    const double first_ms =
        (measured->join - static_cast<double>(measured->start)) * 1000.0 / rate_hz;
    const double second_ms =
        (static_cast<double>(measured->end) - measured->join) * 1000.0 / rate_hz;
    const double wait_ms =
        std::chrono::duration<double, std::milli>(second_returned - first_returned).count();
    EXPECT_NEAR(wait_ms, 113.3, buffer_ms) << "the second beep waits for the first one's end";
    EXPECT_NEAR(first_ms, 113.3, 113.3 * 0.01);
    EXPECT_NEAR(second_ms, 169.9, 169.9 * 0.01);
    EXPECT_NEAR(measured->first_hz, 2002.0, 2002.0 * 0.01);
    EXPECT_NEAR(measured->second_hz, 3005.5, 3005.5 * 0.01);
    RecordProperty("first_beep_ms", std::to_string(first_ms));
    RecordProperty("second_beep_ms", std::to_string(second_ms));
    RecordProperty("wait_for_first_beep_ms", std::to_string(wait_ms));
    return;
  }
  GTEST_SKIP() << "skipped: the machine was too busy for real-time sound; the server reported "
                  "underruns in all "
               << takes << " takes";
}

}  // namespace
}  // namespace zorvane
