#include "quiz/quiz.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/streams.h"

namespace {

using test_support::StringReader;
using test_support::StringWriter;

problem::List Problems(std::initializer_list<problem::Problem> problems) {
  problem::List list;
  for (const problem::Problem& p : problems) EXPECT_TRUE(list.Append(p));
  return list;
}

TEST(Quiz, RunAsksEveryQuestionInOrderAndCountsRightAnswers) {
  quiz::Quiz q(Problems({{"5+5", "10"}, {"1+1", "2"}, {"Capital of France?", "Paris"}}));
  StringReader r("10\n3\n  Paris\r\n");
  StringWriter w;
  q.Run(w, r);
  EXPECT_EQ(w.Writes(), (std::vector<std::string>{"5+5: ", "1+1: ", "Capital of France?: ",
                                                  "You got 2 questions right!\n"}));
  EXPECT_EQ(q.RightAnswers(), 2);
  EXPECT_EQ(r.Rest(), "");
}

TEST(Quiz, RunWithoutProblemsPrintsTheResultAndReadsNothing) {
  quiz::Quiz q(Problems({}));
  StringReader r("10\n");
  StringWriter w;
  q.Run(w, r);
  EXPECT_EQ(w.Text(), "You got 0 questions right!\n");
  EXPECT_EQ(r.Reads(), 0u);
}

TEST(Quiz, RunReadsOnlyTheLinesOfItsAnswers) {
  quiz::Quiz q(Problems({{"a", "1"}, {"b", "2"}}));
  StringReader r("1\n2\nleft for others\n");
  StringWriter w;
  q.Run(w, r);
  EXPECT_EQ(r.Rest(), "left for others\n");
}

TEST(Quiz, PrintResultsIgnoresAFailedWrite) {
  quiz::Quiz q(Problems({}));
  StringWriter w("write /dev/stdout: no space left on device");
  q.PrintResults(w);  // returns: the process goes on to its end
  EXPECT_EQ(w.Attempts(), 1u);
}

// The time-out watcher prints the results from its own thread while the quiz
// waits for an answer; it must see every answer judged so far.
TEST(Quiz, PrintResultsFromAnotherThreadSeesTheCountOfThatMoment) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  platform::FdReader r(fds[0], "pipe");
  StringWriter ignored;
  quiz::Quiz q(Problems({{"a", "1"}, {"b", "2"}, {"c", "3"}}));
  std::thread run([&] { q.Run(ignored, r); });

  ASSERT_EQ(write(fds[1], "1\n2\n", 4), 4);
  // Bounded, so that a count that never comes fails the test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (q.RightAnswers() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(q.RightAnswers(), 2);
  StringWriter watcher;
  q.PrintResults(watcher);
  EXPECT_EQ(watcher.Text(), "You got 2 questions right!\n");

  ASSERT_EQ(write(fds[1], "3\n", 2), 2);
  run.join();
  EXPECT_EQ(q.RightAnswers(), 3);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
