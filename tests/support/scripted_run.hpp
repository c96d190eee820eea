#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/simulated_platform.hpp"

namespace zorvane::testing {

// The picture and the moment of one wait of the program.
struct WaitSnapshot {
  WaitPurpose purpose = WaitPurpose::key_event;
  Instant at;
  Cells cells;
};

// A picture as the program showed it: before a wait, or before a key read that found its key
// already queued.
struct ShowSnapshot {
  Instant at;
  Cells cells;
};

// Where the program stands at a wait, for a test's own hook: the waits for a key and the pauses
// before this one, each from 0 (at a wait for a key, its own number; at a pause, its own).
struct WaitContext {
  WaitPurpose purpose = WaitPurpose::key_event;
  Instant now;
  std::size_t key_waits_before = 0;
  std::size_t pauses_before = 0;
};

enum class Pictures : std::uint8_t {
  kept,      // every wait's and every show's picture, for the test to look at
  not_kept,  // nothing that grows with the run: for runs of thousands of sequences
};

// Runs the program in virtual time with key-downs placed by a script: keys at the waits for a
// key (several keys at one wait go down together, so the later ones are typed ahead), key-downs
// a number of ticks into a pause, and whatever a test's own hook schedules at each wait. When
// the script has nothing for a wait for a key, the run stops there.
class ScriptedRun {
 public:
  ScriptedRun();
  // One key at each wait for a key, in order.
  explicit ScriptedRun(const std::vector<KeyEvent>& keys);
  // The characters of the text, one key each.
  static ScriptedRun typing(std::string_view keys);
  ScriptedRun(const ScriptedRun&) = delete;
  ScriptedRun& operator=(const ScriptedRun&) = delete;
  ScriptedRun(ScriptedRun&&) = delete;
  ScriptedRun& operator=(ScriptedRun&&) = delete;
  ~ScriptedRun() = default;

  // The key-downs that go down together at the given wait for a key, in place of what the
  // script had there.
  void at_key_wait(std::size_t key_wait, std::vector<KeyDown> key_downs);
  // The text's characters, all going down together at the given wait for a key.
  void typed_at_key_wait(std::size_t key_wait, std::string_view keys);
  // Each wait for a key that the script says nothing about gets this key.
  void then_always(KeyEvent key) {
    then_from([key](std::size_t /*key_wait*/) { return key; });
  }
  // Each wait for a key that the script says nothing about gets the key the function gives for
  // its number, or none (and the run stops there).
  void then_from(std::function<std::optional<KeyEvent>(std::size_t key_wait)> keys) {
    keys_after_script_ = std::move(keys);
  }
  // A key-down the given number of ticks into the given pause.
  void into_pause(std::size_t pause, std::int64_t ticks, KeyDown key_down);
  // Called at every wait after the script's own key-downs are scheduled; it may schedule more
  // through platform().
  void on_each_wait(std::function<void(const WaitContext&)> hook) { hook_ = std::move(hook); }
  void keep(Pictures pictures) { pictures_ = pictures; }

  // The whole program, or a program of the test's own.
  SimulatedPlatform::RunResult run();
  SimulatedPlatform::RunResult run(const std::function<void(Console&)>& program);

  [[nodiscard]] const std::vector<WaitSnapshot>& waits() const { return waits_; }
  // The pictures at the waits for a key only, in order.
  [[nodiscard]] std::vector<Cells> key_waits() const;
  // The pictures at the waits of the given purposes, in order.
  [[nodiscard]] std::vector<Cells> pictures_at(std::initializer_list<WaitPurpose> purposes) const;
  [[nodiscard]] const std::vector<ShowSnapshot>& shows() const { return shows_; }
  SimulatedPlatform& platform() { return platform_; }

 private:
  struct PausePress {
    std::size_t pause = 0;
    std::int64_t ticks = 0;
    KeyDown key_down;
  };

  void answer(const SimulatedPlatform::WaitPoint& wait);
  void press_at_key_wait(Instant now);
  void press_into_pause(Instant start);

  SimulatedPlatform platform_;
  std::vector<std::vector<KeyDown>> key_waits_script_;
  std::function<std::optional<KeyEvent>(std::size_t)> keys_after_script_;
  std::vector<PausePress> pause_presses_;
  std::function<void(const WaitContext&)> hook_;
  Pictures pictures_ = Pictures::kept;
  std::size_t key_waits_seen_ = 0;
  std::size_t pauses_seen_ = 0;
  std::vector<WaitSnapshot> waits_;
  std::vector<ShowSnapshot> shows_;
};

// A picture of the reference run, different from the one before, with the keys (by a real
// platform's names for them) pressed while the program waits in it.
struct ExpectedPicture {
  Cells cells;
  std::vector<std::string> keys;
};

// The pictures of the reference run typing the text in order; the key names stand for its
// keys, one a wait for a key.
std::vector<ExpectedPicture> expected_pictures(const std::string& typed,
                                               const std::vector<std::string>& key_names);

}  // namespace zorvane::testing
