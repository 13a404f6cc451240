#include "platform/region.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace {

TEST(Region, GrowsKeepingItsContents) {
  platform::Region r;
  ASSERT_TRUE(r.Reserve(10));
  std::memcpy(r.data(), "0123456789", 10);
  ASSERT_TRUE(r.Reserve(std::size_t{64} << 20));
  EXPECT_GE(r.capacity(), std::size_t{64} << 20);
  EXPECT_EQ(std::string(r.data(), 10), "0123456789");
  // What was never written reads as zero, before and after the old end.
  EXPECT_EQ(r.data()[10], '\0');
  EXPECT_EQ(r.data()[r.capacity() - 1], '\0');
  r.Shrink(10);
  EXPECT_LT(r.capacity(), std::size_t{64} << 20);
  EXPECT_EQ(std::string(r.data(), 10), "0123456789");

  platform::Region moved(std::move(r));
  EXPECT_EQ(r.data(), nullptr);
  EXPECT_EQ(std::string(moved.data(), 10), "0123456789");
}

// A small block freed is kept for the next, which reads as zero all the
// same, whatever its size, and grows out of it keeping what was written.
TEST(Region, ReadsZeroWhereItTakesTheMemoryOfOneFreed) {
  for (std::size_t size : {std::size_t{10}, std::size_t{5000}, std::size_t{64} << 10}) {
    SCOPED_TRACE(size);
    {
      platform::Region freed;
      ASSERT_TRUE(freed.Reserve(size));
      std::memset(freed.data(), 0xFF, freed.capacity());
    }
    platform::Region r;
    ASSERT_TRUE(r.Reserve(size / 2 + 1));
    for (std::size_t i = 0; i < r.capacity(); ++i) ASSERT_EQ(r.data()[i], '\0') << i;
    std::memset(r.data(), 'x', r.capacity());
    std::size_t written = r.capacity();
    ASSERT_TRUE(r.Reserve(std::size_t{1} << 20));
    EXPECT_EQ(r.data()[written - 1], 'x');
    EXPECT_EQ(r.data()[written], '\0');
  }
}

// A small block freed, up to 64 KiB, is kept by its thread for the next that
// fits in it. On a thread of its own, which keeps no block freed before.
TEST(Region, TakesTheMemoryOfASmallBlockItsThreadFreed) {
  std::thread([] {
    for (std::size_t size : {std::size_t{10}, std::size_t{4096}, std::size_t{64} << 10}) {
      SCOPED_TRACE(size);
      char* freed = nullptr;
      std::size_t capacity = 0;
      {
        platform::Region r;
        ASSERT_TRUE(r.Reserve(size));
        freed = r.data();
        capacity = r.capacity();
      }
      platform::Region again;
      ASSERT_TRUE(again.Reserve(capacity));
      EXPECT_EQ(again.data(), freed);
      EXPECT_EQ(again.capacity(), capacity);
    }
  }).join();
}

// A block of 2 MiB or more starts at a multiple of 2 MiB, where huge pages
// can back it, and stays there as it grows, whether it grows where it is or
// moves: a mapping made right after it leaves it no room to grow in place.
TEST(Region, KeepsALargeBlockAtAHugePageEdgeAsItGrows) {
  constexpr std::size_t MiB = std::size_t{1} << 20;
  platform::Region r, neighbour;
  ASSERT_TRUE(r.Reserve(MiB));
  std::memset(r.data(), 'x', MiB);
  for (std::size_t size : {2 * MiB, 5 * MiB, 40 * MiB, 100 * MiB}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(r.Reserve(size));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(r.data()) % (2 * MiB), 0u);
    EXPECT_EQ(r.data()[0], 'x');
    EXPECT_EQ(r.data()[MiB - 1], 'x');
    EXPECT_EQ(r.data()[MiB], '\0');
    neighbour = platform::Region();
    ASSERT_TRUE(neighbour.Reserve(4096));
  }
}

TEST(Region, RefusesMoreThanTheAddressSpace) {
  platform::Region r;
  ASSERT_TRUE(r.Reserve(10));
  std::memcpy(r.data(), "kept", 4);
  EXPECT_FALSE(r.Reserve(SIZE_MAX));  // rounded up to whole pages, it would wrap around
  EXPECT_EQ(std::string(r.data(), 4), "kept");
}

TEST(Region, MovesOntoItselfKeepingItsContents) {
  platform::Region r;
  ASSERT_TRUE(r.Reserve(10));
  std::memcpy(r.data(), "kept", 4);
  platform::Region& same = r;
  r = std::move(same);
  ASSERT_NE(r.data(), nullptr);
  EXPECT_EQ(std::string(r.data(), 4), "kept");
}

TEST(Region, IsEmptyAndUsableAgainOnceMovedFromOrShrunkToNothing) {
  platform::Region r;
  ASSERT_TRUE(r.Reserve(10));
  platform::Region moved(std::move(r));
  EXPECT_EQ(r.capacity(), 0u);
  ASSERT_TRUE(r.Reserve(1));
  r.data()[0] = 'x';

  moved.Shrink(0);
  EXPECT_EQ(moved.data(), nullptr);
  EXPECT_EQ(moved.capacity(), 0u);
  ASSERT_TRUE(moved.Reserve(4));
  std::memcpy(moved.data(), "anew", 4);
  EXPECT_EQ(std::string(moved.data(), 4), "anew");
}

}  // namespace
