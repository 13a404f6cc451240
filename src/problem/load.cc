#include "problem/load.h"

#include <span>

#include "csv/record_reader.h"

namespace problem {

LoadedProblems ReadProblems(platform::Reader& reader) {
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

}  // namespace problem
