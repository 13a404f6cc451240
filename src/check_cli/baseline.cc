/*
 * Keeps a counted set of known findings, keyed by file, then by rule and question, and converts it
 * to and from tab-separated text. Parse or Add raises an entry's count, and Keeps uses up one of
 * that count for each finding it matches. StaleOf reports what is left unused, so it tells the
 * truth only once the file's findings have all been through Keeps.
 */
#include "check_cli/baseline.h"

#include <algorithm>
#include <cerrno>

#include "platform/io.h"
#include "report/escape.h"

namespace cli {

namespace {

// A field of an entry, written so that it holds no tab or line end.
std::string Escaped(std::string_view s) { return report::TextName(s); }

// A field read back; nullopt for an escape that text output never writes.
std::optional<std::string> Unescaped(std::string_view s) {
  // An escape is always longer than the bytes it stands for, so the input's size is enough.
  std::string out;
  out.reserve(s.size());
  // Takes no digits at all as 0 and does not check how many it got, so the callers test the length
  // themselves.
  auto hex = [](std::string_view digits) -> std::optional<unsigned> {
    unsigned value = 0;
    for (char c : digits) {
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    return value;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    // A backslash that ends the field starts no escape.
    if (++i == s.size()) return std::nullopt;
    switch (s[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        std::optional<unsigned> b = hex(s.substr(i + 1, 2));
        // substr cuts short at the end of the field, so "\x4" would pass as 4 without the length
        // test.
        if (!b || i + 2 >= s.size()) return std::nullopt;
        out += static_cast<char>(*b);
        i += 2;
        break;
      }
      case 'u': {
        // A C1 control, U+0080 to U+009F: two bytes of UTF-8.
        std::optional<unsigned> c = hex(s.substr(i + 1, 4));
        if (!c || i + 4 >= s.size() || *c < 0x80 || *c > 0x9F) return std::nullopt;
        // From U+0080 to U+00BF the second UTF-8 byte equals the code point's number, so U+009B
        // becomes C2 9B.
        out += static_cast<char>(0xC2);
        out += static_cast<char>(*c);
        i += 4;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

}  // namespace

std::optional<Baseline> Baseline::Read(const std::string& path, const std::string& folder,
                                       std::string& error) {
  // A baseline of a million findings is some tens of MiB.
  std::optional<std::string> text = platform::ReadSmallFile(path, std::size_t{1} << 30, error);
  if (!text) return std::nullopt;
  return Parse(*text, path, folder, error);
}

// All or nothing: the first malformed line sets error and drops the entries read before it.
std::optional<Baseline> Baseline::Parse(std::string_view text, const std::string& path,
                                        const std::string& folder, std::string& error) {
  Baseline baseline(folder);
  std::string_view rest = text;
  // Blank and comment lines are counted too, so the number in an error is the line's place in the
  // file.
  for (std::size_t lineNumber = 1; !rest.empty(); ++lineNumber) {
    std::string_view line = rest.substr(0, rest.find('\n'));
    // The last line may have no line feed; min then keeps the removal within what is left.
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    if (line.empty() || line.starts_with('#')) continue;
    auto fault = [&] {
      error = path + ":" + std::to_string(lineNumber) +
              ": an entry is FILE, RULE and QUESTION, separated by tabs, as "
              "--write-baseline writes them";
      return std::nullopt;
    };
    std::size_t first = line.find('\t');
    std::size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
    if (second == std::string_view::npos) return fault();
    std::optional<std::string> file = Unescaped(line.substr(0, first));
    // A rule's name is looked up as written, without unescaping, and an unknown one is a fault.
    std::optional<check::Rule> rule = check::RuleNamed(line.substr(first + 1, second - first - 1));
    std::optional<std::string> question = Unescaped(line.substr(second + 1));
    if (!file || !rule || !question || file->empty()) return fault();
    // Equal lines add up: three of them let Keeps hold back three equal findings.
    ++baseline.files[*file][{*rule, *question}].count;
  }
  return baseline;
}

std::string Baseline::EntryName(std::string_view at) const {
  // The parts both paths share, then a .. for each of the folder's others.
  std::size_t shared = 0;
  for (std::size_t i = 0; i < std::min(at.size(), folder.size()); ++i) {
    if (at[i] != folder[i]) break;
    // Moves only past a slash, so "/a/bc/" and "/a/bd/x" share "/a/" and not "/a/b".
    if (at[i] == '/') shared = i + 1;
  }
  std::string name;
  for (std::size_t i = shared; i < folder.size(); ++i) {
    if (folder[i] == '/') name += "../";
  }
  // With folder "/a/b/" and at "/a/c/f.csv", "b/" is left of the folder and gives one "../", so
  // the name is "../c/f.csv".
  name.append(at.substr(shared));
  return name;
}

bool Baseline::Keeps(const std::string& file, const check::Finding& f) {
  auto kept = files.find(file);
  if (kept == files.end()) return false;
  auto entry = kept->second.find(std::pair(f.rule, std::string(f.question)));
  // Once the count is used up, a further equal finding is no longer kept back.
  if (entry == kept->second.end() || entry->second.used == entry->second.count) return false;
  ++entry->second.used;
  return true;
}

void Baseline::Add(const std::string& file, const check::Finding& f) {
  ++files[file][{f.rule, std::string(f.question)}].count;
}

std::vector<Baseline::Stale> Baseline::StaleOf(const std::string& file) const {
  std::vector<Stale> stale;
  auto kept = files.find(file);
  if (kept == files.end()) return stale;
  for (const auto& [key, entries] : kept->second) {
    // One item for each unused repeat: a count of 3 with 1 used gives two.
    for (std::size_t i = entries.used; i < entries.count; ++i)
      stale.push_back({key.first, key.second});
  }
  return stale;
}

std::string Baseline::Text() const {
  std::vector<std::string> lines;
  for (const auto& [file, entries] : files) {
    std::string name = Escaped(file);
    // Parse would skip a line that starts with "#" as a comment. The escape goes in after Escaped
    // has run, so its backslash is not doubled, and Unescaped turns it back into "#".
    if (name.starts_with('#')) name.replace(0, 1, "\\x23");
    for (const auto& [key, counted] : entries) {
      std::string line = name + "\t" + std::string(check::InfoOf(key.first).name) + "\t" +
                         Escaped(key.second) + "\n";
      for (std::size_t i = 0; i < counted.count; ++i) lines.push_back(line);
    }
  }
  // Sorting the finished lines makes the text independent of the order in which findings were
  // added.
  std::sort(lines.begin(), lines.end());
  std::string text =
      "# quiz-check's baseline: the warnings kept back, one a line: file, rule and question,\n"
      "# separated by tabs. Written by quiz-check --write-baseline; an entry that no longer\n"
      "# matches a finding is told, and can go.\n";
  for (const std::string& line : lines) text += line;
  return text;
}

}  // namespace cli
