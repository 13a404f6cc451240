#pragma once

// The list that holds a quiz's problems, where they were read.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <utility>

#include "platform/region.h"
#include "problem/problem.h"

namespace problem {

// A quiz's problems in order, in one block of bytes. Each problem is an
// entry, of one of two kinds:
//   - a record as a file wrote it, none of its fields quoted: the question
//     up to its first comma, the answer up to the next comma or its line's
//     end (a carriage return before the line feed is the line end's), and
//     the rest of the line after;
//   - a problem packed: a double quote, a byte for the length of its
//     question and one for its answer's (a text of Long bytes or more has
//     its length in a short list of its own), then the two texts.
// Between entries lie any number of line ends, a line feed or a carriage
// return and a line feed: a file's empty lines, or what a packed record left
// of its bytes. No entry starts with one, nor does a record start with a
// double quote, so the first byte tells an entry's kind.
//
// So a large file's problems are kept where they were read, in its own
// bytes: its plain records as they stand, nothing moved, and each record
// with a quoted field packed into its own bytes, which hold at least the
// three of a packed problem's head besides its texts (two quotes, the comma
// between the fields). A problem from elsewhere (a stream read a block at a
// time) is packed at the end. Read in order, from the first problem to the
// last. Movable, not copyable; never changed once the quiz is made, so any
// thread may read it.
//
// A list owns its block, or borrows a part of a block that another list owns
// (the part of a file that one thread parses), which it fills but never
// grows, and which is then joined into the owner.
class List {
 public:
  List() = default;
  // A list whose problems will be kept in block, which may already hold
  // them: the file reader parses a file in this block and keeps each record
  // where it lies.
  explicit List(platform::Region block)
      : block(std::move(block)), text(this->block.data()), room(this->block.capacity()) {}
  // A list of one part of a block that another list owns and that outlives
  // it: two parts of one file are parsed at once, each keeping its records
  // in its own bytes.
  explicit List(std::span<char> part) : text(part.data()), room(part.size()), borrowed(true) {}

  // Appends p, packing a copy of its texts behind the entries held. The texts
  // lie outside the list's bytes. Returns false, with the list unchanged,
  // when memory runs out.
  [[nodiscard]] bool Append(Problem p);

  // Keeps the problem of a record that lies in the list's own bytes, behind
  // the entries held, with nothing but line ends between: record is its
  // bytes, from its first to past its line end (or to the end of the text),
  // and fields its fields (as New takes them), which lie within them,
  // unquoted in place. written: none of its fields was quoted, so its bytes
  // are kept as they stand; else the problem is packed into them. Returns
  // false, with the list unchanged, when memory runs out or the record lies
  // elsewhere.
  [[nodiscard]] bool Keep(std::span<char> record, std::span<const std::string_view> fields,
                          bool written) {
    if (!Behind(record) || (!written && !Pack(record, fields))) return false;
    used = static_cast<std::size_t>(record.data() + record.size() - text);
    ++count;
    return true;
  }

  // Keeps n records as written, none of their fields quoted, back to back
  // in records, which lie as Keep's record does. Returns false, with the
  // list unchanged, when they lie elsewhere.
  [[nodiscard]] bool KeepPlain(std::span<char> records, std::size_t n) {
    if (!Behind(records)) return false;
    used = static_cast<std::size_t>(records.data() + records.size() - text);
    count += n;
    return true;
  }

  // Appends the problems of later, whose entries lie in this list's own block
  // behind those held, with nothing but line ends between: the parts of one
  // file parsed at once are joined so. Returns false, with both lists
  // unchanged, when memory runs out or the entries lie elsewhere.
  [[nodiscard]] bool Join(List&& later);

  // Makes room for the problems of about textBytes of records, so that a
  // large list need not grow step by step.
  [[nodiscard]] bool ReserveFor(std::size_t textBytes);

  // Hands back the memory beyond what the problems use.
  void Shrink();

  [[nodiscard]] std::size_t size() const { return count; }
  [[nodiscard]] bool empty() const { return count == 0; }

  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Problem;
    using difference_type = std::ptrdiff_t;
    Iterator(const char* text, const char* end, const std::size_t* longs, std::size_t left)
        : next(text), end(end), longs(longs), left(left) {
      if (left > 0) Load();
    }
    const Problem& operator*() const { return current; }
    const Problem* operator->() const { return &current; }
    Iterator& operator++() {
      if (--left > 0) Load();
      return *this;
    }
    bool operator==(const Iterator& other) const { return left == other.left; }

   private:
    void Load();
    const char* next;  // at or before the next entry: line ends may come first
    const char* end;   // of the entries
    const std::size_t* longs;
    std::size_t left;
    Problem current;
  };
  [[nodiscard]] Iterator begin() const {
    return {text, text + used, reinterpret_cast<const std::size_t*>(longs.data()), count};
  }
  [[nodiscard]] Iterator end() const { return {nullptr, nullptr, nullptr, 0}; }

 private:
  // A length byte of this value says that the text's length is the next one
  // in the list of long lengths.
  static constexpr std::size_t Long = 0xFF;
  // The bytes of a packed problem's head: the double quote and two lengths.
  static constexpr std::size_t Head = 3;

  // Whether bytes lie in the list's own, behind the entries held, with
  // nothing but line ends between. As addresses: they may lie in another
  // block altogether.
  [[nodiscard]] bool Behind(std::span<char> bytes) const {
    auto at = reinterpret_cast<std::uintptr_t>(bytes.data());
    auto start = reinterpret_cast<std::uintptr_t>(text);
    if (at < start + used || at + bytes.size() > start + room) return false;
    return at == start + used || LineEndsOnly(text + used, bytes.data());
  }
  // The line ends at p, those that may lie between entries, up to end.
  static const char* SkipLineEnds(const char* p, const char* end) {
    while (p != end && (*p == '\n' || (*p == '\r' && end - p > 1 && p[1] == '\n'))) {
      p += *p == '\n' ? 1 : 2;
    }
    return p;
  }
  static bool LineEndsOnly(const char* from, const char* to) {
    return SkipLineEnds(from, to) == to;
  }
  // Packs the problem of fields into the bytes of its record, which hold
  // its texts; false, with nothing changed, when they cannot hold it packed
  // or memory runs out. The fields are read where they lie: a copy of them
  // made for the call would be read back whole before its parts landed, and
  // stall each call.
  bool Pack(std::span<char> record, std::span<const std::string_view> fields);
  // Adds to the long lengths each of q and a that is one; false when memory
  // runs out, with nothing added.
  bool KeepLong(std::size_t q, std::size_t a);
  // Writes the head of a packed problem of texts of q and a bytes at at.
  static void WriteHead(char* at, std::size_t q, std::size_t a);
  // Makes room for n bytes of entries in the list's own block; false for a
  // borrowed part, or when memory runs out.
  bool GrowText(std::size_t n);

  platform::Region block;  // empty for a borrowed part
  char* text = nullptr;    // the block's bytes, or the part's
  std::size_t room = 0;    // bytes at text
  bool borrowed = false;
  std::size_t used = 0;  // bytes of entries held, with the line ends between
  // The lengths of Long bytes or more, in order.
  platform::Region longs;
  std::size_t longsUsed = 0;  // bytes
  std::size_t count = 0;
};

}  // namespace problem
