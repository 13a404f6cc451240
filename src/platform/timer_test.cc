#include "platform/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

namespace {

using std::chrono::seconds;

TEST(OneShotTimer, ExpiresAtOnceOnlyForADurationOfZeroOrLess) {
  constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t seconds;
    bool expired;
  };
  const Case cases[] = {
      {0, true},
      {-1, true},
      {Min, true},  // no wrap-around to a far deadline
      {1, false},
      {9'223'372'036, false},  // the last whole second a 64-bit count of nanoseconds holds
      {9'223'372'037, false},  // beyond it: held to the end of the clock, never to the past
      {Max, false},
  };
  for (const Case& c : cases) {
    auto timer = platform::NewOneShotTimer(seconds(c.seconds));
    EXPECT_EQ(timer->Expired(), c.expired) << c.seconds;
  }
}

TEST(OneShotTimer, WaitReturnsOnceExpiredAndStaysLatched) {
  auto timer = platform::NewOneShotTimer(seconds(0));
  timer->Wait();
  EXPECT_TRUE(timer->Expired());
  timer->Wait();  // latched: a second wait returns at once
}

}  // namespace
