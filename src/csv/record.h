#pragma once

// What a source of records hands its consumer: each record, then how the
// reading ended.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "csv/record_reader.h"

namespace csv {

// One record of a part of a large file, as a lean reader reads it: its
// fields and the line it starts on; its bytes in the part, from its first to
// past its line end, or to the end of the file, within which its fields lie,
// unquoted in place; and whether none of its fields was quoted, so that its
// bytes are its fields as written, between commas, and a line end. Valid
// until the consumer returns, as are its fields' texts.
struct PartRecord {
  std::span<const std::string_view> fields;
  std::int64_t line = 0;
  std::span<char> bytes;
  bool plain = false;
};

// One record of a stream read in order, by the exact reader or in a run of
// lines of unquoted fields, as its consumer is handed it: valid until the
// consumer returns, as are its fields' texts. It has its fields, the line it
// starts on, and for each field its offset in the stream and whether the
// stream holds it as its value; and, for a consumer that keeps places, the
// place of any of its bytes.
class Record {
 public:
  Record() = default;
  // The record reader holds, read from a block whose first byte lies at
  // blockOffset in the stream.
  Record(const ExactReader& reader, const char* block, std::uint64_t blockOffset)
      : fields(reader.Fields()),
        width(reader.Count()),
        line(reader.StartLine()),
        reader(&reader),
        block(block),
        blockOffset(blockOffset) {}

  // A record read in order that is a line of unquoted fields, each of them
  // as the stream holds it, read from a block whose first byte lies at
  // blockOffset in the stream. Its line starts at its first field.
  Record(std::span<const std::string_view> fields, std::int64_t line, const char* block,
         std::uint64_t blockOffset)
      : fields(fields),
        width(fields.size()),
        line(line),
        plain(true),
        block(block),
        blockOffset(blockOffset) {}

  // Its fields: every one, or for a record the reader holds, the first
  // KeptFields.
  [[nodiscard]] std::span<const std::string_view> Fields() const { return fields; }
  // How many fields it has.
  [[nodiscard]] std::size_t Width() const { return width; }
  // The line the record starts on; the stream's first line is 1.
  [[nodiscard]] std::int64_t Line() const { return line; }

  // Whether it was read in a run of lines of unquoted fields, each of them
  // as the stream holds it; one that the exact reader holds says false.
  [[nodiscard]] bool Plain() const { return plain; }

  // Where a field's value starts in the stream, in bytes
  // from where the reading began (a quoted field's, past its opening quote).
  [[nodiscard]] std::uint64_t Offset(std::size_t field) const {
    return blockOffset + static_cast<std::uint64_t>(fields[field].data() - block);
  }
  // Whether the stream holds the field's value, byte for
  // byte, at Offset(field): not so for a quoted field with a doubled quote
  // or a CR LF, which the reader rewrote.
  [[nodiscard]] bool AsWritten(std::size_t field) const {
    return reader ? reader->AsWritten(field) : true;
  }

  // Where the record's last field ends in the stream,
  // past its closing quote and before the line end.
  [[nodiscard]] std::uint64_t LastFieldEnd() const {
    const char* end = reader ? reader->RecordEnd() : fields.back().data() + fields.back().size();
    return blockOffset + static_cast<std::uint64_t>(end - block);
  }

  // For a consumer that keeps places: whether a field was quoted; where a
  // field's bytes start as the stream holds them is Offset(field), less one
  // for its opening quote.
  [[nodiscard]] bool Quoted(std::size_t field) const {
    return reader ? reader->Quoted(field) : false;
  }

  // For a consumer that keeps places: the place of a field (its first byte,
  // or its opening quote), and that of the byte at offset in a field's
  // value, counted as the stream holds it.
  [[nodiscard]] Place FieldPlace(std::size_t field) const {
    return reader ? reader->Places()[field] : PlaceOf(field, 0);
  }
  [[nodiscard]] Place PlaceOf(std::size_t field, std::size_t offset) const;
  // The places of every field, of a record that the reader holds (as that of
  // an ending is).
  [[nodiscard]] std::span<const Place> Places() const { return reader->Places(); }

 private:
  std::span<const std::string_view> fields;
  std::size_t width = 0;
  std::int64_t line = 0;
  bool plain = false;
  const ExactReader* reader = nullptr;
  const char* block = nullptr;
  std::uint64_t blockOffset = 0;
};

// How the reading of a stream ended, once every record was handed on.
struct Ending {
  enum class Kind {
    Complete,     // the stream ended after its last record
    Fault,        // a fault of the grammar, at a place
    ReadFailure,  // the stream could not be read to its end
    OutOfMemory,  // no memory for a record, the reader's or the consumer's
  };
  Kind kind = Kind::Complete;
  // For a fault: which, and where the quiz reports it.
  std::optional<Fault> fault;
  Place at{0, 0};
  // The text the quiz reports, but for Complete: "record on line 4: wrong number
  // of fields", "read problems.csv: input/output error", ...
  std::string text;
  // For a fault, the record it was met in, with the fields read before it
  // (all of them for a record of the wrong width), valid while the consumer
  // is handed the ending; and whether that is the stream's first record.
  Record record;
  bool firstRecord = false;
  // The stream's first bytes, up to four.
  std::string_view head;
};

}  // namespace csv
