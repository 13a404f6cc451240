#pragma once

// The questions of a file met so far, to find one asked again.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/region.h"

namespace check {

// Whether the n bytes at a and at b are the same. Most questions are short:
// they are compared in words, two of them overlapping for the last bytes,
// rather than by the library, whose masked loads of short texts stall on
// some processors as long as the miss that fetched them.
[[nodiscard]] bool SameText(const char* a, const char* b, std::size_t n);

// An open-addressed table of the distinct questions of a file, each in a
// slot of 16 bytes: a tag of its hash, the line of its first asking, and
// where its text is. The slots are kept in the order of their tags (each
// from its home on, the home a fraction of the table as the tag is of 2^32),
// so that the table grows in place, and it is between 2/3 and 17/20 full: at
// most 24 bytes a question, beside 32 MiB that it may take at once while it
// is small, so as to grow less often. A question of at most 8 bytes is kept
// in its slot, as the rest of its hash, which tells it from every other of
// its size. Longer texts are kept in memory up to a budget; beyond it a
// question is remembered by its place in the file, and a match there is
// confirmed by reading it again: a repeat is told only of the same text.
//
// Assumes, of its memory, only what platform::Region promises: fresh bytes
// read as zero, which is an empty slot. Not thread-safe.
class Questions {
 public:
  // Reads size bytes at offset in the file into `into`; false when that
  // cannot be done (the file cannot be read at an offset, or has changed).
  using ReadBack = std::function<bool(std::uint64_t offset, std::span<char> into)>;

  // keep: bytes of question texts kept in memory. Without readBack every
  // text must be kept, and is, up to twice that: past it, memory has run
  // out. A text the file does not hold as it stands is kept whatever the
  // budget.
  Questions(std::size_t keep, ReadBack readBack);

  // A hash of s that, for texts of at most 8 bytes, differs between any two
  // of one size: a match of such a text needs no comparison of bytes.
  [[nodiscard]] static std::uint64_t Hash(std::string_view s);

  // A question of the file, at its offset in the file, asked on line.
  // asWritten: the file holds text at offset as it stands (a quoted text
  // with doubled quotes does not); only such a text may be read again.
  struct Asked {
    std::string_view text;
    std::uint64_t hash;  // Hash(text)
    std::uint64_t offset;
    std::int64_t line;
    bool asWritten;
    bool quoted = false;
    // Longer than any question remembered (Longest): its text is not held,
    // and text is empty.
    bool tooLong = false;
  };
  // The longest question remembered, in bytes.
  static constexpr std::size_t Longest = (std::size_t{1} << 24) - 1;

  // For each question, in order: the line on which it was asked first; 0
  // when it is new (it is then remembered); -1 when memory has run out and
  // it is not looked for. A batch is looked up 32 questions at a time,
  // their slots and texts read together, so that it waits for memory once
  // a group rather than once a question.
  // A question of 16 MiB or more, beyond the file's first 512 GiB or first
  // asked beyond its 4,294,967,295th line is never remembered.
  void Look(std::span<const Asked> batch, std::span<std::int64_t> first);

  // Whether memory ran out: later questions are not remembered.
  [[nodiscard]] bool Exhausted() const { return exhausted; }
  // Whether a text could not be read again: the file changed as it was read.
  [[nodiscard]] bool Unreadable() const { return unreadable; }
  // The distinct questions remembered.
  [[nodiscard]] std::size_t Size() const { return count; }

 private:
  struct Slot {
    std::uint64_t where;  // see Where
    std::uint32_t tag;    // the hash's high half, which chooses the slot
    std::uint32_t line;   // of the first asking; 0: an empty slot
  };

  [[nodiscard]] Slot* Slots() const { return reinterpret_cast<Slot*>(table.data()); }
  [[nodiscard]] std::size_t Home(std::uint32_t tag) const {
    return static_cast<std::size_t>((std::uint64_t{tag} * homes) >> 32);
  }
  // The line the question was first asked on, or 0 and remembered.
  std::int64_t LookOne(const Asked& q);
  // Whether the slot holds the text q (same size already known).
  bool Same(const Slot& s, const Asked& q);
  // Keeps the text and says where it is; Unremembered when it cannot be.
  std::uint64_t Keep(const Asked& q);
  // Makes the table a quarter larger, in place; false when memory runs out.
  bool Grow();

  platform::Region table;
  std::size_t homes = 0;  // the slots a question's home may be
  std::size_t slots = 0;  // those and the slots that runs spill into
  // Scratch for growing: where each stretch of slots starts to move, and
  // where each slot of one stretch goes.
  std::vector<std::size_t> nextFree, places;
  std::size_t count = 0;
  platform::Region kept;  // question texts, one after another
  std::size_t keptSize = 0;
  std::size_t keepBudget;
  ReadBack readBack;
  platform::Region scratch;  // a text read back
  bool exhausted = false;
  bool unreadable = false;
};

}  // namespace check
