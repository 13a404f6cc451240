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
namespace {

// Below this size one thread checks the file: a second one would cost more
// to start than it saves.
constexpr std::uint64_t TwoPartsFrom = std::uint64_t{4} << 20;

}  // namespace

void Teller::Repeat(std::int64_t line, std::int64_t first) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, first);
  (void)ec;  // 24 characters hold any 64-bit number
  Warn(line, 0, RepeatText, std::string_view(digits, static_cast<std::size_t>(end - digits)));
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
  bool widthTold = false, exhaustionTold = false;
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
      ++tell.summary.problems;
      Traps traps = Inspect(t.question, t.answer);
      if (traps.questionControl) {
        tell.Warn(t.at[0].line, t.at[0].column, QuestionControlText(*traps.questionControl));
      }
      if (std::optional<std::int64_t> line = asked.Seen(t.question, t.hash, t.at[0].line)) {
        tell.Repeat(t.at[0].line, *line);
      } else if (asked.Exhausted() && !exhaustionTold) {
        exhaustionTold = true;
        tell.Warn(t.at[0].line, t.at[0].column, ExhaustedText);
      }
      if (traps.answer) tell.Warn(t.at[1].line, t.at[1].column, TrapText(*traps.answer));
      if (traps.answerControl) {
        tell.Warn(t.at[1].line, t.at[1].column, AnswerControlText(*traps.answerControl));
      }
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
  if (std::optional<platform::Halves> file = platform::ReadInHalves(reader, TwoPartsFrom)) {
    // The first part is the smaller: its thread goes on to look up every
    // question of the second part, while the other thread is done.
    std::optional<Summary> summary =
        CheckInParts(std::move(file->block), file->size, file->size / 3, report, told);
    if (summary) return *summary;
  }
  return CheckInOne(reader, report, told);
}

}  // namespace check
