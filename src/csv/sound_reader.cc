#include "csv/sound_reader.h"

namespace csv {

Outcome SoundReader::Next() {
  if (stopped) return Outcome::Error;
  // Empty lines are skipped: a line feed alone, a carriage return and a line
  // feed, or the carriage return that ends the text.
  for (;;) {
    if (pos == end) return Outcome::End;
    if (*pos == '\n') {
      ++pos;
      ++breaks;
    } else if (*pos == '\r' && (pos + 1 == end || pos[1] == '\n')) {
      breaks += pos + 1 == end ? 0 : 1;
      pos += pos + 1 == end ? 1 : 2;
    } else {
      break;
    }
  }
  startBreaks = breaks;
  std::size_t fields = 0;
  // Keeps a field's value: the first two are yielded, the rest only counted.
  auto keep = [&](std::string_view value) {
    if (fields == 0) {
      first = value;
      second = {};
    } else if (fields == 1) {
      second = value;
    }
    ++fields;
  };
  char* p = pos;
  for (bool more = true; more;) {
    if (p == end || *p != '"') {
      char* s = scanner.Next(p);
      if (s != end && *s == ',') {
        keep({p, static_cast<std::size_t>(s - p)});
        p = s + 1;
        continue;
      }
      if (s != end && *s == '"') return Stop();
      // The line ends; a carriage return before its line feed, or at the very
      // end of the text, belongs to the line end.
      char* fieldEnd = s;
      if (fieldEnd > p && fieldEnd[-1] == '\r') --fieldEnd;
      keep({p, static_cast<std::size_t>(fieldEnd - p)});
      pos = s == end ? end : s + 1;
      breaks += s == end ? 0 : 1;
      break;
    }
    char* content = p + 1;
    char* search = content;
    bool rewrite = false;
    for (;;) {
      char* s = scanner.Next(search);
      if (s == end) return Stop();  // the text ends inside the field
      if (*s == ',') {
        search = s + 1;
        continue;
      }
      if (*s == '\n') {
        ++breaks;
        rewrite = rewrite || s[-1] == '\r';
        search = s + 1;
        continue;
      }
      char* next = s + 1;
      if (next != end && *next == '"') {
        rewrite = true;
        search = next + 1;
        continue;
      }
      auto size = static_cast<std::size_t>(s - content);
      keep(rewrite ? Unquote(content, size) : std::string_view(content, size));
      if (next != end && *next == ',') {
        p = next + 1;
      } else if (next == end || *next == '\n') {
        pos = next == end ? end : next + 1;
        breaks += next == end ? 0 : 1;
        more = false;
      } else if (*next == '\r' && (next + 1 == end || next[1] == '\n')) {
        pos = next + 1 == end ? end : next + 2;
        breaks += next + 1 == end ? 0 : 1;
        more = false;
      } else {
        return Stop();
      }
      break;
    }
  }
  if (width == 0) {
    if (fields < minFields) return Stop();
    width = fields;
  } else if (fields != width) {
    return Stop();
  }
  return Outcome::Record;
}

Outcome SoundReader::Stop() {
  stopped = true;
  return Outcome::Error;
}

}  // namespace csv
