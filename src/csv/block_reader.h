#pragma once

// Records of a stream read a block at a time, so that a file of any size is
// checked in little memory.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "csv/plain.h"
#include "csv/record.h"
#include "csv/record_reader.h"
#include "platform/io.h"
#include "platform/region.h"

namespace csv {

// Reads the records of a stream, exactly, into a block that holds the record
// being read and those after it in the block: never the whole stream, but a
// record as long as it is, which the block grows to hold. The source of
// records reads through it (csv/source.h).
class BlockReader {
 public:
  // minFields as for ExactReader. A block is blockSize bytes, unless a
  // record is longer. With atOffsets the stream is read at offsets from its
  // position, which stays where it was, so that a text can be read again
  // there; a stream that then stops offering such reads is taken to end.
  BlockReader(platform::Reader& stream, std::size_t minFields, std::size_t blockSize,
              bool atOffsets);
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // The next record of the block: Record, the record is held by Records(),
  // and Current() hands it on, until the next call; End, no whole record is
  // left in the block: Refill, then Next again. Error: as for ExactReader, a
  // read failure included.
  [[nodiscard]] Outcome Next() { return records.Next(); }
  [[nodiscard]] Record Current() const { return {records, block.data(), blockOffset}; }

  // Reads on, from where Next left off, a run of records that are lines of
  // unquoted fields (ExactReader::ReadPlain), and hands each to take as a
  // Record, in order; false as soon as take gives false.
  template <typename Take>
  bool ReadPlain(Take&& take) {
    std::size_t width = records.Width();
    for (;;) {
      std::size_t n = 0;
      std::span<char> run = records.ReadPlain(n, plainEnds);
      if (n == 0) return true;
      // The run's records end before the lines already counted.
      std::int64_t line = records.Breaks() - static_cast<std::int64_t>(n);
      const char* p = run.data();
      const char* const* end = plainEnds.data();
      plainFields.resize(width);
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t f = 0; f < width; ++f) {
          plainFields[f] = PlainValue(p, *end, f + 1 == width);
          p = *end++ + 1;
        }
        if (!take(Record(plainFields, ++line, block.data(), blockOffset))) return false;
      }
      // A run cut short for want of room for its ends goes on.
      if (static_cast<std::size_t>(end - plainEnds.data()) + width <= plainEnds.size()) return true;
    }
  }

  // Reads the next block, after the part of a record left over from the
  // last one, moving that part to the block's front: the texts of the
  // records read before are gone. false when the stream has ended, and Next
  // has nothing more to give.
  [[nodiscard]] bool Refill();

  [[nodiscard]] ExactReader& Records() { return records; }

  // How the reading ended, once Next gave Error, or End with nothing left to
  // Refill; firstRecord: no record was handed on before. Valid until the
  // reader changes.
  [[nodiscard]] Ending Ended(Outcome outcome, bool firstRecord) const;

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
  bool atOffsets;
  bool ended = false;
  bool outOfMemory = false;
  std::optional<std::string> error;
  ExactReader records;
  // The ends of the fields of a run's records, and the fields of one.
  std::vector<const char*> plainEnds = std::vector<const char*>(8192);
  std::vector<std::string_view> plainFields;
};

}  // namespace csv
