/*
 * Checks the fatal report's line for fixed times, then runs Fatal itself for its exit status and
 * output.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include "support/fatal_report.h"

namespace {

// A std::tm counts years from 1900 and months from 0, so March 2026 is stored as 126 and 2;
// FatalLine adds both back.
std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(FatalReport, IsOneStampedLine) {
  EXPECT_EQ(platform::FatalLine("Could not open file", "open q.csv: no such file or directory",
                                At(2026, 3, 7, 9, 5, 1)),
            "2026/03/07 09:05:01 Could not open file open q.csv: no such file or directory\n");
  // Year 987 is filled to four digits, and second 60, a leap second, is printed as it stands.
  EXPECT_EQ(platform::FatalLine("Error reading CSV:", "record on line 4: wrong number of fields",
                                At(987, 12, 31, 23, 59, 60)),
            "0987/12/31 23:59:60 Error reading CSV: record on line 4: wrong number of fields\n");
  EXPECT_EQ(platform::FatalLine("m", "e", At(12345, 1, 1, 0, 0, 0)), "12345/01/01 00:00:00 m e\n");
  // A clock set before year 0: the sign, then four digits still.
  EXPECT_EQ(platform::FatalLine("m", "e", At(-7, 1, 1, 0, 0, 0)), "-0007/01/01 00:00:00 m e\n");
}

// EXPECT_EXIT runs the call in a child process, so the test program outlives it.
TEST(FatalReport, EndsTheProcessWithStatusOne) {
  EXPECT_EXIT(platform::Fatal("Could not open file", "open x: no such file or directory"),
              testing::ExitedWithCode(1),
              test_support::FatalReport("Could not open file open x: no such file or directory"));
}

}  // namespace
