#include "check/check.h"

#include <array>
#include <charconv>
#include <span>
#include <string_view>

#include "check/parts.h"
#include "check/traps.h"
#include "csv/record_reader.h"
#include "platform/halves.h"

namespace check {
void Teller::Repeat(std::int64_t line, std::int64_t first) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, first);
  (void)ec;  // 24 characters hold any 64-bit number
  Warn(line, 0, RepeatText, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

bool Teller::Problem(Questions& asked, std::optional<std::string_view> question, std::uint64_t hash,
                     Position questionAt, const Traps& traps, Position answerAt,
                     bool stopWhenFull) {
  ++summary.problems;
  if (traps.questionControl) {
    Warn(questionAt.line, questionAt.column, QuestionControlText(*traps.questionControl));
  }
  if (question) {
    if (std::optional<std::int64_t> first = asked.Seen(*question, hash, questionAt.line)) {
      Repeat(questionAt.line, *first);
    } else if (asked.Exhausted()) {
      if (stopWhenFull) return false;
      if (!exhaustionTold) {
        exhaustionTold = true;
        Warn(questionAt.line, questionAt.column, ExhaustedText);
      }
    }
  }
  if (traps.answer) Warn(answerAt.line, answerAt.column, TrapText(*traps.answer));
  if (traps.answerControl) {
    Warn(answerAt.line, answerAt.column, AnswerControlText(*traps.answerControl));
  }
  return true;
}

Summary CheckInOne(platform::Reader& reader, const Report& report, std::uint64_t skip) {
  using Position = csv::RecordReader::Position;
  Teller tell(report, skip);
  platform::Contents contents = platform::ReadAll(reader);
  std::span<char> bytes(contents.text.data(), contents.size);
  if (std::string_view(bytes.data(), bytes.size()).starts_with("\xEF\xBB\xBF")) {
    tell.Warn(1, 0, ByteOrderMarkText);
  }
  csv::RecordReader records(bytes, std::move(contents.error), /*minFields=*/2);
  records.KeepPositions();
  Questions asked(bytes.data());
  bool widthTold = false;
  // Records are taken a batch at a time: the slots of their questions are
  // read at once, then the texts those slots point to, then each record is
  // checked in turn, its findings in the order of their places (the
  // question's, the answer's, the fields after) and in file order. The reads
  // come together, apart from the reader's work: spread among it, each one
  // waited for memory alone, and the check took three times as long.
  struct Taken {
    std::string_view question, answer;
    std::size_t width;
    Position at[3];
    std::uint64_t hash;
  };
  std::array<Taken, 32> batch;
  csv::Outcome outcome = csv::Outcome::Record;
  while (outcome == csv::Outcome::Record) {
    std::size_t taken = 0;
    while (taken < batch.size() && (outcome = records.Next()) == csv::Outcome::Record) {
      std::span<const std::string_view> fields = records.Fields();
      std::span<const Position> at = records.Positions();
      Taken& t = batch[taken++];
      t = {fields[0],
           fields[1],
           fields.size(),
           {at[0], at[1], at[std::min<std::size_t>(2, at.size() - 1)]},
           Questions::Hash(fields[0])};
    }
    for (const Taken& t : std::span(batch.data(), taken)) asked.Fetch(t.hash);
    for (const Taken& t : std::span(batch.data(), taken)) asked.FetchText(t.hash);
    for (const Taken& t : std::span(batch.data(), taken)) {
      (void)tell.Problem(asked, t.question, t.hash, t.at[0], Inspect(t.question, t.answer), t.at[1],
                         /*stopWhenFull=*/false);
      if (!widthTold && t.width > 2) {
        widthTold = true;
        tell.Warn(t.at[2].line, t.at[2].column, WidthText(t.width));
      }
    }
  }
  if (outcome == csv::Outcome::End) {
    if (tell.summary.problems == 0) tell.Warn(1, 0, NoProblemsText);
    return tell.summary;
  }
  ++tell.summary.errors;
  std::optional<Position> at = records.FaultPosition();
  report({at ? at->line : 0, at ? at->column + 1 : 0, Severity::Error, records.Error()});
  return tell.summary;
}

Summary Check(platform::Reader& reader, const Report& report) {
  std::uint64_t told = 0;
  if (std::optional<platform::Halves> file = platform::ReadInHalves(reader)) {
    // The first part is the smaller: its thread goes on to look up every
    // question of the second part, while the other thread is done.
    std::optional<Summary> summary =
        CheckInParts(std::move(file->block), file->size, file->size / 3, report, told);
    if (summary) return *summary;
  }
  return CheckInOne(reader, report, told);
}

}  // namespace check
