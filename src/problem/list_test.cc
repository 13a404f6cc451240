#include "problem/list.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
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
  const std::string big(100000, 'b');  // a long length
  ASSERT_TRUE(list.Append({"5+5", "10"}));
  ASSERT_TRUE(list.Append({"", ""}));
  ASSERT_TRUE(list.Append({"nul\0inside"s, big}));
  ASSERT_TRUE(list.Append({"last", "1"}));
  list.Shrink();
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(Contents(list), (std::vector<std::pair<std::string, std::string>>{
                                {"5+5", "10"}, {"", ""}, {"nul\0inside"s, big}, {"last", "1"}}));
}

// A length is a byte up to 254, and kept in a list of its own from 255 on.
// Texts at each edge, as questions, as answers and as both, read back whole.
TEST(ProblemList, KeepsTextsAtEveryEdgeOfTheLengthCoding) {
  std::vector<std::pair<std::string, std::string>> problems{{std::string(300, 'f'), "1"}};
  for (std::size_t n : {0u, 254u, 255u, 256u, 1u << 21}) {
    const std::string text(n, static_cast<char>('a' + problems.size() / 2));
    problems.emplace_back(text, "1");
    problems.emplace_back("q", text);
    problems.emplace_back(text, text);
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

// A block that holds a file, as the file reader leaves it.
struct File {
  explicit File(const std::string& text) {
    EXPECT_TRUE(block.Reserve(text.size() + 1));
    text.copy(block.data(), text.size());
    at = block.data();
  }
  // The bytes at [from, to), and fields of the texts at the offsets given.
  std::span<char> Bytes(std::size_t from, std::size_t to) const { return {at + from, to - from}; }
  std::array<std::string_view, 2> P(std::size_t q, std::size_t qSize, std::size_t a,
                                    std::size_t aSize) const {
    return {{{at + q, qSize}, {at + a, aSize}}};
  }
  platform::Region block;
  char* at;
};

// Records as the file reader hands them on: plain ones stay as they stand,
// quoted ones are packed into their own bytes, and the line ends between
// them (empty lines, a CR LF) are passed over; the last record may end
// without a line end, or with a carriage return that ends the text.
TEST(ProblemList, KeepsRecordsInTheirOwnBytes) {
  //                  0         1            2
  //                  0123456 789 0123456789 012345 6789
  const std::string text = "5+5,10\r\n\n\"a,b\",c,d\r\n\r\nq,a,b\nq,\"x\"";
  File f(text);
  problem::List list(std::move(f.block));
  ASSERT_TRUE(list.Keep(f.Bytes(0, 8), f.P(0, 3, 4, 2), true));
  ASSERT_TRUE(list.Keep(f.Bytes(9, 20), f.P(10, 3, 15, 1), false));
  ASSERT_TRUE(list.Keep(f.Bytes(22, 28), f.P(22, 1, 24, 1), true));
  ASSERT_TRUE(list.Keep(f.Bytes(28, 33), f.P(28, 1, 31, 1), false));  // packed, it fills them
  list.Shrink();
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(Contents(list), (std::vector<std::pair<std::string, std::string>>{
                                {"5+5", "10"}, {"a,b", "c"}, {"q", "a"}, {"q", "x"}}));
  EXPECT_EQ(list.begin()->question.data(), f.at);  // in place, not copied elsewhere

  // A text may end in a carriage return, or in a third field; empty quoted
  // texts pack to nothing.
  File last("\"\",\"\"\nx,y\r");
  problem::List ending(std::move(last.block));
  ASSERT_TRUE(ending.Keep(last.Bytes(0, 6), last.P(1, 0, 4, 0), false));
  ASSERT_TRUE(ending.Keep(last.Bytes(6, 10), last.P(6, 1, 8, 1), true));
  EXPECT_EQ(Contents(ending),
            (std::vector<std::pair<std::string, std::string>>{{"", ""}, {"x", "y"}}));
  File third("x,y,z");
  problem::List wide(std::move(third.block));
  ASSERT_TRUE(wide.Keep(third.Bytes(0, 5), third.P(0, 1, 2, 1), true));
  EXPECT_EQ(Contents(wide), (std::vector<std::pair<std::string, std::string>>{{"x", "y"}}));
  // A carriage return before a comma is the text's own; before the line
  // feed, the line end's.
  File returns("q\r,a\r\n");
  problem::List kept(std::move(returns.block));
  ASSERT_TRUE(kept.Keep(returns.Bytes(0, 6), returns.P(0, 2, 3, 1), true));
  EXPECT_EQ(Contents(kept), (std::vector<std::pair<std::string, std::string>>{{"q\r", "a"}}));
}

TEST(ProblemList, JoinsPartsWhoseRecordsLieBehindItsOwn) {
  File f("5+5,10\n1,2\n\n\"a\",b\nc,d");
  problem::List whole(std::move(f.block));
  problem::List first(f.Bytes(0, 12));
  problem::List second(f.Bytes(12, 21));
  ASSERT_TRUE(first.KeepPlain(f.Bytes(0, 11), 2));  // a run of two plain records
  ASSERT_TRUE(second.Keep(f.Bytes(12, 18), f.P(13, 1, 16, 1), false));
  ASSERT_TRUE(second.KeepPlain(f.Bytes(18, 21), 1));
  ASSERT_TRUE(whole.Join(std::move(first)));
  ASSERT_TRUE(whole.Join(std::move(second)));
  EXPECT_EQ(whole.size(), 4u);
  EXPECT_EQ(Contents(whole), (std::vector<std::pair<std::string, std::string>>{
                                 {"5+5", "10"}, {"1", "2"}, {"a", "b"}, {"c", "d"}}));
  EXPECT_EQ(whole.begin()->question.data(), f.at);
}

// A list keeps only records that lie in its own bytes, behind those held
// with nothing but line ends between, and packs only a record whose bytes
// can hold it packed; it joins only entries that lie so in its own block.
// Else it refuses, and nothing changes.
TEST(ProblemList, RefusesRecordsAndPartsOutsideItsBytes) {
  File f("ab,c\nde,f\ngh,i\n");
  problem::List part(f.Bytes(0, 10));
  EXPECT_FALSE(part.Keep(f.Bytes(5, 10), f.P(5, 2, 8, 1), true));  // after other bytes
  File lone("a,b\n\rq,c\n");  // a carriage return alone is no line end
  problem::List crs(lone.Bytes(0, 10));
  ASSERT_TRUE(crs.Keep(lone.Bytes(0, 4), lone.P(0, 1, 2, 1), true));
  EXPECT_FALSE(crs.Keep(lone.Bytes(5, 10), lone.P(5, 1, 7, 1), true));
  ASSERT_TRUE(part.Keep(f.Bytes(0, 5), f.P(0, 2, 3, 1), true));
  EXPECT_FALSE(part.Keep(f.Bytes(0, 5), f.P(0, 2, 3, 1), true));      // over those held
  EXPECT_FALSE(part.Keep(f.Bytes(10, 15), f.P(10, 2, 13, 1), true));  // past the part
  EXPECT_FALSE(part.KeepPlain(f.Bytes(5, 15), 2));
  EXPECT_FALSE(part.Keep(f.Bytes(5, 10), f.P(5, 2, 8, 1), false));  // no room for a head
  EXPECT_EQ(std::string(f.at, 15), "ab,c\nde,f\ngh,i\n");
  EXPECT_EQ(Contents(part), (std::vector<std::pair<std::string, std::string>>{{"ab", "c"}}));

  problem::List before(f.Bytes(0, 5));
  ASSERT_TRUE(before.Keep(f.Bytes(0, 5), f.P(0, 2, 3, 1), true));
  EXPECT_FALSE(part.Join(std::move(before)));  // over what is held
  problem::List outside(f.Bytes(10, 15));
  ASSERT_TRUE(outside.Keep(f.Bytes(10, 15), f.P(10, 2, 13, 1), true));
  EXPECT_FALSE(part.Join(std::move(outside)));  // past the list's part
  problem::List whole(f.Bytes(0, 15));
  ASSERT_TRUE(whole.Keep(f.Bytes(0, 5), f.P(0, 2, 3, 1), true));
  EXPECT_FALSE(whole.Join(std::move(outside)));  // after other bytes
  EXPECT_EQ(Contents(part), (std::vector<std::pair<std::string, std::string>>{{"ab", "c"}}));
  EXPECT_EQ(Contents(whole), (std::vector<std::pair<std::string, std::string>>{{"ab", "c"}}));
  EXPECT_EQ(outside.size(), 1u);
}

// A list of a part of another list's block fills that part and no more, and
// hands back none of its pages: they are the owner's.
TEST(ProblemList, APartNeitherGrowsNorGivesBackItsOwnersMemory) {
  File f("ab,cdef");
  const std::size_t capacity = f.block.capacity();
  problem::List part(f.Bytes(0, 5));
  EXPECT_FALSE(part.Append({"abc", "def"}));  // nine bytes packed in a part of five
  EXPECT_TRUE(part.empty());
  ASSERT_TRUE(part.Keep(f.Bytes(0, 4), f.P(0, 2, 3, 1), true));
  part.Shrink();
  EXPECT_EQ(Contents(part), (std::vector<std::pair<std::string, std::string>>{{"ab", "c"}}));
  EXPECT_EQ(f.block.capacity(), capacity);
  EXPECT_EQ(std::string(f.at + 4, 3), "def");
}

}  // namespace
