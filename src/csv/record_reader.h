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

namespace csv {

enum class Outcome { Record, End, Error };

// Reads records from text held in memory. The reader unquotes fields in place,
// so the fields it yields point into text and live as long as it does. Not
// thread-safe; one reader per text.
class RecordReader {
 public:
  // readError, when set, is the failure that cut the text short: it is yielded
  // where the text ends, unless a fault in the bytes before it comes first.
  explicit RecordReader(std::span<char> text, std::optional<std::string> readError = std::nullopt);

  // Reads the next record. Record: Fields() holds it until the next call.
  // End: no record is left. Error: Error() holds the text of the fault or of
  // the read failure, and every later call gives Error again.
  [[nodiscard]] Outcome Next();

  [[nodiscard]] std::span<const std::string_view> Fields() const { return fields; }
  // The line on which the last record began; the first line is 1.
  [[nodiscard]] std::int64_t StartLine() const { return startLine; }
  [[nodiscard]] const std::string& Error() const { return error; }

 private:
  // The positions of the bytes that matter to the syntax (comma, double
  // quote, line feed), found 64 bytes at a time and handed out in order.
  class Specials {
   public:
    Specials(const char* begin, const char* end) : end(end), base(begin), blockEnd(begin) {}
    // The first special byte at or after p, or the end of the text. p never
    // goes back from one call to the next.
    const char* Next(const char* p) {
      for (;;) {
        if (p < blockEnd) {
          std::uint64_t left = mask & (~std::uint64_t{0} << (p - base));
          if (left != 0) return base + __builtin_ctzll(left);
          p = blockEnd;
        }
        if (p >= end) return end;
        Load(p);
      }
    }

   private:
    void Load(const char* p);
    const char* end;
    const char* base;        // the block's first byte
    const char* blockEnd;    // after its last: 64 bytes on, or the end of the text
    std::uint64_t mask = 0;  // bit i: base[i] is special
  };

  enum class Fault { BareQuote, Quote, FieldCount };

  Outcome ParseRecord();
  [[nodiscard]] std::int64_t Column(const char* at) const;
  Outcome Fail(Fault fault, std::int64_t faultLine, std::int64_t column);
  Outcome FailRead();

  char* pos;  // the start of the next line to read
  char* end;
  std::optional<std::string> readError;
  std::int64_t line = 0;      // the number of lines read so far
  char* lineStart = nullptr;  // the start of the line read last
  Specials specials;
  std::int64_t startLine = 0;
  std::optional<std::size_t> expectedFields;
  std::vector<std::string_view> fields;
  std::vector<std::size_t> toUnquote;  // quoted fields holding "" or a CR LF
  std::string error;
  bool failed = false;
};

}  // namespace csv
