// Any bytes as a problem file with any name, in a scratch folder: --diff's
// diff, applied as patch applies it, gives exactly the bytes --fix writes;
// its header names the file, whatever the name holds; and --fix, run on the
// folder, rewrites that file and nothing else beside it or outside it.
//
// The first byte chooses the fixes; the bytes up to the next NUL (at most
// 100, '/' read as '_') are the name, ".csv" added; the rest is the file.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "check_cli/file_list.h"
#include "check_cli/rewrite.h"
#include "fix/diff.h"
#include "fix/fix.h"
#include "platform/held_text.h"
#include "support/fuzz_check.h"
#include "support/streams.h"

namespace {

using test_support::Check;

// The lines of text, each with its line feed; the last may have none.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t n = std::min(text.find('\n'), text.size() - 1) + 1;
    lines.emplace_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return lines;
}

// A header's name, unquoted as patch reads it.
std::string HeaderName(std::string_view h) {
  if (!h.starts_with('"')) return std::string(h);
  Check(h.size() >= 2 && h.ends_with('"'));
  h = h.substr(1, h.size() - 2);
  std::string name;
  for (std::size_t i = 0; i < h.size(); ++i) {
    if (h[i] != '\\') {
      Check(h[i] != '"');
      name += h[i];
      continue;
    }
    Check(++i < h.size());
    switch (h[i]) {
      case 'a': name += '\a'; break;
      case 'b': name += '\b'; break;
      case 't': name += '\t'; break;
      case 'n': name += '\n'; break;
      case 'v': name += '\v'; break;
      case 'f': name += '\f'; break;
      case 'r': name += '\r'; break;
      case '"': name += '"'; break;
      case '\\': name += '\\'; break;
      default:
        Check(i + 2 < h.size());
        name += static_cast<char>((h[i] - '0') * 64 + (h[i + 1] - '0') * 8 + (h[i + 2] - '0'));
        i += 2;
    }
  }
  return name;
}

// The diff applied to old, as patch applies it: each hunk at its lines,
// its context and removed lines as old has them.
std::string Applied(const std::string& diff, const std::string& old, const std::string& name) {
  std::vector<std::string> d = Lines(diff);
  Check(d.size() >= 3 && d[0].starts_with("--- ") && d[1].starts_with("+++ "));
  Check(HeaderName(std::string_view(d[0]).substr(4, d[0].size() - 5)) == name);
  Check(d[0].substr(4) == d[1].substr(4));
  std::vector<std::string> from = Lines(old);
  std::string out;
  std::size_t at = 0;  // the next line of old
  for (std::size_t i = 2; i < d.size();) {
    long a = 0, b = 1, c = 0, e = 1;
    Check(d[i].starts_with("@@ -"));
    const char* p = d[i].c_str() + 4;
    char* end = nullptr;
    a = std::strtol(p, &end, 10);
    if (*end == ',') b = std::strtol(end + 1, &end, 10);
    Check(*end == ' ' && end[1] == '+');
    c = std::strtol(end + 2, &end, 10);
    if (*end == ',') e = std::strtol(end + 1, &end, 10);
    (void)c;
    (void)e;
    std::size_t start = static_cast<std::size_t>(b == 0 ? a : a - 1);
    Check(start >= at && start <= from.size());
    for (; at < start; ++at) out += from[at];
    for (++i; i < d.size() && !d[i].starts_with("@@ "); ++i) {
      char sign = d[i][0];
      std::string line = d[i].substr(1);
      if (i + 1 < d.size() && d[i + 1] == "\\ No newline at end of file\n") {
        line.pop_back();
        ++i;
      }
      Check(sign == ' ' || sign == '-' || sign == '+');
      if (sign != '+') {
        Check(at < from.size() && from[at] == line);
        ++at;
      }
      if (sign != '-') out += line;
    }
  }
  for (; at < from.size(); ++at) out += from[at];
  return out;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The entries of a folder.
std::set<std::string> Entries(const std::string& path) {
  std::set<std::string> names;
  DIR* d = opendir(path.c_str());
  Check(d != nullptr);
  while (const dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.insert(n);
  }
  closedir(d);
  return names;
}

// The scratch folder, made once: a folder checked, and a file outside it.
const std::string& Scratch() {
  static const std::string scratch = [] {
    char name[] = "/tmp/fix_diff_fuzz.XXXXXX";
    Check(mkdtemp(name) != nullptr);
    std::string s = name;
    Check(mkdir((s + "/checked").c_str(), 0755) == 0);
    std::ofstream(s + "/outside.csv", std::ios::binary) << "a\tb\n";
    return s;
  }();
  return scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte's bits leave rules out, as --ignore does.
  check::RuleSet kept;
  kept.Set(check::Rule::ByteOrderMark, (data[0] & 1) == 0);
  kept.Set(check::Rule::AnswerLeadingBlank, (data[0] & 2) == 0);
  kept.Set(check::Rule::AnswerTrailingBlank, (data[0] & 4) == 0);
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t nul = std::min({rest.find('\0'), rest.size(), std::size_t{100}});
  std::string name = rest.substr(0, nul);
  std::replace(name.begin(), name.end(), '/', '_');
  name = (name.empty() ? "x" : name) + ".csv";
  const std::string file = rest.substr(std::min(nul + 1, rest.size()));

  // In memory: the mended file, and the diff.
  using fix::Fixed;
  platform::HeldText held(file, name);
  test_support::StringWriter written;
  fix::WriterOutput mended(written);
  Fixed fixed = fix::FixText(held, kept, mended);
  if (fixed.outcome == Fixed::Outcome::Changed) Check(!mended.Flush());
  std::string diff;
  fix::UnifiedDiff unified(name, [&](std::string_view hunk) { diff.append(hunk); });
  Fixed shown = fix::FixText(held, kept, unified);
  unified.Finish();
  Check(fixed.outcome == shown.outcome && fixed.failure == shown.failure);
  bool changes = fixed.outcome == Fixed::Outcome::Changed;
  if (changes && written.Text() != file) Check(Applied(diff, file, name) == written.Text());
  // A diff cut short by a fault is never shown: the program looks first.
  bool readWhole = changes || fixed.outcome == Fixed::Outcome::Unchanged;
  if (readWhole && (!changes || written.Text() == file)) Check(diff.empty());

  // On the disk: --fix on the folder rewrites the file alone.
  const std::string folder = Scratch() + "/checked";
  for (const std::string& old : Entries(folder)) unlink((folder + "/" + old).c_str());
  std::ofstream(folder + "/" + name, std::ios::binary) << file;
  std::ofstream(folder + "/keep.txt", std::ios::binary) << file;
  cli::FileList list;
  list.Add(folder);
  Check(list.Files().size() == 1);
  cli::OpenedFile opened = cli::FileList::Open(list.Files()[0], true);
  Check(!opened.error && !opened.skipped);
  cli::FixOutcome outcome = cli::FixFile(list.Files()[0], opened, kept);
  Check(outcome.rewritten == (changes && !outcome.failure));
  Check(Read(folder + "/" + name) == (outcome.rewritten ? written.Text() : file));
  Check(Read(folder + "/keep.txt") == file);
  Check(Read(Scratch() + "/outside.csv") == "a\tb\n");
  Check((Entries(folder) == std::set<std::string>{name, "keep.txt"}));
  return 0;
}
