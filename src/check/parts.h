#pragma once

// The two ways of checking a file: by one thread, the stream read in order,
// which any file can take; and in two parts at once, for a large regular
// file that holds sound records. Check chooses; tests hold one to the other.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "check/check.h"
#include "check/traps.h"
#include "csv/record_reader.h"
#include "platform/io.h"
#include "platform/region.h"

namespace check {

using Report = std::function<void(const Finding&)>;

// Hands findings to a report and counts them, the first `skip` of them
// counted only: those were told before, by a check that gave up.
class Teller {
 public:
  Teller(const Report& report, std::uint64_t skip) : report(report), skip(skip) {}

  // A warning at a line from 1 and a column in characters from 0, of the
  // text of the pieces.
  template <typename... Pieces>
  void Warn(std::int64_t line, std::int64_t column, const Pieces&... text) {
    ++summary.warnings;
    if (skip > 0) {
      --skip;
      return;
    }
    finding.line = line;
    finding.column = column + 1;
    finding.severity = Severity::Warning;
    finding.text.clear();
    (finding.text.append(text), ...);
    report(finding);
  }

  // A place in the file: the line from 1, the column in characters from 0.
  using Position = csv::RecordReader::Position;

  // Tells the findings of one problem, in the order of their places: a
  // control in its question, the question asked before (looked up in asked,
  // unless it is one the table never remembers), then its answer's trap. When
  // the table has no memory left, stopWhenFull says whether to stop there,
  // false and nothing more told, or to say once that questions are no longer
  // compared, and go on.
  bool Problem(Questions& asked, std::optional<std::string_view> question, std::uint64_t hash,
               Position questionAt, const Traps& traps, Position answerAt, bool stopWhenFull);

  Summary summary;

 private:
  void Repeat(std::int64_t line, std::int64_t first);

  const Report& report;
  std::uint64_t skip;
  bool exhaustionTold = false;
  // One finding, its text's memory used again and again: a file can have
  // millions.
  Finding finding;
};

// Checks the stream from where it stands, by this thread; the first `skip`
// findings were told before and are only counted.
Summary CheckInOne(platform::Reader& reader, const Report& report, std::uint64_t skip = 0);

// Checks the size bytes at the front of block in two parts at once, the
// second from the first line feed at or after middle. Findings are told as
// they are made, and counted in told. nullopt where the file must be checked
// by CheckInOne (anything but sound records, a wrong guess at the second
// part's start, no memory): the findings told so far are the first ones it
// makes, which it then counts without telling them again.
std::optional<Summary> CheckInParts(platform::Region block, std::size_t size, std::size_t middle,
                                    const Report& report, std::uint64_t& told);

}  // namespace check
