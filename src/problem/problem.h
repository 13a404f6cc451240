#pragma once

// A problem of the quiz: a question and its expected answer.

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/io.h"

namespace problem {

// One question and its expected answer, exactly as the problem file holds
// them: not trimmed, not case-folded, not checked for valid UTF-8. A plain
// value; its texts belong to the List it came from.
struct Problem {
  std::string_view question;
  std::string_view answer;

  // Prints the prompt "<question>: " on w in one write, the question's bytes
  // unchanged. A failed write ends the process: "Could not ask the question".
  void AskQuestion(platform::Writer& w) const;

  // Reads one answer line from r and tells whether the answer equals answer,
  // byte for byte. A line that does not hold exactly one word, or cannot be
  // read, ends the process: "Error reading in answer".
  [[nodiscard]] bool CheckAnswer(platform::Reader& r) const;
};

// Where a record holds its problem: the question in its first field, the
// answer in its second; later fields are ignored. Every record holds at least
// MinFields fields.
inline constexpr std::size_t QuestionField = 0;
inline constexpr std::size_t AnswerField = 1;
inline constexpr std::size_t MinFields = 2;

// The problem of a record.
[[nodiscard]] inline Problem New(std::span<const std::string_view> record) {
  return {record[QuestionField], record[AnswerField]};
}

}  // namespace problem
