// Micro-benchmarks of the record reader, the problem file load, quiz-check,
// the line scan and quiz-check's table of questions.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "check/check.h"
#include "check/chunk.h"
#include "check/questions.h"
#include "csv/record_reader.h"
#include "generate.h"
#include "problem/load.h"
#include "scan/line_scan.h"

namespace {

constexpr std::uint64_t Size = 32 << 20;

const std::string& Text(bench::Kind kind) {
  static const std::string shortText = bench::Generate(bench::Kind::Short, Size);
  static const std::string mixedText = bench::Generate(bench::Kind::Mixed, Size);
  static const std::string cleanText = bench::Generate(bench::Kind::Clean, Size);
  switch (kind) {
    case bench::Kind::Short: return shortText;
    case bench::Kind::Mixed: return mixedText;
    case bench::Kind::Clean: break;
  }
  return cleanText;
}

// A reader over a string, handing out as much as is asked for.
class MemoryReader final : public platform::Reader {
 public:
  explicit MemoryReader(std::string_view text) : rest(text) {}
  platform::ReadResult Read(std::span<char> buf) override {
    std::size_t n = std::min(buf.size(), rest.size());
    std::memcpy(buf.data(), rest.data(), n);
    rest.remove_prefix(n);
    return {n, std::nullopt};
  }
  std::optional<std::uint64_t> SizeHint() override { return rest.size(); }
  std::string_view Name() const override { return "memory"; }

 private:
  std::string_view rest;
};

// Records parsed in place; the copy that each pass needs is not timed.
void ExactReader(benchmark::State& state, bench::Kind kind) {
  const std::string& text = Text(kind);
  std::vector<char> work(text.size());
  std::size_t fields = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.data(), text.data(), text.size());
    state.ResumeTiming();
    csv::ExactReader r(work);
    while (r.Next() == csv::Outcome::Record) fields += r.Fields().size();
    if (!r.Error().empty()) state.SkipWithError("the generated text does not parse");
  }
  benchmark::DoNotOptimize(fields);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK_CAPTURE(ExactReader, short, bench::Kind::Short)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExactReader, mixed, bench::Kind::Mixed)->Unit(benchmark::kMillisecond);

// The whole load: reading into fresh memory, parsing, and keeping the problems.
void LoadProblems(benchmark::State& state, bench::Kind kind) {
  const std::string& text = Text(kind);
  std::size_t problems = 0;
  for (auto _ : state) {
    MemoryReader r(text);
    problem::LoadedProblems loaded = problem::ReadProblems(r);
    if (loaded.error) state.SkipWithError(loaded.error->c_str());
    problems = loaded.problems.size();
  }
  state.counters["problems"] = static_cast<double>(problems);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK_CAPTURE(LoadProblems, short, bench::Kind::Short)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadProblems, mixed, bench::Kind::Mixed)->Unit(benchmark::kMillisecond);

// The text in a block of fresh memory, with the byte to spare that a load's
// block has; nullopt when there is no memory.
std::optional<platform::Region> FreshCopy(const std::string& text) {
  platform::Region block;
  if (!block.Reserve(text.size() + 1)) return std::nullopt;
  std::memcpy(block.data(), text.data(), text.size());
  return block;
}

// The parse of a large file held in memory, in two parts at once, each
// problem kept in its own bytes, then the parts joined: the load of a large
// regular file but its read. The copy into fresh memory that each
// pass needs is not timed. Timed as it passes, and by both threads' time.
void LoadInParts(benchmark::State& state, bench::Kind kind) {
  const std::string& text = Text(kind);
  // A middle whose next line starts a record, as most guesses of a load
  // find: the first past the half that does.
  auto again = [&text](std::size_t offset, std::span<char> into) {
    text.copy(into.data(), into.size(), offset);
    return true;
  };
  std::size_t middle = text.size() / 2;
  for (; middle < text.size(); middle += 4096) {
    std::optional<platform::Region> block = FreshCopy(text);
    if (!block || problem::ParseInParts(std::move(*block), text.size(), {&middle, 1}, again)) break;
  }
  std::size_t problems = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<platform::Region> block = FreshCopy(text);
    state.ResumeTiming();
    std::optional<problem::List> list;
    if (block) list = problem::ParseInParts(std::move(*block), text.size(), {&middle, 1}, again);
    if (!list) {
      state.SkipWithError("no memory, or the generated text does not parse in parts");
      break;
    }
    problems = list->size();
  }
  state.counters["problems"] = static_cast<double>(problems);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK_CAPTURE(LoadInParts, short, bench::Kind::Short)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadInParts, mixed, bench::Kind::Mixed)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// quiz-check over a file held in memory, its findings thrown away: both its
// threads, the reading and the reporting one, so timed as a process (CPU:
// both threads' time; Time: as it passes).
void CheckFile(benchmark::State& state, bench::Kind kind) {
  const std::string& text = Text(kind);
  std::size_t findings = 0;
  for (auto _ : state) {
    MemoryReader r(text);
    check::Check(r, [&findings](const check::Finding&) { ++findings; });
  }
  benchmark::DoNotOptimize(findings);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK_CAPTURE(CheckFile, short, bench::Kind::Short)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CheckFile, mixed, bench::Kind::Mixed)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CheckFile, clean, bench::Kind::Clean)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Answers read one byte per request, as from a terminal or a pipe.
void LineScan(benchmark::State& state) {
  std::string lines;
  for (int i = 0; i < 100000; ++i) lines += "  " + std::to_string(i * 7919) + " \t\r\n";
  std::size_t bytes = 0;
  for (auto _ : state) {
    MemoryReader r(lines);
    for (;;) {
      scan::Value v = scan::ScanValue(r);
      if (v.error) break;
      benchmark::DoNotOptimize(v.text.data());
    }
    bytes += lines.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 100000));
}
BENCHMARK(LineScan)->Unit(benchmark::kMillisecond);

}  // namespace

// The table of questions fed distinct questions, then each asked again: a
// chunk at a time, as quiz-check looks them up. Figures per question.
void Questions(benchmark::State& state, bool repeats) {
  const auto n = static_cast<std::size_t>(state.range(0));
  constexpr std::size_t batch = check::Chunk::Size;
  std::string texts;
  std::vector<check::Questions::Asked> asked;
  for (std::size_t i = 0; i < n; ++i) {
    std::string q = "What is the name of thing " + std::to_string(i * 7919 % n) + "?";
    asked.push_back(
        {{}, check::Questions::Hash(q), texts.size(), static_cast<std::int64_t>(i + 1), true});
    texts += q;
    asked.back().text = q;  // pointed at its copy below
  }
  for (std::size_t i = 0, at = 0; i < n; ++i) {
    asked[i].text = {texts.data() + at, asked[i].text.size()};
    at += asked[i].text.size();
  }
  std::int64_t found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // As for a regular file: texts past the budget are read again from it.
    check::Questions table(std::size_t{16} << 20,
                           [&texts](std::uint64_t offset, std::span<char> into) {
                             if (offset > texts.size() || into.size() > texts.size() - offset) {
                               return false;
                             }
                             std::memcpy(into.data(), texts.data() + offset, into.size());
                             return true;
                           });
    std::vector<std::int64_t> first(batch);
    if (repeats) {
      for (std::size_t i = 0; i < n; i += batch) {
        std::size_t k = std::min(batch, n - i);
        table.Look({asked.data() + i, k}, {first.data(), k});
      }
    }
    state.ResumeTiming();
    for (std::size_t i = 0; i < n; i += batch) {
      std::size_t k = std::min(batch, n - i);
      table.Look({asked.data() + i, k}, {first.data(), k});
      found += first[0];
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
// The argument: how many questions. (No calls that take containers: the
// libc++ build links the library built for libstdc++.)
BENCHMARK_CAPTURE(Questions, new, false)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Questions, again, true)
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
