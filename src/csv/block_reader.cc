#include "csv/block_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace csv {

BlockReader::BlockReader(platform::Reader& stream, std::size_t minFields, std::size_t blockSize,
                         bool atOffsets)
    // No block yet: the first Next gives NoMore, and the first Refill reads one.
    : stream(stream),
      blockSize(blockSize),
      atOffsets(atOffsets),
      records({}, std::nullopt, minFields) {}

bool BlockReader::Refill() {
  if (ended) return false;
  std::span<char> unread = records.Unread();
  std::size_t kept = unread.size();
  auto from = static_cast<std::size_t>(unread.data() - block.data());
  // Less room than half a block after a record's start: the block grows to
  // hold that and half as much again, or a block more, so that a record of
  // any length is read in a number of refills that grows as its logarithm,
  // the bytes moved and read again as its length, and its memory is at most
  // half as much again as it.
  std::size_t more = std::max(blockSize, kept / 2);
  if (block.capacity() - kept < std::max<std::size_t>(blockSize / 2, 1) &&
      !block.Reserve(kept + more)) {
    ended = true;
    outOfMemory = true;
    records.Feed({block.data(), 0}, /*last=*/true, platform::OutOfMemory(stream));
    return true;
  }
  if (kept > 0 && from > 0) std::memmove(block.data(), block.data() + from, kept);
  // The bytes kept are the last ones read.
  blockOffset = streamOffset - kept;
  std::size_t got = Fill(kept, more);
  records.Feed({block.data(), kept + got}, ended, std::move(error));
  return true;
}

std::size_t BlockReader::Fill(std::size_t kept, std::size_t wanted) {
  std::size_t got = 0;
  while (got < wanted && kept + got < block.capacity()) {
    std::span<char> into(block.data() + kept + got, block.capacity() - kept - got);
    platform::ReadResult r = atOffsets ? ReadAt(into) : stream.Read(into);
    if (r.error) {
      error = std::move(r.error);
      ended = true;
      break;
    }
    if (r.count == 0) {
      ended = true;
      break;
    }
    for (std::size_t i = 0; headSize < sizeof head && i < r.count; ++i) {
      head[headSize++] = into[i];
    }
    got += r.count;
    streamOffset += r.count;
  }
  return got;
}

platform::ReadResult BlockReader::ReadAt(std::span<char> into) {
  std::optional<platform::ReadResult> r = stream.ReadAt(into, streamOffset);
  // A stream read at offsets that stops offering them cannot be read on.
  if (!r) return {0, platform::ErrorText("read", stream.Name(), ESPIPE)};
  return *r;
}

Ending BlockReader::Ended(Outcome outcome, bool firstRecord) const {
  Ending ending;
  ending.head = {head, headSize};
  if (outcome != Outcome::Error) return ending;
  ending.text = records.Error();
  if (std::optional<Fault> fault = records.FaultKind()) {
    ending.kind = Ending::Kind::Fault;
    ending.fault = fault;
    ending.at = *records.FaultPlace();
    ending.record = Current();
    ending.firstRecord = firstRecord;
  } else {
    ending.kind = outOfMemory ? Ending::Kind::OutOfMemory : Ending::Kind::ReadFailure;
  }
  return ending;
}

}  // namespace csv
