#include "fix/fix.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "check/edit.h"
#include "check/traps.h"
#include "csv/source.h"
#include "fix/apply.h"
#include "problem/problem.h"

namespace fix {
namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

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

// The file from start on, read in order through reads at offsets; each
// read's bytes handed to an applier as the file holds them, then read with
// each separator swapped for a comma.
class View final : public platform::Reader {
 public:
  View(platform::Reader& file, std::uint64_t start, char separator, Applier* applier)
      : file(file), offset(start), separator(separator), applier(applier) {}

  platform::ReadResult Read(std::span<char> buf) override {
    platform::ReadResult r = ReadFrom(file, buf, offset);
    offset += r.count;
    if (applier) applier->Bytes({buf.data(), r.count});
    if (separator != ',') Swap(buf.first(r.count), separator);
    return r;
  }
  [[nodiscard]] std::string_view Name() const override { return file.Name(); }

 private:
  platform::Reader& file;
  std::uint64_t offset;
  char separator;
  Applier* applier;
};

// Takes the records of a file read with a separator, the comma or one
// swapped for it, and makes the edits of the fixes kept of each (where
// there is an applier; otherwise only finds whether there are any).
class Fixing {
 public:
  static constexpr bool KeepsPlaces = true;

  // collected, where not null, takes the edits of a file written anew.
  Fixing(Applier* applier, char separator, const check::RuleSet& kept,
         std::vector<check::Edit>* collected)
      : applier(applier), separator(separator), kept(kept), collected(collected) {}

  bool Take(const csv::Record& record) {
    if (separator == ',') {
      problem::Problem p = problem::New(record.Fields());
      Inspect(p.question, p.answer);
      for (const check::Found& f : found) {
        if (!f.value || !kept.Has(f.rule)) continue;
        changed = true;
        if (applier) applier->Apply(check::ValueEdit(record, f.field, *f.value));
      }
    } else {
      Rewrite(record);
    }
    if (applier) applier->Through(record.LastFieldEnd());
    return true;
  }

  void End(const csv::Ending& ending) {
    if (ending.kind == csv::Ending::Kind::Complete) {
      ended = true;
    } else if (ending.kind != csv::Ending::Kind::Fault) {
      readFailure = ending.text;
    } else if (ending.fault == csv::Fault::FieldCount && ending.firstRecord) {
      otherSeparators = check::OtherSeparators(ending.record.Fields()[0]);
    }
  }

  // A fix of a finding was made; a file read with another separator
  // changes whole all the same.
  bool changed = false;
  bool ended = false;  // the stream was read to its end
  std::optional<std::string> readFailure;
  std::string otherSeparators;  // that the first line holds, where it is refused
  bool tooWide = false;         // a record has more fields than are kept

 private:
  void Inspect(std::string_view question, std::string_view answer) {
    found.clear();
    check::Inspect(question, answer, found);
  }

  // Every record of a file written with another separator is written anew,
  // with the fixes of its fields kept. A record of more fields than are kept
  // cannot be, and no more is written once one is met: the file is not
  // fixed.
  void Rewrite(const csv::Record& record) {
    std::span<const std::string_view> fields = record.Fields();
    if (fields.size() != record.Width()) tooWide = true;
    if ((!applier && !collected) || tooWide) return;
    values.resize(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      values[i].assign(fields[i]);
      Swap(values[i], separator);
    }
    Inspect(values[problem::QuestionField], values[problem::AnswerField]);
    for (check::Found& f : found) {
      if (f.value && kept.Has(f.rule)) values[f.field] = std::move(*f.value);
    }
    text.clear();
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) text += ',';
      check::AppendField(text, values[i], check::NeedsQuotes(values[i]));
    }
    check::Edit edit{check::FieldStart(record, 0), record.LastFieldEnd(), text,
                     check::PositionOf(record.FieldPlace(0)),
                     check::PositionOf(check::FieldEndPlace(record, fields.size() - 1))};
    if (collected) {
      collected->push_back(std::move(edit));
    } else {
      applier->Apply(edit);
    }
  }

  Applier* applier;
  char separator;
  const check::RuleSet& kept;
  std::vector<check::Edit>* collected;
  std::vector<check::Found> found;
  std::vector<std::string> values;
  std::string text;
};

// What one reading of the file from start on, with separator, did.
struct Attempt {
  Fixed fixed;
  std::string otherSeparators;
  bool tooWide = false;
};

Attempt Read(platform::Reader& file, std::string_view marks, char separator,
             const check::RuleSet& kept, Output* out,
             std::vector<check::Edit>* collected = nullptr) {
  std::optional<Applier> applier;
  if (out) applier.emplace(*out, marks);
  View view(file, marks.size(), separator, applier ? &*applier : nullptr);
  Fixing fixing(applier ? &*applier : nullptr, separator, kept, collected);
  csv::Source source(view, problem::MinFields);
  source.Read(fixing);
  Attempt attempt;
  attempt.tooWide = fixing.tooWide;
  if (fixing.ended && !(out && fixing.tooWide)) {
    if (applier) applier->Finish();
    bool changed = fixing.changed || !marks.empty() || separator != ',';
    attempt.fixed.outcome = changed ? Fixed::Outcome::Changed : Fixed::Outcome::Unchanged;
  } else if (fixing.readFailure) {
    attempt.fixed = {Fixed::Outcome::Failed, *fixing.readFailure};
  } else {
    attempt.fixed.outcome = Fixed::Outcome::Refused;
    attempt.otherSeparators = fixing.otherSeparators;
  }
  return attempt;
}

// The byte-order marks the file starts with: every one goes, since a file
// saved again by an editor that adds one may have two.
std::optional<Fixed> ReadMarks(platform::Reader& file, std::string& marks) {
  for (;;) {
    std::array<char, ByteOrderMark.size()> head{};
    std::size_t size = 0;
    while (size < head.size()) {
      platform::ReadResult r = ReadFrom(file, std::span(head).subspan(size), marks.size() + size);
      if (r.error) return Fixed{Fixed::Outcome::Failed, *r.error};
      if (r.count == 0) break;
      size += r.count;
    }
    if (std::string_view(head.data(), size) != ByteOrderMark) return std::nullopt;
    marks.append(ByteOrderMark);
  }
}

// FixText, or where out is null WhatFixesDo; where collected is not null,
// the edits of a file written anew with commas go there.
Fixed Fix(platform::Reader& file, const check::RuleSet& kept, Output* out,
          std::vector<check::Edit>* collected = nullptr) {
  std::string marks;
  if (kept.Has(check::Rule::ByteOrderMark)) {
    if (std::optional<Fixed> failed = ReadMarks(file, marks)) return *failed;
  }
  Attempt comma = Read(file, marks, ',', kept, out);
  if (comma.fixed.outcome != Fixed::Outcome::Refused) return comma.fixed;
  // A file refused at its first line, which holds another separator, is
  // read with it, where it is the only one that reads the whole file into
  // records of one width: a tab-separated file whose questions hold
  // semicolons is not cut at them. One that reads it but holds a record too
  // wide to write anew is one that reads it all the same: the other is then
  // not surely right.
  std::optional<char> only;
  bool onlyTooWide = false;
  for (char separator : comma.otherSeparators) {
    Attempt tried = Read(file, marks, separator, kept, nullptr);
    if (tried.fixed.outcome == Fixed::Outcome::Failed) return tried.fixed;
    if (tried.fixed.outcome == Fixed::Outcome::Refused) continue;
    if (only) return comma.fixed;  // two would do: neither is surely right
    only = separator;
    onlyTooWide = tried.tooWide;
  }
  if (!only || onlyTooWide) return comma.fixed;
  Fixed fixed = Read(file, marks, *only, kept, out, collected).fixed;
  // The edits were made past the marks, which are one character each.
  if (collected) {
    auto shift = static_cast<std::int64_t>(marks.size() / ByteOrderMark.size());
    for (check::Edit& edit : *collected) {
      edit.begin += marks.size();
      edit.end += marks.size();
      if (edit.from.line == 1) edit.from.column += shift;
      if (edit.to.line == 1) edit.to.column += shift;
    }
  }
  return fixed;
}

}  // namespace

Fixed FixText(platform::Reader& file, const check::RuleSet& kept, Output& out) {
  return Fix(file, kept, &out);
}

Fixed WhatFixesDo(platform::Reader& file, const check::RuleSet& kept) {
  return Fix(file, kept, nullptr);
}

std::vector<check::Edit> SeparatorEdits(platform::Reader& file, const check::RuleSet& kept) {
  std::vector<check::Edit> edits;
  if (Fix(file, kept, nullptr, &edits).outcome != Fixed::Outcome::Changed) edits.clear();
  return edits;
}

void WriterOutput::Append(std::string_view bytes) {
  constexpr std::size_t Piece = std::size_t{1} << 18;
  if (failure) return;  // nothing more is written
  buffer.append(bytes);
  if (buffer.size() >= Piece) {
    failure = out.Write(buffer);
    buffer.clear();
  }
}

std::optional<std::string> WriterOutput::Flush() {
  if (!failure && !buffer.empty()) failure = out.Write(buffer);
  buffer.clear();
  return failure;
}

}  // namespace fix
