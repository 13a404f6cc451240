#include "platform/thread.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

Thread::Thread(std::function<void()> work) : work(std::move(work)) {
#if QUIZ_FUZZING
  // A fuzz target runs millions of inputs, and the sanitizers keep some
  // memory of every thread that ever ran: there, none is started, and each
  // caller does the work itself, as where none can be.
  return;
#endif
  void* (*run)(void*) = [](void* self) -> void* {
    static_cast<Thread*>(self)->work();
    return nullptr;
  };
  started = pthread_create(&id, nullptr, run, this) == 0;
}

void Thread::Join() {
  if (!started) return;
  pthread_join(id, nullptr);
  // Cleared so that the destructor's Join does not join the same thread twice.
  started = false;
}

void AtOnce(std::size_t count, unsigned threads,
            const std::function<void(std::size_t item)>& work) {
  std::atomic<std::size_t> next = 0;
  auto take = [&] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::unique_ptr<Thread>> others;
  std::size_t more = std::min<std::size_t>(count, threads);
  for (std::size_t t = 1; t < more; ++t) others.push_back(std::make_unique<Thread>(take));
  take();
  // Each thread ends once no item is left to take: joined, they have all
  // ended theirs.
  others.clear();
}

unsigned UsableCores() {
#if QUIZ_HAVE_CPU_COUNT
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
#endif
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

unsigned ThreadsWithin(unsigned descriptors) {
  unsigned threads = UsableCores();
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return threads;
  rlim_t room = limit.rlim_cur > 16 ? (limit.rlim_cur - 16) / std::max(descriptors, 1U) : 0;
  return static_cast<unsigned>(std::clamp<rlim_t>(room, 1, threads));
}

void InOrder(std::size_t count, unsigned threads, std::size_t batch, std::size_t ahead,
             const std::function<void(std::size_t, unsigned)>& work,
             const std::function<void(std::size_t)>& done) {
  // Each side wakes the other only where it waits: the reporting thread
  // for the item it is to do next, a worker for room ahead (at least one
  // item, or no work would ever start).
  ahead = std::max<std::size_t>(ahead, 1);
  std::mutex mutex;
  std::condition_variable finished, room;
  std::vector<char> ended(count, 0);
  std::size_t claimed = 0, reported = 0;
  unsigned waiting = 0;  // workers waiting for room
  auto worker = [&](unsigned self) {
    for (;;) {
      std::size_t from = 0, to = 0;
      {
        std::unique_lock lock(mutex);
        ++waiting;
        room.wait(lock, [&] { return claimed == count || claimed < reported + ahead; });
        --waiting;
        if (claimed == count) return;
        from = claimed;
        to = std::min(count, from + batch);
        claimed = to;
      }
      for (std::size_t i = from; i < to; ++i) {
        work(i, self);
        bool next = false;
        {
          std::lock_guard lock(mutex);
          ended[i] = 1;
          // The reporting thread, caught up with this batch, waits for its
          // end: woken once a batch, not once an item.
          next = i + 1 == to && reported >= from;
        }
        if (next) finished.notify_one();
      }
    }
  };
  std::vector<std::unique_ptr<Thread>> pool;
  for (unsigned t = 0; t < threads; ++t) {
    auto thread = std::make_unique<Thread>([&worker, t] { worker(t); });
    if (!thread->Started()) break;
    pool.push_back(std::move(thread));
  }
  if (pool.empty()) {
    for (std::size_t i = 0; i < count; ++i) {
      work(i, 0);
      done(i);
    }
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    {
      // Waiting, it waits for the end of the batch of the item it is to do
      // next, which one worker works in order.
      std::unique_lock lock(mutex);
      if (ended[i] == 0) {
        std::size_t last = std::min(count, (i / batch + 1) * batch) - 1;
        finished.wait(lock, [&] { return ended[last] != 0; });
      }
    }
    done(i);
    bool wake = false;
    {
      std::lock_guard lock(mutex);
      reported = i + 1;
      wake = waiting > 0;
    }
    if (wake) room.notify_all();
  }
}

}  // namespace platform
