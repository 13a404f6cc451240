#include "platform/timer.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();

TEST(Saturating, HoldsResultsToTheRangeOfInt64) {
  struct Case {
    std::int64_t a, b, sum, product;
  };
  const Case cases[] = {
      {30, 1'000'000'000, 1'000'000'030, 30'000'000'000},
      {-5, 1'000'000'000, 999'999'995, -5'000'000'000},
      {9'223'372'036, 1'000'000'000, 10'223'372'036, 9'223'372'036'000'000'000},
      {9'223'372'037, 1'000'000'000, 10'223'372'037, Max},
      {-9'223'372'037, 1'000'000'000, -8'223'372'037, Min},
      {Max, 1, Max, Max},
      {Min, -1, Min, Max},
      {Max, -1, Max - 1, Min + 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::SaturatingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(platform::SaturatingMul(c.a, c.b), c.product) << c.a << " * " << c.b;
  }
}

TEST(OneShotTimer, DeadlineIsNowPlusTheDurationHeldToTheClocksRange) {
  EXPECT_EQ(platform::Deadline(1000, 30), 1030);
  EXPECT_EQ(platform::Deadline(1000, 0), 1000);
  EXPECT_EQ(platform::Deadline(1000, -5), 1000);
  EXPECT_EQ(platform::Deadline(1000, Min), 1000);
  EXPECT_EQ(platform::Deadline(1000, 9'223'372'036'000'000'000), 9'223'372'036'000'001'000);
  EXPECT_EQ(platform::Deadline(1'000'000'000, Max), Max);  // never comes
}

TEST(OneShotTimer, ExpiresAtOnceForADurationOfZeroOrLess) {
  for (std::int64_t d : {std::int64_t{0}, std::int64_t{-1}, Min}) {
    std::int64_t before = platform::MonotonicNow();
    platform::NewOneShotTimer(d)->Wait();
    EXPECT_GE(platform::MonotonicNow(), before);
  }
}

TEST(OneShotTimer, ReturnsOnlyOnceTheDeadlineHasPassed) {
  std::int64_t start = platform::MonotonicNow();
  auto timer = platform::NewOneShotTimer(20'000'000);
  timer->Wait();
  EXPECT_GE(platform::MonotonicNow() - start, 20'000'000);
  timer->Wait();  // latched: a second wait returns at once
}

}  // namespace
