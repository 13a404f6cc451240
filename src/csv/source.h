#pragma once

// The records of a stream, handed in file order to a consumer: the one place
// that decides how a stream is read.
//
// A stream is read in order, a block at a time, by the exact reader, which
// keeps the place of each field for a consumer that asks. A consumer that
// holds the whole file anyway (a WholeConsumer, such as the quiz's loader)
// has a large regular file read whole instead, in two halves at once, then
// parsed in two parts at once by lean readers, each part's records handed to
// a part of the consumer. Where the parts hold anything but well-formed
// records of one width, or where any of that cannot be had (no thread, no
// memory, a file that is not the size it was), the stream is read in order
// after all, from its start: only the exact reader reports a fault, and it
// reports the first.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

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

// A consumer that holds the whole file, and may take it in two parts at once,
// on two threads:
//   bool Expect(std::uint64_t size): a regular file of size bytes is about to
//     be read in order; false, where the consumer cannot make room for it,
//     ends the reading as memory run out does.
//   Part: the records of one part of the file, made from the part's text,
//     which holds them: Reserve(text bytes), then, in file order,
//     Take(record) for a record (a PartRecord: its fields, line and bytes) and
//     TakePlain(bytes, n) for a run of n records that are lines of
//     unquoted fields, its bytes as the file holds them; each false when
//     memory runs out.
//     The two parts are filled at once, each on a thread of its own.
//   bool Join(platform::Region file, Part first, Part second): both parts,
//     in order, and the block of the whole file, which holds their texts;
//     false when memory runs out, and the file is then read in order. An
//     ending follows a join.
template <typename C>
concept WholeConsumer = Consumer<C> && std::constructible_from<typename C::Part, std::span<char>> &&
    requires(C c, typename C::Part part, std::uint64_t size, const PartRecord& record) {
  { c.Expect(size) } -> std::same_as<bool>;
  { part.Reserve(std::size_t{0}) } -> std::same_as<bool>;
  { part.Take(record) } -> std::same_as<bool>;
  { part.TakePlain(std::span<char>(), std::size_t{0}) } -> std::same_as<bool>;
  { c.Join(platform::Region(), std::move(part), std::move(part)) } -> std::same_as<bool>;
};

// A whole file in memory: its size bytes at the front of block, which has one
// byte to spare beyond them.
struct WholeFile {
  platform::Region block;
  std::size_t size = 0;
};

// Reads a regular file of the given size from the stream's position to its
// end, at offsets, in two halves at once, one a thread, the second from
// middle (at most size) on. nullopt where that cannot be done: a failed
// read, a file whose size is not the one given, or no memory.
[[nodiscard]] std::optional<WholeFile> ReadInHalves(platform::Reader& stream, std::uint64_t size,
                                                    std::size_t middle);

namespace detail {

template <typename Part>
struct PartRead {
  Part part;
  std::size_t width = 0;    // of each record; 0 while the part has none
  bool wellFormed = false;  // every byte read, as records, into the part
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
      case Outcome::Error: return;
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

// The size bytes of text at the front of file parsed in two parts at once,
// and handed to consumer: the second part starts after the first line feed
// at or after middle, in the hope that a record starts there. false, with
// nothing joined, unless both parts hold nothing but well-formed records of
// one width: no fault, and no wrong guess, can be reported from here. The
// bytes change either way, since fields are unquoted in place.
template <WholeConsumer C>
[[nodiscard]] bool ParseInParts(platform::Region file, std::size_t size, std::size_t middle,
                                std::size_t minFields, C& consumer) {
  using Part = typename C::Part;
  char* text = file.data();
  std::size_t split = LineAfter({text, size}, middle);
  // Each part is parsed as a text of its own: neither thread touches a byte
  // of the other's part.
  std::span<char> firstText(text, split), secondText(text + split, size - split);
  detail::PartRead<Part> first{Part(firstText)};
  detail::PartRead<Part> second{Part(secondText)};
  platform::AtOnce([&] { detail::ParsePart(firstText, minFields, first); },
                   [&] { detail::ParsePart(secondText, minFields, second); });
  // A guess that fell inside a quoted field leaves the first part ending
  // inside it, which is a fault there; every other fault is one anywhere.
  if (!first.wellFormed || !second.wellFormed) return false;
  if (first.width != 0 && second.width != 0 && first.width != second.width) return false;
  return consumer.Join(std::move(file), std::move(first.part), std::move(second.part));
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
    if (size && *size >= PartsFrom && atOffsets) {
      // The file is read in halves and parsed in parts split at one middle.
      auto middle = static_cast<std::size_t>(*size / 2);
      if (std::optional<WholeFile> file = ReadInHalves(stream, *size, middle)) {
        Ending ending;
        char head[4];
        std::size_t headSize = std::min<std::size_t>(sizeof head, file->size);
        std::copy_n(file->block.data(), headSize, head);
        ending.head = {head, headSize};
        if (ParseInParts(std::move(file->block), file->size, middle, minFields, consumer)) {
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
