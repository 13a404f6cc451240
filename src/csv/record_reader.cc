#include "csv/record_reader.h"

#include "utf8/utf8.h"

namespace csv {

RecordReader::RecordReader(std::span<char> text, std::optional<std::string> readError,
                           std::size_t minFields)
    : pos(text.data()),
      end(text.data() + text.size()),
      readError(std::move(readError)),
      minFields(minFields),
      scanner(pos, end) {}

Outcome RecordReader::Next() {
  if (failed) return Outcome::Error;
  // Empty lines are skipped, and counted. Every read of a line counts, the one
  // that finds the input ended included.
  for (;;) {
    ++line;
    if (pos == end) return readError ? FailRead() : Outcome::End;
    // A line of a line feed alone, of a carriage return and a line feed, or
    // of the carriage return that ends the input, which is dropped.
    if (*pos == '\n' || (*pos == '\r' && pos + 1 == end && !readError)) {
      ++pos;
    } else if (*pos == '\r' && pos + 1 < end && pos[1] == '\n') {
      pos += 2;
    } else {
      break;
    }
  }
  startLine = line;
  lineStart = pos;
  fields.clear();
  toUnquote.clear();
  positions.clear();
  Outcome o = ParseRecord();
  if (o != Outcome::Record) return o;
  if (!expectedFields) {
    if (fields.size() < minFields) return Fail(Fault::FieldCount, startLine, 0);
    expectedFields = fields.size();
  } else if (fields.size() != *expectedFields) {
    return Fail(Fault::FieldCount, startLine, 0);
  }
  for (const Quoted& q : toUnquote) fields[q.field] = Unquote(q.content, fields[q.field].size());
  return Outcome::Record;
}

// Parses the fields of the record that starts at pos, and moves pos to the
// start of the line after it. A record cut short by the read failure yields
// that failure, unless a fault comes first.
Outcome RecordReader::ParseRecord() {
  char* p = pos;
  for (;;) {
    if (keepPositions) KeepPosition(p);
    if (p == end || *p != '"') {
      char* s = scanner.Next(p);
      if (s != end && *s == ',') {
        fields.emplace_back(p, static_cast<std::size_t>(s - p));
        p = s + 1;
        continue;
      }
      if (s != end && *s == '"') return Fail(Fault::BareQuote, line, Column(s));
      if (s == end && readError) return FailRead();
      // The line ends here; a carriage return before its line feed, or at the
      // very end of the input, belongs to the line end.
      char* fieldEnd = s;
      if (fieldEnd > p && fieldEnd[-1] == '\r') --fieldEnd;
      fields.emplace_back(p, static_cast<std::size_t>(fieldEnd - p));
      pos = s == end ? end : s + 1;
      return Outcome::Record;
    }

    char* content = p + 1;
    char* search = content;
    // Where the search for the closing quote began on the line read last:
    // after the opening quote, after a doubled quote or at the line's start.
    // Commas are content and do not move it.
    char* rest = content;
    bool rewrite = false;
    for (;;) {
      char* s = scanner.Next(search);
      if (s != end && *s == ',') {
        search = s + 1;
        continue;
      }
      if (s == end) {
        // The input ends inside the field.
        if (readError) return FailRead();
        char* lineEnd = end;
        if (lineEnd > lineStart && lineEnd[-1] == '\r') --lineEnd;
        // With bytes left on the line, the field takes them and one more read
        // finds nothing: the fault lies on that read's line, at column 0.
        if (rest < lineEnd) return Fail(Fault::Quote, line + 1, 0);
        return Fail(Fault::Quote, line, Column(lineEnd));
      }
      if (*s == '\n') {
        ++line;
        lineStart = s + 1;
        rewrite = rewrite || s[-1] == '\r';
        search = rest = s + 1;
        continue;
      }
      char* next = s + 1;
      if (next != end && *next == '"') {
        rewrite = true;
        search = rest = next + 1;
        continue;
      }
      if (rewrite) toUnquote.push_back({fields.size(), content});
      fields.emplace_back(content, static_cast<std::size_t>(s - content));
      if (next != end && *next == ',') {
        p = next + 1;
        break;
      }
      if (next == end) {
        if (readError) return FailRead();
        pos = end;
        return Outcome::Record;
      }
      if (*next == '\n') {
        pos = next + 1;
        return Outcome::Record;
      }
      if (*next == '\r' &&
          ((next + 1 != end && next[1] == '\n') || (next + 1 == end && !readError))) {
        pos = next + 1 == end ? end : next + 2;
        return Outcome::Record;
      }
      return Fail(Fault::Quote, line, Column(s));
    }
  }
}

void RecordReader::KeepPosition(const char* at) {
  // Counted before any field is unquoted, on from the last field start on the
  // same line: a line of many fields is counted once, not once a field.
  if (countedTo == nullptr || countedTo < lineStart) {
    countedTo = lineStart;
    countedColumn = 0;
  }
  countedColumn +=
      static_cast<std::int64_t>(utf8::Count({countedTo, static_cast<std::size_t>(at - countedTo)}));
  countedTo = at;
  positions.push_back({line, countedColumn});
}

std::int64_t RecordReader::Column(const char* at) const {
  return static_cast<std::int64_t>(
      utf8::Count({lineStart, static_cast<std::size_t>(at - lineStart)}));
}

Outcome RecordReader::Fail(Fault fault, std::int64_t faultLine, std::int64_t column) {
  failed = true;
  faultPosition = Position{faultLine, column};
  error.clear();
  if (fault == Fault::FieldCount) {
    error.append("record on line ").append(std::to_string(startLine)).append(": ");
  } else {
    if (faultLine != startLine) {
      error.append("record on line ").append(std::to_string(startLine)).append("; ");
    }
    error.append("parse error on line ").append(std::to_string(faultLine));
    error.append(", column ").append(std::to_string(column)).append(": ");
  }
  switch (fault) {
    case Fault::BareQuote: error.append("bare \" in non-quoted-field"); break;
    case Fault::Quote: error.append("extraneous or missing \" in quoted-field"); break;
    case Fault::FieldCount: error.append("wrong number of fields"); break;
  }
  return Outcome::Error;
}

Outcome RecordReader::FailRead() {
  failed = true;
  error = *readError;
  return Outcome::Error;
}

}  // namespace csv
