#pragma once

// What the audio tests share: the harness's stand-ins for a platform, environment and file
// helpers, and the measurements taken from a recording (where the sound starts and ends, its zero
// crossings, its pitch).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/console.hpp"
#include "console/platform.hpp"
#include "console/steady_clock.hpp"
#include "tests/harness/platform_stand_ins.hpp"

namespace zorvane::audio_test {

using harness::BlankDisplay;
using harness::ManualClock;
using harness::NoKeysInRealTime;
using harness::NoKeysInVirtualTime;
using harness::ProgramEnded;
using harness::ThrowingExit;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) {
      old_ = old;
    }
    setenv(name_.c_str(), value.c_str(), 1);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zorvane-audio-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::vector<float> read_float_samples(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

inline std::uintmax_t file_size_or_zero(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  return error ? 0 : size;
}

// Polls a condition until it holds or a generous guard runs out; the guard is there only so a
// broken device fails the test instead of hanging it.
template <typename Condition>
bool eventually(Condition condition, std::chrono::seconds guard = std::chrono::seconds(30)) {
  const auto give_up = std::chrono::steady_clock::now() + guard;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Samples quieter than this are silence: a recording's noise floor is far below it.
inline constexpr float silence_level = 1e-4F;

inline std::optional<std::size_t> first_sounding(std::span<const float> samples) {
  const auto found = std::find_if(samples.begin(), samples.end(),
                                  [](float x) { return std::fabs(x) > silence_level; });
  if (found == samples.end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(found - samples.begin());
}

inline std::optional<std::size_t> last_sounding(std::span<const float> samples) {
  for (std::size_t n = samples.size(); n > 0; --n) {
    if (std::fabs(samples[n - 1]) > silence_level) {
      return n - 1;
    }
  }
  return std::nullopt;
}

inline bool all_silent(std::span<const float> samples) { return !first_sounding(samples); }

struct Crossing {
  double at = 0.0;  // in samples, between the two samples of opposite sign
  bool falling = false;
};

// The zero crossings from sample from to sample to (exclusive), placed by straight-line
// interpolation between the two samples around each.
inline std::vector<Crossing> zero_crossings(std::span<const float> samples, std::size_t from,
                                            std::size_t to) {
  std::vector<Crossing> crossings;
  for (std::size_t n = from; n + 1 < to; ++n) {
    const float a = samples[n];
    const float b = samples[n + 1];
    if ((a > 0.0F && b <= 0.0F) || (a < 0.0F && b >= 0.0F)) {
      crossings.push_back(Crossing{static_cast<double>(n) + a / (a - b), a > 0.0F});
    }
  }
  return crossings;
}

// Two crossings a period: the pitch is half the crossings counted over the time they span.
inline double pitch_hz(const std::vector<Crossing>& crossings, int rate_hz) {
  if (crossings.size() < 3) {
    return 0.0;
  }
  const double span_samples = crossings.back().at - crossings.front().at;
  return static_cast<double>(crossings.size() - 1) / 2.0 / span_samples * rate_hz;
}

inline double pitch_hz(std::span<const float> samples, std::size_t from, std::size_t to,
                       int rate_hz) {
  return pitch_hz(zero_crossings(samples, from, to), rate_hz);
}

// No two samples in a row near silence: a band-limited edge has at most one sample below half
// the level, so two mark a gap in the wave.
inline bool unbroken(std::span<const float> samples, std::size_t from, std::size_t to,
                     float level) {
  for (std::size_t n = from; n + 1 < to; ++n) {
    if (std::fabs(samples[n]) <= level / 2 && std::fabs(samples[n + 1]) <= level / 2) {
      return false;
    }
  }
  return true;
}

inline float peak(std::span<const float> samples) {
  float highest = 0.0F;
  for (const float x : samples) {
    highest = std::max(highest, std::fabs(x));
  }
  return highest;
}

// Two tones heard back to back: where they start, meet and end, and their pitches.
struct TwoTones {
  std::size_t start = 0;  // the first sample of the first tone (the middle of its rise)
  double join = 0.0;      // where the second tone starts
  std::size_t end = 0;    // the last sample of the second tone (the middle of its fall)
  double first_hz = 0.0;
  double second_hz = 0.0;
};

// Both tones start on the high half of their wave. The first one's crossings lie at its start
// plus whole half periods; the first falling crossing after the last of those is the second
// tone's first edge, half a period of the second tone after the join.
inline std::optional<TwoTones> measure_two_tones(std::span<const float> samples, int rate_hz) {
  const std::optional<std::size_t> start = first_sounding(samples);
  const std::optional<std::size_t> end = last_sounding(samples);
  if (!start || !end) {
    return std::nullopt;
  }
  const std::vector<Crossing> crossings = zero_crossings(samples, *start, *end + 1);
  if (crossings.size() < 8) {
    return std::nullopt;
  }
  double half_period = crossings.front().at - static_cast<double>(*start);
  std::size_t last_of_first = 0;
  for (std::size_t i = 1; i < crossings.size(); ++i) {
    const double since_start = crossings[i].at - static_cast<double>(*start);
    const double edges = std::round(since_start / half_period);
    if (edges < 1.0 || std::fabs(since_start - edges * half_period) > 0.25) {
      break;
    }
    half_period = since_start / edges;
    last_of_first = i;
  }
  std::size_t first_edge_of_second = last_of_first + 1;
  while (first_edge_of_second < crossings.size() && !crossings[first_edge_of_second].falling) {
    ++first_edge_of_second;
  }
  if (first_edge_of_second + 4 >= crossings.size()) {
    return std::nullopt;
  }
  const std::vector<Crossing> first(
      crossings.begin(), crossings.begin() + static_cast<std::ptrdiff_t>(last_of_first) + 1);
  const std::vector<Crossing> second(
      crossings.begin() + static_cast<std::ptrdiff_t>(first_edge_of_second), crossings.end());
  const double second_half_period =
      (second.back().at - second.front().at) / static_cast<double>(second.size() - 1);
  return TwoTones{*start, second.front().at - second_half_period, *end, pitch_hz(first, rate_hz),
                  pitch_hz(second, rate_hz)};
}

}  // namespace zorvane::audio_test
