#pragma once

// The quiz: its problems, asked in order, and the count of right answers.

#include <atomic>
#include <cstdint>

#include "platform/io.h"
#include "problem/list.h"

namespace quiz {

// The problems never change once the quiz is made; the count of right answers
// is atomic, so the time-out watcher may print the results from its own thread
// while Run waits for an answer on the main thread. Not copyable or movable:
// the watcher holds a reference.
class Quiz {
 public:
  explicit Quiz(problem::List problems) : problems(std::move(problems)) {}
  Quiz(const Quiz&) = delete;
  Quiz& operator=(const Quiz&) = delete;

  // Asks every problem once, in order, on w, reading each answer from r and
  // counting the right ones, then prints the result line. Prints nothing else.
  // Call once, on one thread.
  void Run(platform::Writer& w, platform::Reader& r);

  // Prints "You got N questions right!\n" with the count of this moment, in one
  // write whose failure is ignored. Safe from any thread, also during Run.
  void PrintResults(platform::Writer& w) const;

  [[nodiscard]] const problem::List& Problems() const { return problems; }
  [[nodiscard]] std::int64_t RightAnswers() const { return rightAnswers.load(); }

 private:
  const problem::List problems;
  std::atomic<std::int64_t> rightAnswers{0};
};

}  // namespace quiz
