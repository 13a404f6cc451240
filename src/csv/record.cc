#include "csv/record.h"

#include "utf8/utf8.h"

namespace csv {

Place Record::PlaceOf(std::size_t field, std::size_t offset) const {
  if (reader) return reader->PlaceOf(field, offset);
  // A line of unquoted fields: the characters before the byte on its line.
  const char* lineStart = fields.front().data();
  auto before = static_cast<std::size_t>(fields[field].data() - lineStart) + offset;
  return {line, static_cast<std::int64_t>(utf8::Count({lineStart, before}))};
}

}  // namespace csv
