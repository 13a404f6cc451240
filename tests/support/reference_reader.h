#pragma once

// A second reader of problem files, for tests only: slow and literal, one
// line at a time, and sharing no code with the program's record reader, so
// that each can be held against the other.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct ReferenceResult {
  std::vector<std::vector<std::string>> records;  // those before the first fault
  std::optional<std::string> error;               // the fault's or the read failure's text
};

// Reads text to its end, or to its first fault. readError, when set, is the
// failure that a read meets right after the last byte of text.
[[nodiscard]] ReferenceResult ReferenceRead(std::string_view text,
                                            std::optional<std::string> readError = std::nullopt);

}  // namespace test_support
