#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "../blink.hpp"
#include "../platform.hpp"
#include "../steady_clock.hpp"
#include "key_decoder.hpp"
#include "modifier_watch.hpp"
#include "picture_writer.hpp"
#include "signal_relay.hpp"
#include "terminal_profile.hpp"
#include "terminal_session.hpp"

namespace zorvane {

// The console's display, key source and way out on a terminal: the 80 x 25 cells at the
// terminal's top left, the keys it sends, and the terminal put back as it was on every way out.
class TerminalPlatform final : public Display, public KeySource, public ProgramExit {
 public:
  struct Connection {
    terminal::TerminalEndpoints endpoints;
    std::string term;
    std::string colorterm;
  };

  // On standard input and output, named by $TERM and $COLORTERM. Nothing when they are no
  // terminal; one line on standard error says so.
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

  [[nodiscard]] const terminal::TerminalProfile& profile() const { return profile_; }
  [[nodiscard]] bool uses_keyboard_protocol() const { return keyboard_protocol_; }

 private:
  enum class Ending : std::uint8_t {
    after_final_picture,  // the last picture and the cursor are in place
    cut_short,            // a signal, a stop or a lost terminal: the cursor goes below the picture
  };

  // The key-downs decoded and not yet taken, oldest first.
  class PendingKeys {
   public:
    void push(KeyDown key_down);
    std::optional<KeyDown> pop();

   private:
    static constexpr std::size_t capacity = 256;
    std::array<KeyDown, capacity> ring_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
  };

  TerminalPlatform(const SteadyClock& clock, std::unique_ptr<terminal::TerminalSession> session,
                   std::unique_ptr<terminal::SignalRelay> signals,
                   terminal::TerminalProfile profile);

  void start();
  void take_input();
  void handle(const terminal::DecodedInput& input);
  void expire_escape(Instant now);
  void service_signals();
  void redraw_whole();
  void draw(bool whole);
  void suspend();
  void resume();
  void start_keyboard_protocol();
  void wait_for_device_reply(TimerCycles limit);
  void wait_until(std::optional<Instant> until, bool is_deadline);
  void watch_modifiers(Instant now);
  [[nodiscard]] std::optional<Instant> next_wake(const Wait& wait) const;
  void restore_terminal(Ending ending);
  [[nodiscard]] std::string cut_short_tail() const;
  void write_out(std::string_view bytes);
  [[noreturn]] void end_by_signal(int signal_number);
  [[noreturn]] void lose_terminal();

  const SteadyClock& clock_;
  std::unique_ptr<terminal::TerminalSession> session_;
  std::unique_ptr<terminal::SignalRelay> signals_;
  terminal::TerminalProfile profile_;
  terminal::PictureWriter writer_;
  terminal::KeyDecoder decoder_;
  terminal::BlinkTimer blink_;
  terminal::ModifierWatch modifier_watch_;
  Instant next_modifier_look_{0};
  terminal::TerminalSize size_;
  Cells picture_;
  bool has_picture_ = false;
  bool picture_blinks_ = false;
  bool keyboard_protocol_ = false;
  bool flags_pushed_ = false;
  int device_replies_ = 0;
  int frames_written_ = 0;
  Instant last_input_at_{0};
  PendingKeys pending_;
  terminal::DecodedInputs decoded_;
  std::string input_;
  std::string output_;
  bool notice_shown_ = false;
  bool final_picture_shown_ = false;
  bool terminal_lost_ = false;
  bool restored_ = false;
};

}  // namespace zorvane
