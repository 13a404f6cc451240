#pragma once

// The start prompt, the time limit and the time-out watcher.

#include <chrono>
#include <memory>

#include "platform/io.h"
#include "platform/timer.h"
#include "quiz/quiz.h"

// Makes running one-shot timers; tests put a stand-in in its place.
class Timer {
 public:
  virtual ~Timer() = default;
  // A new one-shot timer, already running, that expires d from now.
  [[nodiscard]] virtual std::unique_ptr<platform::OneShotTimer> NewTimer(
      std::chrono::seconds d) = 0;
};

// The platform's timer, on the monotonic clock.
struct quizTimer final : Timer {
  [[nodiscard]] std::unique_ptr<platform::OneShotTimer> NewTimer(std::chrono::seconds d) override;
};

// Prints "Ready to start?" on w, waits for a line of blanks on r (whatever ends
// the wait, a failure included, ends it), and only then starts the time limit
// of TimerSeconds through timer. Returns the running timer.
[[nodiscard]] std::unique_ptr<platform::OneShotTimer> StartTimer(platform::Writer& w,
                                                                 platform::Reader& r, Timer& timer);

// Starts the time-out watcher beside the calling thread: when timer expires it
// prints a line feed and the results of q on standard output and ends the
// process with status 0, whatever the other thread is doing. Nothing waits for
// it, and q must live until the process ends. A timer that has expired already
// ends the process here, on the calling thread.
void StartWatcher(std::unique_ptr<platform::OneShotTimer> timer, const quiz::Quiz& q);
