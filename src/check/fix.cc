#include "check/fix.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "check/traps.h"
#include "csv/source.h"
#include "problem/problem.h"

namespace check {
namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The bytes each read asks for, beside those of the records.
constexpr std::size_t PieceSize = std::size_t{64} << 10;

// Swaps every comma of text with separator, and every separator with a
// comma: the comma's grammar then reads a text written with separator as
// that grammar with separator would, and the same swap turns the fields it
// reads back into their values. Neither byte is ever part of a longer UTF-8
// sequence, so no character is split.
void Swap(std::span<char> text, char separator) {
  for (char& c : text) {
    if (c == ',') {
      c = separator;
    } else if (c == separator) {
      c = ',';
    }
  }
}

// Reads from offset in file, which must be read so.
platform::ReadResult ReadFrom(platform::Reader& file, std::span<char> buf, std::uint64_t offset) {
  std::optional<platform::ReadResult> r = file.ReadAt(buf, offset);
  if (!r) return {0, "read " + std::string(file.Name()) + ": cannot be read at an offset"};
  return *r;
}

// The file from start on, read in order through reads at offsets, so that
// it can be read twice at once; with each separator swapped for a comma.
class FromOffset final : public platform::Reader {
 public:
  FromOffset(platform::Reader& file, std::uint64_t start, char separator)
      : file(file), offset(start), separator(separator) {}

  platform::ReadResult Read(std::span<char> buf) override {
    platform::ReadResult r = ReadFrom(file, buf, offset);
    offset += r.count;
    if (separator != ',') Swap(buf.first(r.count), separator);
    return r;
  }
  [[nodiscard]] std::string_view Name() const override { return file.Name(); }
  // The offset of the next byte to read.
  [[nodiscard]] std::uint64_t Offset() const { return offset; }

 private:
  platform::Reader& file;
  std::uint64_t offset;
  char separator;
};

// Hands on the bytes of the file between and under the mends, from a
// reading of its own, in order; its offsets count from start, as those of
// the records do. A failure ends it, and stays.
class Copier {
 public:
  Copier(platform::Reader& file, std::uint64_t start, std::string dropped, Mends& mends)
      : file(file), start(start), dropped(std::move(dropped)), mends(mends) {}

  // Hands on the bytes up to offset to as they stand.
  bool SameTo(std::uint64_t to) {
    Start();
    while (at < to) {
      if (!Fill(true)) return false;
      std::size_t n = Take(to);
      mends.Same({buffer.data() + used, n});
      used += n;
    }
    return true;
  }
  // Hands on after in place of the bytes up to offset to.
  bool ReplaceTo(std::uint64_t to, std::string_view after) {
    Start();
    before.clear();
    while (at < to) {
      if (!Fill(true)) return false;
      std::size_t n = Take(to);
      before.append(buffer.data() + used, n);
      used += n;
    }
    mends.Changed(before, after);
    return true;
  }
  // Hands on the rest of the file, which ends at offset end, as it stands.
  bool SameToEnd(std::uint64_t end) {
    if (!SameTo(end)) return false;
    if (Fill(false)) failure = Changed();
    return !failure;
  }

  std::optional<std::string> failure;

 private:
  // Drops the stream's first bytes (its byte-order mark), once.
  void Start() {
    if (dropped.empty()) return;
    mends.Changed(dropped, {});
    dropped.clear();
  }
  // Makes bytes ready unless some are; false at the end of the file, where
  // more were needed a failure, or on a failure.
  bool Fill(bool needed) {
    if (used < filled) return true;
    platform::ReadResult r = ReadFrom(file, buffer, start + at);
    if (r.error) {
      failure = std::move(r.error);
    } else if (r.count == 0 && needed) {
      failure = Changed();
    }
    used = 0;
    filled = r.count;
    return filled > 0;
  }
  [[nodiscard]] std::string Changed() const {
    return "read " + std::string(file.Name()) + ": the file changed while it was mended";
  }
  // Takes as many ready bytes as lie before offset to.
  std::size_t Take(std::uint64_t to) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(to - at, filled - used));
    at += n;
    return n;
  }

  platform::Reader& file;
  std::uint64_t start;
  std::uint64_t at = 0;  // the offset of the next byte to hand on
  std::string dropped;
  Mends& mends;
  std::array<char, PieceSize> buffer;
  std::size_t used = 0, filled = 0;
  std::string before;
};

// Appends value as a field: in double quotes, each one inside doubled,
// where quoted. The reader drops a carriage return right before a line feed
// in a quoted field, so one that the value holds there is written twice.
void AppendField(std::string& text, std::string_view value, bool quoted) {
  if (!quoted) {
    text.append(value);
    return;
  }
  text += '"';
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '"') text += '"';
    if (c == '\n' && i > 0 && value[i - 1] == '\r') text += '\r';
    text += c;
  }
  text += '"';
}

// Whether the quiz's reader needs a field of this value quoted: it holds a
// comma, a quote or a line break.
bool NeedsQuotes(std::string_view value) {
  return value.find_first_of(",\"\r\n") != std::string_view::npos;
}

// Where a field's bytes start in the stream: at its opening quote, if quoted.
std::uint64_t FieldStart(const csv::Record& record, std::size_t field) {
  return record.Offset(field) - (record.Quoted(field) ? 1 : 0);
}

// Mends the records of a stream read with a separator, which is the comma
// or one swapped for it: hands each mend to the copier, or where there is
// none only finds whether one is needed.
class Mender {
 public:
  static constexpr bool KeepsPlaces = true;

  Mender(Copier* copier, char separator, const Fixes& fixes)
      : copier(copier), separator(separator), fixes(fixes) {}

  bool Take(const csv::Record& record) {
    std::span<const std::string_view> fields = record.Fields();
    // A record of more fields than are kept cannot be written anew: where
    // only finding whether the separator reads the file, it reads on.
    if (separator != ',' && fields.size() != record.Width()) {
      tooWide = true;
      return copier == nullptr;
    }
    if (separator == ',') {
      std::optional<std::string_view> word = Trimmed(fields[problem::AnswerField]);
      if (!word) return true;
      changed = true;
      if (!copier) return true;
      constexpr std::size_t answer = problem::AnswerField;
      std::uint64_t end =
          answer + 1 < record.Width() ? FieldStart(record, answer + 1) - 1 : record.End();
      text.clear();
      AppendField(text, *word, record.Quoted(answer));
      return copier->SameTo(FieldStart(record, answer)) && copier->ReplaceTo(end, text);
    }
    // Every record of a file written with another separator is written anew.
    changed = true;
    if (!copier) return true;
    text.clear();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      value.assign(fields[i]);
      Swap(value, separator);
      std::string_view mended = value;
      if (i == problem::AnswerField) mended = Trimmed(mended).value_or(mended);
      if (i > 0) text += ',';
      AppendField(text, mended, NeedsQuotes(mended));
    }
    return copier->SameTo(FieldStart(record, 0)) && copier->ReplaceTo(record.End(), text);
  }

  // The answer of one word with the blanks around it that are fixed
  // trimmed; nullopt where none is.
  [[nodiscard]] std::optional<std::string_view> Trimmed(std::string_view answer) const {
    std::optional<std::string_view> word = WordWithin(answer);
    if (!word) return std::nullopt;
    auto first = static_cast<std::size_t>(word->data() - answer.data());
    std::size_t from = fixes.leadingBlanks ? first : 0;
    std::size_t to = fixes.trailingBlanks ? first + word->size() : answer.size();
    if (from == 0 && to == answer.size()) return std::nullopt;
    return answer.substr(from, to - from);
  }

  void End(const csv::Ending& ending) {
    if (ending.kind == csv::Ending::Kind::End) {
      ended = true;
      return;
    }
    if (ending.kind != csv::Ending::Kind::Fault) {
      readFailure = ending.text;
      return;
    }
    if (ending.fault == csv::Fault::FieldCount && ending.firstRecord) {
      std::string_view field = ending.record.Fields()[0];
      std::string_view line = field.substr(0, field.find('\n'));
      for (char c : {';', '\t'}) {
        if (line.find(c) != std::string_view::npos) otherSeparators.push_back(c);
      }
    }
  }

  Copier* copier;
  char separator;
  Fixes fixes;
  bool changed = false;
  bool ended = false;  // the stream was read to its end
  std::optional<std::string> readFailure;
  std::vector<char> otherSeparators;  // that the first line holds
  bool tooWide = false;               // a record has more fields than are kept

 private:
  std::string text, value;
};

// The mend of the file from start on, read with separator.
// tooWide, where given, says whether a record has more fields than could be
// written anew.
Mended MendAs(platform::Reader& file, std::uint64_t start, std::string_view dropped, char separator,
              Mends* mends, const Fixes& fixes, std::vector<char>& otherSeparators,
              bool* tooWide = nullptr) {
  FromOffset records(file, start, separator);
  std::unique_ptr<Copier> copier;
  if (mends) copier = std::make_unique<Copier>(file, start, std::string(dropped), *mends);
  Mender mender(copier.get(), separator, fixes);
  csv::Source source(records, problem::MinFields);
  source.Read(mender);
  if (tooWide) *tooWide = mender.tooWide;
  Mended result;
  if (mender.ended && (!copier || copier->SameToEnd(records.Offset() - start))) {
    result.changed = mender.changed || !dropped.empty() || separator != ',';
    return result;
  }
  otherSeparators = mender.otherSeparators;
  if (copier && copier->failure) {
    result.failure = copier->failure;
  } else if (mender.readFailure) {
    result.failure = mender.readFailure;
  } else {
    result.failure = "";
  }
  return result;
}

}  // namespace

Mended Mend(platform::Reader& file, Mends* mends, const Fixes& fixes) {
  // Every mark at the start goes: a file saved again by an editor that adds
  // one may have two.
  std::string dropped;
  while (fixes.byteOrderMark) {
    std::array<char, ByteOrderMark.size()> head{};
    std::size_t headSize = 0;
    while (headSize < head.size()) {
      platform::ReadResult r =
          ReadFrom(file, std::span(head).subspan(headSize), dropped.size() + headSize);
      if (r.error) return {false, r.error};
      if (r.count == 0) break;
      headSize += r.count;
    }
    if (std::string_view(head.data(), headSize) != ByteOrderMark) break;
    dropped.append(ByteOrderMark);
  }
  std::uint64_t start = dropped.size();
  std::vector<char> otherSeparators, none;
  Mended mended = MendAs(file, start, dropped, ',', mends, fixes, otherSeparators);
  if (!mended.failure || !mended.failure->empty()) return mended;
  // A file refused at its first line, which holds another separator, is
  // read with it, where it is the only one that reads the whole file into
  // records of one width: a tab-separated file whose questions hold
  // semicolons is not cut at them.
  // One that reads it but holds a record too wide to write anew is one that
  // reads it all the same: the other is then not surely right.
  std::optional<char> only;
  bool onlyTooWide = false;
  for (char separator : otherSeparators) {
    bool tooWide = false;
    Mended tried = MendAs(file, start, dropped, separator, nullptr, fixes, none, &tooWide);
    if (tried.failure && !tried.failure->empty()) return tried;  // the file cannot be read
    if (tried.failure) continue;
    if (only) return mended;  // two would do: neither is surely right
    only = separator;
    onlyTooWide = tooWide;
  }
  if (!only || onlyTooWide) return mended;
  return MendAs(file, start, dropped, *only, mends, fixes, none);
}

void MendedWriter::Append(std::string_view bytes) {
  constexpr std::size_t Piece = std::size_t{1} << 18;
  if (failure) return;  // nothing more is written
  buffer.append(bytes);
  if (buffer.size() >= Piece) {
    failure = out.Write(buffer);
    buffer.clear();
  }
}

std::optional<std::string> MendedWriter::Flush() {
  if (!failure && !buffer.empty()) failure = out.Write(buffer);
  buffer.clear();
  return failure;
}

std::optional<std::string> HeldText::ReadAll(platform::Reader& stream, std::string& into) {
  std::vector<char> buffer(PieceSize);
  for (;;) {
    platform::ReadResult r = stream.Read(buffer);
    if (r.error) return r.error;
    if (r.count == 0) return std::nullopt;
    into.append(buffer.data(), r.count);
  }
}

platform::ReadResult HeldText::Read(std::span<char> buf) {
  std::size_t n = text.copy(buf.data(), buf.size(), position);
  position += n;
  return {n, std::nullopt};
}

std::optional<platform::ReadResult> HeldText::ReadAt(std::span<char> buf, std::uint64_t offset) {
  std::uint64_t at = position + offset;
  if (at >= text.size()) return platform::ReadResult{};
  return platform::ReadResult{text.copy(buf.data(), buf.size(), static_cast<std::size_t>(at)),
                              std::nullopt};
}

}  // namespace check
