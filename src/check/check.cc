#include "check/check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <span>
#include <string_view>

#include "check/questions.h"
#include "check/traps.h"
#include "csv/block_reader.h"
#include "csv/record_reader.h"

namespace check {
namespace {

using csv::Position;

// Hands findings to the report, one at a time, and counts them.
class Teller {
 public:
  explicit Teller(const std::function<void(const Finding&)>& report) : report(report) {}

  // A finding at a line from 1 and a column in characters from 0 (line 0:
  // about the whole stream), of the text of the pieces.
  template <typename... Pieces>
  void Tell(Severity severity, Position at, const Pieces&... text) {
    if (severity == Severity::Error) ++summary.errors;
    if (severity == Severity::Warning) ++summary.warnings;
    finding.line = at.line;
    finding.column = at.line > 0 ? at.column + 1 : 0;
    finding.severity = severity;
    finding.text.clear();
    (finding.text.append(text), ...);
    report(finding);
  }
  template <typename... Pieces>
  void Warn(Position at, const Pieces&... text) {
    Tell(Severity::Warning, at, text...);
  }

  Summary summary;

 private:
  const std::function<void(const Finding&)>& report;
  // One finding, its text's memory used again and again: a file can have
  // millions.
  Finding finding;
};

// A problem as read, with the places of what may be told of it; its
// question, to be looked up, stands beside it in the batch.
struct Problem {
  Position questionAt, answerAt;
  Traps traps;
  Position escapeAt, controlAt, answerControlAt;
};

// The findings about the file as a whole that are told at its first record.
struct FirstRecord {
  bool titles;
  std::size_t width;
  Position widthAt;  // of the third field, where there is one
};

class Checker {
 public:
  Checker(platform::Reader& reader, const std::function<void(const Finding&)>& report,
          const Limits& limits)
      : blocks(reader, /*minFields=*/2, limits.block),
        records(blocks.Records()),
        // A regular file can be read again where a question stands; any other
        // stream's questions are all kept.
        asked(limits.keptTexts,
              reader.SizeHint()
                  ? Questions::ReadBack([&reader](std::uint64_t offset, std::span<char> into) {
                      return platform::ReadAtExactly(reader, into, offset);
                    })
                  : Questions::ReadBack()),
        tell(report) {
    records.KeepPositions();
  }

  Summary Run() {
    csv::Outcome outcome;
    for (;;) {
      outcome = blocks.Next();
      if (outcome == csv::Outcome::Record) {
        Take();
        if (taken == batch.size()) TellBatch();
        continue;
      }
      // The block's texts go with the refill: the batch is told first.
      TellBatch();
      if (outcome != csv::Outcome::End || !blocks.Refill()) break;
    }
    TellStart();
    if (outcome == csv::Outcome::End) {
      if (tell.summary.problems == 0) tell.Warn({1, 0}, NoProblemsText);
    } else {
      TellFault();
    }
    return tell.summary;
  }

 private:
  // Takes the record just read into the batch, with every place its
  // findings need, while the reader still holds it.
  void Take() {
    std::span<const std::string_view> fields = records.Fields();
    std::span<const Position> at = records.Positions();
    // Its text lies in the reader's block, until the block is refilled. A
    // quoted question loses its doubled quotes and the carriage returns of
    // its line breaks: the file then holds another text than its value.
    std::string_view question = fields[0];
    questions[taken] = {
        question, Questions::Hash(question), blocks.OffsetOf(question.data()), records.StartLine(),
        !records.Quoted(0) || question.find_first_of("\"\n") == std::string_view::npos};
    Problem& p = batch[taken++];
    p.questionAt = at[0];
    p.answerAt = at[1];
    p.traps = Inspect(fields[0], fields[1]);
    if (p.traps.questionEscape) p.escapeAt = records.PlaceOf(0, p.traps.questionEscape->offset);
    if (p.traps.questionControl) p.controlAt = records.PlaceOf(0, p.traps.questionControl->offset);
    if (p.traps.answerControl) {
      p.answerControlAt = records.PlaceOf(1, p.traps.answerControl->offset);
    }
    if (!first) {
      first = FirstRecord{AreTitles(fields[0], fields[1]), fields.size(),
                          at[std::min<std::size_t>(2, at.size() - 1)]};
    }
  }

  // What is told of the file's start, before anything else: told once a
  // record has been read, or the file has ended or failed, so once its first
  // three bytes are read, or all there are.
  void TellStart() {
    if (startTold) return;
    startTold = true;
    if (blocks.Head().starts_with("\xEF\xBB\xBF")) tell.Warn({1, 0}, ByteOrderMarkText);
  }

  // Looks the batch's questions up together, then tells each problem's
  // findings in the order of their places.
  void TellBatch() {
    if (taken == 0) return;
    TellStart();
    std::array<std::int64_t, 32> firstAsked;
    asked.Look({questions.data(), taken}, {firstAsked.data(), taken});
    for (std::size_t i = 0; i < taken; ++i) TellProblem(batch[i], firstAsked[i]);
    taken = 0;
    if (asked.Unreadable() && !changeTold) {
      changeTold = true;
      tell.Tell(Severity::Error, {0, 0}, ChangedText);
    }
  }

  void TellProblem(const Problem& p, std::int64_t firstAsked) {
    bool firstProblem = tell.summary.problems++ == 0;
    if (firstProblem && first->titles) tell.Warn(p.questionAt, TitlesText);
    if (firstAsked > 0) {
      char digits[24];
      auto [end, ec] = std::to_chars(digits, digits + sizeof digits, firstAsked);
      (void)ec;  // 24 characters hold any 64-bit number
      tell.Warn(p.questionAt, RepeatText,
                std::string_view(digits, static_cast<std::size_t>(end - digits)));
    } else if (firstAsked < 0 && !exhaustionTold) {
      exhaustionTold = true;
      tell.Warn(p.questionAt, ExhaustedText);
    }
    // The question's controls, an escape character and another, in order.
    const Traps& t = p.traps;
    bool escapeFirst = t.questionEscape &&
                       (!t.questionControl || t.questionEscape->offset < t.questionControl->offset);
    if (escapeFirst) tell.Warn(p.escapeAt, QuestionControlText(t.questionEscape->c));
    if (t.questionControl) tell.Warn(p.controlAt, QuestionControlText(t.questionControl->c));
    if (t.questionEscape && !escapeFirst) {
      tell.Warn(p.escapeAt, QuestionControlText(t.questionEscape->c));
    }
    if (t.answer) tell.Warn(p.answerAt, TrapText(*t.answer));
    if (t.answerControl) tell.Warn(p.answerControlAt, AnswerControlText(t.answerControl->c));
    if (firstProblem && first->width > 2) tell.Warn(first->widthAt, WidthText(first->width));
  }

  // The fault that ends the file, or the failure to read it; and, for a
  // first line that holds another separator than the comma, what it seems
  // to be.
  void TellFault() {
    std::optional<Position> at = records.FaultPosition();
    tell.Tell(Severity::Error, at.value_or(Position{0, 0}), records.Error());
    // A first record too narrow has one field.
    if (records.FaultKind() != csv::Fault::FieldCount || tell.summary.problems > 0) return;
    std::string_view field = records.Fields()[0];
    std::string_view line = field.substr(0, field.find('\n'));
    if (std::optional<std::size_t> separator = OtherSeparator(line)) {
      tell.Tell(Severity::Note, records.PlaceOf(0, *separator), SeparatorText(line[*separator]));
    }
  }

  csv::BlockReader blocks;
  csv::RecordReader& records;
  Questions asked;
  Teller tell;
  std::array<Problem, 32> batch;
  std::array<Questions::Asked, 32> questions;  // of the problems of the batch
  std::size_t taken = 0;
  std::optional<FirstRecord> first;
  bool startTold = false;
  bool exhaustionTold = false;
  bool changeTold = false;
};

}  // namespace

Summary Check(platform::Reader& reader, const std::function<void(const Finding&)>& report,
              const Limits& limits) {
  return Checker(reader, report, limits).Run();
}

}  // namespace check
