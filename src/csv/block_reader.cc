#include "csv/block_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace csv {

BlockReader::BlockReader(platform::Reader& stream, std::size_t minFields, std::size_t blockSize)
    // No block yet: the first Next gives End, and the first Refill reads one.
    : stream(stream), blockSize(blockSize), records({}, std::nullopt, minFields) {}

bool BlockReader::Refill() {
  if (ended) return false;
  std::span<char> unread = records.Unread();
  std::size_t kept = unread.size();
  auto from = static_cast<std::size_t>(unread.data() - block.data());
  // Less room than half a block after a record's start: the block grows to
  // hold that and a block more.
  if (block.capacity() - kept < std::max<std::size_t>(blockSize / 2, 1) &&
      !block.Reserve(kept + blockSize)) {
    ended = true;
    records.Feed({block.data(), 0}, /*last=*/true, platform::OutOfMemory(stream));
    return true;
  }
  if (kept > 0) std::memmove(block.data(), block.data() + from, kept);
  // The bytes kept are the last ones read.
  blockOffset = streamOffset - kept;
  std::size_t got = Fill(kept);
  records.Feed({block.data(), kept + got}, ended, std::move(error));
  return true;
}

std::size_t BlockReader::Fill(std::size_t kept) {
  std::size_t got = 0;
  while (got < blockSize && kept + got < block.capacity()) {
    std::span<char> into(block.data() + kept + got, block.capacity() - kept - got);
    std::optional<platform::ReadResult> r;
    if (atOffsets) {
      r = stream.ReadAt(into, streamOffset);
      // A stream that cannot be read at an offset, not even at its start, is
      // read in order, and meets its failure there if it has one.
      if (r && r->error && streamOffset == 0) r.reset();
      atOffsets = r.has_value();
    }
    if (!r) r = stream.Read(into);
    if (r->error) {
      error = std::move(r->error);
      ended = true;
      break;
    }
    if (r->count == 0) {
      ended = true;
      break;
    }
    for (std::size_t i = 0; headSize < sizeof head && i < r->count; ++i) {
      head[headSize++] = into[i];
    }
    got += r->count;
    streamOffset += r->count;
  }
  return got;
}

}  // namespace csv
