/*
 * Splits comma-separated text into records of equal width, stopping at the first fault.
 * ReferenceRead pulls one line at a time from Lines, skips blank ones between records, and cuts
 * the rest into plain or quoted fields; a quoted field may pull further lines through the same
 * object, whose counter supplies the line numbers for messages. Where and Characters turn a
 * fault's position into text. Records finished before a fault stay in the result beside the error.
 */
#include "reference_reader.h"

#include <cstdint>

namespace test_support {
namespace {

// The number of characters in s: each well-formed UTF-8 sequence is one, and
// so is each byte that does not begin one.
long long Characters(std::string_view s) {
  long long n = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    auto lead = static_cast<unsigned char>(s[i]);
    std::size_t length = 1;
    std::uint32_t value = 0;
    if (lead >= 0xF0) {
      length = 4;
      value = lead & 0x07u;
    } else if (lead >= 0xE0) {
      length = 3;
      value = lead & 0x0Fu;
    } else if (lead >= 0xC0) {
      length = 2;
      value = lead & 0x1Fu;
    }
    // Checking the length first keeps the loop below from reading past the end of s. A lead of
    // 0xF8 or more is refused here although it was given length 4.
    bool wellFormed = lead < 0x80 || (lead >= 0xC0 && lead < 0xF8 && i + length <= s.size());
    for (std::size_t k = 1; wellFormed && k < length; ++k) {
      auto b = static_cast<unsigned char>(s[i + k]);
      wellFormed = (b & 0xC0u) == 0x80u;
      value = (value << 6) | (b & 0x3Fu);
    }
    // Indexed by length, to refuse overlong forms: C0 80 decodes to 0, below 0x80, so its two
    // bytes count as two characters.
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (wellFormed && length > 1) {
      wellFormed =
          value >= smallest[length] && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
    }
    i += wellFormed ? length : 1;
    ++n;
  }
  return n;
}

// One read of a line, as the file's lines are read: the bytes up to and
// including the next line feed, a carriage return before it dropped.
struct Line {
  std::string bytes;
  bool ended = false;   // no bytes: the input has ended
  bool failed = false;  // the read failure came after these bytes
};

// Holds a view, so the text must outlive it.
class Lines {
 public:
  Lines(std::string_view text, bool fails) : text(text), fails(fails) {}

  Line Read() {
    Line l;
    std::size_t lf = text.find('\n', pos);
    if (lf != std::string_view::npos) {
      l.bytes = text.substr(pos, lf + 1 - pos);
      pos = lf + 1;
    } else if (pos < text.size()) {
      l.bytes = text.substr(pos);
      pos = text.size();
      if (fails) {
        l.failed = true;  // the input did not end here: nothing is dropped
      } else if (l.bytes.back() == '\r') {
        l.bytes.pop_back();
      }
    } else if (fails) {
      l.failed = true;
    } else {
      l.ended = true;
    }
    // Counts the read that finds the end too, so an unclosed quote can be reported one line past
    // the last.
    ++counter;
    if (l.bytes.size() >= 2 && l.bytes.ends_with("\r\n"))
      l.bytes.replace(l.bytes.size() - 2, 2, "\n");
    return l;
  }

  long long counter = 0;

 private:
  std::string_view text;
  bool fails;
  std::size_t pos = 0;
};

std::string Where(long long startLine, long long faultLine, long long column) {
  std::string s;
  if (faultLine != startLine) s += "record on line " + std::to_string(startLine) + "; ";
  return s + "parse error on line " + std::to_string(faultLine) + ", column " +
         std::to_string(column) + ": ";
}

}  // namespace

ReferenceResult ReferenceRead(std::string_view text, std::optional<std::string> readError) {
  ReferenceResult result;
  Lines lines(text, readError.has_value());
  std::optional<std::size_t> expected;
  const std::string bare = "bare \" in non-quoted-field";
  const std::string quote = "extraneous or missing \" in quoted-field";
  for (;;) {
    Line l;
    for (;;) {
      l = lines.Read();
      if (l.ended) return result;
      if (l.failed && l.bytes.empty()) {
        result.error = readError;
        return result;
      }
      if (!l.bytes.empty() && l.bytes != "\n") break;
    }
    const long long startLine = lines.counter;
    std::vector<std::string> fields;
    // Views l.bytes, so it must be set again whenever l is replaced.
    std::string_view line = l.bytes;
    std::size_t i = 0;
    bool complete = false;
    while (!complete) {
      // An index at the end of the line means a comma came last: "a," yields a second, empty
      // field.
      if (i >= line.size() || line[i] != '"') {
        std::size_t comma = line.find(',', i);
        std::size_t stop = comma;
        if (comma == std::string_view::npos) {
          stop = line.ends_with('\n') ? line.size() - 1 : line.size();
        }
        std::string_view field = line.substr(i, stop - i);
        if (std::size_t q = field.find('"'); q != std::string_view::npos) {
          // The column is the number of characters before the quote, so it starts from 0: a"b
          // gives column 1.
          result.error = Where(startLine, lines.counter, Characters(line.substr(0, i + q))) + bare;
          return result;
        }
        fields.emplace_back(field);
        if (comma == std::string_view::npos) complete = true;
        // With no comma this wraps to 0, which is harmless because complete ends the loop.
        i = comma + 1;
        continue;
      }
      std::string content;
      ++i;
      for (;;) {
        std::size_t q = line.find('"', i);
        if (q != std::string_view::npos) {
          content += line.substr(i, q - i);
          std::string_view after = line.substr(q + 1);
          if (after.starts_with('"')) {
            content += '"';
            i = q + 2;
            continue;
          }
          if (after.starts_with(',')) {
            fields.push_back(content);
            i = q + 2;
            break;
          }
          if (after.empty() || after == "\n") {
            fields.push_back(content);
            complete = true;
            break;
          }
          result.error = Where(startLine, lines.counter, Characters(line.substr(0, q))) + quote;
          return result;
        }
        // The rest of the line, line feed included, belongs to the field, so blank lines inside
        // quotes are kept.
        if (i < line.size() && !l.failed) {
          content += line.substr(i);
          l = lines.Read();
          line = l.bytes;
          i = 0;
          continue;
        }
        if (l.failed) {
          // Out of bytes because a read failed: no further line, no fault.
          complete = true;
          break;
        }
        result.error = Where(startLine, lines.counter, Characters(line)) + quote;
        return result;
      }
    }
    // A record cut short by a read failure is dropped even if its fields look whole, but a quote
    // fault in its bytes has already been returned instead.
    if (l.failed) {
      result.error = readError;
      return result;
    }
    // The first record sets the width for the rest.
    if (!expected) {
      expected = fields.size();
    } else if (fields.size() != *expected) {
      result.error = "record on line " + std::to_string(startLine) + ": wrong number of fields";
      return result;
    }
    result.records.push_back(std::move(fields));
  }
}

}  // namespace test_support
