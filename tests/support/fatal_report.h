#pragma once

// The fatal report's line, for tests that match what a failure wrote.

#include <string>

namespace test_support {

// A pattern of the whole line: a local date and time, then rest, then the
// line feed. rest is a regular expression too.
inline std::string FatalReport(const std::string& rest) {
  return "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} " + rest + "\n$";
}

}  // namespace test_support
