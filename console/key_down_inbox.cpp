#include "key_down_inbox.hpp"

#include <chrono>

namespace zorvane {

void KeyDownInbox::push(const KeyDown& key_down) {
  {
    const std::lock_guard lock(mutex_);
    key_downs_.push(key_down);
  }
  news_.notify_one();
}

void KeyDownInbox::wake() {
  {
    const std::lock_guard lock(mutex_);
    woken_ = true;
  }
  news_.notify_one();
}

void KeyDownInbox::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  news_.notify_all();
}

bool KeyDownInbox::take_into(KeyWait& wait) {
  at(Moment::before_take);
  const std::lock_guard lock(mutex_);
  while (const std::optional<KeyDown> key_down = key_downs_.pop()) {
    wait.arrive(*key_down);
  }
  woken_ = false;
  return !closed_;
}

void KeyDownInbox::sleep(const Sleep& sleep) {
  at(Moment::before_sleep);
  std::unique_lock lock(mutex_);
  const auto news = [this] { return has_news(); };
  if (!sleep.span) {
    news_.wait(lock, news);
    return;
  }
  // Nanoseconds are fine enough for a deadline's sleep as they stand; any other is rounded up
  // so that it never ends just short of its moment.
  const std::chrono::nanoseconds rounding{sleep.wake_for == WakeFor::deadline ? 0 : 1};
  news_.wait_for(lock, to_nanoseconds(*sleep.span) + rounding, news);
}

}  // namespace zorvane
