#pragma once

// A lean reader of comma-separated records, for text that holds, as far as
// anyone knows, sound records only: the parts of a large file read at once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "csv/record_reader.h"
#include "csv/syntax.h"

namespace csv {

// Reads the records of text in the dialect of RecordReader, and yields the
// first two fields of each, unquoted in place, and the line each starts on.
// It keeps nothing for a report: at the first thing that is not a sound record (a
// fault, a record of another width than the first, a first record of fewer
// than minFields fields) it stops, and the text must be read again by a
// RecordReader, whose report is exact.
class SoundReader {
 public:
  explicit SoundReader(std::span<char> text, std::size_t minFields = 1)
      : pos(text.data()), end(text.data() + text.size()), minFields(minFields), scanner(pos, end) {}

  // Record: First(), Second() and Width() hold it until the next call. End:
  // no record is left. Error: the text is not sound records through and
  // through (no text says why), and every later call gives Error again.
  [[nodiscard]] Outcome Next();

  [[nodiscard]] std::string_view First() const { return first; }
  // Empty in a record of one field.
  [[nodiscard]] std::string_view Second() const { return second; }
  // The number of fields of every record read; 0 before the first.
  [[nodiscard]] std::size_t Width() const { return width; }
  // The line on which the last record began; the text's first line is 1.
  [[nodiscard]] std::int64_t StartLine() const { return startBreaks + 1; }
  // The line feeds read so far: after End, the lines of the text.
  [[nodiscard]] std::int64_t Breaks() const { return breaks; }

 private:
  Outcome Stop();

  char* pos;  // the start of the next line to read
  char* end;
  std::size_t minFields;
  Scanner scanner;
  std::string_view first, second;
  std::size_t width = 0;
  std::int64_t breaks = 0;  // the line feeds read
  std::int64_t startBreaks = 0;
  bool stopped = false;
};

}  // namespace csv
