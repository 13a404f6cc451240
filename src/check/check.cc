#include "check/check.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "check/chunk.h"
#include "check/decimal.h"
#include "check/edit.h"
#include "check/questions.h"
#include "check/traps.h"
#include "csv/source.h"
#include "platform/thread.h"
#include "problem/problem.h"
#include "utf8/utf8.h"

namespace check {
namespace {

using csv::Place;

// Hands findings to the report, one at a time, and counts them.
class Findings {
 public:
  explicit Findings(const std::function<void(const Finding&)>& report) : report(report) {}

  // Reports a finding of rule at a line from 1 and a column in characters
  // from 0 (line 0: about the whole stream), its text carrying carried,
  // with the edit that fixes it, if any.
  // A fault's fix may be the file read with other separators.
  void Add(Rule rule, Place at, Place end, std::string_view carried = {},
           const std::optional<Edit>& edit = std::nullopt, std::string_view separators = {}) {
    const RuleInfo& info = InfoOf(rule);
    if (info.severity == Severity::Error) ++summary.errors;
    if (info.severity == Severity::Warning) ++summary.warnings;
    Start(info.severity, rule, at, end);
    AppendText(finding.text, rule, carried);
    if (edit) finding.fix.edits.push_back(*edit);
    if (!separators.empty()) finding.fix.separators = separators;
    report(finding);
  }
  // A note on the finding of rule just reported; not counted.
  void Note(Rule rule, Place at, std::string_view carried) {
    Start(Severity::Note, rule, at, {at.line, at.column + 1});
    AppendNote(finding.text, rule, carried);
    report(finding);
  }

  // The findings that follow are in the problem of that question; empty:
  // about the file.
  void In(std::string_view question) { finding.question = question; }

  Summary summary;

 private:
  void Start(Severity severity, Rule rule, Place at, Place end) {
    finding.line = at.line;
    finding.column = at.line > 0 ? at.column + 1 : 0;
    finding.end = at.line > 0 ? PositionOf(end) : Position();
    finding.severity = severity;
    finding.rule = rule;
    finding.text.clear();
    // Nearly every finding has no fix, and finds these empty already.
    if (!finding.fix.edits.empty()) finding.fix.edits.clear();
    if (!finding.fix.separators.empty()) finding.fix.separators.clear();
  }

  const std::function<void(const Finding&)>& report;
  // One finding, its text's memory used again and again: a file can have
  // millions.
  Finding finding;
};

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// Takes the stream's records, as they are read, into chunks of problems,
// and hands each chunk on once it is full: the reading side of a check.
class Reading {
 public:
  static constexpr bool KeepsPlaces = true;

  // hand takes each chunk once it is full, and the last once the stream has
  // ended or failed, and gives the chunk to fill next.
  Reading(const std::function<Chunk&(Chunk&)>& hand, Chunk& chunk) : hand(hand), chunk(&chunk) {
    Clear(chunk);
  }

  // Takes the record into the chunk, its question's text copied, with every
  // place its findings need. Inlined into the reading loop, which calls it
  // for every record and is too large for the compiler to take it in on its
  // own.
  [[gnu::always_inline]] bool Take(const csv::Record& record) {
    // A chunk is handed on full, or holding a block's worth of question
    // texts: four chunks of long questions would otherwise hold 64 MiB.
    if (chunk->count == limit || chunk->texts.size() >= TextsAChunk) {
      Close(*chunk);
      chunk = &hand(*chunk);
      Clear(*chunk);
      // A stream's first chunks are small: a large chunk costs its fresh
      // memory once, some milliseconds on a machine where that is dear,
      // which only a large file wins back.
      if (++handed >= SmallChunks) limit = std::min(Chunk::Size, 2 * limit);
    }
    if (chunk->count == chunk->questions.size()) {
      chunk->questions.resize(limit);
      chunk->found.resize(limit);
    }
    problem::Problem p = problem::New(record.Fields());
    // The text is pointed at its copy once the chunk is whole, and hashed
    // by the reporting side just before the table needs it: there, it reads
    // the chunk's texts once and in order, which measured faster than
    // hashing them here.
    // A question too long to be remembered is not copied either.
    bool tooLong = p.question.size() > Questions::Longest;
    chunk->questions[chunk->count] = {tooLong ? std::string_view() : p.question,
                                      0,
                                      record.Offset(problem::QuestionField),
                                      record.Line(),
                                      record.AsWritten(problem::QuestionField),
                                      record.Quoted(problem::QuestionField),
                                      tooLong};
    if (!tooLong) chunk->texts.append(p.question);
    std::uint32_t& foundOf = chunk->found[chunk->count++];
    foundOf = 0;
    if (!first) {
      std::size_t width = record.Width();
      std::size_t third = std::min<std::size_t>(2, width - 1);
      first = FirstRecord{AreTitles(p.question, p.answer), width, record.FieldPlace(third),
                          FieldEndPlace(record, third)};
      // The stream's first bytes are the first record's, where it starts
      // the stream, not quoted.
      if (record.Offset(problem::QuestionField) == 0) marks = Marks(p.question);
    }
    // The places are counted only for a problem that has something to
    // report; Inspect tells most that they have nothing at once.
    found.clear();
    Inspect(p.question, p.answer, found);
    for (Found& f : found) {
      Placed& placed = chunk->placed.emplace_back();
      placed.rule = f.rule;
      if (f.offset == Found::AtField) {
        placed.at = record.FieldPlace(f.field);
        placed.end = FieldEndPlace(record, f.field);
      } else {
        std::string_view value = record.Fields()[f.field];
        placed.at = record.PlaceOf(f.field, f.offset);
        placed.end = record.PlaceOf(f.field, f.offset + utf8::Decode(value.substr(f.offset)).size);
      }
      placed.carried = std::move(f.carried);
      if (f.value) placed.edit = ValueEdit(record, f.field, *f.value);
    }
    foundOf = static_cast<std::uint32_t>(found.size());
    return true;
  }

  // Hands on the last chunk, with how the stream ended.
  void End(const csv::Ending& ending) {
    if (!first) marks = Marks(ending.head);
    chunk->ending = Ended(ending);
    Close(*chunk);
    hand(*chunk);
  }

 private:
  // The bytes of the byte-order marks that text, the stream's start, starts
  // with: every one goes with the fix, since a file saved again by an
  // editor that adds one may have two.
  static std::size_t Marks(std::string_view text) {
    std::size_t marks = 0;
    while (text.substr(marks).starts_with(ByteOrderMark)) marks += ByteOrderMark.size();
    return marks;
  }

  static void Clear(Chunk& chunk) {
    chunk.count = 0;
    chunk.texts.clear();
    chunk.placed.clear();
    chunk.ending.reset();
  }

  // Makes the chunk whole, to be handed on: points each question at its copy,
  // now that no more texts come to move the copies.
  void Close(Chunk& chunk) const {
    const char* text = chunk.texts.data();
    for (std::size_t i = 0; i < chunk.count; ++i) {
      Questions::Asked& q = chunk.questions[i];
      q.text = {text, q.text.size()};
      text += q.text.size();
    }
    chunk.first = first;
    chunk.marks = marks;
  }

  // The fault that ends the stream, or the failure to read it; and, for a
  // first line that holds another separator than the comma, what it seems
  // to be.
  static Ending Ended(const csv::Ending& end) {
    Ending ending;
    if (end.kind == csv::Ending::Kind::Complete) return ending;
    ending.fault = true;
    ending.carried = end.text;
    if (end.kind != csv::Ending::Kind::Fault) return ending;
    ending.at = end.at;
    switch (*end.fault) {
      case csv::Fault::FieldCount: ending.rule = Rule::FieldCount; break;
      case csv::Fault::BareQuote: ending.rule = Rule::BareQuote; break;
      case csv::Fault::Quote: ending.rule = Rule::QuotedField; break;
      case csv::Fault::Unclosed:
        // The quiz names where the file ends, which may be past its last
        // line: the error stands at the quote that opened the field, where
        // the slip is, and a note where the quiz says.
        ending.rule = Rule::QuotedField;
        ending.noteAt = ending.at;
        ending.at = end.record.Places().back();
        return ending;
    }
    // A first record too narrow has one field.
    if (end.fault != csv::Fault::FieldCount || !end.firstRecord) return ending;
    std::string_view field = end.record.Fields()[0];
    ending.separators = OtherSeparators(field);
    if (!ending.separators.empty()) {
      char c = ending.separators[0];
      ending.noteAt = end.record.PlaceOf(0, field.find(c));
      ending.noteCarried = SeparatorName(c);
    }
    return ending;
  }

  const std::function<Chunk&(Chunk&)>& hand;
  Chunk* chunk;
  static constexpr std::size_t SmallChunks = 64;
  static constexpr std::size_t TextsAChunk = std::size_t{1} << 20;
  std::size_t limit = 1024;  // problems in the chunk being filled, at most
  std::size_t handed = 0;    // chunks
  std::optional<FirstRecord> first;
  std::size_t marks = 0;
  std::vector<Found> found;  // of the problem being taken
};

// Looks the questions of each chunk up and reports the findings, in file
// order: the reporting side of a check.
class Reporting {
 public:
  Reporting(const csv::Source& source, const std::function<void(const Finding&)>& report,
            const Limits& limits, Wanted wanted)
      // A stream that can be read again where a question stands (a regular
      // file) keeps the texts up to a budget; any other keeps them all.
      : asked(limits.keptTexts,
              source.ReadsAgain()
                  ? Questions::ReadBack([&source](std::uint64_t offset, std::span<char> into) {
                      return source.ReadAgain(offset, into);
                    })
                  : Questions::ReadBack()),
        findings(report),
        wanted(wanted) {}

  // Reports the chunk's findings, and after the stream's last those of its
  // end.
  void Report(Chunk& chunk) {
    ReportStart(chunk);
    for (std::size_t i = 0; i < chunk.count; ++i) {
      Questions::Asked& q = chunk.questions[i];
      q.hash = Questions::Hash(q.text);
    }
    if (firstAsked.size() < chunk.count) firstAsked.resize(chunk.count);
    asked.Look({chunk.questions.data(), chunk.count}, {firstAsked.data(), chunk.count});
    const Placed* placed = chunk.placed.data();
    for (std::size_t i = 0; i < chunk.count; ++i) {
      std::uint32_t found = chunk.found[i];
      findings.In(KnownBy(chunk.questions[i].text));
      ReportProblem(*chunk.first, chunk.questions[i], {placed, found}, firstAsked[i]);
      placed += found;
    }
    findings.In({});
    if (asked.Unreadable() && !changeReported) {
      changeReported = true;
      findings.Add(Rule::FileChanged, {0, 0}, {0, 0});
    }
    if (!chunk.ending) return;
    const Ending& ending = *chunk.ending;
    if (!ending.fault) {
      if (findings.summary.problems == 0) findings.Add(Rule::NoProblems, {1, 0}, {1, 0});
      return;
    }
    // A fault stands at one character.
    findings.Add(ending.rule, ending.at, {ending.at.line, ending.at.column + 1}, ending.carried,
                 std::nullopt, ending.separators);
    if (ending.noteAt) findings.Note(ending.rule, *ending.noteAt, ending.noteCarried);
  }

  // What was reported so far, counted.
  [[nodiscard]] const Summary& Totals() const { return findings.summary; }

 private:
  // The question a finding of the problem asking it is known by: the
  // first without the byte-order marks before it, so that a baseline's
  // entry stays matched once --fix has dropped them.
  [[nodiscard]] std::string_view KnownBy(std::string_view question) const {
    if (findings.summary.problems > 0) return question;
    while (question.starts_with(ByteOrderMark)) question.remove_prefix(ByteOrderMark.size());
    return question;
  }

  // What is reported of the file's start, before anything else.
  void ReportStart(const Chunk& chunk) {
    if (startReported) return;
    startReported = true;
    if (chunk.marks == 0) return;
    // Each mark is one character, U+FEFF.
    auto marks = static_cast<std::int64_t>(chunk.marks / ByteOrderMark.size());
    findings.Add(Rule::ByteOrderMark, {1, 0}, {1, marks}, {},
                 Edit{0, chunk.marks, {}, {1, 1}, {1, 1 + marks}});
  }

  // Where a question's field ends: found only for a finding about it, where
  // ends are wanted, from its text as the file writes it (a quoted one's
  // quotes doubled). One too long to be kept is told at its first
  // character.
  [[nodiscard]] Place QuestionEnd(const Questions::Asked& q) const {
    if (!wanted.ends) return {q.line, 0};
    if (q.tooLong) return {q.line, 1};
    std::string_view text = q.text;
    // An unquoted field is one line.
    if (!q.quoted) return {q.line, static_cast<std::int64_t>(utf8::Count(text))};
    std::size_t lastBreak = text.rfind('\n');
    std::int64_t line = q.line;
    std::int64_t column = 1;  // the closing quote
    if (lastBreak == std::string_view::npos) {
      ++column;  // the opening quote
    } else {
      line += std::count(text.begin(), text.end(), '\n');
      text.remove_prefix(lastBreak + 1);
    }
    column += std::count(text.begin(), text.end(), '"');
    return {line, column + static_cast<std::int64_t>(utf8::Count(text))};
  }

  void ReportProblem(const FirstRecord& first, const Questions::Asked& q,
                     std::span<const Placed> found, std::int64_t firstAsked) {
    bool firstProblem = findings.summary.problems++ == 0;
    Place questionAt{q.line, 0};
    if (firstProblem && first.titles) findings.Add(Rule::TitlesRow, questionAt, QuestionEnd(q));
    if (firstAsked > 0) {
      char digits[20];
      const char* end = Decimal(digits, static_cast<std::uint64_t>(firstAsked));
      findings.Add(Rule::RepeatedQuestion, questionAt, QuestionEnd(q),
                   std::string_view(digits, static_cast<std::size_t>(end - digits)));
    } else if (firstAsked < 0 && !exhaustionReported) {
      exhaustionReported = true;
      findings.Add(Rule::MemoryExhausted, questionAt, QuestionEnd(q));
    }
    for (const Placed& f : found) findings.Add(f.rule, f.at, f.end, f.carried, f.edit);
    if (firstProblem && first.width > 2) {
      findings.Add(Rule::ExtraFields, first.widthAt, first.widthEnd, std::to_string(first.width));
    }
  }

  Questions asked;
  std::vector<std::int64_t> firstAsked;  // of the chunk's questions
  Findings findings;
  Wanted wanted;
  bool startReported = false;
  bool exhaustionReported = false;
  bool changeReported = false;
};

// Reads the stream into chunks, handing each on, the first being chunk.
// Memory that runs out for a question's copy ends the stream as memory
// that runs out for a record does.
void Read(csv::Source& source, platform::Reader& stream, const std::function<Chunk&(Chunk&)>& hand,
          Chunk& chunk) {
  Reading reading(hand, chunk);
  try {
    source.Read(reading);
    // GCOVR_EXCL_START: memory cannot be made to run out at a chosen place
  } catch (const std::bad_alloc&) {
    csv::Ending ending;
    ending.kind = csv::Ending::Kind::OutOfMemory;
    ending.text = platform::OutOfMemory(stream);
    reading.End(ending);
  }
  // GCOVR_EXCL_STOP
}

// The check by this thread alone: each chunk reported once it is read.
void CheckInTurn(csv::Source& source, platform::Reader& stream, Reporting& reporting) {
  auto chunk = std::make_unique<Chunk>();
  Read(
      source, stream,
      [&](Chunk& c) -> Chunk& {
        reporting.Report(c);
        return c;
      },
      *chunk);
}

}  // namespace

Summary Check(platform::Reader& reader, const std::function<void(const Finding&)>& report,
              const Limits& limits, Wanted wanted) {
  csv::Source source(reader, problem::MinFields, limits.block);
  Reporting reporting(source, report, limits, wanted);
  // A file of a block or less is read and reported by this thread alone; any
  // other stream is read ahead on a second thread while this one reports.
  std::optional<std::uint64_t> size = source.ReadsAgain() ? reader.SizeHint() : std::nullopt;
  if (size && *size <= limits.block) {
    CheckInTurn(source, reader, reporting);
    return reporting.Totals();
  }
  Handoff handoff;
  platform::Thread ahead([&] {
    Read(
        source, reader,
        [&](Chunk& chunk) -> Chunk& {
          bool last = chunk.ending.has_value();
          handoff.Filled();
          return last ? chunk : handoff.ToFill();
        },
        handoff.ToFill());
  });
  if (!ahead.Started()) {
    CheckInTurn(source, reader, reporting);
    return reporting.Totals();
  }
  for (bool last = false; !last;) {
    Chunk& chunk = handoff.ToReport();
    reporting.Report(chunk);
    last = chunk.ending.has_value();
    handoff.Emptied();
  }
  return reporting.Totals();
}

}  // namespace check
