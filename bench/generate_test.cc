/*
 * Checks that generated text is repeatable, large enough and loads without error into as many
 * problems as Generate counted, and that mixed text holds its special cases.
 */
#include "generate.h"

#include <gtest/gtest.h>

#include "problem/load.h"
#include "support/streams.h"

namespace {

TEST(Generate, WritesValidProblemFilesThatAreTheSameEveryTime) {
  for (bench::Kind kind : {bench::Kind::Short, bench::Kind::Mixed, bench::Kind::Clean}) {
    std::string text = bench::Generate(kind, 1 << 20);
    EXPECT_EQ(text, bench::Generate(kind, 1 << 20));
    EXPECT_GE(text.size(), 1u << 20);
    // Run again with a sink that drops the text, just for the record count.
    std::uint64_t records = bench::Generate(kind, 1 << 20, [](std::string_view) {});
    test_support::StringReader r(text);
    problem::LoadedProblems loaded = problem::ReadProblems(r);
    EXPECT_FALSE(loaded.error) << *loaded.error;
    EXPECT_EQ(loaded.problems.size(), records);
  }
  std::string mixed = bench::Generate(bench::Kind::Mixed, 4096);
  for (std::string_view part : {"\"\"", "\r\n", ",\nline two", "\xC3\xA9"}) {
    EXPECT_NE(mixed.find(part), std::string::npos) << part;
  }
}

}  // namespace
