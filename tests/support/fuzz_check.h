#pragma once

// What a fuzz target holds of each input: a check that fails says where,
// then aborts, so that the fuzzer keeps the input that broke it.

#include <cstdio>
#include <cstdlib>

namespace test_support {

inline void Check(bool ok, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (ok) return;
  std::fprintf(stderr, "%s:%d: check failed\n", file, line);
  std::abort();
}

}  // namespace test_support
