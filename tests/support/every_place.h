#pragma once

// A piece of text at every place before, across and after the eight bytes
// that the fast paths read at once: after 0 to 19 plain bytes, and before
// two more.

#include <cstddef>
#include <string>
#include <string_view>

namespace test_support {

inline constexpr std::size_t Places = 20;

// The piece after at plain bytes ("a"), and before "bc".
inline std::string AtPlace(std::size_t at, std::string_view piece) {
  return std::string(at, 'a') + std::string(piece) + "bc";
}

}  // namespace test_support
