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

 private:
  enum class Fault { BareQuote, Quote, FieldCount };

  Outcome ParseRecord();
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
};

}  // namespace csv
