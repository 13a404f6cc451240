#pragma once

// Canonical composition: a letter and the combining marks after it that
// Unicode composes into one character, as a keyboard types it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace check {

// A text with its characters composed, and the offset of its first
// character that changed.
struct Composition {
  std::string text;
  std::size_t at;
};

// The text, valid UTF-8 whose marks stand in canonical order (as text saved
// decomposed has them), composed as Unicode's normalization form C composes
// it; nullopt where nothing composes.
[[nodiscard]] std::optional<Composition> Composed(std::string_view text);

}  // namespace check
