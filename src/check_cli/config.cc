/*
 * Reads configuration files and works out from them, and from the command line, which rules are
 * reported for a file and whether warnings fail it. Configs::For finds the configuration of a
 * folder and remembers it, Load and ReadConfig turn its text into a Config, and Apply joins that
 * with the command line's choices. Folders are expected to end in '/': joining names, testing what
 * lies beneath and climbing to the parent all rest on it. A null configuration means there is
 * none, unless error says why it failed.
 */
#include "check_cli/config.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/io.h"

namespace cli {

using check::Rule;
using check::RuleInfo;
using check::Rules;
using check::Severity;

namespace {

// A configuration is a few lines: a file much larger is not one.
constexpr std::size_t LargestConfig = 1 << 20;

// \r is a blank so that lines ending in \r\n read like the others; \n need not be one, as
// ReadConfig cuts its lines there first.
constexpr std::string_view Blanks = " \t\r";

std::string_view Trimmed(std::string_view s) {
  std::size_t start = s.find_first_not_of(Blanks);
  if (start == std::string_view::npos) return {};
  return s.substr(start, s.find_last_not_of(Blanks) - start + 1);
}

std::string RuleNames() {
  std::string names;
  for (const RuleInfo& r : Rules()) {
    if (!names.empty()) names += ", ";
    names += r.name;
  }
  return names;
}

// A pattern names files beneath its folder: not empty, not absolute, no
// part of it "..", its brackets closed.
std::optional<std::string> PatternFault(std::string_view pattern) {
  if (pattern.empty()) return "a pattern is missing before the ':'";
  if (pattern.starts_with('/')) return "a pattern names files beneath the folder: no '/' first";
  std::string_view rest = pattern;
  while (!rest.empty()) {
    std::string_view part = rest.substr(0, rest.find('/'));
    if (part == "..") return "a pattern names files beneath the folder: no '..' in it";
    // The last part has no '/' after it, so the step is held to what is left. Parts are compared
    // whole: a/../b is refused, a..b/c is not.
    rest.remove_prefix(std::min(rest.size(), part.size() + 1));
  }
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      ++i;
    } else if (pattern[i] == '[') {
      // A ']' right after the '[' (or "[!") is one of the set, not its end.
      std::size_t close = i + 1;
      if (close < pattern.size() && pattern[close] == '!') ++close;
      if (close < pattern.size() && pattern[close] == ']') ++close;
      // For []a] the search starts at 2, past the ']' that is in the set, and finds the end at 3.
      close = pattern.find(']', close);
      if (close == std::string_view::npos) return "the pattern's '[' is never closed by a ']'";
      i = close;
    }
  }
  return std::nullopt;
}

// Whether a pattern matches the file at a path beneath the folder (or, for
// a file outside it, at none: only its name is matched then).
bool Matches(const std::string& pattern, std::string_view beneath, std::string_view name) {
  bool byPath = pattern.find('/') != std::string::npos;
  if (byPath && beneath.empty()) return false;
  std::string subject(byPath ? beneath : name);
  return fnmatch(pattern.c_str(), subject.c_str(), FNM_PATHNAME) == 0;
}

// The path's folder, as written: "" for a name alone.
std::string_view Parent(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

}  // namespace

std::optional<std::vector<Rule>> RulesNamed(std::string_view list, bool ignoring, bool blanks,
                                            std::string& error) {
  std::vector<Rule> rules;
  for (;;) {
    std::string_view name = list.substr(0, list.find(','));
    std::string_view named = blanks ? Trimmed(name) : name;
    std::optional<Rule> rule = check::RuleNamed(named);
    if (!rule) {
      error = "no rule is named '" + std::string(named) + "'; the rules are: " + RuleNames();
      return std::nullopt;
    }
    rules.push_back(*rule);
    // The size is that of the untrimmed name, which is how far list must move on. With no comma
    // left the two are equal; after a trailing comma an empty name is still looked up.
    if (name.size() == list.size()) break;
    list.remove_prefix(name.size() + 1);
  }
  for (Rule r : rules) {
    if (ignoring && check::InfoOf(r).severity == Severity::Error) {
      error = std::string(check::InfoOf(r).name) +
              " is an error, which cannot be ignored: the quiz refuses the file whatever one says";
      return std::nullopt;
    }
  }
  return rules;
}

std::optional<Config> ReadConfig(std::string_view text, const std::string& path,
                                 const std::string& folder, std::string& error) {
  Config config;
  config.path = path;
  config.folder = folder;
  std::size_t lineNumber = 0;
  std::vector<std::string_view> given;
  auto fault = [&](const std::string& why) {
    // The reason may be error itself, as when RulesNamed wrote it: the new text is built whole
    // before it is assigned, so nothing is lost.
    error = path + ":" + std::to_string(lineNumber) + ": " + why;
    return std::nullopt;
  };
  while (!text.empty()) {
    ++lineNumber;
    std::string_view line = text.substr(0, text.find('\n'));
    text.remove_prefix(std::min(text.size(), line.size() + 1));
    line = Trimmed(line);
    // Only a # that starts the line makes a comment; after a value it is part of the value.
    if (line.empty() || line.starts_with('#')) continue;
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      return fault("a line is key = value, or a comment starting with #");
    }
    std::string_view key = Trimmed(line.substr(0, equals));
    std::string_view value = Trimmed(line.substr(equals + 1));
    // per-file-ignore may be repeated, and its entries add up; a second line for another key is
    // refused.
    if (key != "per-file-ignore") {
      if (std::find(given.begin(), given.end(), key) != given.end()) {
        return fault(std::string(key) + " is given twice");
      }
      given.push_back(key);
    }
    if (key == "select" || key == "ignore") {
      std::optional<std::vector<Rule>> list = RulesNamed(value, key == "ignore", true, error);
      if (!list) return fault(error);
      (key == "select" ? config.choices.select : config.choices.ignore) = std::move(list);
    } else if (key == "fail-on") {
      if (value != "error" && value != "warning") {
        return fault("fail-on takes error or warning, not '" + std::string(value) + "'");
      }
      config.choices.failOnWarnings = value == "warning";
    } else if (key == "per-file-ignore") {
      // Rules hold no ':', a pattern may.
      std::size_t colon = value.rfind(':');
      if (colon == std::string_view::npos) {
        return fault(
            "per-file-ignore takes PATTERN: RULE[,RULE], such as legacy/*.csv: titles-row");
      }
      std::string_view pattern = Trimmed(value.substr(0, colon));
      if (std::optional<std::string> why = PatternFault(pattern)) return fault(*why);
      std::optional<std::vector<Rule>> list =
          RulesNamed(value.substr(colon + 1), true, true, error);
      if (!list) return fault(error);
      config.perFile.push_back({std::string(pattern), std::move(*list)});
    } else if (key == "baseline") {
      if (value.empty()) return fault("baseline takes the name of a file");
      config.baseline = std::string(value);
    } else {
      return fault("no key is named '" + std::string(key) +
                   "'; the keys are: select, ignore, fail-on, per-file-ignore, baseline");
    }
  }
  return config;
}

std::optional<std::string> BaselineFor(const std::optional<std::string>& named,
                                       const std::shared_ptr<const Config>& config) {
  if (named) return named;
  if (!config || !config->baseline) return std::nullopt;
  const std::string& path = *config->baseline;
  // A relative name is taken from the configuration's folder, not the working one: kept.txt in
  // /repo/ is /repo/kept.txt. A name from the command line was returned as it stands.
  return path.starts_with('/') ? path : config->folder + path;
}

check::RuleSet Reported(const std::optional<std::vector<Rule>>& select,
                        const std::vector<Rule>& ignore) {
  check::RuleSet reported;
  if (select) {
    for (const RuleInfo& r : Rules()) {
      reported.Set(r.rule, r.severity == Severity::Error ||
                               std::find(select->begin(), select->end(), r.rule) != select->end());
    }
  }
  // This comes last, so that a rule both selected and ignored is not reported. Errors are not
  // tested for here: RulesNamed refuses them in ignore lists.
  for (Rule r : ignore) reported.Set(r, false);
  return reported;
}

FileSettings Apply(const Choices& line, const std::shared_ptr<const Config>& config,
                   std::string_view at) {
  FileSettings settings;
  settings.config = config;
  Choices none;
  const Choices& file = config ? config->choices : none;
  // The rules the command line chooses, by --select or --ignore, replace
  // the file's choice whole: a rule it selects is not left ignored.
  const Choices& rules = line.select || line.ignore ? line : file;
  const auto& select = rules.select;
  std::vector<Rule> ignore = rules.ignore.value_or(std::vector<Rule>());
  // Chosen apart from the rules: --select alone leaves the file's fail-on in force. With neither,
  // warnings fail.
  settings.failOnWarnings = line.failOnWarnings.value_or(file.failOnWarnings.value_or(true));
  if (config) {
    // Empty for a file outside the folder. The '/' at the folder's end keeps /repo/quiz/ from
    // matching /repo/quizzes/a.csv.
    std::string_view beneath =
        at.starts_with(config->folder) ? at.substr(config->folder.size()) : std::string_view();
    std::string_view name = at.substr(at.rfind('/') + 1);
    for (const Config::PerFile& p : config->perFile) {
      if (!Matches(p.pattern, beneath, name)) continue;
      settings.matched.push_back(p.pattern);
      // Added even when the command line chose the rules: --select does not bring back a rule
      // ignored for this file.
      ignore.insert(ignore.end(), p.rules.begin(), p.rules.end());
    }
  }
  settings.reported = Reported(select, ignore);
  return settings;
}

std::shared_ptr<const Config> Configs::Load(const std::string& path, const std::string& folder,
                                            std::string& error) {
  std::optional<std::string> text = platform::ReadSmallFile(path, LargestConfig, error);
  if (!text) return nullptr;
  std::optional<Config> config = ReadConfig(*text, path, folder, error);
  if (!config) return nullptr;
  return std::make_shared<const Config>(std::move(*config));
}

std::shared_ptr<const Config> Configs::For(const std::string& folder, std::string& error) {
  if (none) return nullptr;
  if (named) {
    // Loaded once, and a failure is kept too, so that each file asking gets the same error and no
    // second read.
    if (!namedConfig) namedConfig = Load(*named, FolderOf(*named), namedError);
    error = namedError;
    return *namedConfig;
  }
  // The nearest folder that holds one, at or above folder; each folder
  // asked once, whatever file asks.
  std::vector<std::string> asked;
  std::shared_ptr<const Config> config;
  std::string at = folder;
  for (;;) {
    if (auto known = found.find(at); known != found.end()) {
      config = known->second;
      break;
    }
    asked.push_back(at);
    std::string path = at + std::string(ConfigName);
    struct stat st {};
    // A folder that cannot be searched, or holds none, has none to give.
    if (stat(path.c_str(), &st) == 0) {
      config = Load(path, at, error);
      // Returns before anything is put in found: a null there means no configuration, and later
      // files would miss the error. They read the file again instead.
      if (!config) return nullptr;
      break;
    }
    if (at == "/" || at.empty()) break;
    // The '/' at the end is cut off first, or Parent would give the same folder again: /repo/week/
    // becomes /repo/week, then /repo/.
    at = std::string(Parent(std::string_view(at).substr(0, at.size() - 1)));
  }
  // Each folder climbed through gets the answer, null too, so a later search stops at the first
  // one known.
  for (const std::string& a : asked) found.emplace(a, config);
  return config;
}

std::string FolderOf(const std::string& name) {
  std::string written(Parent(name));
  std::string folder = written.empty() ? "." : written;
  // realpath and getcwd, given null, allocate the result, so it is copied and then freed.
  if (char* resolved = realpath(folder.c_str(), nullptr)) {
    std::string path(resolved);
    std::free(resolved);
    return path == "/" ? path : path + "/";
  }
  // A folder that is gone is taken as it is written, from the working one.
  if (!written.starts_with('/')) {
    if (char* here = getcwd(nullptr, 0)) {
      std::string path(here);
      std::free(here);
      written = (path == "/" ? path : path + "/") + written;
    }
  }
  return written;
}

}  // namespace cli
