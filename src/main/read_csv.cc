#include "main/read_csv.h"

#include <span>

#include "csv/record_reader.h"
#include "platform/process.h"
#include "platform/region.h"

LoadedProblems ReadProblems(platform::Reader& reader) {
  platform::Contents contents = platform::ReadAll(reader);
  std::span<char> bytes(contents.text.data(), contents.size);
  csv::RecordReader records(bytes, std::move(contents.error));
  // The records are parsed in the block that holds the file, and each problem
  // is compacted into the front of that same block: the file is held once.
  problem::List list(std::move(contents.text));
  // Memory that runs out while the file is read in is a failure of the read.
  if (!list.ReserveFor(bytes.size())) return {{}, platform::OutOfMemory(reader)};
  for (;;) {
    switch (records.Next()) {
      case csv::Outcome::End: list.Shrink(); return {std::move(list), std::nullopt};
      case csv::Outcome::Error: return {{}, records.Error()};
      case csv::Outcome::Record:
        // Every record has as many fields as the first, so the first tells.
        if (list.empty() && records.Fields().size() < 2) {
          return {
              {},
              "record on line " + std::to_string(records.StartLine()) + ": wrong number of fields"};
        }
        if (!list.Append(problem::New(records.Fields()))) {
          return {{}, platform::OutOfMemory(reader)};
        }
        break;
    }
  }
}

quiz::Quiz ReadCSV(platform::Reader& reader) {
  LoadedProblems loaded = ReadProblems(reader);
  if (loaded.error) platform::Fatal("Error reading CSV:", *loaded.error);
  return quiz::Quiz(std::move(loaded.problems));
}
