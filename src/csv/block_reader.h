#pragma once

// Records of a stream read a block at a time, so that a file of any size is
// checked in little memory.

#include <cstddef>
#include <cstdint>
#include <memory>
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
  // there; a stream that then stops offering such reads fails to be read.
  BlockReader(platform::Reader& stream, std::size_t minFields, std::size_t blockSize,
              bool atOffsets);
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // The next record of the block: Record, Current() hands it on, until the
  // next call; NoMore, no whole record is left in the block: Refill, then Next
  // again. Error: as for ExactReader, a read failure included. Most records
  // of a file are lines of unquoted fields, read in runs
  // (ExactReader::ReadPlain) and handed on one by one; any other is read by
  // the reader, which then holds it.
  [[nodiscard]] Outcome Next() {
    if (runLeft == 0 && !StartRun()) {
      inRun = false;
      return records.Next();
    }
    NextOfRun();
    return Outcome::Record;
  }
  [[nodiscard]] Record Current() const {
    if (inRun) return {plainFields, runLine, block.data(), blockOffset};
    return {records, block.data(), blockOffset};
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
  // Reads into the block after its first kept bytes, wanted bytes or until
  // it is full, or to the stream's end; the bytes read. A failure ends the
  // stream, kept in error.
  std::size_t Fill(std::size_t kept, std::size_t wanted);
  // Reads at the offset of the next byte to read.
  platform::ReadResult ReadAt(std::span<char> into);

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
  // Reads a run of records that are lines of unquoted fields, from where
  // the reader stands; false when none is there.
  bool StartRun() {
    std::span<char> run = records.ReadPlain(runLeft, {plainEnds.get(), PlainEnds});
    if (runLeft == 0) return false;
    runAt = run.data();
    nextEnd = plainEnds.get();
    // The run's records end before the lines the reader has counted.
    runLine = records.LineFeeds() - static_cast<std::int64_t>(runLeft);
    plainFields.resize(records.Width());
    return true;
  }
  // Makes the run's next record the current one.
  void NextOfRun() {
    for (std::size_t f = 0; f < plainFields.size(); ++f) {
      plainFields[f] = PlainValue(runAt, *nextEnd, f + 1 == plainFields.size());
      runAt = *nextEnd++ + 1;
    }
    ++runLine;
    --runLeft;
    inRun = true;
  }

  ExactReader records;
  // The run being handed on: the end of each field of its records (a run
  // stops before a record whose ends would not fit, and the next goes on),
  // where its next record starts and the end of that's first field, how
  // many are left, and the current record's fields and line.
  // Not set to anything until a run is read: a reader made for each of
  // thousands of small files would spend more on that than on their bytes.
  static constexpr std::size_t PlainEnds = 8192;
  std::unique_ptr<const char* []> plainEnds { new const char*[PlainEnds] };
  const char* runAt = nullptr;
  const char* const* nextEnd = nullptr;
  std::size_t runLeft = 0;
  std::vector<std::string_view> plainFields;
  std::int64_t runLine = 0;
  bool inRun = false;  // the current record is the run's, not the reader's
};

}  // namespace csv
