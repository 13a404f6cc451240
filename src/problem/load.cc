#include "problem/load.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "csv/source.h"

namespace problem {
namespace {

// Makes a list of the problems of a file's records, as they are read: the
// loader's part in reading a file.
class Loading {
 public:
  static constexpr bool KeepsPlaces = false;

  // The records of one part of a file, each kept in its own bytes, in a list
  // that borrows the part's bytes and no more.
  class Part {
   public:
    explicit Part(std::span<char> text) : problems(text) {}
    [[nodiscard]] bool Reserve(std::size_t textBytes) { return problems.ReserveFor(textBytes); }
    [[nodiscard]] bool Take(const csv::PartRecord& record) {
      return problems.Keep(record.bytes, record.fields, record.plain);
    }
    [[nodiscard]] bool TakePlain(std::span<char> records, std::size_t n) {
      return problems.KeepPlain(records, n);
    }

   private:
    friend class Loading;
    List problems;
  };

  [[nodiscard]] bool Expect(std::uint64_t size) {
    // A file larger than the address space cannot be held: said at once,
    // rather than after reading all that fits.
    if (size >= SIZE_MAX) return false;  // GCOVR_EXCL_BR_LINE: 32-bit machines only
    return problems.ReserveFor(static_cast<std::size_t>(size));
  }

  [[nodiscard]] bool Take(const csv::Record& record) {
    return problems.Append(New(record.Fields()));
  }

  void End(const csv::Ending& ending) {
    // A fault, a failure to read, or no memory for a record: its text says
    // which, as the quiz reports it.
    if (ending.kind != csv::Ending::Kind::Complete) {
      error = ending.text;
      return;
    }
    problems.Shrink();
    done = true;
  }

  // The parts' problems, joined in the block of the whole file.
  [[nodiscard]] bool Join(platform::Region file, std::span<Part> parts) {
    List whole(std::move(file));
    for (Part& part : parts) {
      if (!whole.Join(std::move(part.problems))) return false;
    }
    problems = std::move(whole);
    return true;
  }

  // The problems, or the text of what ended the reading: a fault, a failure
  // to read, or memory that ran out, which is a failure of the read.
  [[nodiscard]] LoadedProblems Result() && {
    if (done) return {std::move(problems), std::nullopt};
    return {{}, std::move(error)};
  }

  [[nodiscard]] List Problems() && { return std::move(problems); }

 private:
  List problems;
  std::string error;
  bool done = false;
};

static_assert(csv::WholeConsumer<Loading>);

}  // namespace

std::optional<List> ParseInParts(platform::Region block, std::size_t size,
                                 std::span<const std::size_t> middles,
                                 const std::function<bool(std::size_t, std::span<char>)>& again) {
  Loading loading;
  if (!csv::ParseInParts(std::move(block), size, middles, MinFields, again, loading)) {
    return std::nullopt;
  }
  loading.End({});
  return std::move(loading).Problems();
}

LoadedProblems ReadProblems(platform::Reader& reader) {
  Loading loading;
  csv::Source(reader, MinFields).Read(loading);
  return std::move(loading).Result();
}

}  // namespace problem
