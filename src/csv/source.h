#pragma once

// The records of a stream, handed in file order to a consumer: the one place
// that decides how a stream is read.
//
// A stream is read in order, a block at a time, by the exact reader, which
// keeps the place of each field for a consumer that asks. A consumer that
// holds the whole file anyway (a WholeConsumer, such as the quiz's loader)
// has a large regular file read whole instead, in parts of about 4 MiB on
// several threads at once, then parsed in those parts by lean readers, each
// part's records handed to a part of the consumer. Where the parts hold
// anything but well-formed records of one width, or where any of that cannot
// be had (no memory, a file that is not the size it was), the stream is read
// in order after all, from its start: only the exact reader reports a fault,
// and it reports the first.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "csv/block_reader.h"
#include "csv/record.h"
#include "csv/record_reader.h"
#include "csv/syntax.h"
#include "platform/io.h"
#include "platform/region.h"
#include "platform/thread.h"

namespace csv {

// A stream is read in order in blocks of this size, or as long as a record.
inline constexpr std::size_t BlockSize = std::size_t{1} << 20;

// Below this size one thread reads a file and parses it: a second one would
// cost more to start than it saves.
inline constexpr std::uint64_t PartsFrom = std::uint64_t{4} << 20;

// A large file is read and parsed in parts of about PartSize bytes, more
// parts than threads, so that a thread slowed by others on its processor
// holds up no more than its part: on up to MostThreads threads, one a
// processor this process may run on (past eight the reads wait on memory
// more than on the processors). One part where there is one processor.
inline constexpr std::size_t PartSize = std::size_t{4} << 20;
inline constexpr unsigned MostThreads = 8;
[[nodiscard]] std::size_t PartsOf(std::uint64_t size);
[[nodiscard]] unsigned ThreadsFor(std::size_t parts);

// A consumer of records:
//   static constexpr bool KeepsPlaces: whether each record has its places.
//   bool Take(const Record& record): the next record, in file order; false
//     ends the reading, the consumer's memory having run out, which its
//     ending then says.
//   void End(const Ending& ending): how the reading ended, after the last
//     record.
template <typename C>
concept Consumer = requires(C c, const Record& record, const Ending& ending) {
  { C::KeepsPlaces } -> std::convertible_to<bool>;
  { c.Take(record) } -> std::same_as<bool>;
  c.End(ending);
};

// A consumer that holds the whole file, and may take it in parts filled on
// several threads at once:
//   bool Expect(std::uint64_t size): a regular file of size bytes is about to
//     be read in order; false, where the consumer cannot make room for it,
//     ends the reading as memory run out does.
//   Part: the records of one part of the file, made from the part's text,
//     which holds them: Reserve(text bytes), then, in file order,
//     Take(record) for a record (a PartRecord: its fields, line and bytes) and
//     TakePlain(bytes, n) for a run of n records that are lines of
//     unquoted fields, its bytes as the file holds them; each false when
//     memory runs out.
//     Each part is filled by one thread, several parts at once; a part may
//     be dropped unjoined, and another made from its text.
//   bool Join(platform::Region file, std::span<Part> parts): the parts, in
//     order, and the block of the whole file, which holds their texts;
//     false when memory runs out, and the file is then read in order. An
//     ending follows a join.
template <typename C>
concept WholeConsumer = Consumer<C> && std::constructible_from<typename C::Part, std::span<char>> &&
    requires(C c, typename C::Part part, std::uint64_t size, const PartRecord& record) {
  { c.Expect(size) } -> std::same_as<bool>;
  { part.Reserve(std::size_t{0}) } -> std::same_as<bool>;
  { part.Take(record) } -> std::same_as<bool>;
  { part.TakePlain(std::span<char>(), std::size_t{0}) } -> std::same_as<bool>;
  { c.Join(platform::Region(), std::span<typename C::Part>()) } -> std::same_as<bool>;
};

// A whole file in memory: its size bytes at the front of block, which has one
// byte to spare beyond them.
struct WholeFile {
  platform::Region block;
  std::size_t size = 0;
};

// Reads a regular file of the given size from the stream's position to its
// end, at offsets, in parts read on several threads at once: the first from
// the start, each next from the next of middles (in order, each at most
// size) on.
// nullopt where that cannot be done: a failed read, a file whose size is
// not the one given, or no memory.
[[nodiscard]] std::optional<WholeFile> ReadInParts(platform::Reader& stream, std::uint64_t size,
                                                   std::span<const std::size_t> middles);

// The places a file of size bytes is split at to be read and parsed in
// parts: the first part's end, and each next one's.
[[nodiscard]] std::vector<std::size_t> MiddlesOf(std::size_t size, std::size_t parts);

namespace detail {

template <typename Part>
struct PartRead {
  Part part;
  std::size_t width = 0;    // of each record; 0 while the part has none
  bool wellFormed = false;  // every byte read, as records, into the part
  // Its text ends inside a quoted field, of the record that starts this
  // many bytes into it: the records before are in the part.
  bool endsQuoted = false;
  std::size_t unfinished = 0;
};

template <typename Part>
void ParsePart(std::span<char> text, std::size_t minFields, PartRead<Part>& read) {
  LeanReader records(text, minFields);
  if (!read.part.Reserve(text.size())) return;
  for (;;) {
    std::size_t plain = 0;
    std::span<char> run = records.ReadPlain(plain);
    if (plain > 0 && !read.part.TakePlain(run, plain)) return;
    switch (records.Next()) {
      case Outcome::NoMore:
        read.width = records.Width();
        read.wellFormed = true;
        return;
      case Outcome::Error:
        read.endsQuoted = records.FaultKind() == Fault::Unclosed;
        read.unfinished = static_cast<std::size_t>(records.Bytes().data() - text.data());
        read.width = records.Width();
        return;
      case Outcome::Record:
        if (!read.part.Take(
                {records.Fields(), records.StartLine(), records.Bytes(), records.Plain()})) {
          return;
        }
        break;
    }
  }
}

}  // namespace detail

// Reads again, into the whole of into, the bytes of a text from offset on:
// false where they cannot be had. Called on several threads at once.
using Reread = std::function<bool(std::size_t offset, std::span<char> into)>;

// The size bytes of text at the front of file parsed in parts at once, and
// handed to consumer: each part after the first starts after the first line
// feed at or after the next of middles (in order), in the hope that a
// record starts there. A guess that fell inside a quoted field leaves the
// part before it ending inside that field: the record left open there and
// the next part are read again (by readAgain) and parsed as one part.
// false, with nothing joined, unless
// every part then holds nothing but well-formed records of one width: no
// fault can be reported from here. The bytes change either way, since
// fields are unquoted in place.
template <WholeConsumer C>
[[nodiscard]] bool ParseInParts(platform::Region file, std::size_t size,
                                std::span<const std::size_t> middles, std::size_t minFields,
                                const Reread& readAgain, C& consumer) {
  using Part = typename C::Part;
  char* text = file.data();
  // Each part is parsed as a text of its own: no thread touches a byte of
  // another's part. Two guesses in one line make an empty part.
  std::vector<std::span<char>> texts;
  texts.reserve(middles.size() + 1);
  std::size_t start = 0;
  for (std::size_t middle : middles) {
    std::size_t split = std::max(start, LineAfter({text, size}, middle));
    texts.emplace_back(text + start, split - start);
    start = split;
  }
  texts.emplace_back(text + start, size - start);
  std::vector<detail::PartRead<Part>> read;
  read.reserve(texts.size());
  for (std::span<char> part : texts) read.push_back({Part(part)});
  platform::AtOnce(texts.size(), ThreadsFor(texts.size()),
                   [&](std::size_t i) { detail::ParsePart(texts[i], minFields, read[i]); });
  // The first part starts where a record does, and so does each next one
  // where the part before ends well-formed. Where a part ends inside a
  // quoted field, the next one's guess was wrong: the part before keeps its
  // records up to the one left open, and that record and the next part are
  // read again and parsed as one part, whatever that next part made of its
  // bytes dropped. Every such pair at once, round after round while a part
  // so made ends inside a field that spans further; no more bytes are read
  // again than twice the file holds (a read in order costs about as much),
  // so that a quote left open near the start does not have the file read
  // again and again: it is read in order instead.
  std::size_t readAgainBytes = 0;
  for (;;) {
    // A part left empty, its one record read again with the next part,
    // holds nothing to join.
    for (std::size_t i = read.size(); i-- > 0 && read.size() > 1;) {
      if (!texts[i].empty()) continue;
      texts.erase(texts.begin() + static_cast<std::ptrdiff_t>(i));
      read.erase(read.begin() + static_cast<std::ptrdiff_t>(i));
    }
    std::vector<std::size_t> made;  // the parts read again, in order
    for (std::size_t i = 0; i + 1 < read.size(); ++i) {
      if (!read[i].endsQuoted) continue;
      char* open = texts[i].data() + read[i].unfinished;
      char* end = texts[i + 1].data() + texts[i + 1].size();
      texts[i] = {texts[i].data(), open};
      read[i].wellFormed = true;
      read[i].endsQuoted = false;
      texts[i + 1] = {open, end};
      read[i + 1] = {Part(texts[i + 1])};
      readAgainBytes += texts[i + 1].size();
      made.push_back(++i);
    }
    if (made.empty()) break;
    if (readAgainBytes / 2 > size) return false;
    // A part that cannot be read again stays unparsed: not well-formed.
    platform::AtOnce(made.size(), ThreadsFor(made.size()), [&](std::size_t k) {
      std::span<char> again = texts[made[k]];
      if (readAgain(static_cast<std::size_t>(again.data() - text), again)) {
        detail::ParsePart(again, minFields, read[made[k]]);
      }
    });
  }
  std::size_t width = 0;
  for (const detail::PartRead<Part>& part : read) {
    if (!part.wellFormed || (width != 0 && part.width != 0 && part.width != width)) return false;
    if (part.width != 0) width = part.width;
  }
  std::vector<Part> parts;
  parts.reserve(read.size());
  for (detail::PartRead<Part>& part : read) parts.push_back(std::move(part.part));
  return consumer.Join(std::move(file), parts);
}

// The records of one stream, each of at least minFields fields (the first
// record is held to it, and every other has as many as the first).
class Source {
 public:
  // Asks the stream, once, whether it can be read at offsets from its
  // position: a regular file can.
  Source(platform::Reader& stream, std::size_t minFields, std::size_t blockSize = BlockSize);

  // Reads the stream from where it stands to its end, handing its records to
  // consumer in file order, then how the reading ended. Call once.
  template <Consumer C>
  void Read(C& consumer);

  // Whether a text of the stream can be read again at its offset.
  [[nodiscard]] bool ReadsAgain() const { return atOffsets; }
  // Reads into the whole of into the bytes at offset in the stream (as
  // Record::Offset counts it) again; false when the stream cannot be read
  // so, a read fails, or the stream ends first. Any thread may call it, while
  // Read goes on.
  [[nodiscard]] bool ReadAgain(std::uint64_t offset, std::span<char> into) const;

 private:
  // The ending of a reading whose consumer's memory ran out.
  [[nodiscard]] Ending OutOfMemory() const;

  platform::Reader& stream;
  std::size_t minFields;
  std::size_t blockSize;
  bool atOffsets;
};

template <Consumer C>
void Source::Read(C& consumer) {
  // What the stream holds, where it is known, asked once: of a file read at
  // offsets, and for a consumer that holds the whole of any stream.
  std::optional<std::uint64_t> size;
  if (atOffsets || WholeConsumer<C>) size = stream.SizeHint();
  if constexpr (WholeConsumer<C>) {
    if (size && *size >= PartsFrom && atOffsets && *size < SIZE_MAX) {
      // The file is read and parsed in parts split at the same middles.
      std::vector<std::size_t> middles = MiddlesOf(static_cast<std::size_t>(*size), PartsOf(*size));
      if (std::optional<WholeFile> file = ReadInParts(stream, *size, middles)) {
        Ending ending;
        char head[4];
        std::size_t headSize = std::min<std::size_t>(sizeof head, file->size);
        std::copy_n(file->block.data(), headSize, head);
        ending.head = {head, headSize};
        Reread again = [this](std::size_t offset, std::span<char> into) {
          return platform::ReadAtExactly(stream, into, offset);
        };
        if (ParseInParts(std::move(file->block), file->size, middles, minFields, again, consumer)) {
          consumer.End(ending);
          return;
        }
      }
    }
    if (size && !consumer.Expect(*size)) {
      consumer.End(OutOfMemory());
      return;
    }
  }
  // A file smaller than a block is read into a block of its size, and a
  // byte more to find its end in the same read: a folder of thousands of
  // small files takes a small block for each.
  std::size_t block = blockSize;
  if (atOffsets && size && *size < block) block = static_cast<std::size_t>(*size) + 1;
  BlockReader blocks(stream, minFields, block, atOffsets);
  if constexpr (C::KeepsPlaces) blocks.Records().KeepPlaces();
  bool first = true;
  for (;;) {
    Outcome outcome = blocks.Next();
    if (outcome == Outcome::Record) {
      if (!consumer.Take(blocks.Current())) {
        consumer.End(OutOfMemory());
        return;
      }
      first = false;
      continue;
    }
    if (outcome == Outcome::NoMore && blocks.Refill()) continue;
    consumer.End(blocks.Ended(outcome, first));
    return;
  }
}

}  // namespace csv
