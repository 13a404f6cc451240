#include "platform/timer.h"

#include <time.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace platform {
namespace {

using std::chrono::nanoseconds;

nanoseconds MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + nanoseconds(now.tv_nsec);
}

// A non-negative duration as the system takes one.
timespec ToTimespec(nanoseconds d) {
  auto whole = std::chrono::floor<std::chrono::seconds>(d);
  timespec t{};
  t.tv_sec = static_cast<time_t>(whole.count());
  t.tv_nsec = static_cast<long>((d - whole).count());
  return t;
}

// now + d, held to the clock's range: a deadline too far for a signed 64-bit
// count of nanoseconds becomes the last one the clock can tell, which never
// comes, instead of wrapping around to one that has passed.
nanoseconds Deadline(nanoseconds now, std::chrono::seconds d) {
  if (d.count() <= 0) return now;
  std::int64_t span = 0;
  std::int64_t at = 0;
  if (__builtin_mul_overflow(std::int64_t{d.count()}, nanoseconds::period::den, &span) ||
      __builtin_add_overflow(std::int64_t{now.count()}, span, &at)) {
    return nanoseconds::max();
  }
  return nanoseconds(at);
}

// The deadline is kept, not a running countdown: the waiting thread sleeps
// until that instant, so an expiry that came before Wait is seen at once.
class MonotonicTimer final : public OneShotTimer {
 public:
  explicit MonotonicTimer(nanoseconds deadline) : deadline(deadline) {}

  void Wait() override {
#if QUIZ_HAVE_CLOCK_NANOSLEEP
    const timespec at = ToTimespec(deadline);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
#else
    // Sleeps of at most a day at a time, on the same monotonic clock: a
    // deadline at the end of the clock's range must not overflow the sleep.
    for (nanoseconds now = MonotonicNow(); now < deadline; now = MonotonicNow()) {
      const timespec span =
          ToTimespec(std::min<nanoseconds>(deadline - now, std::chrono::hours(24)));
      (void)nanosleep(&span, nullptr);  // an interrupted sleep is taken up again
    }
#endif
  }

  bool Expired() override { return MonotonicNow() >= deadline; }

 private:
  nanoseconds deadline;
};

}  // namespace

std::unique_ptr<OneShotTimer> NewOneShotTimer(std::chrono::seconds d) {
  return std::make_unique<MonotonicTimer>(Deadline(MonotonicNow(), d));
}

}  // namespace platform
