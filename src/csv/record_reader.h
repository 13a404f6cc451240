#pragma once

// A reader of comma-separated records, strict about quoting.
//
// The dialect: the comma alone separates fields; a field that begins with a
// double quote is quoted, may hold commas and line breaks, and writes a double
// quote as two; a double quote anywhere else is a fault; nothing is trimmed;
// empty lines are skipped (and counted); a line ends at a line feed, and a
// carriage return right before it belongs to the line end; every record must
// have as many fields as the first one.
//
// The grammar is written once, and read with one of two policies:
//   - exact (ExactReader): keeps every field of a record and, on request,
//     the place of each; reports the first fault with its line and column;
//   - lean (LeanReader): keeps the first two fields of each record and the
//     line it starts on, and at the first thing that is not a well-formed
//     record (a fault, a record of another width, a first record of fewer
//     than minFields fields) says only that: the text must then be read again
//     exactly, for a report. For the parts of a large file, which as far as
//     anyone knows hold well-formed records only.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "csv/syntax.h"

namespace csv {

// What a reader's Next found: a record; the end of its text; or a fault, or
// a failure to read the text, which ends the reading.
enum class Outcome { Record, NoMore, Error };

// A place in the text: the line from 1, the column in characters from 0, as
// the fault texts count them.
struct Place {
  std::int64_t line;
  std::int64_t column;
};

// How much a reader keeps and tells: see the policies above.
enum class Detail { Exact, Lean };

// The fields of a record an exact reader keeps, at most: those after are
// counted for the record's width, but neither kept nor placed, so that a
// line of ten million commas takes no more memory than its bytes.
inline constexpr std::size_t KeptFields = 64;

// The faults of the grammar: a double quote in a field that is not quoted, a
// quoted field followed by more than a comma or a line end, a quoted field
// that the text ends inside (reported as the one before), a record of another
// width than the first (or a first one too narrow).
enum class Fault { BareQuote, Quote, Unclosed, FieldCount };

// Reads records from text held in memory. The reader unquotes fields in place,
// so the fields it yields point into text and live as long as it does. Not
// thread-safe; one reader per text.
template <Detail D>
class Reader {
  static constexpr bool exact = D == Detail::Exact;

 public:
  using Place = csv::Place;

  // readError, when set, is the failure that cut the text short: it is yielded
  // where the text ends, unless a fault in the bytes before it comes first.
  // minFields is the least number of fields a record may have; it is enough to
  // hold the first record to it, since every record has as many as the first.
  explicit Reader(std::span<char> text, std::optional<std::string> readError = std::nullopt,
                  std::size_t minFields = 1) requires exact : pos(text.data()),
                                                              end(text.data() + text.size()),
                                                              readError(std::move(readError)),
                                                              minFields(minFields),
                                                              scanner(pos, end) {}
  explicit Reader(std::span<char> text, std::size_t minFields = 1) requires(!exact)
      : pos(text.data()), end(text.data() + text.size()), minFields(minFields), scanner(pos, end) {}

  // Reads the next record. Record: it is held until the next call. End: no
  // record is left. Error: the text holds a fault or was cut short (Error()
  // says which, where the reader is exact), and every later call gives Error
  // again.
  [[nodiscard]] Outcome Next();

  // Reads on, from where Next left off, a run of records that are lines of
  // unquoted fields, as nearly every record of a large file is: from the scan
  // alone, a record being its commas and its line feed. Stops before
  // anything else (an empty line, a quoted field, a record of another width,
  // the text's last few bytes), for Next to read as it reads any record.
  // Returns the run's bytes, from its first record's first byte to past its
  // last one's line feed, and its number of records in records; NextPlainField
  // splits each into its fields. Reads nothing before a first record. What the
  // reader says of its last record (its fields, line, places...) is still
  // that of the record Next read last. Lean readers only.
  std::span<char> ReadPlain(std::size_t& records) requires(D == Detail::Lean);
  // The same, and the end of each field of the run's records (its comma,
  // or its line's line feed), in order, into ends; the run stops before a
  // record whose ends would not fit. Exact readers only.
  std::span<char> ReadPlain(std::size_t& records,
                            std::span<const char*> ends) requires(D == Detail::Exact);

  // The first two fields of the record; the second is empty in a record of
  // one field.
  [[nodiscard]] std::string_view First() const;
  [[nodiscard]] std::string_view Second() const;
  // The number of fields of every record read; 0 before the first.
  [[nodiscard]] std::size_t Width() const { return width; }
  // The line on which the last record began; the text's first line is 1.
  [[nodiscard]] std::int64_t StartLine() const { return startLine; }
  // The bytes of the last record, from its first to past its line end, or
  // to the end of the text; its fields, unquoted in place, lie within them.
  [[nodiscard]] std::span<char> Bytes() const { return {recordStart, pos}; }
  // Whether none of the last record's fields was quoted: its bytes are its
  // fields between commas, and a line end.
  [[nodiscard]] bool Plain() const { return !quoted; }
  // The line feeds read so far: once Next gives NoMore, those of the whole text.
  [[nodiscard]] std::int64_t LineFeeds() const { return breaks; }

  // Every field of the record, up to KeptFields; after a record of the
  // wrong width, that record's. A lean reader's are the first two, the
  // second empty in a record of one field. Count() tells how many it has.
  [[nodiscard]] std::span<const std::string_view> Fields() const {
    if constexpr (exact) {
      return fields;
    } else {
      return firstTwo;
    }
  }
  [[nodiscard]] const std::string& Error() const requires exact { return error; }

  // Keeps, from the next record on, the place of each field (its first byte,
  // or its opening quote), for tools that point at fields; the quiz does not
  // pay for it. The columns are counted when first asked for, and only then,
  // unless the record has fields to unquote in place: those are counted first.
  void KeepPlaces() requires exact { keepPlaces = true; }
  // The places of the fields kept, then, for a record of more, that of its
  // last field read: back() is always the last field's.
  [[nodiscard]] std::span<const Place> Places() const requires exact { return Counted(); }
  // The number of fields of the record read last, kept or not.
  [[nodiscard]] std::size_t Count() const { return count; }

  // What the fault that Error() describes is (a lean reader's too), and
  // where it lies: at the start of the record of the wrong width, or where a
  // parse error is reported. nullopt for a read failure, or before any error.
  [[nodiscard]] std::optional<Fault> FaultKind() const { return faultKind; }
  [[nodiscard]] std::optional<Place> FaultPlace() const requires exact { return faultPlace; }

  // The text not read yet, which starts at the start of a line: the rest of
  // the text, for another reader to go on with. Its first line is the one
  // after LineFeeds() line feeds.
  [[nodiscard]] std::span<char> Unread() const { return {pos, end}; }

  // Whether a field of the record was quoted, once KeepPlaces is on.
  [[nodiscard]] bool Quoted(std::size_t field) const requires exact { return starts[field].quoted; }
  // Where the record's last field ends in the text: past its closing quote,
  // before the line end.
  [[nodiscard]] const char* RecordEnd() const requires exact { return recordEnd; }

  // Whether the text holds a field of the record as its value, byte for
  // byte: false for a quoted field that was rewritten in place (a doubled
  // quote, a CR LF).
  [[nodiscard]] bool AsWritten(std::size_t field) const requires exact {
    // A plain loop: most records have nothing to unquote, and tell so at once.
    for (const Pending& p : toUnquote) {
      if (p.field == field) return false;
    }
    return true;
  }

  // Where the byte at offset in the value of a field of the record stands in
  // the text, once KeepPlaces is on: a quoted field's value lacks its
  // quotes, the second of each doubled quote and the carriage return of
  // each CR LF, which the place counts as the text holds them.
  [[nodiscard]] Place PlaceOf(std::size_t field, std::size_t offset) const
      requires(D == Detail::Exact);

  // For a stream read a block at a time (BlockReader): text, which starts
  // with what was Unread(), replaces the text read so far. Unless last, more
  // may follow it: a record that reaches its end, or might go on past it, is
  // not read but left Unread(), and Next gives NoMore. readError, with last,
  // is the failure that ended the stream.
  void Feed(std::span<char> text, bool last,
            std::optional<std::string> readError = std::nullopt) requires(D == Detail::Exact);

 private:
  // Whether the text may not be the whole input: a read failure cut it
  // short, or more may follow it. Never, for a lean reader.
  [[nodiscard]] bool MayBePartial() const {
    if constexpr (exact) {
      return more || readError.has_value();
    } else {
      return false;
    }
  }
  // The bytes of the line end at p, before the end of the text: a line feed,
  // a carriage return and a line feed (2), or a carriage return that ends
  // the whole input; 0 where no line ends at p.
  [[nodiscard]] std::size_t LineEnd(const char* p) const {
    if (*p == '\n') return 1;
    if (*p != '\r') return 0;
    if (p + 1 == end) return MayBePartial() ? 0 : 1;
    return p[1] == '\n' ? 2 : 0;
  }
  // The runs of both ReadPlain: an exact reader keeps each field's end in
  // ends. Pairs: every record has two fields, and a block of them may be
  // read at once.
  template <bool Pairs>
  std::span<char> ReadRun(std::size_t& records, std::span<const char*> ends);
  Outcome ParseRecord(Scanner& scan);
  void Keep(char* raw, std::size_t size, bool rewrite);
  void KeepPosition(const char* at);
  void CountPlaces() const;
  // The places of the record's fields, counted now if they are not yet.
  [[nodiscard]] const std::vector<Place>& Counted() const {
    if (places.size() != starts.size()) CountPlaces();
    return places;
  }
  [[nodiscard]] std::int64_t Column(const char* at) const;
  // The fault, at a line and a column: exact readers say what and where.
  Outcome Fail(Fault fault, std::int64_t faultLine, std::int64_t column);
  // The text ends inside the record being read: NoMore, to read the record
  // again from its start once more text follows; or the read failure that cut
  // the text short, as Error.
  Outcome RetryOrFail();

  char* pos;  // the start of the next line to read
  char* end;
  std::optional<std::string> readError;  // never set in a lean reader
  bool more = false;                     // more text may follow; never in a lean reader
  std::size_t minFields;
  Scanner scanner;
  std::int64_t breaks = 0;    // the line feeds read so far
  char* lineStart = nullptr;  // the start of the line read last
  char* recordStart = nullptr;
  bool quoted = false;  // a field of the record
  std::int64_t startLine = 0;
  const char* recordEnd = nullptr;  // exact readers only
  std::size_t width = 0;
  std::size_t count = 0;  // the fields of the record being read
  bool failed = false;

  // The record: exact readers keep every field, lean ones the first two.
  std::string_view firstTwo[2];
  std::vector<std::string_view> fields;
  // The quoted fields that hold "" or a CR LF, to be rewritten in place once
  // every place on their lines is counted.
  struct Pending {
    std::size_t field;
    char* content;
  };
  std::vector<Pending> toUnquote;

  std::string error;
  bool keepPlaces = false;
  // Where each field of the record starts, and the start of its line.
  struct Start {
    const char* at;
    const char* lineStart;
    std::int64_t line;
    bool quoted;
  };
  std::vector<Start> starts;
  mutable std::vector<Place> places;  // of starts, once counted
  std::optional<Place> faultPlace;
  std::optional<Fault> faultKind;
};

using ExactReader = Reader<Detail::Exact>;
using LeanReader = Reader<Detail::Lean>;

extern template class Reader<Detail::Exact>;
extern template class Reader<Detail::Lean>;

}  // namespace csv
