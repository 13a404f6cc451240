#include "platform/thread.h"

#include <utility>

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
  started = false;
}

void AtOnce(const std::function<void()>& first, const std::function<void()>& second) {
  Thread other(second);
  first();
  if (!other.Started()) second();
}

}  // namespace platform
