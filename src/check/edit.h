#pragma once

// Edits of a record's fields as the file holds them: how a fix found for a
// field's value is written back into the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check/finding.h"
#include "csv/record.h"

namespace check {

// Where a field's bytes start in the stream, at its opening quote if it is
// quoted, and where they end, before the comma or line end after them.
[[nodiscard]] std::uint64_t FieldStart(const csv::Record& record, std::size_t field);
[[nodiscard]] std::uint64_t FieldEnd(const csv::Record& record, std::size_t field);

// The place past a field's bytes in the stream, its closing quote if it
// is quoted, for a consumer that keeps places.
[[nodiscard]] csv::Place FieldEndPlace(const csv::Record& record, std::size_t field);

// A place as findings give it, its column counted from 1.
[[nodiscard]] inline Position PositionOf(csv::Place at) { return {at.line, at.column + 1}; }

// Appends value as a field: in double quotes, each one inside doubled, where
// quoted. The reader drops a carriage return right before a line feed in a
// quoted field, so one that the value holds there is written twice.
void AppendField(std::string& text, std::string_view value, bool quoted);

// Whether the quiz's reader needs a field of this value quoted: it holds a
// comma, a quote or a line break.
[[nodiscard]] bool NeedsQuotes(std::string_view value);

// The edit that writes value in place of a field of the record, of a
// consumer that keeps places, quoted as the field was, with its places.
[[nodiscard]] Edit ValueEdit(const csv::Record& record, std::size_t field, std::string_view value);

}  // namespace check
