#pragma once

// One-shot timers on the monotonic clock.

#include <chrono>
#include <memory>

namespace platform {

// A timer that expires once, at its deadline. Expiry is latched: Wait returns
// as soon as the deadline has passed, however late it is called.
class OneShotTimer {
 public:
  virtual ~OneShotTimer() = default;
  // Blocks the calling thread, using no processor time, until the timer has expired.
  virtual void Wait() = 0;
  // Whether the timer has expired, without waiting.
  [[nodiscard]] virtual bool Expired() = 0;
};

// A running timer whose deadline is d from now on the monotonic clock, which
// changes of the wall-clock time do not move. A d of 0 or less expires at
// once; a deadline beyond the clock's range (a signed 64-bit count of
// nanoseconds) never comes.
[[nodiscard]] std::unique_ptr<OneShotTimer> NewOneShotTimer(std::chrono::seconds d);

}  // namespace platform
