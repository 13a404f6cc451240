#pragma once

// Work done on a second thread: the one way the programs start one to wait
// for.

#include <cstddef>
#include <functional>

#include <pthread.h>

namespace platform {

// Runs work on a thread of its own, from construction until Join or the
// destructor, which wait for it to end. Where no thread can be started the
// work is not run at all: Started() says so, and the caller does it itself.
class Thread {
 public:
  explicit Thread(std::function<void()> work);
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread() { Join(); }

  [[nodiscard]] bool Started() const { return started; }
  // Waits for the work to end; at once where it was never started.
  void Join();

 private:
  std::function<void()> work;
  pthread_t id{};
  bool started = false;
};

// Runs work(i) for each i below count, on this thread and up to threads - 1
// others at once, each taking the next item not yet taken as it is free;
// on this one alone where no thread can be started.
void AtOnce(std::size_t count, unsigned threads, const std::function<void(std::size_t item)>& work);

// The processors this process may run on, at least 1.
[[nodiscard]] unsigned UsableCores();

// The threads worth starting for work that holds up to `descriptors` files
// open at once on each: one a processor this process may run on, fewer
// where its limit of open files leaves no room for them all beside the 16
// that the rest of the process may hold; at least 1.
[[nodiscard]] unsigned ThreadsWithin(unsigned descriptors);

// Runs work(i, worker) for each i below count on up to `threads` threads of
// their own (worker: which of them, from 0), a batch of consecutive items at
// a time, and done(i) on this thread for each i in order, once work(i) has
// ended; work runs at most `ahead` items beyond the last done. Where no
// thread can be started, this one does each work then its done in turn, as
// worker 0. work must not throw.
void InOrder(std::size_t count, unsigned threads, std::size_t batch, std::size_t ahead,
             const std::function<void(std::size_t item, unsigned worker)>& work,
             const std::function<void(std::size_t item)>& done);

}  // namespace platform
