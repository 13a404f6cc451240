#include "problem/load.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "csv/source.h"

namespace problem {
namespace {

// Blocks of the file read in order: a small file is one.
constexpr std::size_t BlockSize = std::size_t{1} << 20;

// Makes a list of the problems of a file's records, as they are read: the
// loader's part in reading a file.
class Loading {
 public:
  static constexpr bool KeepsPlaces = false;

  // The records of one part of a file, each problem compacted into the
  // part's own front, in a list that borrows the part's bytes and no more.
  class Part {
   public:
    explicit Part(std::span<char> text) : problems(text) {}
    [[nodiscard]] bool Reserve(std::size_t textBytes) { return problems.ReserveFor(textBytes); }
    [[nodiscard]] bool Take(std::string_view question, std::string_view answer) {
      return problems.Append({question, answer});
    }

   private:
    friend class Loading;
    List problems;
  };

  [[nodiscard]] bool Expect(std::uint64_t size) {
    // A file larger than the address space cannot be held: said at once,
    // rather than after reading all that fits.
    if (size >= SIZE_MAX) return OutOfMemory();  // GCOVR_EXCL_BR_LINE: 32-bit machines only
    return problems.ReserveFor(static_cast<std::size_t>(size)) || OutOfMemory();
  }

  [[nodiscard]] bool Take(const csv::BlockReader& blocks) {
    return problems.Append(New(blocks.Records().Fields())) || OutOfMemory();
  }
  void Refilling() {}
  void End(const csv::BlockReader& blocks, csv::Outcome outcome) {
    if (outcome == csv::Outcome::Error) {
      error = blocks.Records().Error();
      return;
    }
    problems.Shrink();
    done = true;
  }

  // The parts' problems, joined in the block of the whole file.
  [[nodiscard]] bool Join(platform::Region file, Part first, Part second) {
    List whole(std::move(file));
    if (!whole.Join(std::move(first.problems)) || !whole.Join(std::move(second.problems))) {
      return false;
    }
    whole.Shrink();
    problems = std::move(whole);
    done = true;
    return true;
  }

  // The problems, or the text of what ended the reading: a fault, a failure
  // to read, or memory that ran out, which is a failure of the read.
  [[nodiscard]] LoadedProblems Result(const platform::Reader& reader) && {
    if (done) return {std::move(problems), std::nullopt};
    if (outOfMemory) return {{}, platform::OutOfMemory(reader)};
    return {{}, std::move(error)};
  }

  [[nodiscard]] List Problems() && { return std::move(problems); }

 private:
  bool OutOfMemory() {
    outOfMemory = true;
    return false;
  }

  List problems;
  std::string error;
  bool done = false;
  bool outOfMemory = false;
};

static_assert(csv::WholeConsumer<Loading>);

// A problem needs its question and its answer.
constexpr std::size_t MinFields = 2;

}  // namespace

std::optional<List> ParseInParts(platform::Region block, std::size_t size, std::size_t middle) {
  Loading loading;
  if (!csv::ParseInParts(std::move(block), size, middle, MinFields, loading)) return std::nullopt;
  return std::move(loading).Problems();
}

LoadedProblems ReadProblems(platform::Reader& reader) {
  Loading loading;
  csv::Read(reader, loading, MinFields, BlockSize);
  return std::move(loading).Result(reader);
}

}  // namespace problem
