#include "page_session.hpp"

#include <exception>
#include <utility>

#include "browser_keys.hpp"

namespace zorvane::browser {

namespace {

// Thrown through the program to end its thread: the program ended, or the page went.
struct SessionOver {};

// The tones a page that does not read may fall behind by; past it they are dropped for one
// silence, since the page could not play them in time anyway.
constexpr std::size_t most_tone_bytes = 4096;

}  // namespace

PageSession::PageSession(std::function<void()> on_news, KeyDownInbox::Seam seam)
    : on_news_(std::move(on_news)), inbox_(std::move(seam)) {}

SessionEnding PageSession::run(const Program& program) {
  Console console(Platform{*this, *this, clock_, tones_, *this});
  try {
    program(console);
  } catch (const SessionOver&) {
  } catch (const std::exception& error) {
    // Whatever went wrong ends this page's session only.
    fail(error.what());
  } catch (...) {
    fail("an exception of no standard type");
  }
  bool failed = false;
  {
    const std::lock_guard lock(mutex_);
    if (hung_up_ && !ended_) {
      return *hung_up_;
    }
    ended_ = true;
    failed = !failure_.empty();
  }
  tell_news();
  return failed ? SessionEnding::program_failed : SessionEnding::program_ended;
}

void PageSession::fail(std::string_view what) {
  const std::lock_guard lock(mutex_);
  ended_ = true;
  failure_ = what.empty() ? "an exception that says nothing" : std::string(what);
}

std::string PageSession::failure() const {
  const std::lock_guard lock(mutex_);
  return failure_;
}

void PageSession::page_input(const PageInput& input) {
  inbox_.push(input.kind == PageMessage::ctrl_break ? KeyDown::ctrl_break()
                                                    : pc_key_down(input.key));
}

void PageSession::hang_up(SessionEnding why) {
  {
    const std::lock_guard lock(mutex_);
    if (!hung_up_) {
      hung_up_ = why;
    }
  }
  inbox_.close();
}

std::vector<std::uint8_t> PageSession::take_update() {
  // Cleared before the state is read: a change arriving later signals again, at worst for an empty
  // update, where clearing afterwards could lose it.
  news_told_.store(false);
  std::vector<std::uint8_t> update;
  const std::lock_guard lock(mutex_);
  if (!picture_sent_) {
    // The page starts from a black screen, not from the blank screen's grey spaces.
    for (Cell& cell : sent_.all()) {
      cell = Cell{0, 0};
    }
    picture_sent_ = true;
  }
  // Only the latest picture counts, so two shows between updates send one difference; tone records
  // are all kept, in order.
  append_picture_difference(sent_, picture_, update);
  sent_ = picture_;
  if (phase_ != sent_phase_) {
    sent_phase_ = phase_;
    append_blink_phase(sent_phase_, update);
  }
  update.insert(update.end(), tone_records_.begin(), tone_records_.end());
  tone_records_.clear();
  if (ended_ && !end_sent_) {
    end_sent_ = true;
    append_record(UpdateRecord::end, update);
  }
  return update;
}

void PageSession::show(const Cells& cells) {
  key_wait_.picture_shown(cells);
  {
    const std::lock_guard lock(mutex_);
    picture_ = cells;
    // Copied under the lock so that take_update need not touch key_wait_, which the program's side
    // uses without it.
    phase_ = key_wait_.blink_phase();
  }
  tell_news();
}

void PageSession::show_final(const Cells& cells, CursorPlace /*cursor*/) {
  key_wait_.blink_stopped();
  {
    const std::lock_guard lock(mutex_);
    picture_ = cells;
    phase_ = key_wait_.blink_phase();
  }
  tell_news();
}

std::optional<KeyDown> PageSession::next_key_down(const Wait& wait) {
  return key_wait_.next_key_down(wait, *this);
}

void PageSession::take_arrived() {
  if (!inbox_.take_into(key_wait_)) {
    throw SessionOver{};
  }
}

void PageSession::show_blink_phase() {
  {
    const std::lock_guard lock(mutex_);
    phase_ = key_wait_.blink_phase();
  }
  tell_news();
}

void PageSession::end_program(int /*status*/) {
  {
    const std::lock_guard lock(mutex_);
    // Set before the throw, so run reports a program that ended even if a hang-up comes meanwhile.
    ended_ = true;
  }
  tell_news();
  throw SessionOver{};
}

void PageSession::add_tone_record(const Tone* tone, UpdateRecord record) {
  {
    const std::lock_guard lock(mutex_);
    // Tested before appending, so the backlog can pass the limit by one record; the next call then
    // leaves just a silence and its own record.
    if (tone_records_.size() > most_tone_bytes) {
      tone_records_.clear();
      append_record(UpdateRecord::silence, tone_records_);
    }
    if (tone != nullptr) {
      append_tone(*tone, tone_records_);
    } else {
      append_record(record, tone_records_);
    }
  }
  tell_news();
}

void PageSession::tell_news() {
  // Only the call that turns the flag on signals, and with mutex_ released, so on_news_ may call
  // take_update directly.
  if (!news_told_.exchange(true)) {
    on_news_();
  }
}

void PageSession::PageTones::queue(const Tone& tone) {
  timing_.queue(tone);
  session_.add_tone_record(&tone, UpdateRecord::tone);
}

TimerCycles PageSession::PageTones::time_until_queued_starts() const {
  return timing_.time_until_queued_starts();
}

void PageSession::PageTones::withdraw_queued() {
  // Asked before timing_ withdraws the tone, while it still knows of one; with none queued the
  // page is sent nothing.
  if (timing_.queued_start()) {
    session_.add_tone_record(nullptr, UpdateRecord::withdraw);
  }
  timing_.withdraw_queued();
}

void PageSession::PageTones::stop() {
  if (timing_.time_left() > TimerCycles::zero()) {
    session_.add_tone_record(nullptr, UpdateRecord::silence);
  }
  timing_.stop();
}

}  // namespace zorvane::browser
