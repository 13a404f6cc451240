/*
 * Feeds ReadCSV from strings in memory, once with a good record and once with a faulty one.
 */
#include "main/read_csv.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fatal_report.h"
#include "support/streams.h"

namespace {

using test_support::StringReader;

TEST(ReadCSV, MakesAQuizWithACountOfZero) {
  StringReader r("5+5,10\n");
  quiz::Quiz q = ReadCSV(r);
  EXPECT_EQ(q.RightAnswers(), 0);
  ASSERT_EQ(q.Problems().size(), 1u);
  EXPECT_EQ(q.Problems().begin()->answer, "10");
}

TEST(ReadCSV, EndsTheProcessOnAFault) {
  StringReader r("q,a\nq2,a2,x\n");
  EXPECT_EXIT(
      (void)ReadCSV(r), testing::ExitedWithCode(1),
      test_support::FatalReport("Error reading CSV: record on line 2: wrong number of fields"));
}

}  // namespace
