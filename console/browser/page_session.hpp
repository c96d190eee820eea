#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../blink.hpp"
#include "../console.hpp"
#include "../key_down_inbox.hpp"
#include "../key_wait.hpp"
#include "../platform.hpp"
#include "../silent_tone_player.hpp"
#include "../steady_clock.hpp"
#include "page_wire.hpp"

// The console on a page in a browser: the display, key source, tone player and way out of one
// page's session. The program runs in a thread of its own; the network, in another thread, hands
// in the page's keys and takes the updates for the page whenever it can send one, so a page that
// reads slowly gets fewer, later pictures rather than a growing queue.
namespace zorvane::browser {

enum class SessionEnding : std::uint8_t {
  program_ended,   // Q at the make menu, the Ctrl+Break ending
  page_left,       // the page closed, or its connection broke
  server_stopped,  // the server was told to stop
  program_failed,  // an exception ended the program (PageSession::failure says which)
};

// What a session runs: the whole program on a console.
using Program = std::function<void(Console&)>;

class PageSession final : public Display,
                          public KeySource,
                          public ProgramExit,
                          public WaitPlatform {
 public:
  // on_news is called from the program's thread, outside any lock, when an update waits to be
  // taken; it is called once until take_update has been called again. The seam is the inbox's,
  // for tests.
  explicit PageSession(std::function<void()> on_news, KeyDownInbox::Seam seam = {});

  // The program from the start-up until it ends or the page goes; in the session's own thread.
  SessionEnding run(const Program& program);

  // What ended the program when it failed; empty otherwise. Read once run has returned.
  [[nodiscard]] std::string failure() const;

  // From the network's thread.
  void page_input(const PageInput& input);
  void hang_up(SessionEnding why);
  // Everything the page has not yet been sent, as one update; empty when nothing is new.
  std::vector<std::uint8_t> take_update();

  // The platform's side, in the program's thread.
  void show(const Cells& cells) override;
  void show_final(const Cells& cells, CursorPlace cursor) override;
  std::optional<KeyDown> next_key_down(const Wait& wait) override;
  [[noreturn]] void end_program(int status) override;

  // The wait's side: the page's keys come through the inbox, and its sleep is the inbox's.
  void take_arrived() override;
  [[nodiscard]] std::optional<Instant> own_wake() const override { return std::nullopt; }
  void sleep(const Sleep& sleep) override { inbox_.sleep(sleep); }
  void show_blink_phase() override;

 private:
  // The page's tones: the timing of the silent player, and each tone sent on to the page.
  class PageTones final : public TonePlayer {
   public:
    PageTones(const Clock& clock, PageSession& session) : timing_(clock), session_(session) {}
    void queue(const Tone& tone) override;
    [[nodiscard]] TimerCycles time_until_queued_starts() const override;
    void withdraw_queued() override;
    void stop() override;

   private:
    SilentTonePlayer timing_;
    PageSession& session_;
  };

  void add_tone_record(const Tone* tone, UpdateRecord record);
  void tell_news();
  void fail(std::string_view what);

  const SteadyClock clock_;
  PageTones tones_{clock_, *this};
  std::function<void()> on_news_;
  std::atomic<bool> news_told_{false};

  // Closed when the page hangs up: the one mark of it that the program's thread looks at.
  KeyDownInbox inbox_;
  KeyWait key_wait_{clock_};

  // What the program's thread leaves for the network's.
  mutable std::mutex mutex_;
  Cells picture_;
  BlinkPhase phase_ = BlinkPhase::shown;
  Cells sent_;
  bool picture_sent_ = false;
  BlinkPhase sent_phase_ = BlinkPhase::shown;
  std::vector<std::uint8_t> tone_records_;
  bool ended_ = false;
  bool end_sent_ = false;
  std::optional<SessionEnding> hung_up_;
  std::string failure_;
};

}  // namespace zorvane::browser
