#pragma once

// One-shot timers on the monotonic clock.

#include <cstdint>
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

// Nanoseconds on the monotonic clock, which changes of the wall-clock time do not move.
[[nodiscard]] std::int64_t MonotonicNow();

// a + b and a * b, held to the range of int64 instead of overflowing.
[[nodiscard]] std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b);
[[nodiscard]] std::int64_t SaturatingMul(std::int64_t a, std::int64_t b);

// The deadline of a timer of d nanoseconds started at now: now itself for d of
// 0 or less, else now + d held to the clock's range.
[[nodiscard]] std::int64_t Deadline(std::int64_t now, std::int64_t d);

// A running timer whose deadline is now + d nanoseconds: d of 0 or less expires
// at once, and a deadline beyond the clock's range never comes.
[[nodiscard]] std::unique_ptr<OneShotTimer> NewOneShotTimer(std::int64_t d);

}  // namespace platform
