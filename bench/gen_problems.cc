// Writes a benchmark problem file: gen_problems short|mixed|clean BYTES PATH
// BYTES may end in K, M or G (powers of 1024).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "generate.h"

int main(int argc, char** argv) {
  // Any other argument count leaves the name empty, which matches no kind, so argv[2] and argv[3]
  // are read only once they are known to exist.
  std::string_view name = argc == 4 ? argv[1] : "";
  if (name != "short" && name != "mixed" && name != "clean") {
    std::fprintf(stderr, "usage: %s short|mixed|clean BYTES PATH\n",
                 argc > 0 ? argv[0] : "gen_problems");
    return 2;
  }
  char* unit = nullptr;
  std::uint64_t bytes = std::strtoull(argv[2], &unit, 10);
  // strtoull leaves unit at the first character after the digits. The cases fall through, so the
  // shifts add up: 2M goes from 2 to 2048 to 2097152, and G is shifted three times.
  switch (*unit) {
    case 'G': bytes <<= 10; [[fallthrough]];
    case 'M': bytes <<= 10; [[fallthrough]];
    case 'K': bytes <<= 10; break;
    default: break;
  }
  std::FILE* f = std::fopen(argv[3], "wb");
  if (f == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  bench::Kind kind = name == "short"   ? bench::Kind::Short
                     : name == "mixed" ? bench::Kind::Mixed
                                       : bench::Kind::Clean;
  std::uint64_t records = bench::Generate(
      kind, bytes, [&](std::string_view chunk) { std::fwrite(chunk.data(), 1, chunk.size(), f); });
  if (std::fclose(f) != 0) {
    std::perror(argv[3]);
    return 1;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(records));
  return 0;
}
