#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

#include "key_wait.hpp"
#include "keys.hpp"

namespace zorvane {

// Key-downs handed from the thread that receives them (a network connection's reader) to the
// waiting thread, for a platform whose input does not come through a descriptor its sleep can
// watch. Its sleep is the platform's WaitPlatform::sleep: it ends as soon as something is handed
// over, and does not begin when something was handed over since the last take. Once closed it
// stays closed: every later take says so and no sleep begins, so a close that lands between two
// looks of the waiting thread is never lost.
class KeyDownInbox {
 public:
  // The moments on the waiting thread between the inbox's locks, where another thread's call
  // may land; a seam lets a test make one land there.
  enum class Moment : std::uint8_t { before_take, before_sleep };
  using Seam = std::function<void(Moment)>;

  KeyDownInbox() = default;
  explicit KeyDownInbox(Seam seam) : seam_(std::move(seam)) {}

  // From any thread.
  void push(const KeyDown& key_down);
  // From any thread: ends the sleep without a key-down, for news the platform keeps itself.
  void wake();
  // From any thread: the other side has gone for good.
  void close();

  // On the waiting thread: everything pushed since the last take, oldest first; false once the
  // inbox is closed.
  [[nodiscard]] bool take_into(KeyWait& wait);
  void sleep(const Sleep& sleep);

 private:
  [[nodiscard]] bool has_news() const { return woken_ || closed_ || !key_downs_.empty(); }
  void at(Moment moment) const {
    if (seam_) {
      seam_(moment);
    }
  }

  Seam seam_;
  std::mutex mutex_;
  std::condition_variable news_;
  ArrivedKeyDowns key_downs_;
  bool woken_ = false;
  bool closed_ = false;
};

}  // namespace zorvane
