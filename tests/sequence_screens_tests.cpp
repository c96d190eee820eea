#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "console/simulated_platform.hpp"
#include "flow/program.hpp"
#include "tests/support/screen_fixture.hpp"
#include "tests/support/scripted_run.hpp"

// The programming sequence of every make as the operator sees it: the whole screen at each wait,
// from the make key back to the make menu; its pauses and tones; keys typed ahead and key-downs
// during the pauses; the keys that never end a sequence; and many sequences in a row.
namespace zorvane {
namespace {

using testing::screen_matches;
using testing::ScriptedRun;
using testing::WaitSnapshot;
using Outcome = SimulatedPlatform::Outcome;

constexpr TimerCycles one_tick{cycles_per_tick};

struct MakeCase {
  Manufacturer make;
  char key;
  const char* name;  // as in the fixture names
};

constexpr std::array<MakeCase, 6> all_makes = {{
    {Manufacturer::Panasonic, 'P', "panasonic"},
    {Manufacturer::Motorola, 'M', "motorola"},
    {Manufacturer::NokiaMobira, 'N', "nokia_mobira"},
    {Manufacturer::Technophone, 'T', "technophone"},
    {Manufacturer::Mitsubishi, 'I', "mitsubishi"},
    {Manufacturer::Nec, 'E', "nec"},
}};
constexpr const MakeCase& panasonic = all_makes[0];
constexpr const MakeCase& motorola = all_makes[1];
constexpr const MakeCase& mitsubishi = all_makes[4];

const char* name_of(WaitPurpose purpose) {
  switch (purpose) {
    case WaitPurpose::poll:
      return "poll";
    case WaitPurpose::key_event:
      return "key";
    case WaitPurpose::pause:
      return "pause";
    case WaitPurpose::tone_end:
      return "tone end";
    case WaitPurpose::break_delay:
      return "break delay";
  }
  return "?";
}

const char* name_of(Outcome outcome) {
  switch (outcome) {
    case Outcome::ended:
      return "ended";
    case Outcome::waiting_for_key:
      return "waiting for a key";
    case Outcome::out_of_time:
      return "out of time";
  }
  return "?";
}

// One wait of the program as the operator should see it: what it waits for, and the picture.
struct ExpectedWait {
  WaitPurpose purpose;
  std::string fixture;
};

ExpectedWait key_wait(std::string name) { return {WaitPurpose::key_event, std::move(name)}; }
ExpectedWait pause_wait(std::string name) { return {WaitPurpose::pause, std::move(name)}; }
ExpectedWait tone_wait(std::string name) { return {WaitPurpose::tone_end, std::move(name)}; }

std::string fixture(const MakeCase& make, const std::string& point) {
  return std::string("sequence_") + make.name + "_" + point;
}

// The waits of a make's first sequence after the start-up, each answered at once: from the
// attach prompt to the make menu's key read that follows the sequence.
std::vector<ExpectedWait> first_sequence_waits(const MakeCase& make) {
  std::vector<ExpectedWait> waits = {key_wait("sequence_attach_first")};
  if (make.make == Manufacturer::Panasonic) {
    waits.push_back(pause_wait("sequence_panasonic_model_pause"));
  }
  const std::vector<ExpectedWait> rest = {
      key_wait(fixture(make, "model_menu")),   pause_wait(fixture(make, "comms_busy")),
      pause_wait(fixture(make, "comms_idle")), key_wait(fixture(make, "timeout")),
      key_wait(fixture(make, "remove")),       pause_wait(fixture(make, "make_menu_pause")),
      key_wait(fixture(make, "make_menu")),
  };
  waits.insert(waits.end(), rest.begin(), rest.end());
  return waits;
}

// The waits that come after the given wait for a key (0 the splash's, 1 the make menu's, ...).
std::vector<WaitSnapshot> waits_after_key_wait(const std::vector<WaitSnapshot>& waits,
                                               std::size_t key_wait_number) {
  std::size_t key_waits_seen = 0;
  for (auto wait = waits.begin(); wait != waits.end(); ++wait) {
    if (wait->purpose == WaitPurpose::key_event && key_waits_seen++ == key_wait_number) {
      return {wait + 1, waits.end()};
    }
  }
  return {};
}

// The instant of the given wait for a key, counted as above.
Instant key_wait_instant(const std::vector<WaitSnapshot>& waits, std::size_t key_wait_number) {
  std::size_t key_waits_seen = 0;
  for (const WaitSnapshot& wait : waits) {
    if (wait.purpose == WaitPurpose::key_event && key_waits_seen++ == key_wait_number) {
      return wait.at;
    }
  }
  return Instant::max();
}

std::string purposes_of(const std::vector<WaitSnapshot>& waits) {
  std::string names;
  for (const WaitSnapshot& wait : waits) {
    names += std::string(names.empty() ? "" : ", ") + name_of(wait.purpose);
  }
  return names;
}

void expect_waits(const std::vector<WaitSnapshot>& got, const std::vector<ExpectedWait>& want) {
  EXPECT_EQ(got.size(), want.size()) << "waits: " << purposes_of(got);
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    EXPECT_STREQ(name_of(got[i].purpose), name_of(want[i].purpose))
        << "wait " << i << ", expected to show " << want[i].fixture;
    EXPECT_TRUE(screen_matches(got[i].cells, want[i].fixture)) << "wait " << i;
  }
}

// Enter at the splash, the make key, and Enter at each of the sequence's four waits for a key.
std::string one_sequence(const MakeCase& make) { return std::string("\r") + make.key + "\r\r\r\r"; }

std::ostream& operator<<(std::ostream& out, const MakeCase& make) { return out << make.name; }

class SequenceOfEachMake : public ::testing::TestWithParam<MakeCase> {};

std::string make_test_name(const ::testing::TestParamInfo<MakeCase>& param_info) {
  return param_info.param.name;
}

TEST_P(SequenceOfEachMake, FirstSequenceShowsTheWholeScreenAtEveryWait) {
  ScriptedRun run = ScriptedRun::typing(one_sequence(GetParam()));
  EXPECT_STREQ(name_of(run.run().outcome), name_of(Outcome::waiting_for_key));
  expect_waits(waits_after_key_wait(run.waits(), 1), first_sequence_waits(GetParam()));
}

// A full pause of n ticks ends on a tick boundary between n - 1 and n tick periods after its call.
void expect_full_pause(const SimulatedPlatform::PauseRecord& pause, std::int64_t ticks) {
  EXPECT_EQ(pause.asked_ticks, ticks);
  EXPECT_FALSE(pause.ended_early());
  EXPECT_GT(pause.lasted(), (ticks - 1) * one_tick);
  EXPECT_LE(pause.lasted(), ticks * one_tick);
}

TEST_P(SequenceOfEachMake, SequenceSoundsItsTonesAndHoldsItsPausesInOrder) {
  ScriptedRun run = ScriptedRun::typing(one_sequence(GetParam()));
  run.run();
  const Instant make_key = key_wait_instant(run.waits(), 1);
  std::vector<SimulatedPlatform::PauseRecord> pauses;
  std::ranges::copy_if(run.platform().pauses(), std::back_inserter(pauses),
                       [make_key](const auto& pause) { return pause.start >= make_key; });
  std::vector<SimulatedPlatform::ToneRecord> tones;
  std::ranges::copy_if(run.platform().tones(), std::back_inserter(tones),
                       [make_key](const auto& tone) { return tone.start >= make_key; });

  // The Panasonic menu pauses a second before it draws; the other menus draw at once.
  const std::size_t comms = GetParam().make == Manufacturer::Panasonic ? 1 : 0;
  ASSERT_EQ(pauses.size(), comms + 3);
  if (comms == 1) {
    expect_full_pause(pauses[0], 18);
    EXPECT_EQ(pauses[0].start, key_wait_instant(run.waits(), 2)) << "right after the attach key";
  }
  const auto& three_seconds = pauses[comms];
  const auto& one_second = pauses[comms + 1];
  const auto& make_menu = pauses[comms + 2];
  expect_full_pause(three_seconds, 55);
  expect_full_pause(one_second, 18);
  EXPECT_EQ(one_second.start, three_seconds.end);
  expect_full_pause(make_menu, 18);

  ASSERT_EQ(tones.size(), 2U);
  // 3000 Hz for 3 ticks, as the comms dialog opens; 40 Hz for 7 ticks, as the timeout shows.
  EXPECT_EQ(tones[0].tone.divisor, 397);
  EXPECT_EQ(tones[0].tone.periods, 99);
  EXPECT_EQ(tones[0].start, three_seconds.start);
  EXPECT_EQ(tones[0].start, key_wait_instant(run.waits(), 3)) << "right after the model key";
  EXPECT_EQ(tones[1].tone.divisor, 29829);
  EXPECT_EQ(tones[1].tone.periods, 231);
  EXPECT_EQ(tones[1].start, one_second.end);
  EXPECT_EQ(tones[1].start, key_wait_instant(run.waits(), 4)) << "the timeout's key read";
  EXPECT_EQ(tones[1].end - tones[1].start, TimerCycles{231 * cycles_per_tone_period});
  EXPECT_EQ(make_menu.start, key_wait_instant(run.waits(), 5)) << "right after the remove key";
}

INSTANTIATE_TEST_SUITE_P(AllMakes, SequenceOfEachMake, ::testing::ValuesIn(all_makes),
                         make_test_name);

struct KeyCase {
  const char* name;
  KeyEvent key;
};

std::ostream& operator<<(std::ostream& out, const KeyCase& key) { return out << key.name; }

std::string key_test_name(const ::testing::TestParamInfo<KeyCase>& param_info) {
  return param_info.param.name;
}

// No key inside a sequence ends the program or changes its course, Q and Escape included.
class KeyInsideSequence : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyInsideSequence, OnlyMovesTheSequenceOn) {
  const KeyEvent key = GetParam().key;
  ScriptedRun run(
      {SimulatedPlatform::character('\r'), SimulatedPlatform::character('M'), key, key, key, key});
  EXPECT_STREQ(name_of(run.run().outcome), name_of(Outcome::waiting_for_key));
  expect_waits(waits_after_key_wait(run.waits(), 1), first_sequence_waits(motorola));
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyInsideSequence,
                         ::testing::Values(KeyCase{"Q", SimulatedPlatform::character('Q')},
                                           KeyCase{"q", SimulatedPlatform::character('q')},
                                           KeyCase{"Escape", SimulatedPlatform::character('\x1b')},
                                           KeyCase{"F1", SimulatedPlatform::extended(scan::f1)}),
                         key_test_name);

// A key-down that comes part way into one of the sequence's pauses (counted from 0 after the
// make key).
struct PausePress {
  std::size_t pause_of_sequence = 0;
  std::int64_t into_ticks = 0;
  KeyDown key_down;
};

// The waits before the first sequence's: the start-up's two pauses, the splash's fourteen and
// the make menu's one.
constexpr std::size_t pauses_before_first_sequence = 17;

// At the n-th wait for a key all the keys of the n-th group go down together, so the later ones
// are typed ahead; the chosen pauses of the first sequence get a key-down part way through.
void script(ScriptedRun& run, const std::vector<std::string>& key_groups,
            const std::vector<PausePress>& presses) {
  for (std::size_t key_wait = 0; key_wait < key_groups.size(); ++key_wait) {
    run.typed_at_key_wait(key_wait, key_groups[key_wait]);
  }
  for (const PausePress& press : presses) {
    run.into_pause(pauses_before_first_sequence + press.pause_of_sequence, press.into_ticks,
                   press.key_down);
  }
}

// A pause of the sequence as it should run: its ticks, and after how many ticks a key-down cut
// it short (0: it ran in full).
struct ExpectedPause {
  std::int64_t ticks = 0;
  std::int64_t cut_after_ticks = 0;
};

struct TypeAheadCase {
  const char* name;
  std::vector<std::string> key_groups;
  std::vector<PausePress> presses;
  std::vector<ExpectedWait> waits;  // from the make key on
  std::vector<ExpectedPause> pauses;
};

const KeyDown key_x = KeyDown::of(SimulatedPlatform::character('x'));
const KeyDown key_y = KeyDown::of(SimulatedPlatform::character('y'));

std::vector<TypeAheadCase> type_ahead_cases() {
  const auto m = [](const char* point) { return fixture(motorola, point); };
  const auto p = [](const char* point) { return fixture(panasonic, point); };
  return {
      {"KeyRightAfterTheMakeKeyEndsTheAttachPrompt",
       {"\r", "Mx", "\r", "\r", "\r"},
       {},
       {key_wait(m("model_menu")), pause_wait(m("comms_busy")), pause_wait(m("comms_idle")),
        key_wait(m("timeout")), key_wait(m("remove")), pause_wait(m("make_menu_pause")),
        key_wait(m("make_menu"))},
       {{55}, {18}, {18}}},
      {"KeyInTheThreeSecondPauseIsTakenByTheTimeout",
       {"\r", "M", "\r", "\r", "\r"},
       {{0, 10, key_x}},
       {key_wait("sequence_attach_first"), key_wait(m("model_menu")), pause_wait(m("comms_busy")),
        pause_wait(m("comms_idle")), key_wait(m("remove")), pause_wait(m("make_menu_pause")),
        key_wait(m("make_menu"))},
       {{55, 10}, {18}, {18}}},
      {"KeyInTheOneSecondPauseIsTakenByTheTimeout",
       {"\r", "M", "\r", "\r", "\r"},
       {{1, 5, key_x}},
       {key_wait("sequence_attach_first"), key_wait(m("model_menu")), pause_wait(m("comms_busy")),
        pause_wait(m("comms_idle")), key_wait(m("remove")), pause_wait(m("make_menu_pause")),
        key_wait(m("make_menu"))},
       {{55}, {18, 5}, {18}}},
      {"ModifierAloneEndsThePauseButLeavesNoKey",
       {"\r", "M", "\r", "\r", "\r", "\r"},
       {{0, 10, KeyDown::modifier_only()}},
       {key_wait("sequence_attach_first"), key_wait(m("model_menu")), pause_wait(m("comms_busy")),
        pause_wait(m("comms_idle")), key_wait(m("timeout")), key_wait(m("remove")),
        pause_wait(m("make_menu_pause")), key_wait(m("make_menu"))},
       {{55, 10}, {18}, {18}}},
      // Both pauses cut after a tick each: the 3000 Hz tone still sounds when the timeout's tone
      // comes, and the second key is left for the remove prompt.
      {"KeysInBothPausesAreTakenByTheTimeoutAndTheRemovePrompt",
       {"\r", "M", "\r", "\r"},
       {{0, 1, key_x}, {1, 1, key_y}},
       {key_wait("sequence_attach_first"), key_wait(m("model_menu")), pause_wait(m("comms_busy")),
        pause_wait(m("comms_idle")), tone_wait(m("timeout")), pause_wait(m("make_menu_pause")),
        key_wait(m("make_menu"))},
       {{55, 1}, {18, 1}, {18}}},
      {"KeyInThePanasonicMenuPauseIsTakenAsTheModelChoice",
       {"\r", "P", "\r", "\r", "\r"},
       {{0, 5, key_x}},
       {key_wait("sequence_attach_first"), pause_wait("sequence_panasonic_model_pause"),
        pause_wait(p("comms_busy")), pause_wait(p("comms_idle")), key_wait(p("timeout")),
        key_wait(p("remove")), pause_wait(p("make_menu_pause")), key_wait(p("make_menu"))},
       {{18, 5}, {55}, {18}, {18}}},
  };
}

std::ostream& operator<<(std::ostream& out, const TypeAheadCase& test) { return out << test.name; }

std::string type_ahead_test_name(const ::testing::TestParamInfo<TypeAheadCase>& param_info) {
  return param_info.param.name;
}

class SequenceTypeAhead : public ::testing::TestWithParam<TypeAheadCase> {};

TEST_P(SequenceTypeAhead, KeysAreNeitherLostNorTakenByAPause) {
  const TypeAheadCase& test = GetParam();
  ScriptedRun run;
  script(run, test.key_groups, test.presses);
  EXPECT_STREQ(name_of(run.run().outcome), name_of(Outcome::waiting_for_key));
  expect_waits(waits_after_key_wait(run.waits(), 1), test.waits);
  EXPECT_EQ(run.platform().console().queued_keys(), 0U) << "every key typed was taken";

  const Instant make_key = key_wait_instant(run.waits(), 1);
  std::vector<SimulatedPlatform::PauseRecord> pauses;
  std::ranges::copy_if(run.platform().pauses(), std::back_inserter(pauses),
                       [make_key](const auto& pause) { return pause.start >= make_key; });
  ASSERT_EQ(pauses.size(), test.pauses.size());
  for (std::size_t i = 0; i < pauses.size(); ++i) {
    SCOPED_TRACE("pause " + std::to_string(i));
    if (test.pauses[i].cut_after_ticks == 0) {
      expect_full_pause(pauses[i], test.pauses[i].ticks);
    } else {
      EXPECT_EQ(pauses[i].asked_ticks, test.pauses[i].ticks);
      EXPECT_EQ(pauses[i].lasted(), test.pauses[i].cut_after_ticks * one_tick);
    }
  }
}

// The prompt flashes up: its picture reaches the display, and the model menu follows at the
// same instant.
TEST(SequenceTypeAheadTiming, KeyTypedAheadEndsTheAttachPromptAtOnceOnceItIsShown) {
  ScriptedRun run;
  script(run, {"\r", "Mx"}, {});
  run.run();
  const std::vector<WaitSnapshot> sequence = waits_after_key_wait(run.waits(), 1);
  ASSERT_FALSE(sequence.empty());
  EXPECT_STREQ(name_of(sequence.front().purpose), name_of(WaitPurpose::key_event));
  EXPECT_TRUE(screen_matches(sequence.front().cells, fixture(motorola, "model_menu")));
  const Instant make_key = key_wait_instant(run.waits(), 1);
  EXPECT_EQ(sequence.front().at, make_key) << "no time passes";

  std::vector<testing::ShowSnapshot> shown;
  std::ranges::copy_if(run.shows(), std::back_inserter(shown),
                       [make_key](const auto& show) { return show.at >= make_key; });
  ASSERT_EQ(shown.size(), 3U) << "the make menu, the attach prompt, the model menu";
  EXPECT_TRUE(screen_matches(shown[0].cells, "menu"));
  EXPECT_TRUE(screen_matches(shown[1].cells, "sequence_attach_first"));
  EXPECT_EQ(shown[1].at, make_key);
  EXPECT_TRUE(screen_matches(shown[2].cells, fixture(motorola, "model_menu")));
}

TEST(SequenceTypeAheadTiming, KeyInAPauseEndsItAndTheTimeoutReturnsOnceItsToneHasStarted) {
  ScriptedRun run;
  script(run, {"\r", "M", "\r", "\r"}, {{0, 10, key_x}});
  run.run();
  const auto& tones = run.platform().tones();
  ASSERT_FALSE(tones.empty());
  const SimulatedPlatform::ToneRecord& timeout_tone = tones.back();
  EXPECT_EQ(timeout_tone.tone.divisor, 29829);
  // The remove prompt waits from the very instant the timeout's tone started.
  EXPECT_EQ(key_wait_instant(run.waits(), 4), timeout_tone.start);
  EXPECT_TRUE(screen_matches(run.waits().back().cells, fixture(motorola, "remove")));
}

INSTANTIATE_TEST_SUITE_P(Cases, SequenceTypeAhead, ::testing::ValuesIn(type_ahead_cases()),
                         type_ahead_test_name);

// The make key then Enter at the sequence's four waits for a key.
std::string sequence_keys(const MakeCase& make) { return std::string(1, make.key) + "\r\r\r\r"; }
constexpr std::size_t keys_per_sequence = 5;

struct TwoSequences {
  const MakeCase* first;
  const MakeCase* second;
  const char* second_attach;
};

std::string two_sequences_name(const TwoSequences& test) {
  return std::string(test.second->name) + "_after_" + test.first->name;
}

std::ostream& operator<<(std::ostream& out, const TwoSequences& test) {
  return out << two_sequences_name(test);
}

std::string two_sequences_test_name(const ::testing::TestParamInfo<TwoSequences>& param_info) {
  return two_sequences_name(param_info.param);
}

class SequenceAfterSequence : public ::testing::TestWithParam<TwoSequences> {};

// The timeout dialog stands once over the comms dialog's remains and once on a clean work
// area; the second sequence starts from the screen the first left.
TEST_P(SequenceAfterSequence, EachTimeoutDialogShowsItsOwnMakesPicture) {
  const TwoSequences& test = GetParam();
  ScriptedRun run =
      ScriptedRun::typing("\r" + sequence_keys(*test.first) + sequence_keys(*test.second));
  run.run();
  const std::vector<Cells> key_waits = run.key_waits();
  // Splash 0, make menu 1, attach 2, model 3, timeout 4, remove 5, make menu 6, attach 7, ...
  ASSERT_GE(key_waits.size(), 12U);
  EXPECT_TRUE(screen_matches(key_waits[4], fixture(*test.first, "timeout")));
  EXPECT_TRUE(screen_matches(key_waits[6], fixture(*test.first, "make_menu")));
  EXPECT_TRUE(screen_matches(key_waits[7], test.second_attach));
  EXPECT_TRUE(screen_matches(key_waits[9], fixture(*test.second, "timeout")));
  EXPECT_TRUE(screen_matches(key_waits[10], fixture(*test.second, "remove")));
  EXPECT_TRUE(screen_matches(key_waits[11], fixture(*test.second, "make_menu")));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SequenceAfterSequence,
    ::testing::Values(TwoSequences{&mitsubishi, &motorola, "sequence_attach_after_mitsubishi"},
                      TwoSequences{&motorola, &mitsubishi, "sequence_attach_after_motorola"}),
    two_sequences_test_name);

TEST(ManySequences, AThousandSequencesEndInTheSameScreensAsTheFirst) {
  constexpr std::size_t sequences = 1000;
  std::string keys = "\r";
  for (std::size_t i = 0; i < sequences; ++i) {
    keys += sequence_keys(all_makes[i % all_makes.size()]);
  }
  // The make menu's picture each time it waits for a make key: before the first sequence and
  // after each one.
  ScriptedRun run = ScriptedRun::typing(keys);
  run.keep(testing::Pictures::not_kept);
  std::vector<Cells> make_menus;
  std::size_t key_waits = 0;
  run.on_each_wait([&](const testing::WaitContext& wait) {
    if (wait.purpose != WaitPurpose::key_event) {
      return;
    }
    ++key_waits;
    if (wait.key_waits_before % keys_per_sequence == 1) {
      make_menus.push_back(run.platform().shown());
    }
  });
  EXPECT_STREQ(name_of(run.run().outcome), name_of(Outcome::waiting_for_key));
  EXPECT_EQ(key_waits, keys.size() + 1) << "every key taken, and the last menu waits for one more";
  ASSERT_EQ(make_menus.size(), sequences + 1);

  // make_menus[i + 1] is the picture after sequence i.
  for (std::size_t i = all_makes.size(); i < sequences; ++i) {
    ASSERT_TRUE(make_menus[i + 1] == make_menus[i % all_makes.size() + 1])
        << "after sequence " << i << " of " << all_makes[i % all_makes.size()].name;
  }
  const MakeCase& last = all_makes[(sequences - 1) % all_makes.size()];
  EXPECT_TRUE(screen_matches(make_menus.back(), fixture(last, "make_menu")));
}

}  // namespace
}  // namespace zorvane
