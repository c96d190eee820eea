#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "../key_wait.hpp"
#include "../platform.hpp"
#include "../steady_clock.hpp"
#include "key_decoder.hpp"
#include "modifier_watch.hpp"
#include "picture_writer.hpp"
#include "terminal_link.hpp"
#include "terminal_profile.hpp"
#include "terminal_session.hpp"

namespace zorvane {

// The console's display, key source and way out on a terminal: the 80 x 25 cells at the
// terminal's top left, the keys it sends, and the terminal put back as it was on every way out.
class TerminalPlatform final : public Display,
                               public KeySource,
                               public ProgramExit,
                               private WaitPlatform {
 public:
  struct Connection {
    terminal::TerminalEndpoints endpoints;
    std::string term;
    std::string colorterm;
    std::string screen_session{};  // $STY
    std::string tmux{};            // $TMUX
  };

  // On standard input and output, named by $TERM, $COLORTERM, $STY and $TMUX. Nothing when they are
  // no terminal; one line on standard error says so.
  static std::unique_ptr<TerminalPlatform> open(const SteadyClock& clock);
  static std::unique_ptr<TerminalPlatform> open(const SteadyClock& clock,
                                                const Connection& connection);

  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;
  TerminalPlatform(TerminalPlatform&&) = delete;
  TerminalPlatform& operator=(TerminalPlatform&&) = delete;
  // The terminal put back, where no way out has done it yet.
  ~TerminalPlatform() override;

  void show(const Cells& cells) override;
  void show_final(const Cells& cells, CursorPlace cursor) override;
  std::optional<KeyDown> next_key_down(const Wait& wait) override;
  [[noreturn]] void end_program(int status) override;

 private:
  enum class Ending : std::uint8_t {
    after_final_picture,  // the last picture and the cursor are in place
    cut_short,            // a signal, a stop or a lost terminal: the cursor goes below the picture
  };
  enum class Phase : std::uint8_t { starting, running, leaving };
  // Whether the terminal is in the program's settings, or put back for the shell by a stop.
  enum class Holding : std::uint8_t { held, given_back };
  enum class Repaint : std::uint8_t { changes, whole };

  TerminalPlatform(const SteadyClock& clock, std::unique_ptr<terminal::TerminalLink> link,
                   terminal::TerminalProfile profile);

  // The wait's input and sleep: keys, deadlines and signals (terminal_platform.cpp).
  void take_arrived() override;
  [[nodiscard]] std::optional<Instant> own_wake() const override;
  void sleep(const Sleep& sleep) override;
  void show_blink_phase() override;
  void start_modifier_watch(const Wait& wait);
  void take_input();
  void handle(const terminal::DecodedInput& input);
  void expire_escape(Instant now);
  void watch_modifiers(Instant now);
  void act_on_signals();
  void wait_for_device_reply(TimerCycles limit);
  void redraw_whole();
  void draw(Repaint repaint);
  void write_out(std::string_view bytes);

  // The terminal's lifecycle (terminal_lifecycle.cpp).
  void enter();
  void suspend();
  void resume();
  void wait_for_foreground();
  void leave(Ending ending);
  void put_back(Ending ending);
  void start_keyboard_protocol();
  [[nodiscard]] std::string cut_short_tail() const;
  [[noreturn]] void end_by_signal(int signal_number);
  [[noreturn]] void lose_terminal();

  const SteadyClock& clock_;
  std::unique_ptr<terminal::TerminalLink> link_;
  terminal::TerminalSession& session_;
  terminal::TerminalProfile profile_;
  terminal::PictureWriter writer_;
  terminal::KeyDecoder decoder_;
  // The key-downs decoded and not yet taken, and the blink rhythm.
  KeyWait key_wait_;
  terminal::ModifierWatch modifier_watch_;
  Instant next_modifier_look_{0};
  terminal::TerminalSize size_;
  Cells picture_;
  bool has_picture_ = false;
  bool keyboard_protocol_ = false;
  // The keyboard flags query is out and neither its answer nor the answer to the device
  // attributes query that followed it (the number of that answer) has come.
  bool keyboard_reply_awaited_ = false;
  int keyboard_query_answered_by_ = 0;
  bool flags_pushed_ = false;
  int device_queries_ = 0;
  int device_replies_ = 0;
  int frames_written_ = 0;
  Instant last_input_at_{0};
  terminal::DecodedInputs decoded_;
  std::string input_;
  std::string output_;
  bool notice_shown_ = false;
  bool final_picture_shown_ = false;
  bool terminal_lost_ = false;
  Phase phase_ = Phase::starting;
  Holding holding_ = Holding::held;
};

}  // namespace zorvane
