#pragma once

// The one way edits are applied: a file's bytes as they are read, and the
// edits of its findings in file order, handed on as the fixed file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check/finding.h"
#include "fix/output.h"

namespace fix {

// Takes a file's bytes as they are read, in order from offset 0, and the
// edits to make in them, in file order, each after the last's end and
// within the bytes given; hands the fixed file to out. It holds the bytes
// no edit has passed yet, a record's at most, and hands the others on a
// large piece at a time.
class Applier {
 public:
  // dropped, the bytes before the file's offset 0 (its byte-order marks),
  // goes from it before anything else is handed on.
  Applier(Output& out, std::string_view dropped) : out(out), dropped(dropped) {}

  // The next bytes of the file.
  void Bytes(std::string_view bytes);
  // Makes the edit: the bytes before it as they stand, then its text in
  // place of those it covers.
  void Apply(const check::Edit& edit);
  // No edit starts before offset: the bytes before it may be handed on.
  void Through(std::uint64_t offset);
  // Hands on the rest of the bytes given as they stand.
  void Finish();

 private:
  // Hands on the bytes up to offset as they stand.
  void SameTo(std::uint64_t offset);
  // Hands on that dropped goes, once.
  void Drop();
  // Takes the bytes held up to offset; how many.
  std::size_t Take(std::uint64_t offset);

  Output& out;
  std::string_view dropped;
  std::string pending;  // its first used bytes were handed on
  std::size_t used = 0;
  std::uint64_t at = 0;  // the offset of the first byte not handed on
};

}  // namespace fix
