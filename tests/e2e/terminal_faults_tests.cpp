// The real program in a pseudo-terminal under the faults a terminal brings: stops and resumes
// through the shell, signals while a write is blocked on a terminal that has stopped reading, late
// answers, keys typed ahead, and terminals that cannot show the picture.
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/terminal/picture_writer.hpp"
#include "follower.hpp"
#include "picture_match.hpp"
#include "terminal_state.hpp"
#include "tests/harness/child_process.hpp"
#include "tests/harness/pseudo_terminal.hpp"

namespace zorvane::e2e {
namespace {

Press key(char character) {
  return Press{KeyDown::of(KeyEvent{static_cast<std::uint8_t>(character), 0}),
               std::string(1, character)};
}

// Every pause hurried with a key the make menu ignores; no key at the waits for a key, so the
// script ends at the make menu.
Script to_the_make_menu() {
  return [](const WaitInfo& wait) {
    return wait.purpose == WaitPurpose::pause ? std::vector<Press>{key('x')} : std::vector<Press>{};
  };
}

LaunchOptions in_xterm() {
  LaunchOptions options;
  options.colorterm = "truecolor";
  return options;
}

LaunchOptions in_kitty() {
  LaunchOptions options = in_xterm();
  options.term = "xterm-kitty";
  options.speaks_keyboard_protocol = true;
  return options;
}

bool is_raw(const struct termios& settings) {
  return (settings.c_lflag & (ECHO | ICANON | ISIG)) == 0;
}

// The program, started and followed to the make menu, where it waits for a key.
class AtTheMakeMenu {
 public:
  explicit AtTheMakeMenu(const LaunchOptions& options)
      : reference_(to_the_make_menu()), terminal_(options) {
    reference_.run();
    follower_ = std::make_unique<Follower>(reference_, terminal_, ColorMode::direct_rgb);
  }

  ::testing::AssertionResult reach() { return follower_->follow_to_end(); }
  PtyTerminal& terminal() { return terminal_; }

  // Events up to the one asked for; false at the end of the program or of the guard time.
  ::testing::AssertionResult take_events_until(PtyTerminal::Event wanted) {
    PtyTerminal::Event event = PtyTerminal::Event::frame;
    do {
      event = terminal_.next_event();
      if (event == PtyTerminal::Event::timed_out || event == PtyTerminal::Event::ended) {
        if (event == wanted) {
          return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << (event == PtyTerminal::Event::ended ? "the program ended" : "nothing came")
               << "\n"
               << terminal_.program_errors();
      }
    } while (event != wanted);
    return ::testing::AssertionSuccess();
  }

  // A SIGTSTP stops the program, which first puts the terminal's settings back.
  ::testing::AssertionResult stop() {
    terminal_.send_signal(SIGTSTP);
    const ::testing::AssertionResult stopped = take_events_until(PtyTerminal::Event::stopped);
    if (!stopped) {
      return stopped;
    }
    if (!same_settings(terminal_.settings(), terminal_.settings_before())) {
      return ::testing::AssertionFailure()
             << "stopped in the settings " << describe_settings(terminal_.settings());
    }
    return ::testing::AssertionSuccess();
  }

  // The signal ends the program, killed by it.
  ::testing::AssertionResult end_with(int signal_number) {
    terminal_.send_signal(signal_number);
    const ProgramEnd end = terminal_.wait_for_end();
    if (!end.ended) {
      return ::testing::AssertionFailure() << "one signal did not end the program";
    }
    if (!end.killed || end.signal_number != signal_number) {
      return ::testing::AssertionFailure()
             << "ended otherwise (killed " << end.killed << ", signal " << end.signal_number
             << ", status " << end.exit_status << ")";
    }
    return ::testing::AssertionSuccess();
  }

  // A SIGTERM ends the program, which leaves the terminal as it found it.
  ::testing::AssertionResult end_with_sigterm() {
    terminal_.send_signal(SIGTERM);
    if (!terminal_.wait_for_end().killed) {
      return ::testing::AssertionFailure() << "SIGTERM did not end the program";
    }
    return terminal_put_back(terminal_);
  }

  // The make menu again, shown whole, as after a resume.
  ::testing::AssertionResult take_frames_until_the_menu_shows_again() {
    const int menu = follower_->current_state();
    const int shows = follower_->visit(static_cast<std::size_t>(menu)).shows;
    while (follower_->visit(static_cast<std::size_t>(menu)).shows == shows) {
      PtyTerminal::Event event = PtyTerminal::Event::frame;
      const ::testing::AssertionResult taken = follower_->take_event(event);
      if (!taken) {
        return taken;
      }
      if (event == PtyTerminal::Event::ended) {
        return ::testing::AssertionFailure() << "the program ended";
      }
    }
    return ::testing::AssertionSuccess();
  }

  // The terminal stops reading, and resizes make the program repaint until the
  // pseudo-terminal's buffer is full and a repaint waits in its write: a resize then has the
  // program write nothing more.
  ::testing::AssertionResult fill_the_terminal_until_a_write_waits() {
    terminal_.stop_reading();
    constexpr int most_resizes = 400;
    for (int resize = 0; resize < most_resizes; ++resize) {
      const long long written = terminal_.program_bytes_written();
      const long sleeps = terminal_.program_sleeps();
      terminal_.resize(screen_rows + 1 - resize % 2, screen_columns);
      if (!terminal_.wait_for_program_to_sleep(sleeps)) {
        return ::testing::AssertionFailure() << "the program did not take the resize";
      }
      // A repaint is kilobytes; the handler's byte into the signal pipe counts as well.
      constexpr long long signal_byte = 1;
      if (terminal_.program_bytes_written() <= written + signal_byte) {
        return ::testing::AssertionSuccess();
      }
    }
    return ::testing::AssertionFailure() << "the program's writes never waited";
  }

  // The terminal stops taking output, and a key makes the program write the attach prompt:
  // when the program next sleeps, it sleeps in that write.
  ::testing::AssertionResult block_a_write() {
    terminal_.stop_taking_output();
    const long sleeps = terminal_.program_sleeps();
    terminal_.type("M");
    if (!terminal_.wait_for_program_to_sleep(sleeps)) {
      return ::testing::AssertionFailure() << "the program did not come to its write";
    }
    return ::testing::AssertionSuccess();
  }

 private:
  ReferenceRun reference_;
  PtyTerminal terminal_;
  std::unique_ptr<Follower> follower_;
};

// Stopped, continued in the background by the shell's bg (where its raw mode waits, stopped by
// SIGTTOU), then brought to the foreground: the program is raw again, with its keyboard flags and
// the whole picture, and takes keys as they are typed.
TEST(ProgramUnderJobControl, ComesBackRawAfterStopBackgroundAndForeground) {
  LaunchOptions options = in_kitty();
  // With an audio thread, the SIGCONT may be taken there and the call in the main thread goes
  // on by itself; without one it comes back interrupted.
  options.with_audio_device = false;
  AtTheMakeMenu run(options);
  ASSERT_TRUE(run.reach());
  PtyTerminal& terminal = run.terminal();

  ASSERT_TRUE(run.stop());

  terminal.continue_in_background();
  // Stopped again by SIGTTOU; the continue between may go unreported when the stop follows
  // before the shell asks (the kernel keeps only the later of the two).
  ASSERT_TRUE(run.take_events_until(PtyTerminal::Event::stopped));
  EXPECT_TRUE(same_settings(terminal.settings(), terminal.settings_before()))
      << "the program changed the terminal from the background";

  terminal.screen().feed("\x1b[2J\x1b[H$ fg\r\n");
  terminal.continue_in_foreground();
  ASSERT_TRUE(run.take_frames_until_the_menu_shows_again());
  EXPECT_TRUE(is_raw(terminal.settings())) << describe_settings(terminal.settings());
  EXPECT_GT(last_of(terminal.transcript(), "\x1b[>"), last_of(terminal.transcript(), "\x1b[<u"));

  // A key without Enter reaches the program: Q ends it.
  terminal.type("Q");
  EXPECT_TRUE(ended_cleanly(terminal));
}

// A resize while the program's write is blocked: once the terminal reads again, the notice for
// the new size follows the picture that was being written.
TEST(ProgramWithABlockedWrite, KeepsAResizeForTheWaitThatFollows) {
  AtTheMakeMenu run(in_xterm());
  ASSERT_TRUE(run.reach());
  ASSERT_TRUE(run.block_a_write());
  PtyTerminal& terminal = run.terminal();
  terminal.resize(20, 60);
  terminal.take_output_again();
  while (terminal.screen().text().find(terminal::too_small_notice) == std::string::npos) {
    ASSERT_EQ(terminal.next_event(), PtyTerminal::Event::frame) << terminal.screen().text();
  }
  EXPECT_TRUE(run.end_with_sigterm());
}

// A SIGTSTP while the program's write waits on a terminal that takes nothing: the program
// stops at once with the settings put back, and once continued on a terminal that reads again
// it is raw and shows its whole picture.
TEST(ProgramWithABlockedWrite, StopsAtOnceAndRepaintsWhenContinued) {
  AtTheMakeMenu run(in_xterm());
  ASSERT_TRUE(run.reach());
  ASSERT_TRUE(run.block_a_write());
  PtyTerminal& terminal = run.terminal();
  ASSERT_TRUE(run.stop());
  terminal.take_output_again();
  terminal.continue_in_foreground();
  ASSERT_TRUE(run.take_events_until(PtyTerminal::Event::frame));
  EXPECT_TRUE(is_raw(terminal.settings()));
  EXPECT_TRUE(run.end_with_sigterm());
}

// The same on a terminal that has stopped reading, its buffer full: the stop comes at once.
TEST(ProgramOnATerminalThatReadsNothing, StopsAtOnceAndRepaintsWhenContinued) {
  LaunchOptions options = in_kitty();
  options.with_audio_device = false;
  AtTheMakeMenu run(options);
  ASSERT_TRUE(run.reach());
  ASSERT_TRUE(run.fill_the_terminal_until_a_write_waits());
  PtyTerminal& terminal = run.terminal();
  ASSERT_TRUE(run.stop());
  terminal.read_again();
  terminal.take_output_written_so_far();
  terminal.resize(screen_rows, screen_columns);
  terminal.continue_in_foreground();
  ASSERT_TRUE(run.take_frames_until_the_menu_shows_again());
  EXPECT_TRUE(is_raw(terminal.settings()));
  EXPECT_TRUE(run.end_with_sigterm());
}

// One ending signal ends a program whose terminal never reads again: the settings are put back,
// the rest is given up after a time, and the program ends by the signal.
class EndingSignalDuringABlockedWrite : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignalDuringABlockedWrite, EndsTheProgramThoughTheTerminalNeverReadsAgain) {
  const int signal_number = GetParam();
  AtTheMakeMenu run(in_xterm());
  ASSERT_TRUE(run.reach());
  ASSERT_TRUE(run.block_a_write());
  PtyTerminal& terminal = run.terminal();
  ASSERT_TRUE(run.end_with(signal_number));
  EXPECT_TRUE(same_settings(terminal.settings(), terminal.settings_before()));
  terminal.take_output_again();
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalDuringABlockedWrite,
                         ::testing::Values(SIGTERM, SIGHUP, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           return std::string(sigabbrev_np(param_info.param));
                         });

// An ending signal while the program's write waits on a terminal that has stopped reading, its
// buffer full: the bytes it still takes are those that put it back (cursor shown, autowrap on,
// the synchronized update ended, the keyboard flags popped), not more of the picture. How many
// bytes a full pseudo-terminal still takes depends on the kernel's buffers and the lengths of
// the writes before (none at all, at times), so the terminal reads again once the program
// waits on its way out: what it then gets after the cut picture must be the way back alone.
class EndingSignalWhileTheTerminalReadsNothing : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignalWhileTheTerminalReadsNothing, PutsTheTerminalBackAsFarAsItTakesBytes) {
  const int signal_number = GetParam();
  LaunchOptions options = in_kitty();
  options.with_audio_device = false;
  AtTheMakeMenu run(options);
  ASSERT_TRUE(run.reach());
  ASSERT_TRUE(run.fill_the_terminal_until_a_write_waits());
  PtyTerminal& terminal = run.terminal();
  const long sleeps = terminal.program_sleeps();
  terminal.send_signal(signal_number);
  ASSERT_TRUE(terminal.wait_for_program_to_sleep(sleeps));
  terminal.read_again();
  const ProgramEnd end = terminal.wait_for_end();
  ASSERT_TRUE(end.killed && end.signal_number == signal_number);
  while (terminal.next_event() == PtyTerminal::Event::frame) {
  }
  EXPECT_TRUE(terminal_put_back(terminal));
  // The picture being written when the signal came is cut short: shorter than the whole one
  // before it, the same repaint.
  const std::string& transcript = terminal.transcript();
  const std::size_t way_back = transcript.rfind("\x1b[?2026l\x1b[0m\x1b[?7h");
  ASSERT_NE(way_back, std::string::npos);
  const std::size_t cut_picture = transcript.rfind("\x1b[?2026h", way_back);
  const std::size_t whole_end = transcript.rfind("\x1b[?2026l", cut_picture);
  const std::size_t whole_start = transcript.rfind("\x1b[?2026h", whole_end);
  ASSERT_NE(whole_start, std::string::npos);
  EXPECT_LT(way_back - cut_picture, whole_end - whole_start)
      << "more of the picture came after the signal";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalWhileTheTerminalReadsNothing,
                         ::testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           return std::string(sigabbrev_np(param_info.param));
                         });

// The answers to the start-up queries come only as the program leaves (a slow link): the late
// keyboard flags reply no longer turns the protocol on for the shell.
TEST(ProgramWithLateReplies, TurnsNoKeyboardProtocolOnOnTheWayOut) {
  LaunchOptions options = in_kitty();
  options.replies_held = true;
  AtTheMakeMenu run(options);
  ASSERT_TRUE(run.reach());
  PtyTerminal& terminal = run.terminal();
  const std::size_t before_quit = terminal.transcript().size();
  terminal.type("Q");
  ASSERT_TRUE(terminal.wait_for_output("\x1b[c", before_quit));
  terminal.release_replies();
  EXPECT_TRUE(ended_cleanly(terminal));
  EXPECT_EQ(terminal.transcript().find("\x1b[>"), std::string::npos) << "flags pushed";
}

// A resize while the start-up's answers are still awaited is taken and the wait goes on asleep.
TEST(ProgramWithLateReplies, WaitsForTheAnswersWithoutSpinningThroughASignal) {
  LaunchOptions options;
  options.replies_held = true;
  options.with_audio_device = false;
  PtyTerminal terminal(options);
  ASSERT_TRUE(terminal.wait_for_output("\x1b[c", 0));
  const std::chrono::milliseconds cpu_before = terminal.program_cpu_time();
  terminal.resize(30, 100);
  ASSERT_EQ(terminal.next_event(), PtyTerminal::Event::frame);
  // The rest of the first pause spun through would cost most of it; the picture a few ms.
  const std::chrono::milliseconds cpu = terminal.program_cpu_time() - cpu_before;
  EXPECT_LT(cpu.count(), 100) << cpu.count() << " ms";
  terminal.send_signal(SIGTERM);
  EXPECT_TRUE(terminal.wait_for_end().killed);
}

// When the terminal answers the start-up's queries: while the first pause runs, once the program
// waits at the make menu, or never.
enum class AnswersCome : std::uint8_t { during_the_first_pause, at_the_make_menu, never };

class StartUpAnswers : public ::testing::TestWithParam<AnswersCome> {};

// The first picture, the cleared screen, does not wait for the answers: it is on the screen when
// the program first sleeps in its wait, nothing answered yet. Whenever the answers come, the run
// is the same, picture for picture: the first pause lasts its second (an answer is no key-down to
// end it), no answer is taken as a key, and the keyboard protocol is on once it is answered.
TEST_P(StartUpAnswers, ComeAfterTheFirstPictureAndChangeNothingOfTheRun) {
  const AnswersCome answers = GetParam();
  // Every pause hurried but the first, which runs its course.
  ReferenceRun reference([](const WaitInfo& wait) {
    if (wait.purpose == WaitPurpose::pause && wait.pauses_before > 0) {
      return std::vector<Press>{key('x')};
    }
    return std::vector<Press>{};
  });
  reference.run();
  LaunchOptions options = in_kitty();
  options.replies_held = true;
  const auto launched = std::chrono::steady_clock::now();
  PtyTerminal terminal(options);

  ASSERT_TRUE(terminal.wait_for_program_to_sleep_in_poll());
  VtermScreen at_first_sleep(screen_rows, screen_columns);
  at_first_sleep.feed(terminal.transcript());
  const PictureMatch cleared =
      match_picture(at_first_sleep, reference.states().front(), ColorMode::direct_rgb);
  EXPECT_TRUE(cleared.matches) << "not yet the cleared screen:\n" << cleared.differences;

  if (answers == AnswersCome::during_the_first_pause) {
    terminal.release_replies();
  }
  Follower follower(reference, terminal, ColorMode::direct_rgb);
  ASSERT_TRUE(follower.follow_while([](int state) { return state < 1; }));
  // The pause began after the program started, and lasts at least 17 of its 18 ticks.
  const auto first_pause_ended = std::chrono::steady_clock::now() - launched;
  EXPECT_GE(first_pause_ended, std::chrono::milliseconds{930})
      << std::chrono::duration_cast<std::chrono::milliseconds>(first_pause_ended).count() << " ms";
  ASSERT_TRUE(follower.follow_to_end());
  if (answers == AnswersCome::at_the_make_menu) {
    terminal.release_replies();
  }
  terminal.type("Q");
  EXPECT_TRUE(ended_cleanly(terminal));
  const bool flags_pushed = terminal.transcript().find("\x1b[>") != std::string::npos;
  EXPECT_EQ(flags_pushed, answers != AnswersCome::never);
}

INSTANTIATE_TEST_SUITE_P(When, StartUpAnswers,
                         ::testing::Values(AnswersCome::during_the_first_pause,
                                           AnswersCome::at_the_make_menu, AnswersCome::never),
                         [](const ::testing::TestParamInfo<AnswersCome>& param_info) {
                           switch (param_info.param) {
                             case AnswersCome::during_the_first_pause:
                               return std::string("DuringTheFirstPause");
                             case AnswersCome::at_the_make_menu:
                               return std::string("AtTheMakeMenu");
                             case AnswersCome::never:
                               break;
                           }
                           return std::string("Never");
                         });

// Stopped at the make menu, then told to end as a shell's kill tells a stopped job (the signal,
// then SIGCONT, the terminal the shell's): the program ends by the signal at once, without fg,
// writes nothing more and leaves the settings as the stop put them back.
class EndingSignalToAStoppedJob : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignalToAStoppedJob, EndsTheProgramWithoutFg) {
  const int signal_number = GetParam();
  AtTheMakeMenu run(in_kitty());
  ASSERT_TRUE(run.reach());
  PtyTerminal& terminal = run.terminal();
  ASSERT_TRUE(run.stop());
  terminal.kill_stopped_job(signal_number);
  const ProgramEnd end = terminal.wait_for_end();
  ASSERT_TRUE(end.ended) << "still stopped, waiting for fg";
  EXPECT_TRUE(end.killed && end.signal_number == signal_number)
      << "killed " << end.killed << ", signal " << end.signal_number << ", status "
      << end.exit_status;
  EXPECT_TRUE(same_settings(terminal.settings(), terminal.settings_before()))
      << describe_settings(terminal.settings());
  const std::string& bytes = terminal.transcript();
  const std::size_t stop_tail_end =
      last_of(bytes, "\x1b[?25h") - 1 + std::string_view("\x1b[?25h").size();
  EXPECT_EQ(bytes.substr(stop_tail_end), "") << "written from the background";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalToAStoppedJob,
                         ::testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGUSR1),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           return std::string(sigabbrev_np(param_info.param));
                         });

// Standard error on the terminal and few descriptors left (the shell's ulimit -n): the sound
// libraries report on standard error that they cannot open theirs. Not one of their lines reaches
// the picture at any wait; they come out once the terminal is put back, whichever way: Q, a stop
// (after which the program comes back and ends with Q), a crash.
enum class PutBack : std::uint8_t { quit, stop, crash };

struct FewDescriptorsCase {
  const char* name;
  int descriptor_limit;
  PutBack put_back;
};

class FewDescriptorsLeft : public ::testing::TestWithParam<FewDescriptorsCase> {};

TEST_P(FewDescriptorsLeft, KeepTheLibrariesLinesOffThePicture) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own checks need descriptors of their own (a pipe, to see "
                  "whether memory can be read), and with none left they report a fault";
#endif
  const FewDescriptorsCase& run_case = GetParam();
  LaunchOptions options = in_xterm();
  options.audio_device_chosen_by_sdl = true;
  options.errors_on_terminal = true;
  options.descriptor_limit = run_case.descriptor_limit;
  AtTheMakeMenu run(options);
  ASSERT_TRUE(run.reach());
  PtyTerminal& terminal = run.terminal();
  constexpr std::string_view library_line = "cannot create wakeup pipe";
  const std::string& bytes = terminal.transcript();
  ASSERT_EQ(bytes.find(library_line), std::string::npos) << "on the picture";
  switch (run_case.put_back) {
    case PutBack::quit:
      terminal.type("Q");
      EXPECT_TRUE(ended_cleanly(terminal));
      break;
    case PutBack::stop: {
      const std::size_t before_stop = bytes.size();
      ASSERT_TRUE(run.stop());
      ASSERT_TRUE(terminal.wait_for_output(library_line, before_stop))
          << "the held lines were lost";
      EXPECT_GT(bytes.find(library_line), bytes.rfind("\x1b[?25h")) << "before the stop's end";
      terminal.continue_in_foreground();
      ASSERT_TRUE(run.take_frames_until_the_menu_shows_again());
      terminal.type("Q");
      EXPECT_TRUE(ended_cleanly(terminal));
      EXPECT_EQ(bytes.find(library_line, bytes.find(library_line) + 1), std::string::npos)
          << "written twice";
      return;
    }
    case PutBack::crash:
      EXPECT_TRUE(run.end_with(SIGABRT));
      EXPECT_TRUE(same_settings(terminal.settings(), terminal.settings_before()));
      break;
  }
  const std::size_t put_back = bytes.rfind("\x1b[?25h");
  ASSERT_NE(put_back, std::string::npos);
  EXPECT_GT(bytes.find(library_line), put_back);
  EXPECT_NE(bytes.find(library_line, put_back), std::string::npos) << "the held lines were lost";
}

INSTANTIATE_TEST_SUITE_P(Limits, FewDescriptorsLeft,
                         ::testing::Values(FewDescriptorsCase{"FiveAndQ", 5, PutBack::quit},
                                           FewDescriptorsCase{"SixAndQ", 6, PutBack::quit},
                                           FewDescriptorsCase{"SixAndAStop", 6, PutBack::stop},
                                           FewDescriptorsCase{"FiveAndACrash", 5, PutBack::crash}),
                         [](const ::testing::TestParamInfo<FewDescriptorsCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// z and Escape typed together at a model menu: z chooses the model, and the Escape, known as a
// key only after its timeout, waits in the queue; the comms dialog's "busy" pause that began
// after it still lasts its three seconds.
TEST(ProgramWithKeysTypedAhead, LetsALoneEscapeTypedBeforeAPauseLeaveItWhole) {
  const Press escape{KeyDown::of(KeyEvent{27, 1}), "\x1b"};
  int busy_pause = -1;
  bool after_tone = false;
  ReferenceRun reference(
      [&busy_pause, &after_tone, escape](const WaitInfo& wait) -> std::vector<Press> {
        constexpr std::size_t model_menu_wait = 3;
        if (wait.purpose == WaitPurpose::tone_end) {
          after_tone = true;
          return {};
        }
        if (wait.purpose == WaitPurpose::pause) {
          // The pause after the splash's tones runs its course, so that they have ended before the
          // model menu: no wait for a tone comes between it and the comms dialog's pause.
          const bool splash_pause = std::exchange(after_tone, false) && wait.key_waits_before == 0;
          if (wait.key_waits_before <= model_menu_wait) {
            return splash_pause ? std::vector<Press>{} : std::vector<Press>{key('x')};
          }
          if (busy_pause < 0) {
            busy_pause = static_cast<int>(wait.pauses_before);
          }
          return {};
        }
        if (wait.purpose != WaitPurpose::key_event) {
          return {};
        }
        switch (wait.key_waits_before) {
          case 0:
            return {key('\r')};
          case 1:
            return {key('M')};
          case 2:
            return {key('a')};
          case model_menu_wait:
            return {key('z'), escape};
          case model_menu_wait + 1:  // the remove prompt: the timeout dialog took the Escape
            return {key('r')};
          case model_menu_wait + 2:
            return {key('Q')};
          default:
            return {};
        }
      });
  reference.run();
  ASSERT_TRUE(reference.ended());
  ASSERT_GE(busy_pause, 0);
  for (Step& step : reference.steps()) {
    // Both keys in one write, as typed together.
    if (step.presses.size() == 2 && step.presses[1].bytes == escape.bytes) {
      step.presses = {Press{step.presses[0].key_down, "z\x1b"}};
    }
  }
  const std::size_t busy = reference.pause_states()[static_cast<std::size_t>(busy_pause)];

  // No audio device: a tone still sounding on one could hold the program in a wait long enough
  // for the Escape's timeout to run out before the pause.
  LaunchOptions options = in_xterm();
  options.with_audio_device = false;
  PtyTerminal terminal(options);
  Follower follower(reference, terminal, ColorMode::direct_rgb);
  const int busy_state = static_cast<int>(busy);
  ASSERT_TRUE(follower.follow_while([busy_state](int state) { return state < busy_state; }));
  const auto busy_shown = std::chrono::steady_clock::now();
  ASSERT_TRUE(follower.follow_while([busy_state](int state) { return state == busy_state; }));
  const auto busy_held = std::chrono::steady_clock::now() - busy_shown;
  // 55 ticks last at least 2.97 s; cut short by the Escape, the pause lasted its 50 ms timeout.
  // Seen from the test, which may be late to see the first picture on a loaded machine, half of
  // it is beyond doubt.
  EXPECT_GE(busy_held, std::chrono::milliseconds{1500})
      << std::chrono::duration_cast<std::chrono::milliseconds>(busy_held).count() << " ms";
  EXPECT_TRUE(follower.follow_to_end());
  EXPECT_TRUE(ended_cleanly(terminal));
}

// A keyboard flags answer typed or pasted at the make menu of a terminal that never offered the
// kitty protocol: no answer was awaited, so it turns nothing on.
TEST(ProgramWithStrayInput, TakesAKeyboardFlagsAnswerNobodyAskedForAsNothing) {
  AtTheMakeMenu run(in_xterm());
  ASSERT_TRUE(run.reach());
  PtyTerminal& terminal = run.terminal();
  terminal.type("\x1b[?0uQ");
  EXPECT_TRUE(ended_cleanly(terminal));
  EXPECT_EQ(terminal.transcript().find("\x1b[>"), std::string::npos) << "flags pushed";
}

// Bytes that no key sends, typed or pasted at the make menu, then Up (ignored there) and M in
// the same write: both keys come through at once, and nothing of the broken bytes does (a
// letter of it would choose a make or answer a prompt of the sequence that follows, up to Q).
class StrayInputAtTheMakeMenu : public ::testing::TestWithParam<const char*> {};

TEST_P(StrayInputAtTheMakeMenu, LetsTheKeysAfterItThrough) {
  constexpr int make_menu_wait = 1;
  constexpr int make_menu_again = 6;
  const std::string stray = GetParam();
  ReferenceRun reference([&stray](const WaitInfo& wait) -> std::vector<Press> {
    if (wait.purpose == WaitPurpose::pause) {
      return {key('x')};
    }
    if (wait.purpose != WaitPurpose::key_event) {
      return {};
    }
    switch (wait.key_waits_before) {
      case make_menu_wait:
        return {Press{KeyDown::of(KeyEvent{0, 72}), stray + "\x1b[A"}, key('M')};
      case make_menu_again:
        return {key('Q')};
      default:
        return {key('\r')};
    }
  });
  reference.run();
  ASSERT_TRUE(reference.ended());
  PtyTerminal terminal(in_xterm());
  Follower follower(reference, terminal, ColorMode::direct_rgb);
  ASSERT_TRUE(follower.follow_to_end());
  EXPECT_TRUE(ended_cleanly(terminal));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, StrayInputAtTheMakeMenu,
    ::testing::Values("\x1b[200~",                // a bracketed paste start never asked for
                      "\x1b]2;title\x07",         // an operating-system command
                      "\x1b]11;rgb:0/0/0\x1b\\",  // ended by ST
                      "\x1b]2;never ended",       // broken off by the ESC of the key after it
                      "\x1bP1+r6e616d65=787465726d\x1b\\"));  // a device control string

// Run on a terminal whose TERM says it cannot place its cursor, with standard error a file.
struct RefusedRun {
  int status = -1;
  std::string errors;
  std::string written_to_terminal;
  bool settings_kept = false;
};

RefusedRun run_in_terminal_named(const std::string& term) {
  RefusedRun run;
  const harness::PseudoTerminal terminal;
  const struct termios before = terminal.settings();
  std::array<int, 2> errors{};
  if (pipe(errors.data()) != 0) {
    return run;
  }
  const harness::ExecArguments exec_arguments(
      harness::Command{ZORVANE_BINARY, {}, {"TERM=" + term}});
  harness::Child child([&] {
    harness::take_as_standard_streams(terminal.terminal_fd(), terminal.terminal_fd(), errors[1]);
    exec_arguments.exec();
  });
  close(errors[1]);
  std::array<char, 4096> bytes{};
  ssize_t count = 0;
  struct pollfd ready {};
  ready.fd = errors[0];
  ready.events = POLLIN;
  constexpr int guard_ms = 10000;
  while (poll(&ready, 1, guard_ms) > 0 &&
         (count = read(errors[0], bytes.data(), bytes.size())) > 0) {
    run.errors.append(bytes.data(), static_cast<std::size_t>(count));
  }
  close(errors[0]);
  // A program that took the terminal on does not end by itself.
  run.status = harness::exit_status_of(child.end_with(SIGKILL)).value_or(-1);
  run.settings_kept = same_settings(before, terminal.settings());
  run.written_to_terminal = terminal.written_so_far();
  return run;
}

class TerminalThatCannotPlaceItsCursor : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalThatCannotPlaceItsCursor, IsRefusedInOneLineAndLeftUntouched) {
  const std::string term = GetParam();
  const RefusedRun run = run_in_terminal_named(term);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors,
            "zorvane: needs a terminal that can place its cursor; TERM=" + term + " cannot\n");
  EXPECT_EQ(run.written_to_terminal, "");
  EXPECT_TRUE(run.settings_kept);
}

// dumb, a glass teletype without cursor addressing, and a hard-copy teletype.
INSTANTIATE_TEST_SUITE_P(Names, TerminalThatCannotPlaceItsCursor,
                         ::testing::Values("dumb", "glasstty", "tty33"));

}  // namespace
}  // namespace zorvane::e2e
