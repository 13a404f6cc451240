#include "csv/record_reader.h"

#include <cstring>

#include "utf8/utf8.h"

namespace csv {
namespace {

char* Find(char* from, char* to, char c) {
  return static_cast<char*>(std::memchr(from, c, static_cast<std::size_t>(to - from)));
}

// Turns a quoted field's raw content into its value, in place: each doubled
// quote becomes one, and each carriage return before a line feed goes.
std::string_view Unquote(std::string_view raw) {
  char* out = const_cast<char*>(raw.data());
  char* w = out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '"') {
      ++i;  // the content holds double quotes only in pairs
    } else if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
      continue;
    }
    *w++ = c;
  }
  return {out, static_cast<std::size_t>(w - out)};
}

}  // namespace

RecordReader::RecordReader(std::span<char> text, std::optional<std::string> readError)
    : pos(text.data()), end(text.data() + text.size()), readError(std::move(readError)) {}

bool RecordReader::ReadLine(Line& l) {
  ++line;  // every read counts, the one that finds nothing included
  if (pos == end) return false;
  l = Line{pos};
  char* lf = Find(pos, end, '\n');
  if (lf != nullptr) {
    l.end = lf;
    l.hasLineFeed = true;
    l.crlf = lf > pos && lf[-1] == '\r';
    if (l.crlf) --l.end;
    pos = lf + 1;
    return true;
  }
  l.end = end;
  pos = end;
  if (readError) {
    l.cut = true;
  } else if (l.end[-1] == '\r') {
    --l.end;  // a carriage return that ends the input is dropped
  }
  return true;
}

Outcome RecordReader::Next() {
  if (failed) return Outcome::Error;
  Line l;
  do {
    if (!ReadLine(l)) return readError ? FailRead() : Outcome::End;
  } while (l.begin == l.end && !l.cut);
  startLine = line;
  fields.clear();
  toUnquote.clear();
  Outcome o = ParseRecord(l);
  if (o != Outcome::Record) return o;
  if (l.cut) return FailRead();  // a record cut short is not counted
  if (!expectedFields) {
    expectedFields = fields.size();
  } else if (fields.size() != *expectedFields) {
    return Fail(Fault::FieldCount, startLine, 0);
  }
  for (std::size_t i : toUnquote) fields[i] = Unquote(fields[i]);
  return Outcome::Record;
}

Outcome RecordReader::ParseRecord(Line& l) {
  char* p = l.begin;
  for (;;) {
    if (p == l.end || *p != '"') {
      char* comma = Find(p, l.end, ',');
      char* fieldEnd = comma != nullptr ? comma : l.end;
      if (char* quote = Find(p, fieldEnd, '"')) {
        return Fail(Fault::BareQuote, line,
                    static_cast<std::int64_t>(utf8::Count({l.begin, quote})));
      }
      fields.emplace_back(p, static_cast<std::size_t>(fieldEnd - p));
      if (comma == nullptr) return Outcome::Record;
      p = comma + 1;
      continue;
    }
    char* content = p + 1;
    char* search = content;
    bool rewrite = false;
    for (;;) {
      char* quote = Find(search, l.end, '"');
      if (quote == nullptr) {
        // The field goes on past this line, line feed and all, unless nothing
        // is left of the input.
        if (l.cut) return FailRead();
        if (search == l.end && !l.hasLineFeed) {
          return Fail(Fault::Quote, line, static_cast<std::int64_t>(utf8::Count({l.begin, l.end})));
        }
        rewrite = rewrite || l.crlf;
        if (!ReadLine(l)) {
          return readError ? FailRead() : Fail(Fault::Quote, line, 0);
        }
        search = l.begin;
        continue;
      }
      char* after = quote + 1;
      if (after < l.end && *after == '"') {
        rewrite = true;
        search = after + 1;
        continue;
      }
      if (after < l.end && *after != ',') {
        return Fail(Fault::Quote, line, static_cast<std::int64_t>(utf8::Count({l.begin, quote})));
      }
      if (rewrite) toUnquote.push_back(fields.size());
      fields.emplace_back(content, static_cast<std::size_t>(quote - content));
      if (after == l.end) return Outcome::Record;
      p = after + 1;
      break;
    }
  }
}

Outcome RecordReader::Fail(Fault fault, std::int64_t faultLine, std::int64_t column) {
  failed = true;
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
