// Any bytes as a problem file: the same records or the same error as the
// slow, literal reader, whole and cut short by a read failure; faults placed
// inside the input, records that survive being written back out, and
// problems that are exactly the first two fields of their records. The lean
// policy of the same grammar yields the first two fields of those records at
// the same lines, and stops where there is a fault. Each input is read with
// one of the block scans, chosen by its size.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv/record_reader.h"
#include "problem/load.h"
#include "support/fuzz_check.h"
#include "support/reference_reader.h"
#include "support/streams.h"
#include "utf8/utf8.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

using test_support::Check;

struct Parsed {
  Records records;                  // their first csv::KeptFields fields, as the reader keeps them
  std::vector<std::size_t> widths;  // and how many fields each has
  std::vector<std::int64_t> lines;  // where each record starts
  std::optional<std::string> error;
};

Parsed Parse(std::string text, std::optional<std::string> readError, std::size_t minFields = 1) {
  csv::ExactReader r(text, readError, minFields);
  Parsed p;
  for (;;) {
    csv::Outcome o = r.Next();
    if (o == csv::Outcome::NoMore) {
      Check(!readError);  // a read failure is always reported
      return p;
    }
    if (o == csv::Outcome::Error) {
      p.error = r.Error();
      Check(r.Next() == csv::Outcome::Error && r.Error() == *p.error);
      return p;
    }
    p.records.emplace_back(r.Fields().begin(), r.Fields().end());
    p.widths.push_back(r.Count());
    p.lines.push_back(r.StartLine());
    Check(p.records.back().size() == std::min(r.Count(), csv::KeptFields));
    Check(r.Count() > 0 && r.Count() == p.widths[0]);
  }
}

void CheckAgainstReference(const std::string& text, const std::optional<std::string>& readError,
                           const Parsed& got) {
  test_support::ReferenceResult want = test_support::ReferenceRead(text, readError);
  Check(got.error == want.error);
  Check(got.records.size() == want.records.size());
  for (std::size_t i = 0; i < want.records.size(); ++i) {
    Check(got.widths[i] == want.records[i].size());
    want.records[i].resize(std::min(want.records[i].size(), csv::KeptFields));
    Check(got.records[i] == want.records[i]);
  }
}

// The lean reader, on its own copy of text: what the exact one read, but for
// the fields after the second, and a stop at its fault.
void CheckLean(std::string text, const Parsed& whole) {
  csv::LeanReader r(text);
  std::size_t i = 0;
  for (;; ++i) {
    csv::Outcome o = r.Next();
    if (o != csv::Outcome::Record) {
      Check(o == (whole.error ? csv::Outcome::Error : csv::Outcome::NoMore));
      Check(i == whole.records.size());
      Check(r.Next() == o);
      return;
    }
    Check(i < whole.records.size() && r.StartLine() == whole.lines[i]);
    Check(r.Width() == whole.widths[i]);
    Check(r.First() == whole.records[i][0]);
    Check(r.Second() == (whole.records[i].size() > 1 ? whole.records[i][1] : ""));
  }
}

// Reads the decimal number at the front of s and removes it.
long long TakeNumber(std::string_view& s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  Check(n > 0 && n < 19);
  long long v = std::stoll(std::string(s.substr(0, n)));
  s.remove_prefix(n);
  return v;
}

bool Take(std::string_view& s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

// The error must have one of the three forms, and its line and column must
// lie in the input: a line of the file, or the read after its last line.
void CheckFault(const std::string& text, std::string_view e) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t lf = text.find('\n', start);
    std::size_t stop = lf == std::string::npos ? text.size() : lf;
    lines.push_back(std::string_view(text).substr(start, stop - start));
    start = lf == std::string::npos ? text.size() : lf + 1;
  }
  auto lineCount = static_cast<long long>(lines.size());
  Check(Take(e, "record on line ") || Take(e, "parse error on line "));
  long long first = TakeNumber(e);
  Check(first >= 1 && first <= lineCount);
  if (Take(e, ": ")) {
    Check(e == "wrong number of fields");
    return;
  }
  long long faultLine = first;
  if (Take(e, "; parse error on line ")) {
    faultLine = TakeNumber(e);
    Check(faultLine > first);
  }
  Check(faultLine <= lineCount + 1);
  Check(Take(e, ", column "));
  long long column = TakeNumber(e);
  Check(Take(e, ": "));
  Check(e == "bare \" in non-quoted-field" || e == "extraneous or missing \" in quoted-field");
  std::size_t chars =
      faultLine <= lineCount ? utf8::Count(lines[static_cast<std::size_t>(faultLine - 1)]) : 0;
  Check(column >= 0 && static_cast<std::size_t>(column) <= chars);
}

// Every field quoted, its quotes doubled. A carriage return right before a
// line feed inside quotes belongs to the line end, so it does not come back.
std::string WriteBack(const Records& records) {
  std::string out;
  for (const auto& record : records) {
    for (std::size_t i = 0; i < record.size(); ++i) {
      if (i > 0) out += ',';
      out += '"';
      for (char c : record[i]) out.append(c == '"' ? "\"\"" : std::string(1, c));
      out += '"';
    }
    out += '\n';
  }
  return out;
}

std::string WithoutCrBeforeLf(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out += s[i];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string failure = "read fuzz.csv: input/output error";

  constexpr csv::Scan scans[] = {csv::Scan::Bytes, csv::Scan::Sse2, csv::Scan::Avx2};
  if (!csv::UseScan(scans[size % 3])) (void)csv::UseScan(csv::WidestScan());

  Parsed whole = Parse(text, std::nullopt);
  CheckAgainstReference(text, std::nullopt, whole);
  CheckLean(text, whole);
  if (whole.error) {
    CheckFault(text, *whole.error);
  } else if (whole.widths.empty() || whole.widths[0] <= csv::KeptFields) {
    // Written back, where every field was kept to be.
    Parsed again = Parse(WriteBack(whole.records), std::nullopt);
    Check(!again.error && again.records.size() == whole.records.size());
    for (std::size_t r = 0; r < whole.records.size(); ++r) {
      Check(again.records[r].size() == whole.records[r].size());
      for (std::size_t f = 0; f < whole.records[r].size(); ++f) {
        Check(again.records[r][f] == WithoutCrBeforeLf(whole.records[r][f]));
      }
    }
  }

  // Cut short by a read failure: the failure itself, unless a fault in the
  // bytes before it comes first.
  Parsed cut = Parse(text, failure);
  CheckAgainstReference(text, failure, cut);
  Check(cut.error.has_value());
  if (*cut.error != failure) CheckFault(text, *cut.error);

  // The problems are the first two fields of each record, however the file
  // arrives, after the texts have been compacted in place.
  test_support::StringReader reader(text, size % 7 == 0 ? 1 : 4096);
  problem::LoadedProblems loaded = problem::ReadProblems(reader);
  // Held to two fields a record, the reader differs only where the first
  // record has one: a fault of its own, on that record's line.
  Parsed strict = Parse(text, std::nullopt, /*minFields=*/2);
  if (!whole.records.empty() && whole.records[0].size() < 2) {
    Check(strict.records.empty() && strict.error.has_value() &&
          strict.error->starts_with("record on line ") &&
          strict.error->ends_with(": wrong number of fields"));
  } else {
    Check(strict.error == whole.error && strict.records == whole.records);
  }
  Check(loaded.error == strict.error);
  if (!loaded.error) {
    std::size_t i = 0;
    for (const problem::Problem& p : loaded.problems) {
      Check(p.question == strict.records[i][0] && p.answer == strict.records[i][1]);
      ++i;
    }
    Check(i == strict.records.size());
  }
  return 0;
}
