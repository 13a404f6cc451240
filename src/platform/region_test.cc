#include "platform/region.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/streams.h"

namespace {

using testing_streams::StringReader;

std::string Text(const platform::Contents& c) { return {c.text.data(), c.size}; }

TEST(Region, GrowsKeepingItsContents) {
  platform::Region r;
  ASSERT_TRUE(r.Reserve(10));
  std::memcpy(r.data(), "0123456789", 10);
  ASSERT_TRUE(r.Reserve(std::size_t{64} << 20));
  EXPECT_GE(r.capacity(), std::size_t{64} << 20);
  EXPECT_EQ(std::string(r.data(), 10), "0123456789");
  r.Shrink(10);
  EXPECT_LT(r.capacity(), std::size_t{64} << 20);
  EXPECT_EQ(std::string(r.data(), 10), "0123456789");

  platform::Region moved(std::move(r));
  EXPECT_EQ(r.data(), nullptr);
  EXPECT_EQ(std::string(moved.data(), 10), "0123456789");
}

TEST(ReadAll, ReadsEverythingWhateverTheSizeHintSays) {
  const std::string text(200000, 'x');
  struct Case {
    std::optional<std::uint64_t> hint;
    std::size_t chunk;
  };
  // No hint (a pipe), an exact one, one too small (the file grew), one too large.
  const Case cases[] = {{std::nullopt, 4096}, {200000, SIZE_MAX}, {10, 777}, {1 << 22, 65536}};
  for (const Case& c : cases) {
    StringReader r(text, c.chunk);
    if (c.hint) r.WithSizeHint(*c.hint);
    platform::Contents got = platform::ReadAll(r);
    EXPECT_FALSE(got.error);
    EXPECT_EQ(Text(got), text);
  }
}

TEST(ReadAll, KeepsWhatCameBeforeAFailure) {
  StringReader r("q,a\nq2,", 3);
  r.FailAt(5, "read test.csv: input/output error");
  platform::Contents got = platform::ReadAll(r);
  EXPECT_EQ(got.error, "read test.csv: input/output error");
  EXPECT_EQ(Text(got), "q,a\nq");
}

TEST(ReadAll, ReadsAnEmptyStream) {
  StringReader r("");
  platform::Contents got = platform::ReadAll(r);
  EXPECT_FALSE(got.error);
  EXPECT_EQ(got.size, 0u);
}

}  // namespace
