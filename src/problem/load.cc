#include "problem/load.h"

#include <cstdint>
#include <span>
#include <utility>

#include "csv/record_reader.h"
#include "csv/syntax.h"
#include "platform/halves.h"
#include "platform/thread.h"

namespace problem {
namespace {

// The problems of one part of a file, packed into the front of that part.
struct Part {
  List problems;
  std::size_t fields = 0;  // in each record; 0 while the part has none
  bool sound = false;      // every byte read, as records, into problems
};

void Parse(std::span<char> text, Part& part) {
  csv::SoundReader records(text, /*minFields=*/2);
  if (!part.problems.ReserveFor(text.size())) return;
  for (;;) {
    switch (records.Next()) {
      case csv::Outcome::End:
        part.fields = records.Width();
        part.sound = true;
        return;
      case csv::Outcome::Error: return;
      case csv::Outcome::Record:
        if (!part.problems.Append({records.First(), records.Second()})) return;
        break;
    }
  }
}

// Below this size one thread reads the file and parses it: a second one
// would cost more to start than it saves.
constexpr std::uint64_t PartsFrom = std::uint64_t{4} << 20;

// A large regular file read in two halves at once, then parsed in two parts
// at once; nullopt for any other stream, or where anything but sound records
// was met.
std::optional<List> ReadInParts(platform::Reader& reader) {
  std::optional<std::uint64_t> size = reader.SizeHint();
  if (!size || *size < PartsFrom) return std::nullopt;
  std::optional<platform::Halves> file = platform::ReadInHalves(reader, *size);
  if (!file) return std::nullopt;
  return ParseInParts(std::move(file->block), file->size, file->size / 2);
}

// The problems of the whole file, read and parsed by this thread alone.
LoadedProblems ReadInOne(platform::Reader& reader) {
  platform::Contents contents = platform::ReadAll(reader);
  std::span<char> bytes(contents.text.data(), contents.size);
  // A problem needs its question and its answer.
  csv::RecordReader records(bytes, std::move(contents.error), /*minFields=*/2);
  // The records are parsed in the block that holds the file, and each problem
  // is compacted into the front of that same block: the file is held once.
  List list(std::move(contents.text));
  // Memory that runs out while the file is read in is a failure of the read.
  if (!list.ReserveFor(bytes.size())) return {{}, platform::OutOfMemory(reader)};
  for (;;) {
    switch (records.Next()) {
      case csv::Outcome::End: list.Shrink(); return {std::move(list), std::nullopt};
      case csv::Outcome::Error: return {{}, records.Error()};
      case csv::Outcome::Record:
        if (!list.Append(New(records.Fields()))) return {{}, platform::OutOfMemory(reader)};
        break;
    }
  }
}

}  // namespace

std::optional<List> ParseInParts(platform::Region block, std::size_t size, std::size_t middle) {
  char* text = block.data();
  std::size_t split = csv::LineAfter({text, size}, middle);
  // Each part is parsed as a text of its own, and its problems are packed
  // into its own front, in a list that borrows the part's bytes and no more:
  // neither thread touches a byte of the other's part.
  List whole(std::move(block));
  Part first{List(std::span<char>(text, split))};
  Part second{List(std::span<char>(text + split, size - split))};
  platform::AtOnce(
      [&] {
        Parse({text, split}, first);
      },
      [&] {
        Parse({text + split, size - split}, second);
      });
  // A guess that fell inside a quoted field leaves the first part ending
  // inside it, which is a fault there; every other fault is one anywhere.
  if (!first.sound || !second.sound) return std::nullopt;
  if (first.fields != 0 && second.fields != 0 && first.fields != second.fields) {
    return std::nullopt;
  }
  if (!whole.Join(std::move(first.problems)) || !whole.Join(std::move(second.problems))) {
    return std::nullopt;
  }
  whole.Shrink();
  return whole;
}

LoadedProblems ReadProblems(platform::Reader& reader) {
  if (std::optional<List> list = ReadInParts(reader)) return {std::move(*list), std::nullopt};
  return ReadInOne(reader);
}

}  // namespace problem
