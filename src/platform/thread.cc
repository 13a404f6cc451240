/*
 * Hands work to a POSIX thread through the object's address, and joins it once.
 */
#include "platform/thread.h"

#include <utility>

namespace platform {

Thread::Thread(std::function<void()> work) : work(std::move(work)) {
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

void AtOnce(const std::function<void()>& first, const std::function<void()>& second) {
  Thread other(second);
  first();
  if (!other.Started()) second();
}

}  // namespace platform
