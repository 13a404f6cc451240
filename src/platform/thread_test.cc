#include "platform/thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace {

// Each item is done once, in order, after its work; work runs no further
// ahead than asked, on the threads asked for (none: this one alone).
TEST(InOrder, DoesEachItemInOrderOnceItsWorkHasEnded) {
  struct Case {
    std::size_t count;
    unsigned threads;
    std::size_t batch, ahead;
  };
  const Case cases[] = {{0, 4, 8, 32},   {1, 4, 8, 32},   {1000, 4, 8, 32}, {1000, 3, 1, 3},
                        {57, 8, 100, 1}, {200, 0, 8, 32}, {20, 2, 1, 0},    {100, 1, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " on " + std::to_string(c.threads));
    std::vector<std::atomic<int>> worked(c.count);
    std::atomic<std::size_t> reported{0};
    std::atomic<bool> tooFar{false}, badWorker{false};
    std::vector<std::size_t> order;
    platform::InOrder(
        c.count, c.threads, c.batch, c.ahead,
        [&](std::size_t i, unsigned worker) {
          if (i >= reported.load() + c.ahead + c.batch) tooFar = true;
          if (worker >= std::max(c.threads, 1U)) badWorker = true;
          ++worked[i];
        },
        [&](std::size_t i) {
          EXPECT_EQ(worked[i].load(), 1) << i;
          order.push_back(i);
          reported = i + 1;
        });
    ASSERT_EQ(order.size(), c.count);
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(order[i], i);
    EXPECT_FALSE(tooFar);
    EXPECT_FALSE(badWorker);
  }
}

// Each item is worked once, on no more threads than asked for (0 and 1:
// this one alone), this one among them.
TEST(AtOnce, WorksEachItemOnceOnTheThreadsAskedFor) {
  struct Case {
    std::size_t count;
    unsigned threads;
  };
  const Case cases[] = {{0, 4}, {1, 4}, {3, 8}, {1000, 4}, {50, 1}, {50, 0}};
  const pthread_t self = pthread_self();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " on " + std::to_string(c.threads));
    std::vector<std::atomic<int>> worked(c.count);
    std::mutex mutex;
    std::vector<pthread_t> seen;
    platform::AtOnce(c.count, c.threads, [&](std::size_t i) {
      ++worked[i];
      std::lock_guard lock(mutex);
      if (std::none_of(seen.begin(), seen.end(),
                       [](pthread_t t) { return pthread_equal(t, pthread_self()); }))
        seen.push_back(pthread_self());
    });
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(worked[i].load(), 1) << i;
    EXPECT_LE(seen.size(), std::max<std::size_t>(1, std::min<std::size_t>(c.count, c.threads)));
    if (c.threads <= 1 && c.count > 0) {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_TRUE(pthread_equal(seen[0], self));
    }
  }
}

// The cores counted are those the process may run on, not all the machine's
// (where the system says which those are).
TEST(UsableCores, CountsTheProcessorsThisThreadMayUse) {
  EXPECT_GE(platform::UsableCores(), 1U);
#if QUIZ_HAVE_CPU_COUNT
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(static_cast<std::size_t>(sched_getcpu()), &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  unsigned counted = platform::UsableCores();
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(counted, 1U);
#endif
}

// As many threads as processors, but no more than a low limit of open files
// leaves room for, beside the 16 the rest of the process may hold.
TEST(ThreadsWithin, LeavesRoomInTheLimitOfOpenFiles) {
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  struct rlimit low = before;
  low.rlim_cur = 26;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  unsigned two = platform::ThreadsWithin(2), many = platform::ThreadsWithin(100);
  low.rlim_cur = 10;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  unsigned none = platform::ThreadsWithin(1);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
  EXPECT_EQ(none, 1U);
  EXPECT_EQ(two, std::min(platform::UsableCores(), 5U));
  EXPECT_EQ(many, 1U);
  EXPECT_EQ(platform::ThreadsWithin(1),
            std::min<rlim_t>(platform::UsableCores(), before.rlim_cur == RLIM_INFINITY
                                                          ? platform::UsableCores()
                                                          : before.rlim_cur - 16));
}

}  // namespace
