#include "check/check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "check/questions.h"
#include "check/traps.h"
#include "csv/block_reader.h"
#include "csv/record_reader.h"
#include "csv/source.h"
#include "platform/thread.h"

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

// A problem's traps, for the few problems that have any, and their places.
// Its question, to be looked up, stands beside it in its chunk, and is told
// at the start of the line the record starts on.
struct TrapsAt {
  Traps traps;
  Position escapeAt, controlAt, answerAt, answerControlAt;
};

// The findings about the file as a whole that are told at its first record.
struct FirstRecord {
  bool titles;
  std::size_t width;
  Position widthAt;  // of the third field, where there is one
};

// How the stream ended: with its last record, or with a fault or a failure
// to read it, told with its text and, for a first line that seems to use
// another separator than the comma, a note.
struct Ending {
  bool fault = false;
  Position at{0, 0};  // line 0: a failure of the stream, not of a place in it
  std::string text;
  std::optional<Position> noteAt;
  std::string note;
};

// The records read from a stretch of the stream, in file order, with all
// that is told of them: what the reading side hands to the telling one. Its
// questions' texts are copies, since the block they were read from is read
// over while they are looked up.
struct Chunk {
  static constexpr std::size_t Size = 1024;  // problems at most
  std::array<Questions::Asked, Size> questions;
  // For each problem 0, or 1 + the index of its traps.
  std::array<std::uint32_t, Size> traps;
  std::vector<TrapsAt> trapsAt;
  std::string texts;  // the questions' texts, one after another
  std::size_t count = 0;
  std::optional<FirstRecord> first;  // once the first problem is read
  bool byteOrderMark = false;        // at the stream's start
  std::optional<Ending> ending;      // set in the stream's last chunk
};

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

  // Takes the record just read into the chunk, with every place its
  // findings need, while the block still holds it. Inlined into the reading
  // loop, which calls it for every record and is too large for the compiler
  // to take it in on its own.
  [[gnu::always_inline]] bool Take(const csv::BlockReader& blocks) {
    if (chunk->count == Chunk::Size) {
      Close(*chunk, blocks);
      chunk = &hand(*chunk);
      Clear(*chunk);
    }
    const csv::RecordReader& records = blocks.Records();
    std::span<const std::string_view> fields = records.Fields();
    // A quoted question loses its doubled quotes and the carriage returns of
    // its line breaks: the file then holds another text than its value.
    std::string_view question = fields[0];
    chunk->questions[chunk->count] = {
        question, Questions::Hash(question), blocks.OffsetOf(question.data()), records.StartLine(),
        !records.Quoted(0) || (question.find('"') == std::string_view::npos &&
                               question.find('\n') == std::string_view::npos)};
    std::uint32_t& trapsOf = chunk->traps[chunk->count++];
    trapsOf = 0;
    // The places are counted only for a problem that has something to tell.
    if (Traps traps = Inspect(fields[0], fields[1]); traps.Any()) {
      TrapsAt& t = chunk->trapsAt.emplace_back();
      t.traps = traps;
      if (traps.questionEscape) t.escapeAt = records.PlaceOf(0, traps.questionEscape->offset);
      if (traps.questionControl) t.controlAt = records.PlaceOf(0, traps.questionControl->offset);
      if (traps.answer) t.answerAt = records.Positions()[1];
      if (traps.answerControl) t.answerControlAt = records.PlaceOf(1, traps.answerControl->offset);
      trapsOf = static_cast<std::uint32_t>(chunk->trapsAt.size());
    }
    if (!first) {
      std::span<const Position> at = records.Positions();
      first = FirstRecord{AreTitles(fields[0], fields[1]), fields.size(),
                          at[std::min<std::size_t>(2, at.size() - 1)]};
    }
    ++taken;
    return true;
  }

  // The block's texts go with the refill: the chunk's questions are copied
  // first.
  void Refilling() { Copy(*chunk); }

  // Hands on the last chunk, with how the stream ended.
  void End(const csv::BlockReader& blocks, csv::Outcome outcome) {
    chunk->ending = Ended(blocks.Records(), outcome);
    Close(*chunk, blocks);
    hand(*chunk);
  }

 private:
  static void Clear(Chunk& chunk) {
    chunk.count = 0;
    chunk.texts.clear();
    chunk.trapsAt.clear();
    chunk.ending.reset();
  }

  // Makes the chunk whole, to be handed on.
  void Close(Chunk& chunk, const csv::BlockReader& blocks) {
    Copy(chunk);
    Point(chunk);
    chunk.first = first;
    // Once a record is read, or the stream has ended, so are its first
    // three bytes, or all there are.
    chunk.byteOrderMark = blocks.Head().starts_with("\xEF\xBB\xBF");
  }

  // Copies the texts of the chunk's questions not copied yet, which the
  // block still holds, into the chunk.
  void Copy(Chunk& chunk) {
    for (; copied < chunk.count; ++copied) chunk.texts.append(chunk.questions[copied].text);
  }

  // Points each question of the full chunk at its copy, now that no more
  // texts come to move the copies.
  void Point(Chunk& chunk) {
    const char* text = chunk.texts.data();
    for (std::size_t i = 0; i < chunk.count; ++i) {
      Questions::Asked& q = chunk.questions[i];
      q.text = {text, q.text.size()};
      text += q.text.size();
    }
    copied = 0;
  }

  // The fault that ends the stream, or the failure to read it; and, for a
  // first line that holds another separator than the comma, what it seems
  // to be.
  Ending Ended(const csv::RecordReader& records, csv::Outcome outcome) const {
    Ending ending;
    if (outcome == csv::Outcome::End) return ending;
    ending.fault = true;
    ending.at = records.FaultPosition().value_or(Position{0, 0});
    ending.text = records.Error();
    // A first record too narrow has one field.
    if (records.FaultKind() != csv::Fault::FieldCount || taken > 0) return ending;
    std::string_view field = records.Fields()[0];
    std::string_view line = field.substr(0, field.find('\n'));
    if (std::optional<std::size_t> separator = OtherSeparator(line)) {
      ending.noteAt = records.PlaceOf(0, *separator);
      ending.note = SeparatorText(line[*separator]);
    }
    return ending;
  }

  const std::function<Chunk&(Chunk&)>& hand;
  Chunk* chunk;
  std::optional<FirstRecord> first;
  std::uint64_t taken = 0;
  std::size_t copied = 0;  // of the chunk's questions
};

// Looks the questions of each chunk up and tells the findings, in file
// order: the telling side of a check.
class Telling {
 public:
  Telling(platform::Reader& reader, const std::function<void(const Finding&)>& report,
          const Limits& limits)
      // A regular file can be read again where a question stands; any other
      // stream's questions are all kept.
      : asked(limits.keptTexts,
              reader.SizeHint()
                  ? Questions::ReadBack([&reader](std::uint64_t offset, std::span<char> into) {
                      return platform::ReadAtExactly(reader, into, offset);
                    })
                  : Questions::ReadBack()),
        tell(report) {}

  // Tells the chunk's findings, and after the stream's last those of its end.
  void Tell(const Chunk& chunk) {
    // Looked up a batch at a time, so that memory is waited for once a batch.
    constexpr std::size_t Batch = 32;
    std::array<std::int64_t, Batch> firstAsked;
    for (std::size_t from = 0; from < chunk.count; from += Batch) {
      TellStart(chunk);
      std::size_t n = std::min(Batch, chunk.count - from);
      asked.Look({chunk.questions.data() + from, n}, {firstAsked.data(), n});
      for (std::size_t i = from; i < from + n; ++i) {
        std::uint32_t traps = chunk.traps[i];
        TellProblem(*chunk.first, {chunk.questions[i].line, 0},
                    traps > 0 ? &chunk.trapsAt[traps - 1] : nullptr, firstAsked[i - from]);
      }
      if (asked.Unreadable() && !changeTold) {
        changeTold = true;
        tell.Tell(Severity::Error, {0, 0}, ChangedText);
      }
    }
    if (!chunk.ending) return;
    TellStart(chunk);
    const Ending& ending = *chunk.ending;
    if (!ending.fault) {
      if (tell.summary.problems == 0) tell.Warn({1, 0}, NoProblemsText);
      return;
    }
    tell.Tell(Severity::Error, ending.at, ending.text);
    if (ending.noteAt) tell.Tell(Severity::Note, *ending.noteAt, ending.note);
  }

  [[nodiscard]] const Summary& Told() const { return tell.summary; }

 private:
  // What is told of the file's start, before anything else.
  void TellStart(const Chunk& chunk) {
    if (startTold) return;
    startTold = true;
    if (chunk.byteOrderMark) tell.Warn({1, 0}, ByteOrderMarkText);
  }

  void TellProblem(const FirstRecord& first, Position questionAt, const TrapsAt* traps,
                   std::int64_t firstAsked) {
    bool firstProblem = tell.summary.problems++ == 0;
    if (firstProblem && first.titles) tell.Warn(questionAt, TitlesText);
    if (firstAsked > 0) {
      char digits[24];
      auto [end, ec] = std::to_chars(digits, digits + sizeof digits, firstAsked);
      (void)ec;  // 24 characters hold any 64-bit number
      tell.Warn(questionAt, RepeatText,
                std::string_view(digits, static_cast<std::size_t>(end - digits)));
    } else if (firstAsked < 0 && !exhaustionTold) {
      exhaustionTold = true;
      tell.Warn(questionAt, ExhaustedText);
    }
    if (traps) TellTraps(*traps);
    if (firstProblem && first.width > 2) tell.Warn(first.widthAt, WidthText(first.width));
  }

  // The question's controls, an escape character and another, in order;
  // then the answer's trap or control.
  void TellTraps(const TrapsAt& at) {
    const Traps& t = at.traps;
    bool escapeFirst = t.questionEscape &&
                       (!t.questionControl || t.questionEscape->offset < t.questionControl->offset);
    if (escapeFirst) tell.Warn(at.escapeAt, QuestionControlText(t.questionEscape->c));
    if (t.questionControl) tell.Warn(at.controlAt, QuestionControlText(t.questionControl->c));
    if (t.questionEscape && !escapeFirst) {
      tell.Warn(at.escapeAt, QuestionControlText(t.questionEscape->c));
    }
    if (t.answer) tell.Warn(at.answerAt, TrapText(*t.answer));
    if (t.answerControl) tell.Warn(at.answerControlAt, AnswerControlText(t.answerControl->c));
  }

  Questions asked;
  Teller tell;
  bool startTold = false;
  bool exhaustionTold = false;
  bool changeTold = false;
};

// Chunks handed from the reading thread to the telling one, in file order,
// the reading side a few chunks ahead at most.
class Handoff {
 public:
  Handoff() {
    for (auto& chunk : ring) chunk = std::make_unique<Chunk>();
  }

  // The next chunk to fill, once the telling side is done with it.
  Chunk& ToFill() {
    std::unique_lock lock(mutex);
    told.wait(lock, [&] { return filled - emptied < ring.size(); });
    return *ring[filled % ring.size()];
  }
  void Filled() {
    {
      std::lock_guard lock(mutex);
      ++filled;
    }
    read.notify_one();
  }

  // The next chunk to tell, once it is filled.
  const Chunk& ToTell() {
    std::unique_lock lock(mutex);
    read.wait(lock, [&] { return emptied < filled; });
    return *ring[emptied % ring.size()];
  }
  void Emptied() {
    {
      std::lock_guard lock(mutex);
      ++emptied;
    }
    told.notify_one();
  }

 private:
  std::array<std::unique_ptr<Chunk>, 4> ring;
  std::mutex mutex;
  std::condition_variable read, told;
  std::size_t filled = 0, emptied = 0;
};

// Reads the stream into chunks, handing each on, the first being chunk.
void Read(platform::Reader& reader, const Limits& limits, const std::function<Chunk&(Chunk&)>& hand,
          Chunk& chunk) {
  Reading reading(hand, chunk);
  csv::Read(reader, reading, /*minFields=*/2, limits.block);
}

// The check by this thread alone: each chunk told once it is read.
void CheckInTurn(platform::Reader& reader, Telling& telling, const Limits& limits) {
  auto chunk = std::make_unique<Chunk>();
  Read(
      reader, limits,
      [&](Chunk& c) -> Chunk& {
        telling.Tell(c);
        return c;
      },
      *chunk);
}

}  // namespace

Summary Check(platform::Reader& reader, const std::function<void(const Finding&)>& report,
              const Limits& limits) {
  Telling telling(reader, report, limits);
  // A file of a block or less is read and told by this thread alone; any
  // other stream is read ahead on a second thread while this one tells.
  std::optional<std::uint64_t> size = reader.SizeHint();
  if (size && *size <= limits.block) {
    CheckInTurn(reader, telling, limits);
    return telling.Told();
  }
  Handoff handoff;
  platform::Thread ahead([&] {
    Read(
        reader, limits,
        [&](Chunk& chunk) -> Chunk& {
          bool last = chunk.ending.has_value();
          handoff.Filled();
          return last ? chunk : handoff.ToFill();
        },
        handoff.ToFill());
  });
  if (!ahead.Started()) {
    CheckInTurn(reader, telling, limits);
    return telling.Told();
  }
  for (bool last = false; !last;) {
    const Chunk& chunk = handoff.ToTell();
    telling.Tell(chunk);
    last = chunk.ending.has_value();
    handoff.Emptied();
  }
  return telling.Told();
}

}  // namespace check
