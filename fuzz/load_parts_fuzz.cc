// Any bytes as a problem file, loaded the fast way (in parts at once,
// with the widest scan the processor has) and the plain way (one thread, a
// byte at a time): the same problems in the same order. The first two bytes
// choose where a part is guessed to start; the rest is the file.
//
// Where the parts meet anything but sound records the file is read again
// in one part, so the fast way either gives the plain way's problems or
// leaves the file to it; then the plain way's report is the fast way's too.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "csv/record_reader.h"
#include "problem/load.h"
#include "support/fuzz_check.h"
#include "support/streams.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

using test_support::Check;

Pairs PairsOf(const problem::List& list) {
  Pairs pairs;
  for (const problem::Problem& p : list) pairs.emplace_back(p.question, p.answer);
  return pairs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t guess = data[0] | std::size_t{data[1]} << 8;
  const std::string file(reinterpret_cast<const char*>(data) + 2, size - 2);

  Check(csv::UseScan(csv::Scan::Bytes));
  test_support::StringReader reader(file);
  problem::LoadedProblems plain = problem::ReadProblems(reader);

  Check(csv::UseScan(csv::WidestScan()));
  // The guess anywhere in the file, in its middle as a large file has it,
  // both, and the quarters: a wrong guess puts two parts together.
  const std::size_t n = file.size(), anywhere = guess % (n + 1);
  const std::vector<std::vector<std::size_t>> guesses = {
      {anywhere},
      {n / 2},
      {std::min(anywhere, n / 2), std::max(anywhere, n / 2)},
      {n / 4, n / 2, n - n / 4}};
  auto again = [&file](std::size_t offset, std::span<char> into) {
    Check(offset + into.size() <= file.size());
    file.copy(into.data(), into.size(), offset);
    return true;
  };
  for (const std::vector<std::size_t>& middles : guesses) {
    platform::Region block;
    Check(block.Reserve(file.size() + 1));
    file.copy(block.data(), file.size());
    std::optional<problem::List> fast =
        problem::ParseInParts(std::move(block), file.size(), middles, again);
    if (!fast) continue;
    Check(!plain.error);
    Check(PairsOf(*fast) == PairsOf(plain.problems));
  }
  return 0;
}
