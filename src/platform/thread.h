#pragma once

// Work done on a second thread: the one way the programs start one to wait
// for.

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

// Runs first on this thread and second on another at once, or after first
// where no thread can be started.
void AtOnce(const std::function<void()>& first, const std::function<void()>& second);

}  // namespace platform
