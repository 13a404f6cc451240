#pragma once

// A reader of comma-separated records, strict about quoting, that reports the
// first fault with its line and column.
//
// The dialect: the comma alone separates fields; a field that begins with a
// double quote is quoted, may hold commas and line breaks, and writes a double
// quote as two; a double quote anywhere else is a fault; nothing is trimmed;
// empty lines are skipped (and counted); a line ends at a line feed, and a
// carriage return right before it belongs to the line end; every record must
// have as many fields as the first one.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "csv/syntax.h"

namespace csv {

enum class Outcome { Record, End, Error };

// Reads records from text held in memory. The reader unquotes fields in place,
// so the fields it yields point into text and live as long as it does. Not
// thread-safe; one reader per text.
class RecordReader {
 public:
  // readError, when set, is the failure that cut the text short: it is yielded
  // where the text ends, unless a fault in the bytes before it comes first.
  // minFields is the least number of fields a record may have; it is enough to
  // hold the first record to it, since every record has as many as the first.
  explicit RecordReader(std::span<char> text, std::optional<std::string> readError = std::nullopt,
                        std::size_t minFields = 1);

  // Reads the next record. Record: Fields() holds it until the next call.
  // End: no record is left. Error: Error() holds the text of the fault or of
  // the read failure, and every later call gives Error again.
  [[nodiscard]] Outcome Next();

  [[nodiscard]] std::span<const std::string_view> Fields() const { return fields; }
  // The line on which the last record began; the first line is 1.
  [[nodiscard]] std::int64_t StartLine() const { return startLine; }
  [[nodiscard]] const std::string& Error() const { return error; }

  // A place in the text: the line from 1, the column in characters from 0,
  // as the fault texts count them.
  struct Position {
    std::int64_t line;
    std::int64_t column;
  };

  // Keeps, from the next record on, where each field begins (its first byte,
  // or its opening quote), for tools that point at fields; the quiz does not
  // pay for it.
  void KeepPositions() { keepPositions = true; }
  [[nodiscard]] std::span<const Position> Positions() const { return positions; }

  // The text not read yet, which starts at the start of a line: the rest of
  // the text, for a leaner reader to go on with. Its first line is the one
  // after LinesRead().
  [[nodiscard]] std::span<char> Unread() const { return {pos, end}; }
  [[nodiscard]] std::int64_t LinesRead() const { return line; }

  // Where the fault that Error() describes lies: at the start of the record
  // of the wrong width, or where a parse error is reported. nullopt for a
  // read failure, or before any error.
  [[nodiscard]] std::optional<Position> FaultPosition() const { return faultPosition; }

 private:
  enum class Fault { BareQuote, Quote, FieldCount };

  Outcome ParseRecord();
  void KeepPosition(const char* at);
  [[nodiscard]] std::int64_t Column(const char* at) const;
  Outcome Fail(Fault fault, std::int64_t faultLine, std::int64_t column);
  Outcome FailRead();

  char* pos;  // the start of the next line to read
  char* end;
  std::optional<std::string> readError;
  std::size_t minFields;
  Scanner scanner;
  std::int64_t line = 0;      // the number of lines read so far
  char* lineStart = nullptr;  // the start of the line read last
  std::int64_t startLine = 0;
  std::optional<std::size_t> expectedFields;
  std::vector<std::string_view> fields;
  // The quoted fields that hold "" or a CR LF, to be rewritten in place.
  struct Quoted {
    std::size_t field;
    char* content;
  };
  std::vector<Quoted> toUnquote;
  std::string error;
  bool failed = false;
  bool keepPositions = false;
  std::vector<Position> positions;
  // The last field start counted on the line, to count on from there.
  const char* countedTo = nullptr;
  std::int64_t countedColumn = 0;
  std::optional<Position> faultPosition;
};

}  // namespace csv
