#pragma once

// Records of a stream read a block at a time, so that a file of any size is
// checked in little memory.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "csv/record_reader.h"
#include "platform/io.h"
#include "platform/region.h"

namespace csv {

// Reads the records of a stream, exactly, into a block that holds the record
// being read and those after it in the block: never the whole stream, but a
// record as long as it is, which the block grows to hold. A stream that can
// be read at an offset (a regular file) is read that way and its position
// left where it was, so that a text can be read again from its offset.
class BlockReader {
 public:
  // minFields as for RecordReader. A block is blockSize bytes, unless a
  // record is longer.
  BlockReader(platform::Reader& stream, std::size_t minFields, std::size_t blockSize);
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // The next record of the block: Record, the record is held by Records()
  // until the next call; End, no whole record is left in the block: Refill,
  // then Next again. Error: as for RecordReader, a read failure included.
  [[nodiscard]] Outcome Next() { return records.Next(); }

  // Reads the next block, after the part of a record left over from the
  // last one, moving that part to the block's front: the texts of the
  // records read before are gone. false when the stream has ended, and Next
  // has nothing more to give.
  [[nodiscard]] bool Refill();

  [[nodiscard]] RecordReader& Records() { return records; }
  [[nodiscard]] const RecordReader& Records() const { return records; }

  // Where a byte of the block lies in the stream, from the stream's position
  // when reading began.
  [[nodiscard]] std::uint64_t OffsetOf(const char* p) const {
    return blockOffset + static_cast<std::uint64_t>(p - block.data());
  }
  // The stream's first bytes read so far, up to four.
  [[nodiscard]] std::string_view Head() const { return {head, headSize}; }

  // Whether the stream can be read at an offset again.
  [[nodiscard]] bool ReadsAtOffsets() const { return atOffsets; }

 private:
  // Reads into the block after its first kept bytes, a block's worth or
  // until it is full, or to the stream's end; the bytes read. A failure ends
  // the stream, kept in error.
  std::size_t Fill(std::size_t kept);

  platform::Reader& stream;
  platform::Region block;
  std::size_t blockSize;
  std::uint64_t blockOffset = 0;   // of the block's first byte in the stream
  std::uint64_t streamOffset = 0;  // of the next byte to read
  char head[4] = {};
  std::size_t headSize = 0;
  bool atOffsets = true;
  bool ended = false;
  std::optional<std::string> error;
  RecordReader records;
};

}  // namespace csv
