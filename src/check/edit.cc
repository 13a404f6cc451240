/*
 * Turns a record's field and its new value into an edit: the byte range comes from the record's
 * offsets, widened to take in quotes, and the text is escaped to match.
 */
#include "check/edit.h"

namespace check {

std::uint64_t FieldStart(const csv::Record& record, std::size_t field) {
  return record.Offset(field) - (record.Quoted(field) ? 1 : 0);
}

std::uint64_t FieldEnd(const csv::Record& record, std::size_t field) {
  // One back from the next field's start is the comma: in ab,"c" the second field starts at 3, so
  // the first ends at 2, exclusive.
  if (field + 1 < record.Fields().size()) return FieldStart(record, field + 1) - 1;
  return record.LastFieldEnd();
}

csv::Place FieldEndPlace(const csv::Record& record, std::size_t field) {
  csv::Place end = record.PlaceOf(field, record.Fields()[field].size());
  if (record.Quoted(field)) ++end.column;
  return end;
}

void AppendField(std::string& text, std::string_view value, bool quoted) {
  if (!quoted) {
    text.append(value);
    return;
  }
  text += '"';
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '"') text += '"';
    // The value's own carriage return is already appended, so this second one is what the reader
    // drops.
    if (c == '\n' && i > 0 && value[i - 1] == '\r') text += '\r';
    text += c;
  }
  text += '"';
}

bool NeedsQuotes(std::string_view value) {
  return value.find_first_of(",\"\r\n") != std::string_view::npos;
}

Edit ValueEdit(const csv::Record& record, std::size_t field, std::string_view value) {
  Edit edit{FieldStart(record, field),
            FieldEnd(record, field),
            {},
            PositionOf(record.FieldPlace(field)),
            PositionOf(FieldEndPlace(record, field))};
  // An unquoted field stays unquoted, so value must then hold nothing NeedsQuotes looks for.
  AppendField(edit.text, value, record.Quoted(field));
  return edit;
}

}  // namespace check
