#pragma once

// The records of a stream, handed in file order to a consumer: the one place
// that decides how a stream is read.
//
// A stream is read in order, a block at a time, by an exact reader, which
// keeps the place of each field for a consumer that asks. A consumer that
// holds the whole file anyway (a WholeConsumer, such as the quiz's loader)
// has a large regular file read whole instead, in two halves at once, then
// parsed in two parts at once by lean readers, each part's records handed to
// a part of the consumer. Where the parts hold anything but sound records of
// one width, or where any of that cannot be had (no thread, no memory, a file
// that is not the size it was), the stream is read in order after all, from
// its start: only the exact reader reports a fault, and it reports the first.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "csv/block_reader.h"
#include "csv/record_reader.h"
#include "csv/syntax.h"
#include "platform/halves.h"
#include "platform/io.h"
#include "platform/region.h"
#include "platform/thread.h"

namespace csv {

// A consumer of records read in order:
//   static constexpr bool KeepsPlaces: whether each field's place is kept.
//   bool Take(const BlockReader& blocks): the record just read, in
//     blocks.Records(), whose texts lie in the block until Refilling; false
//     ends the reading, the consumer's memory having run out.
//   void Refilling(): the block is about to be read over.
//   void End(const BlockReader& blocks, Outcome outcome): the stream has
//     ended (End), or a fault or a failure to read it ended the reading
//     (Error, which blocks.Records() describes).
template <typename C>
concept Consumer = requires(C c, const BlockReader& blocks) {
  { C::KeepsPlaces } -> std::convertible_to<bool>;
  { c.Take(blocks) } -> std::same_as<bool>;
  c.Refilling();
  c.End(blocks, Outcome::End);
};

// A consumer that holds the whole file, and may take it in two parts at once:
//   bool Expect(std::uint64_t size): a regular file of size bytes is about to
//     be read in order; false, where the consumer cannot make room for it,
//     ends the reading.
//   Part: the records of one part of the file, made from the part's text,
//     which holds them: Reserve(text bytes), then Take(first field, second
//     field) for each record, either false when memory runs out.
//   bool Join(platform::Region file, Part first, Part second): both parts,
//     in order, and the block of the whole file, which holds their texts;
//     false when memory runs out.
template <typename C>
concept WholeConsumer = Consumer<C> && std::constructible_from<typename C::Part, std::span<char>> &&
    requires(C c, typename C::Part part, std::uint64_t size, std::string_view field) {
  { c.Expect(size) } -> std::same_as<bool>;
  { part.Reserve(std::size_t{0}) } -> std::same_as<bool>;
  { part.Take(field, field) } -> std::same_as<bool>;
  { c.Join(platform::Region(), std::move(part), std::move(part)) } -> std::same_as<bool>;
};

// Below this size one thread reads a file and parses it: a second one would
// cost more to start than it saves.
inline constexpr std::uint64_t PartsFrom = std::uint64_t{4} << 20;

namespace detail {

template <typename Part>
struct PartRead {
  Part part;
  std::size_t width = 0;  // of each record; 0 while the part has none
  bool sound = false;     // every byte read, as records, into the part
};

template <typename Part>
void ParsePart(std::span<char> text, std::size_t minFields, PartRead<Part>& read) {
  SoundReader records(text, minFields);
  if (!read.part.Reserve(text.size())) return;
  for (;;) {
    switch (records.Next()) {
      case Outcome::End:
        read.width = records.Width();
        read.sound = true;
        return;
      case Outcome::Error: return;
      case Outcome::Record:
        if (!read.part.Take(records.First(), records.Second())) return;
        break;
    }
  }
}

}  // namespace detail

// The size bytes of text at the front of file parsed in two parts at once,
// and handed to consumer: the second part starts after the first line feed
// at or after middle, in the hope that a record starts there. false, with
// nothing joined, unless both parts hold nothing but sound records of one
// width: no fault, and no wrong guess, can be reported from here. The bytes
// change either way, since fields are unquoted in place.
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
  if (!first.sound || !second.sound) return false;
  if (first.width != 0 && second.width != 0 && first.width != second.width) return false;
  return consumer.Join(std::move(file), std::move(first.part), std::move(second.part));
}

// Reads the stream from where it stands to its end, handing its records to
// consumer, each record of at least minFields fields (the first is held to
// it, and every other has as many as the first). In order, blocks are
// blockSize bytes, or as long as a record is.
template <Consumer C>
void Read(platform::Reader& stream, C& consumer, std::size_t minFields, std::size_t blockSize) {
  if constexpr (WholeConsumer<C>) {
    std::optional<std::uint64_t> size = stream.SizeHint();
    if (size && *size >= PartsFrom) {
      std::optional<platform::Halves> file = platform::ReadInHalves(stream, *size);
      if (file &&
          ParseInParts(std::move(file->block), file->size, file->size / 2, minFields, consumer)) {
        return;
      }
    }
    if (size && !consumer.Expect(*size)) return;
  }
  BlockReader blocks(stream, minFields, blockSize);
  if constexpr (C::KeepsPlaces) blocks.Records().KeepPositions();
  for (;;) {
    Outcome outcome = blocks.Next();
    if (outcome == Outcome::Record) {
      if (!consumer.Take(blocks)) return;
      continue;
    }
    if (outcome == Outcome::End) {
      consumer.Refilling();
      if (blocks.Refill()) continue;
    }
    consumer.End(blocks, outcome);
    return;
  }
}

}  // namespace csv
