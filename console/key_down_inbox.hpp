#pragma once

#include <condition_variable>
#include <mutex>

#include "key_wait.hpp"
#include "keys.hpp"

namespace zorvane {

// Key-downs handed from the thread that receives them (a network connection's reader) to the
// waiting thread, for a platform whose input does not come through a descriptor its sleep can
// watch. Its sleep is the platform's WaitPlatform::sleep: it ends as soon as something is handed
// over, and does not begin when something was handed over since the last take.
class KeyDownInbox {
 public:
  // From any thread.
  void push(const KeyDown& key_down);
  // From any thread: ends the sleep without a key-down, for news the platform keeps itself (the
  // other side went away).
  void wake();

  // On the waiting thread: everything pushed since the last take, oldest first.
  void take_into(KeyWait& wait);
  void sleep(const Sleep& sleep);

 private:
  [[nodiscard]] bool has_news() const { return woken_ || !key_downs_.empty(); }

  std::mutex mutex_;
  std::condition_variable news_;
  ArrivedKeyDowns key_downs_;
  bool woken_ = false;
};

}  // namespace zorvane
