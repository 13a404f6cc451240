#include "problem/list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>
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
  const std::string big(100000, 'b');  // a length kept aside
  ASSERT_TRUE(list.Append({"5+5", "10"}));
  ASSERT_TRUE(list.Append({"", ""}));
  ASSERT_TRUE(list.Append({"nul\0inside"s, big}));
  ASSERT_TRUE(list.Append({"last", "1"}));
  list.Shrink();
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(Contents(list), (std::vector<std::pair<std::string, std::string>>{
                                {"5+5", "10"}, {"", ""}, {"nul\0inside"s, big}, {"last", "1"}}));
}

// A length is a byte up to 254, and kept in a list of its own from 255 on;
// the first few problems' lengths are kept aside whatever they are. Texts at
// each edge, as questions, as answers and as both, among the first problems
// and again among later ones, read back whole.
TEST(ProblemList, KeepsTextsAtEveryEdgeOfTheLengthCoding) {
  std::vector<std::pair<std::string, std::string>> problems{{std::string(300, 'f'), "1"}};
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t n : {0u, 254u, 255u, 256u, 1u << 21}) {
      const std::string text(n, static_cast<char>('a' + problems.size() / 2));
      problems.emplace_back(text, "1");
      problems.emplace_back("q", text);
      problems.emplace_back(text, text);
    }
  }
  problem::List list;
  for (const auto& [question, answer] : problems) ASSERT_TRUE(list.Append({question, answer}));
  list.Shrink();
  const auto got = Contents(list);
  ASSERT_EQ(got.size(), problems.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].first.size(), problems[i].first.size());
    EXPECT_EQ(got[i].second.size(), problems[i].second.size());
    EXPECT_TRUE(got[i] == problems[i]);
  }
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

// Texts of every short length, moved from just behind their place and up to
// the block's very end, where a move of 16 bytes at once would read past it.
TEST(ProblemList, CompactsShortTextsUpToTheEndOfItsBlock) {
  std::string file, expected;
  std::vector<std::pair<std::size_t, std::size_t>> fields;  // start, length
  for (std::size_t n = 0; n <= 20; ++n) {
    for (std::size_t i = 0; i < n; ++i) file += static_cast<char>('a' + (n + i) % 26);
    fields.emplace_back(file.size() - n, n);
    file += ',';
  }
  platform::Region block;
  ASSERT_TRUE(block.Reserve(file.size()));
  // The last field ends where the block ends.
  const std::size_t offset = block.capacity() - file.size() + 1;
  file.copy(block.data() + offset, file.size() - 1);
  char* at = block.data() + offset;
  problem::List list(std::move(block));
  std::vector<std::pair<std::string, std::string>> want;
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
    std::string_view q(at + fields[i].first, fields[i].second);
    std::string_view a(at + fields[i + 1].first, fields[i + 1].second);
    want.emplace_back(q, a);
    ASSERT_TRUE(list.Append({q, a}));
  }
  EXPECT_EQ(Contents(list), want);
}

TEST(ProblemList, JoinsAListWhoseTextsLieBehindItsOwn) {
  const std::string file = "5+5,10\n\"a\",b\n";
  platform::Region block;
  ASSERT_TRUE(block.Reserve(file.size()));
  file.copy(block.data(), file.size());
  char* at = block.data();
  problem::List whole(std::move(block));
  problem::List first(std::span<char>(at, 7));
  problem::List second(std::span<char>(at + 7, file.size() - 7));
  ASSERT_TRUE(first.Append({{at, 3}, {at + 4, 2}}));
  ASSERT_TRUE(second.Append({{at + 8, 1}, {at + 11, 1}}));
  ASSERT_TRUE(whole.Join(std::move(first)));
  ASSERT_TRUE(whole.Join(std::move(second)));
  EXPECT_EQ(whole.size(), 2u);
  EXPECT_EQ(Contents(whole),
            (std::vector<std::pair<std::string, std::string>>{{"5+5", "10"}, {"a", "b"}}));
  EXPECT_EQ(whole.begin()->question.data(), at);
}

// A list joins only texts that lie in its own block, behind its own, with
// room between for the lengths it will write there; else it refuses, and
// neither list changes.
TEST(ProblemList, RefusesToJoinTextsWithoutRoomOrOutsideItsBlock) {
  platform::Region block;
  ASSERT_TRUE(block.Reserve(64));
  char* at = block.data();
  for (int i = 0; i < 64; ++i) at[i] = static_cast<char>('A' + i % 26);
  // Nine problems of one byte each, back to back: their lengths are kept
  // aside, so they need no room between them. A tenth right behind them has
  // no room for its lengths.
  problem::List whole(std::span<char>(at, 32));
  for (int i = 0; i < 18; i += 2) ASSERT_TRUE(whole.Append({{at + i, 1}, {at + i + 1, 1}}));
  const auto held = Contents(whole);
  problem::List close(std::span<char>(at + 18, 2));
  ASSERT_TRUE(close.Append({{at + 18, 1}, {at + 19, 1}}));
  EXPECT_FALSE(whole.Join(std::move(close)));
  EXPECT_EQ(Contents(whole), held);
  EXPECT_EQ(Contents(close), (std::vector<std::pair<std::string, std::string>>{{"S", "T"}}));
  // Texts past the end of the list's part.
  problem::List outside(std::span<char>(at + 40, 12));
  ASSERT_TRUE(outside.Append({{at + 40, 6}, {at + 46, 6}}));
  EXPECT_FALSE(whole.Join(std::move(outside)));
  EXPECT_EQ(Contents(whole), held);
  EXPECT_EQ(outside.size(), 1u);
}

// A list of a part of another list's block fills that part and no more, and
// hands back none of its pages: they are the owner's.
TEST(ProblemList, APartNeitherGrowsNorGivesBackItsOwnersMemory) {
  platform::Region block;
  ASSERT_TRUE(block.Reserve(64));
  const std::size_t capacity = block.capacity();
  char* at = block.data();
  std::memcpy(at, "abcdef", 6);
  problem::List part(std::span<char>(at, 4));
  EXPECT_FALSE(part.Append({{at, 3}, {at + 3, 3}}));  // six bytes of text in a part of four
  EXPECT_TRUE(part.empty());
  ASSERT_TRUE(part.Append({{at, 2}, {at + 2, 2}}));
  part.Shrink();
  EXPECT_EQ(Contents(part), (std::vector<std::pair<std::string, std::string>>{{"ab", "cd"}}));
  EXPECT_EQ(block.capacity(), capacity);
  EXPECT_EQ(std::string(at + 4, 2), "ef");
}

}  // namespace
