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
#include "csv/sound_reader.h"
#include "platform/halves.h"
#include "utf8/utf8.h"

namespace check {
namespace {

constexpr std::uint64_t Low40 = (std::uint64_t{1} << 40) - 1;
constexpr std::uint64_t Low24 = (std::uint64_t{1} << 24) - 1;
// A question that the table never remembers (16 MiB or more, or beyond the
// first TiB): it is never compared.
constexpr std::uint64_t Unremembered = ~std::uint64_t{0};

// Where the answer of a record begins, the line from 1 and the column in
// characters from 0, found from its question as read. An unquoted question
// is the line up to the comma. A quoted one ends on its last line: its value
// after the last line feed, with each of its quotes written twice, then the
// closing quote and the comma (and the opening quote, on a first line).
// Counting the characters of that value gives what counting the line as
// written would: a quote is a character of its own either way.
std::pair<std::int64_t, std::int64_t> AnswerAt(std::string_view question, std::int64_t line) {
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

std::uint64_t Place(std::string_view question, const char* base) {
  auto offset = static_cast<std::uint64_t>(question.data() - base);
  if (question.size() > Low24 || offset > Low40) return Unremembered;
  return std::uint64_t{question.size()} << 40 | offset;
}

// The question that place stands for, in the text that starts at base.
std::string_view QuestionAt(const char* base, std::uint64_t place) {
  return {base + static_cast<std::size_t>(place & Low40), static_cast<std::size_t>(place >> 40)};
}

// A problem of the second part with a trap, at its line in the part.
struct Trapped {
  std::int64_t line;
  std::int64_t answerLine, answerColumn;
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
      part.questions.push_back({Place(question, base), line});
      Traps traps = Inspect(question, records.Second());
      if (traps.Any()) {
        if (part.trapped.size() == MostTrapped) return;
        auto [answerLine, answerColumn] = AnswerAt(question, line);
        part.trapped.push_back({line, answerLine, answerColumn, traps});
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
    std::span<const csv::RecordReader::Position> at = head.Positions();
    width = fields.size();
    std::int64_t line = head.StartLine();
    std::uint64_t h = Questions::Hash(fields[0]);
    asked.Fetch(h);
    Traps traps = Inspect(fields[0], fields[1]);
    if (!Problem(fields[0], h, line, traps, {at[1].line, at[1].column})) return false;
    if (width > 2) tell.Warn(at[2].line, at[2].column, WidthText(width));
    // The rest by the lean reader, a batch of records at a time, as the
    // check by one thread takes them.
    csv::SoundReader records(head.Unread(), /*minFields=*/2);
    lines = head.LinesRead();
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
        traps = Inspect(t.question, t.answer);
        std::pair<std::int64_t, std::int64_t> answerAt;
        if (traps.answer || traps.answerControl) answerAt = AnswerAt(t.question, t.line);
        if (!Problem(t.question, t.hash, t.line, traps, answerAt)) return false;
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
                                                static_cast<double>(problems)));
    const Trapped* trapped = part.trapped.data();
    const Trapped* trappedEnd = trapped + part.trapped.size();
    std::array<std::uint64_t, 32> hashes;
    for (std::size_t from = 0; from < part.questions.size(); from += hashes.size()) {
      std::size_t n = std::min(hashes.size(), part.questions.size() - from);
      for (std::size_t k = 0; k < n; ++k) {
        std::uint64_t place = part.questions[from + k].place;
        if (place == Unremembered) continue;
        hashes[k] = Questions::Hash(QuestionAt(text, place));
      }
      for (std::size_t k = 0; k < n; ++k) {
        if (part.questions[from + k].place != Unremembered) asked.Fetch(hashes[k]);
      }
      for (std::size_t k = 0; k < n; ++k) {
        if (part.questions[from + k].place != Unremembered) asked.FetchText(hashes[k]);
      }
      for (std::size_t k = 0; k < n; ++k) {
        const Second::Question& q = part.questions[from + k];
        std::int64_t line = lines + q.line;
        Traps traps;
        std::pair<std::int64_t, std::int64_t> answerAt;
        if (trapped != trappedEnd && trapped->line == q.line) {
          traps = trapped->traps;
          answerAt = {lines + trapped->answerLine, trapped->answerColumn};
          ++trapped;
        }
        std::string_view question;
        if (q.place != Unremembered) question = QuestionAt(text, q.place);
        if (!Problem(q.place == Unremembered ? std::nullopt : std::optional(question), hashes[k],
                     line, traps, answerAt)) {
          return false;
        }
      }
    }
    return true;
  }

  [[nodiscard]] std::uint64_t Problems() const { return problems; }

 private:
  // Checks one problem, its findings in the order of their places; false
  // where memory for the table of questions ran out.
  bool Problem(std::optional<std::string_view> question, std::uint64_t hash, std::int64_t line,
               const Traps& traps, std::pair<std::int64_t, std::int64_t> answerAt) {
    ++problems;
    if (traps.questionControl) tell.Warn(line, 0, QuestionControlText(*traps.questionControl));
    if (question) {
      if (std::optional<std::int64_t> first = asked.Seen(*question, hash, line)) {
        tell.Repeat(line, *first);
      } else if (asked.Exhausted()) {
        return false;
      }
    }
    if (traps.answer) tell.Warn(answerAt.first, answerAt.second, TrapText(*traps.answer));
    if (traps.answerControl) {
      tell.Warn(answerAt.first, answerAt.second, AnswerControlText(*traps.answerControl));
    }
    return true;
  }

  char* text;
  Teller& tell;
  Questions asked;
  std::size_t width = 0;
  std::int64_t lines = 0;  // of the first part, once it is checked
  std::uint64_t problems = 0;
};

}  // namespace

std::optional<Summary> CheckInParts(platform::Region block, std::size_t size, std::size_t middle,
                                    const Report& report, std::uint64_t& told) {
  char* text = block.data();
  std::size_t split = platform::LineAfter({text, size}, middle);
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
  tell.summary.problems = first.Problems();
  return tell.summary;
}

}  // namespace check
