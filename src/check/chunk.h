#pragma once

// What the reading side of a check hands the reporting side: chunks of
// problems, in file order, with all that is reported of them; and the
// hand-off of those chunks from one thread to the other.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "check/finding.h"
#include "check/questions.h"
#include "check/rules.h"
#include "csv/record_reader.h"

namespace check {

// A finding of a problem's question or answer, at its place, with the
// edit that fixes it where one does. The problem's question, to be looked
// up, stands beside it in its chunk, and is reported at the start of the
// line the record starts on.
struct Placed {
  Rule rule;
  csv::Place at, end;
  std::string carried;
  std::optional<Edit> edit;
};

// The findings about the file as a whole that are reported at its first
// problem.
struct FirstRecord {
  bool titles;
  std::size_t width;
  csv::Place widthAt, widthEnd;  // of the third field, where there is one
};

// How the stream ended: with its last record, or with a fault or a failure
// to read it, reported with what its text carries and, for an unclosed
// quote or a first line that seems to use another separator than the
// comma, a note.
struct Ending {
  bool fault = false;
  Rule rule = Rule::Unreadable;  // of the fault
  csv::Place at{0, 0};           // line 0: a failure of the stream, not of a place in it
  std::string carried;
  std::optional<csv::Place> noteAt;
  std::string noteCarried;
  std::string separators;  // that may read the file instead, for the fault's fix
};

// The records read from a stretch of the stream, in file order, with all
// that is reported of them. Its questions' texts are copies, since the
// stream's block they were read from is read over while they are looked up.
struct Chunk {
  // Problems at most. Each hand-off may wake the other thread, which costs
  // as much as reading some thousand problems: a large file's chunks are
  // large, some 700 KiB each, and the threads wake less often. A stream's
  // first 64 chunks hold 1,024 (see Reading), and a chunk's memory grows as
  // it is filled, so that a small file takes little.
  static constexpr std::size_t Size = 16384;
  // The first count of each are the chunk's; room for more beyond.
  std::vector<Questions::Asked> questions;
  std::vector<std::uint32_t> found;  // for each, how many of placed are its
  std::vector<Placed> placed;        // in file order
  std::string texts;                 // the questions' texts, one after another
  std::size_t count = 0;
  std::optional<FirstRecord> first;  // once the first problem is read
  std::size_t marks = 0;             // bytes of byte-order marks at the stream's start
  std::optional<Ending> ending;      // set in the stream's last chunk
};

// Chunks handed from the reading thread to the reporting one, in file order,
// the reading side a few chunks ahead at most. One thread fills, one
// reports.
class Handoff {
 public:
  Handoff() {
    for (auto& chunk : ring) chunk = std::make_unique<Chunk>();
  }

  // The next chunk to fill, once the reporting side is done with it; then
  // Filled, once it is.
  Chunk& ToFill() {
    std::unique_lock lock(mutex);
    reported.wait(lock, [&] { return filled - emptied < ring.size(); });
    return *ring[filled % ring.size()];
  }
  void Filled() {
    {
      std::lock_guard lock(mutex);
      ++filled;
    }
    read.notify_one();
  }

  // The next chunk to report, once it is filled; then Emptied, once it is
  // reported.
  Chunk& ToReport() {
    std::unique_lock lock(mutex);
    read.wait(lock, [&] { return emptied < filled; });
    return *ring[emptied % ring.size()];
  }
  void Emptied() {
    {
      std::lock_guard lock(mutex);
      ++emptied;
    }
    reported.notify_one();
  }

 private:
  std::array<std::unique_ptr<Chunk>, 4> ring;
  std::mutex mutex;
  std::condition_variable read, reported;
  std::size_t filled = 0, emptied = 0;
};

}  // namespace check
