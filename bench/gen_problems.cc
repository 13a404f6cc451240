// Writes benchmark problem files:
//   gen_problems short|mixed|clean BYTES PATH
//   gen_problems short|mixed|clean BYTES FOLDER FILES FOLDERS
// The second makes FOLDER with FOLDERS folders in it and FILES files of
// BYTES each spread among them (FOLDER/d00/f00000.csv, ...), each file
// numbered differently. BYTES may end in K, M or G (powers of 1024).

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "generate.h"

namespace {

// Writes one file; false, told, where it cannot.
bool Write(const std::string& path, bench::Kind kind, std::uint64_t bytes, std::uint64_t seed,
           std::uint64_t& records) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    return false;
  }
  records += bench::Generate(
      kind, bytes, [&](std::string_view chunk) { std::fwrite(chunk.data(), 1, chunk.size(), f); },
      seed);
  if (std::fclose(f) != 0) {
    std::perror(path.c_str());
    return false;
  }
  return true;
}

// The smaller of the two lengths is subtracted, so a number longer than width gets no zeros and
// the unsigned subtraction can't wrap: Numbered(7, 2) is "07", Numbered(123, 2) stays "123".
std::string Numbered(unsigned n, int width) {
  std::string digits = std::to_string(n);
  return std::string(static_cast<std::size_t>(width) - std::min(digits.size(), std::size_t(width)),
                     '0') +
         digits;
}

}  // namespace

int main(int argc, char** argv) {
  // argv[1] is read only when the count fits one of the two forms. A wrong count leaves the name
  // empty, which the test below refuses along with unknown kinds.
  std::string_view name = argc == 4 || argc == 6 ? argv[1] : "";
  if (name != "short" && name != "mixed" && name != "clean") {
    std::fprintf(stderr,
                 "usage: %s short|mixed|clean BYTES PATH\n"
                 "       %s short|mixed|clean BYTES FOLDER FILES FOLDERS\n",
                 argc > 0 ? argv[0] : "gen_problems", argc > 0 ? argv[0] : "gen_problems");
    return 2;
  }
  char* unit = nullptr;
  std::uint64_t bytes = std::strtoull(argv[2], &unit, 10);
  // unit points at the first character after the digits. Each larger unit falls through to the
  // smaller ones, 10 bits a step: 2M is shifted twice, to 2097152.
  switch (*unit) {
    case 'G': bytes <<= 10; [[fallthrough]];
    case 'M': bytes <<= 10; [[fallthrough]];
    case 'K': bytes <<= 10; break;
    default: break;
  }
  bench::Kind kind = name == "short"   ? bench::Kind::Short
                     : name == "mixed" ? bench::Kind::Mixed
                                       : bench::Kind::Clean;
  std::uint64_t records = 0;
  if (argc == 4) {
    // Seed 0 is used only here. The files of a folder take i + 1, so none of them repeats the seed
    // of the single file.
    if (!Write(argv[3], kind, bytes, 0, records)) return 1;
  } else {
    unsigned files = static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10));
    unsigned folders = static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10));
    // A zero folder count would divide by zero in i % folders below. Text that is no number also
    // reads as 0 and ends here.
    if (files == 0 || folders == 0) {
      std::fprintf(stderr, "gen_problems: FILES and FOLDERS must be at least 1\n");
      return 2;
    }
    std::string root = argv[3];
    // mkdir fails on a path that exists, so the new files never mix with those of an earlier run.
    if (mkdir(root.c_str(), 0777) != 0) {
      std::perror(root.c_str());
      return 1;
    }
    // The folders are all made before the first file, since fopen creates no missing folder.
    for (unsigned d = 0; d < folders; ++d) {
      std::string folder = root + "/d" + Numbered(d, 2);
      if (mkdir(folder.c_str(), 0777) != 0) {
        std::perror(folder.c_str());
        return 1;
      }
    }
    for (unsigned i = 0; i < files; ++i) {
      // Files go round the folders in turn: with three folders, file 4 is d01/f00004.csv.
      std::string path = root + "/d" + Numbered(i % folders, 2) + "/f" + Numbered(i, 5) + ".csv";
      if (!Write(path, kind, bytes, i + 1, records)) return 1;
    }
  }
  // The total over all files written, as Write adds to the same counter each time.
  std::printf("%llu\n", static_cast<unsigned long long>(records));
  return 0;
}
