// The check of a large file in two parts at once. The calling thread checks
// the first part and tells its findings as it goes, while another thread
// reads the second part's records and inspects their problems; the first
// thread then looks for each of those questions among all the questions
// before it, in file order, and tells the second part's findings. One table
// of questions, filled in file order, finds every question asked again
// exactly as the check by one thread does.

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "check/parts.h"
#include "check/traps.h"
#include "csv/record_reader.h"
#include "csv/syntax.h"
#include "platform/halves.h"
#include "utf8/utf8.h"

namespace check {
namespace {

using Position = Teller::Position;

// Where the answer of a record begins, the line from 1 and the column in
// characters from 0, found from its question as read. An unquoted question
// is the line up to the comma. A quoted one ends on its last line: its value
// after the last line feed, with each of its quotes written twice, then the
// closing quote and the comma (and the opening quote, on a first line).
// Counting the characters of that value gives what counting the line as
// written would: a quote is a character of its own either way.
Position AnswerAt(std::string_view question, std::int64_t line) {
  auto count = [](std::string_view s) { return static_cast<std::int64_t>(utf8::Count(s)); };
  // An unquoted question follows the line feed before its record, a quoted
  // one its opening quote.
  if (question.data()[-1] != '"') return {line, count(question) + 1};
  std::size_t lastBreak = question.rfind('\n');
  std::string_view last = question;
  std::int64_t opening = 1;
  if (lastBreak != std::string_view::npos) {
    line += std::count(question.begin(), question.end(), '\n');
    last.remove_prefix(lastBreak + 1);
    opening = 0;
  }
  return {line, opening + count(last) + std::count(last.begin(), last.end(), '"') + 2};
}

// A problem of the second part with a trap, at its line in the part.
struct Trapped {
  std::int64_t line;
  Position answerAt;  // its line in the part too
  Traps traps;
};

// The second part, as its thread leaves it: every question's place and line
// (in the part, from 1), and the problems with traps.
struct Second {
  struct Question {
    std::uint64_t place;
    std::int64_t line;
  };
  std::vector<Question> questions;
  std::vector<Trapped> trapped;
  std::size_t width = 0;
  bool sound = false;
};

// A file whose problems nearly all have traps is left to one thread rather
// than held here at length.
constexpr std::size_t MostTrapped = std::size_t{1} << 20;

void ReadSecond(std::span<char> text, const char* base, Second& part) {
  csv::SoundReader records(text, /*minFields=*/2);
  try {
    // Room for a record every 16 bytes, which most records fill or pass.
    part.questions.reserve(text.size() / 16);
    for (;;) {
      switch (records.Next()) {
        case csv::Outcome::End:
          part.width = records.Width();
          part.sound = true;
          return;
        case csv::Outcome::Error: return;
        case csv::Outcome::Record: break;
      }
      std::int64_t line = records.StartLine();
      std::string_view question = records.First();
      part.questions.push_back({Questions::Place(question, base), line});
      Traps traps = Inspect(question, records.Second());
      if (traps.Any()) {
        if (part.trapped.size() == MostTrapped) return;
        part.trapped.push_back({line, AnswerAt(question, line), traps});
      }
    }
  } catch (const std::bad_alloc&) {
    // Memory ran out: one thread checks the file, and says what it must.
  }
}

// The checks of the first part, and of the second part's problems once that
// part is read, all on the calling thread, findings told in file order.
class First {
 public:
  First(char* text, Teller& tell) : text(text), tell(tell), asked(text) {}

  // Checks the first part; false where the file must be checked by one
  // thread. The part must hold a record.
  bool Check(std::span<char> part) {
    csv::RecordReader head(part, std::nullopt, /*minFields=*/2);
    head.KeepPositions();
    if (head.Next() != csv::Outcome::Record) return false;
    // The first record, read by the full reader: it knows where each field
    // begins, and the record's width is told at its third field.
    std::span<const std::string_view> fields = head.Fields();
    std::span<const Position> at = head.Positions();
    width = fields.size();
    if (!tell.Problem(asked, fields[0], Questions::Hash(fields[0]), at[0],
                      Inspect(fields[0], fields[1]), at[1],
                      /*stopWhenFull=*/true)) {
      return false;
    }
    if (width > 2) tell.Warn(at[2].line, at[2].column, WidthText(width));
    // The rest by the lean reader, a batch of records at a time, as the
    // check by one thread takes them.
    csv::SoundReader records(head.Unread(), /*minFields=*/2);
    lines = head.Breaks();
    struct Taken {
      std::string_view question, answer;
      std::int64_t line;
      std::uint64_t hash;
    };
    std::array<Taken, 32> batch;
    csv::Outcome outcome = csv::Outcome::Record;
    while (outcome == csv::Outcome::Record) {
      std::size_t taken = 0;
      while (taken < batch.size() && (outcome = records.Next()) == csv::Outcome::Record) {
        // A record of another width is a fault: nothing of it may be told.
        if (records.Width() != width) return false;
        Taken& t = batch[taken++];
        t = {records.First(), records.Second(), lines + records.StartLine(),
             Questions::Hash(records.First())};
      }
      for (const Taken& t : std::span(batch.data(), taken)) asked.Fetch(t.hash);
      for (const Taken& t : std::span(batch.data(), taken)) asked.FetchText(t.hash);
      for (const Taken& t : std::span(batch.data(), taken)) {
        Traps traps = Inspect(t.question, t.answer);
        Position answerAt{};
        if (traps.answer || traps.answerControl) answerAt = AnswerAt(t.question, t.line);
        if (!tell.Problem(asked, t.question, t.hash, {t.line, 0}, traps, answerAt,
                          /*stopWhenFull=*/true)) {
          return false;
        }
      }
    }
    if (outcome != csv::Outcome::End) return false;
    lines += records.Breaks();
    return true;
  }

  // Checks the problems of the second part, read by the other thread;
  // false where the file must be checked by one thread.
  bool Check(const Second& part) {
    if (!part.sound || (part.width != 0 && part.width != width)) return false;
    // The second part's new questions are expected to be as many, for each
    // problem, as in the first: the table grows once, not by doubling.
    (void)asked.Expect(static_cast<std::size_t>(static_cast<double>(part.questions.size()) *
                                                static_cast<double>(asked.Size()) /
                                                static_cast<double>(tell.summary.problems)));
    const Trapped* trapped = part.trapped.data();
    const Trapped* trappedEnd = trapped + part.trapped.size();
    std::array<std::uint64_t, 32> hashes;
    for (std::size_t from = 0; from < part.questions.size(); from += hashes.size()) {
      std::size_t n = std::min(hashes.size(), part.questions.size() - from);
      // The questions the table never remembers are never looked up.
      std::array<std::optional<std::string_view>, hashes.size()> questions;
      for (std::size_t k = 0; k < n; ++k) {
        std::uint64_t place = part.questions[from + k].place;
        if (place == Questions::Unremembered) continue;
        questions[k] = Questions::At(place, text);
        hashes[k] = Questions::Hash(*questions[k]);
      }
      for (std::size_t k = 0; k < n; ++k) {
        if (questions[k]) asked.Fetch(hashes[k]);
      }
      for (std::size_t k = 0; k < n; ++k) {
        if (questions[k]) asked.FetchText(hashes[k]);
      }
      for (std::size_t k = 0; k < n; ++k) {
        std::int64_t line = part.questions[from + k].line;
        Traps traps;
        Position answerAt{};
        if (trapped != trappedEnd && trapped->line == line) {
          traps = trapped->traps;
          answerAt = {lines + trapped->answerAt.line, trapped->answerAt.column};
          ++trapped;
        }
        if (!tell.Problem(asked, questions[k], hashes[k], {lines + line, 0}, traps, answerAt,
                          /*stopWhenFull=*/true)) {
          return false;
        }
      }
    }
    return true;
  }

 private:
  char* text;
  Teller& tell;
  Questions asked;
  std::size_t width = 0;
  std::int64_t lines = 0;  // of the first part, once it is checked
};

}  // namespace

std::optional<Summary> CheckInParts(platform::Region block, std::size_t size, std::size_t middle,
                                    const Report& report, std::uint64_t& told) {
  char* text = block.data();
  std::size_t split = csv::LineAfter({text, size}, middle);
  Teller tell(report, 0);
  if (std::string_view(text, size).starts_with("\xEF\xBB\xBF")) tell.Warn(1, 0, ByteOrderMarkText);
  First first(text, tell);
  Second second;
  bool firstSound = false;
  platform::AtOnce(
      [&] {
        firstSound = first.Check({text, split});
      },
      [&] {
        ReadSecond({text + split, size - split}, text, second);
      });
  if (!firstSound || !first.Check(second)) {
    told = tell.summary.warnings;
    return std::nullopt;
  }
  return tell.summary;
}

}  // namespace check
