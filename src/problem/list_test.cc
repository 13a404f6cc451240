#include "problem/list.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<std::string, std::string>> Contents(const problem::List& list) {
  std::vector<std::pair<std::string, std::string>> all;
  for (problem::Problem p : list) all.emplace_back(p.question, p.answer);
  return all;
}

TEST(ProblemList, KeepsProblemsInOrder) {
  using namespace std::string_literals;
  problem::List list;
  EXPECT_TRUE(list.empty());
  const std::string big(100000, 'b');  // a length of three bytes
  ASSERT_TRUE(list.Append({"5+5", "10"}));
  ASSERT_TRUE(list.Append({"", ""}));
  ASSERT_TRUE(list.Append({"nul\0inside"s, big}));
  ASSERT_TRUE(list.Append({"last", "1"}));
  list.Shrink();
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(Contents(list), (std::vector<std::pair<std::string, std::string>>{
                                {"5+5", "10"}, {"", ""}, {"nul\0inside"s, big}, {"last", "1"}}));
}

TEST(ProblemList, CompactsTextsThatLieInItsOwnBlock) {
  // As the file reader does: the fields lie in the block, after what is held.
  const std::string file = "5+5,10\n\"a\",b,c\n";
  platform::Region block;
  ASSERT_TRUE(block.Reserve(file.size()));
  file.copy(block.data(), file.size());
  const char* at = block.data();
  problem::List list(std::move(block));
  ASSERT_TRUE(list.Append({{at, 3}, {at + 4, 2}}));
  ASSERT_TRUE(list.Append({{at + 8, 1}, {at + 11, 1}}));
  EXPECT_EQ(Contents(list),
            (std::vector<std::pair<std::string, std::string>>{{"5+5", "10"}, {"a", "b"}}));
  EXPECT_EQ(list.begin()->question.data(), at);  // held in place, not copied elsewhere
}

}  // namespace
