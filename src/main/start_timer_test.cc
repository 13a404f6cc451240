/*
 * Checks the order of events in StartTimer: prompt, wait for a line, then start the limit. Input
 * and output are strings, and a fake timer notes the duration asked for and the input still unread
 * at that moment, so no test waits for real time to pass.
 */
#include "main/start_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "main/settings.h"
#include "support/streams.h"

namespace {

using test_support::StringReader;
using test_support::StringWriter;

// A timer that only records how it was asked for, and what of the input had
// been read by then.
class FakeTimer final : public Timer {
 public:
  explicit FakeTimer(const StringReader& input) : input(input) {}

  std::unique_ptr<platform::OneShotTimer> NewTimer(std::chrono::seconds d) override {
    durations.push_back(d);
    // Copied at the moment of the call: this is what shows that the wait was over before the limit
    // began.
    restAtStart = input.Rest();
    return std::make_unique<Elapsed>();
  }

  std::vector<std::chrono::seconds> durations;
  // Empty until a timer is asked for, which keeps "never called" apart from "called with all input
  // read".
  std::optional<std::string> restAtStart;

 private:
  // StartTimer hands the timer back without using it, so one that has already expired will do.
  struct Elapsed final : platform::OneShotTimer {
    void Wait() override {}
    bool Expired() override { return true; }
  };
  const StringReader& input;
};

class StartTimerTest : public testing::Test {
 protected:
  // The limit is a global, and other tests count on its default of 30.
  void TearDown() override { TimerSeconds = TimerFlagValue; }
};

TEST_F(StartTimerTest, PromptsThenStartsTheLimitOnlyOnceTheWaitIsOver) {
  struct Case {
    std::string input, restAtStart;
  };
  // The wait takes blanks up to and including the first line feed and no more: "10\n" must remain
  // for the first answer.
  const Case cases[] = {
      {"\n10\n", "10\n"},
      {"  \t\r\n10\n", "10\n"},
      {"", ""},
      {"yes\n10\n", "es\n10\n"},  // a stray word ends the wait at its first character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    StringReader r(c.input);
    StringWriter w;
    FakeTimer timer(r);
    EXPECT_NE(StartTimer(w, r, timer), nullptr);
    EXPECT_EQ(w.Writes(), std::vector<std::string>{"Ready to start?"});
    EXPECT_EQ(timer.durations, std::vector<std::chrono::seconds>{std::chrono::seconds(30)});
    EXPECT_EQ(timer.restAtStart, c.restAtStart);
  }
}

TEST_F(StartTimerTest, StartsTheLimitOfTheSetting) {
  constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();
  // Zero, negative and extreme limits must arrive unchanged. They are compared in whole seconds,
  // as Max would overflow 64 bits in a finer unit.
  for (std::int64_t seconds : {std::int64_t{1}, std::int64_t{0}, std::int64_t{-5}, Max, Min}) {
    TimerSeconds = seconds;
    StringReader r("\n");
    StringWriter w;
    FakeTimer timer(r);
    (void)StartTimer(w, r, timer);  // the fake's timer is of no further use
    EXPECT_EQ(timer.durations, std::vector<std::chrono::seconds>{std::chrono::seconds(seconds)});
  }
}

TEST_F(StartTimerTest, IgnoresAFailingTerminalOrOutput) {
  StringReader r("");
  // With both the prompt and the wait failing, one timer must still be started.
  r.FailAt(0, "read /dev/stdin: input/output error");
  StringWriter w("write /dev/stdout: no space left on device");
  FakeTimer timer(r);
  EXPECT_NE(StartTimer(w, r, timer), nullptr);
  EXPECT_EQ(timer.durations.size(), 1u);
}

}  // namespace
