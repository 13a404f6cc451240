#include "csv/record_reader.h"

#include <algorithm>

#include "utf8/utf8.h"

namespace csv {
namespace {

// Bit i set where bits has an odd number of bits set at or below i.
std::uint64_t PrefixParity(std::uint64_t bits) {
  bits ^= bits << 1;
  bits ^= bits << 2;
  bits ^= bits << 4;
  bits ^= bits << 8;
  bits ^= bits << 16;
  return bits ^ (bits << 32);
}

// The bits of bits that are set, in a few instructions where the processor
// has none to count them (and the library's count is a call).
std::size_t BitsSet(std::uint64_t bits) {
  bits -= (bits >> 1) & 0x5555555555555555;
  bits = (bits & 0x3333333333333333) + ((bits >> 2) & 0x3333333333333333);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<std::size_t>((bits * 0x0101010101010101) >> 56);
}

// Reads every record that ends in the block of 64 bytes at base at once,
// where they are records of two fields that are lines of unquoted fields: a
// record's comma and its line feed then alternate, and only the bits of the
// bytes that matter tell so. p is the start of the record being read, which
// has commas (0 or 1) so far. Where they are, p becomes the start of the
// record after the block's last line feed, commas that record's commas in
// the block, found counts them, and true; else false, with nothing read.
// Either way block becomes the bits of the block's bytes that matter.
[[gnu::always_inline]] inline bool WholeBlock(char* base, char*& p, std::size_t& commas,
                                              std::size_t& found, std::uint64_t& block) {
  Kinds kinds = KindsOf(base);
  block = kinds.commas | kinds.quotes | kinds.lineFeeds;
  // Bit i set where base[i] is its record's comma or lies after it.
  std::uint64_t after = PrefixParity(kinds.commas | kinds.lineFeeds);
  if (commas != 0) after = ~after;
  // Each comma must be the first of its record, each line feed come after
  // one: so a record of one field or of more than two, and an empty line,
  // are not read here. A line that starts with a carriage return is read as
  // any other: it is an empty line only where the text ends with it, and
  // every line read here ends with a line feed.
  if (kinds.quotes != 0 || (kinds.commas & ~after) != 0 || (kinds.lineFeeds & after) != 0) {
    return false;
  }
  if (kinds.lineFeeds != 0) {
    found += BitsSet(kinds.lineFeeds);
    p = base + 64 - __builtin_clzll(kinds.lineFeeds);
  }
  commas = static_cast<std::size_t>(after >> 63);
  return true;
}

}  // namespace

template <Detail D>
Outcome Reader<D>::Next() {
  if (failed) return Outcome::Error;
  // Empty lines are skipped, and counted: a line feed alone, a carriage
  // return and a line feed, or the carriage return that ends the input,
  // which is dropped.
  for (;;) {
    if (pos == end) return readError ? RetryOrFail() : Outcome::NoMore;
    std::size_t lineEnd = LineEnd(pos);
    if (lineEnd == 0) break;
    if (pos[lineEnd - 1] == '\n') ++breaks;
    pos += lineEnd;
  }
  startLine = breaks + 1;
  lineStart = recordStart = pos;
  quoted = false;
  count = 0;
  if constexpr (exact) {
    fields.clear();
    toUnquote.clear();
    starts.clear();
    places.clear();
  }
  // The scan in a local, which no store through a char pointer can touch,
  // as the compiler knows: a member would be loaded again after each.
  Scanner scan = scanner;
  Outcome o = ParseRecord(scan);
  scanner = scan;
  if (o != Outcome::Record) return o;
  if constexpr (exact) {
    // Unquoting rewrites bytes that the columns of later fields on the same
    // line are counted over.
    if (keepPlaces && !toUnquote.empty()) CountPlaces();
    for (const Pending& q : toUnquote) fields[q.field] = Unquote(q.content, fields[q.field].size());
  }
  if (width == 0) {
    if (count < minFields) return Fail(Fault::FieldCount, startLine, 0);
    width = count;
  } else if (count != width) {
    return Fail(Fault::FieldCount, startLine, 0);
  }
  return Outcome::Record;
}

template <Detail D>
std::string_view Reader<D>::First() const {
  if constexpr (exact) return fields.empty() ? std::string_view() : fields[0];
  return firstTwo[0];
}

template <Detail D>
std::string_view Reader<D>::Second() const {
  if constexpr (exact) return fields.size() < 2 ? std::string_view() : fields[1];
  return firstTwo[1];
}

// A field of the record: its raw bytes, and whether they must be rewritten
// (a quoted field that holds "" or a CR LF).
template <Detail D>
void Reader<D>::Keep(char* raw, std::size_t size, bool rewrite) {
  if constexpr (exact) {
    // A field past those kept is counted, and nothing more: a record's
    // memory stays within its bytes however many fields it has.
    if (count < KeptFields) {
      if (rewrite) toUnquote.push_back({fields.size(), raw});
      fields.emplace_back(raw, size);
    }
  } else if (count < 2) {
    std::string_view value = rewrite ? Unquote(raw, size) : std::string_view(raw, size);
    if (count == 0) {
      firstTwo[0] = value;
      firstTwo[1] = {};
    } else {
      firstTwo[1] = value;
    }
  }
  ++count;
}

template <Detail D>
std::span<char> Reader<D>::ReadPlain(std::size_t& records) requires(D == Detail::Lean) {
  // Records of two fields, as most files' are, may be read a block at a time.
  return width == 2 ? ReadRun<true>(records, {}) : ReadRun<false>(records, {});
}

template <Detail D>
std::span<char> Reader<D>::ReadPlain(std::size_t& records,
                                     std::span<const char*> ends) requires(D == Detail::Exact) {
  return ReadRun<false>(records, ends);
}

template <Detail D>
template <bool Pairs>
std::span<char> Reader<D>::ReadRun(std::size_t& records, std::span<const char*> ends) {
  // Everything in locals, a block of 64 bytes at a time.
  char* p = pos;  // the start of the record being read
  char* start = p;
  records = 0;
  if (failed || width == 0 || end - p < 64) return {p, p};
  const std::size_t fields = Pairs ? 2 : width;
  // The block read, its bytes that matter, and those of them at or after
  // the place read.
  char* base;
  std::uint64_t block = scanner.BlockAt(p, base);
  std::uint64_t left = block & (~std::uint64_t{0} << (p - base));
  std::size_t found = 0;
  // Where the block before ended four records or more, of two fields, the
  // next likely ends as many: they are read at once, once found reaches
  // dense.
  constexpr std::size_t DensePer = 4;
  [[maybe_unused]] std::size_t dense = DensePer;
  std::size_t kept = 0;  // ends
  // The next byte that matters, the blocks read on as needed: where records
  // of two fields are dense, a whole block of them at once, which moves p
  // past them and leaves commas those of the record it ends in. Null where
  // the text has too little left for a block.
  auto next = [&](std::size_t& commas) -> char* {
    while (left == 0) {
      if (end - base < 128) return nullptr;
      base += 64;
      if constexpr (Pairs) {
        if (found >= dense && commas <= 1) {
          dense = found + DensePer;
          if (!WholeBlock(base, p, commas, found, block)) left = block;
          continue;
        }
        dense = found + DensePer;
      }
      block = left = Specials(base);
    }
    char* s = base + __builtin_ctzll(left);
    left &= left - 1;
    return s;
  };
  for (;;) {
    // The end of the text (a run may reach it), an empty line, or one that
    // may be: a carriage return alone is one.
    if (p == end || *p == '\n' || *p == '\r') break;
    if constexpr (exact) {
      if (ends.size() - kept < fields) break;
    }
    // A record of the run is its fields' commas, then a line feed.
    std::size_t commas = 0;
    char* s;
    while ((s = next(commas)) != nullptr) {
      if constexpr (exact) {
        // A record wider than the others is not this run's.
        if (commas == fields) {
          s = nullptr;
          break;
        }
        ends[kept + commas] = s;
      }
      if (*s != ',') break;
      ++commas;
    }
    if (s == nullptr || *s != '\n' || commas + 1 != fields) break;
    ++found;
    kept += fields;
    p = s + 1;
  }
  pos = p;
  breaks += static_cast<std::int64_t>(found);
  records = found;
  // Where the record to read next starts in the block read last, the scan
  // goes on from it; else from the record's start.
  if (p >= base) {
    scanner.Resume(base, block);
  } else {
    scanner = Scanner(p, end);
  }
  return {start, p};
}

// Parses the fields of the record that starts at pos, and moves pos to the
// start of the line after it. A record cut short by the read failure yields
// that failure, unless a fault comes first. scan is the reader's scanner, in
// a local of the caller's.
template <Detail D>
[[gnu::always_inline]] inline Outcome Reader<D>::ParseRecord(Scanner& scan) {
  char* p = pos;
  for (;;) {
    if constexpr (exact) {
      if (keepPlaces) KeepPosition(p);
    }
    if (p == end || *p != '"') {
      char* s = scan.Next(p);
      if (s != end && *s == ',') {
        Keep(p, static_cast<std::size_t>(s - p), false);
        p = s + 1;
        continue;
      }
      if (s != end && *s == '"') return Fail(Fault::BareQuote, breaks + 1, Column(s));
      if (s == end && MayBePartial()) return RetryOrFail();
      // The line ends here; a carriage return before its line feed, or at the
      // very end of the input, belongs to the line end.
      char* fieldEnd = s;
      if (fieldEnd > p && LineEnd(fieldEnd - 1) != 0) --fieldEnd;
      Keep(p, static_cast<std::size_t>(fieldEnd - p), false);
      if constexpr (exact) recordEnd = fieldEnd;
      if (s == end) {
        pos = end;
      } else {
        pos = s + 1;
        ++breaks;
      }
      return Outcome::Record;
    }

    quoted = true;
    char* content = p + 1;
    // Where the scan for the closing quote goes on, past commas, which are
    // content; and where the field's bytes on the line being read start:
    // after the opening quote, after a doubled quote or at the line's start,
    // which tells where the fault of a field never closed lies.
    char* search = content;
    char* rest = content;
    bool rewrite = false;
    for (;;) {
      char* s = scan.Next(search);
      if (s != end && *s == ',') {
        search = s + 1;
        continue;
      }
      if (s == end) {
        // The input ends inside the field.
        if (MayBePartial()) return RetryOrFail();
        char* lineEnd = end;
        if (lineEnd > lineStart && LineEnd(lineEnd - 1) != 0) --lineEnd;
        // With bytes left on the line, the field takes them and one more read
        // finds nothing: the fault lies on that read's line, at column 0.
        if (rest < lineEnd) return Fail(Fault::Unclosed, breaks + 2, 0);
        return Fail(Fault::Unclosed, breaks + 1, Column(lineEnd));
      }
      if (*s == '\n') {
        ++breaks;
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
      Keep(content, static_cast<std::size_t>(s - content), rewrite);
      if (next != end && *next == ',') {
        p = next + 1;
        break;
      }
      if constexpr (exact) recordEnd = next;
      if (next == end) {
        if (MayBePartial()) return RetryOrFail();
        pos = end;
        return Outcome::Record;
      }
      if (std::size_t lineEnd = LineEnd(next); lineEnd != 0) {
        pos = next + lineEnd;
        if (pos[-1] == '\n') ++breaks;
        return Outcome::Record;
      }
      // A line feed may follow in the next block. Not so after a read
      // failure, which MayBePartial() also covers: the bytes that came
      // before it are read as they came, and a closing quote followed by a
      // carriage return and nothing more is a fault, as in any other text.
      if (*next == '\r' && next + 1 == end && more) return RetryOrFail();
      return Fail(Fault::Quote, breaks + 1, Column(s));
    }
  }
}

template <Detail D>
void Reader<D>::KeepPosition(const char* at) {
  Start start{at, lineStart, breaks + 1, at != end && *at == '"'};
  // Past the fields kept, one more start stands for the latest field's.
  if (starts.size() <= KeptFields) {
    starts.push_back(start);
  } else {
    starts.back() = start;
  }
}

template <Detail D>
void Reader<D>::CountPlaces() const {
  // On from the last field start on the same line: a line of many fields is
  // counted once, not once a field.
  places.clear();
  const char* countedTo = nullptr;
  std::int64_t column = 0;
  for (const Start& s : starts) {
    if (countedTo == nullptr || countedTo < s.lineStart) {
      countedTo = s.lineStart;
      column = 0;
    }
    column += static_cast<std::int64_t>(
        utf8::Count({countedTo, static_cast<std::size_t>(s.at - countedTo)}));
    countedTo = s.at;
    places.push_back({s.line, column});
  }
}

template <Detail D>
std::int64_t Reader<D>::Column(const char* at) const {
  if constexpr (exact) {
    return static_cast<std::int64_t>(
        utf8::Count({lineStart, static_cast<std::size_t>(at - lineStart)}));
  } else {
    return 0;  // a lean reader tells no place
  }
}

template <Detail D>
Outcome Reader<D>::Fail(Fault fault, std::int64_t faultLine, std::int64_t column) {
  failed = true;
  faultKind = fault;
  if constexpr (!exact) return Outcome::Error;
  faultPlace = Place{faultLine, column};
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
    case Fault::Quote:
    case Fault::Unclosed: error.append("extraneous or missing \" in quoted-field"); break;
    case Fault::FieldCount: error.append("wrong number of fields"); break;
  }
  return Outcome::Error;
}

// The text ends inside the record being read: it is the read failure's, or
// it is read again, from its start, once more text follows.
template <Detail D>
Outcome Reader<D>::RetryOrFail() {
  if (more) {
    breaks = startLine - 1;
    return Outcome::NoMore;
  }
  failed = true;
  error = *readError;
  return Outcome::Error;
}

template <Detail D>
void Reader<D>::Feed(std::span<char> text, bool last,
                     std::optional<std::string> error) requires(D == Detail::Exact) {
  pos = text.data();
  end = text.data() + text.size();
  scanner = Scanner(pos, end);
  more = !last;
  readError = std::move(error);
}

template <Detail D>
Place Reader<D>::PlaceOf(std::size_t field, std::size_t offset) const requires(D == Detail::Exact) {
  Place at = Counted()[field];
  std::string_view before = fields[field].substr(0, offset);
  if (!starts[field].quoted) {
    at.column += static_cast<std::int64_t>(utf8::Count(before));
    return at;
  }
  // Past the opening quote, or from the start of the field's last line.
  std::size_t lastBreak = before.rfind('\n');
  if (lastBreak == std::string_view::npos) {
    ++at.column;
  } else {
    at.line += std::count(before.begin(), before.end(), '\n');
    at.column = 0;
    before.remove_prefix(lastBreak + 1);
  }
  at.column += static_cast<std::int64_t>(utf8::Count(before)) +
               std::count(before.begin(), before.end(), '"');
  return at;
}

template class Reader<Detail::Exact>;
template class Reader<Detail::Lean>;

}  // namespace csv
