#include "page_session.hpp"

#include <algorithm>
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

PageSession::PageSession(std::function<void()> on_news) : on_news_(std::move(on_news)) {}

SessionEnding PageSession::run(const Program& program) {
  Console console(Platform{*this, *this, clock_, tones_, *this});
  try {
    program(console);
  } catch (const SessionOver&) {
  } catch (const std::exception&) {
    // Whatever went wrong ends this page's session only.
    const std::lock_guard lock(mutex_);
    ended_ = true;
  }
  {
    const std::lock_guard lock(mutex_);
    if (hung_up_ && !ended_) {
      return *hung_up_;
    }
    ended_ = true;
  }
  tell_news();
  return SessionEnding::program_ended;
}

void PageSession::page_input(const PageInput& input) {
  const KeyDown key_down =
      input.kind == PageMessage::ctrl_break ? KeyDown::ctrl_break() : pc_key_down(input.key);
  {
    const std::lock_guard lock(mutex_);
    pending_.push(key_down);
  }
  woken_.notify_one();
}

void PageSession::hang_up(SessionEnding why) {
  {
    const std::lock_guard lock(mutex_);
    if (!hung_up_) {
      hung_up_ = why;
    }
  }
  woken_.notify_one();
}

std::vector<std::uint8_t> PageSession::take_update() {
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
  append_picture_difference(sent_, picture_, update);
  sent_ = picture_;
  if (blink_.phase() != sent_phase_) {
    sent_phase_ = blink_.phase();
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
  {
    const std::lock_guard lock(mutex_);
    picture_ = cells;
    picture_blinks_ = has_blinking_cell(cells);
    blink_.picture_shown(picture_blinks_, clock_.now());
  }
  tell_news();
}

void PageSession::show_final(const Cells& cells, CursorPlace /*cursor*/) {
  {
    const std::lock_guard lock(mutex_);
    picture_ = cells;
    picture_blinks_ = false;
    blink_.picture_shown(false, clock_.now());
  }
  tell_news();
}

std::optional<KeyDown> PageSession::next_key_down(const Wait& wait) {
  std::unique_lock lock(mutex_);
  const bool only_arrived =
      wait.purpose == WaitPurpose::poll || (wait.deadline && *wait.deadline <= clock_.now());
  while (true) {
    if (hung_up_) {
      throw SessionOver{};
    }
    if (const std::optional<KeyDown> key_down = pending_.pop()) {
      return key_down;
    }
    if (only_arrived) {
      return std::nullopt;
    }
    const Instant now = clock_.now();
    if (picture_blinks_ && blink_.toggle_if_due(now)) {
      lock.unlock();
      tell_news();
      lock.lock();
      continue;
    }
    if (wait.deadline && now >= *wait.deadline) {
      return std::nullopt;
    }
    std::optional<Instant> wake = wait.deadline;
    if (picture_blinks_ && blink_.next_toggle()) {
      wake = wake ? std::min(*wake, *blink_.next_toggle()) : *blink_.next_toggle();
    }
    if (wake) {
      woken_.wait_until(lock, clock_.to_steady(*wake));
    } else {
      woken_.wait(lock);
    }
  }
}

void PageSession::end_program(int /*status*/) {
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
  }
  tell_news();
  throw SessionOver{};
}

void PageSession::add_tone_record(const Tone* tone, UpdateRecord record) {
  {
    const std::lock_guard lock(mutex_);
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
