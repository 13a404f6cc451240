#include "main/start_timer.h"

#include <thread>

#include "main/settings.h"
#include "platform/process.h"
#include "scan/line_scan.h"

std::unique_ptr<platform::OneShotTimer> quizTimer::NewTimer(std::chrono::seconds d) {
  return platform::NewOneShotTimer(d);
}

std::unique_ptr<platform::OneShotTimer> StartTimer(platform::Writer& w, platform::Reader& r,
                                                   Timer& timer) {
  // A prompt that cannot be written leaves nothing to do about it: the
  // question that follows reports the failing output.
  (void)w.Write("Ready to start?");
  // Whatever ends the wait ends it: a line feed, the end of input, a stray
  // word, even a failing terminal. The user meets the rest at the first answer.
  (void)scan::ScanBlankLine(r);
  return timer.NewTimer(std::chrono::seconds(TimerSeconds));
}

namespace {

// The end of a quiz whose time ran out: the result on a line of its own.
[[noreturn]] void TimeUp(const quiz::Quiz& q) {
  // Like the result line after it, ignored when it fails: the quiz ends either way.
  (void)platform::Stdout().Write("\n");
  q.PrintResults(platform::Stdout());
  platform::DiscardTypedInput();  // a half-typed answer is the quiz's, not the shell's
  platform::Exit(0);
}

}  // namespace

void StartWatcher(std::unique_ptr<platform::OneShotTimer> timer, const quiz::Quiz& q) {
  // A limit that has run out already (one of 0 or less) ends the quiz before
  // its first question, every time, instead of racing it.
  if (timer->Expired()) TimeUp(q);
  // Detached: a joinable thread that is destroyed aborts the process, and the
  // main thread must be free to end the process without waiting for this one.
  std::thread([timer = std::move(timer), &q] {
    timer->Wait();
    TimeUp(q);
  }).detach();
}
