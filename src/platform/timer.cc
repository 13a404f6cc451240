#include "platform/timer.h"

#include <time.h>
#include <cerrno>
#include <limits>

namespace platform {
namespace {

constexpr std::int64_t NanosPerSecond = 1'000'000'000;

// The deadline is kept, not a running countdown: the waiting thread sleeps
// until that instant, so an expiry that came before Wait is seen at once.
class MonotonicTimer final : public OneShotTimer {
 public:
  explicit MonotonicTimer(std::int64_t deadline) : deadline(deadline) {}

  void Wait() override {
    if (deadline <= 0) return;
    timespec at{};
    at.tv_sec = static_cast<time_t>(deadline / NanosPerSecond);
    at.tv_nsec = static_cast<long>(deadline % NanosPerSecond);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
  }

  bool Expired() override { return MonotonicNow() >= deadline; }

 private:
  std::int64_t deadline;
};

}  // namespace

std::int64_t MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * NanosPerSecond + now.tv_nsec;
}

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max()
               : std::numeric_limits<std::int64_t>::min();
}

std::int64_t SaturatingMul(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  return (a < 0) == (b < 0) ? std::numeric_limits<std::int64_t>::max()
                            : std::numeric_limits<std::int64_t>::min();
}

std::int64_t Deadline(std::int64_t now, std::int64_t d) {
  return d <= 0 ? now : SaturatingAdd(now, d);
}

std::unique_ptr<OneShotTimer> NewOneShotTimer(std::int64_t d) {
  return std::make_unique<MonotonicTimer>(Deadline(MonotonicNow(), d));
}

}  // namespace platform
