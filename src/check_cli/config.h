#pragma once

// quiz-check's configuration files: what a team writes down once, in a file
// named .quiz-check, for the problem files in its folder and beneath it.
//
//   # Lines of key = value; blank lines and lines starting with # are skipped.
//   ignore = question-repeated, titles-row
//   fail-on = error
//   per-file-ignore = legacy/*.csv: extra-fields
//   baseline = quiz-check.baseline
//
// A file is checked with the one configuration file nearest to it: in its
// own folder, or else in the nearest folder above that holds one.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/rules.h"

namespace cli {

// What decides which findings are reported and which fail the check, where
// it is said: each may be left unsaid.
struct Choices {
  std::optional<std::vector<check::Rule>> select, ignore;
  std::optional<bool> failOnWarnings;
};

// The rules a comma-separated list names, for the command line or a
// configuration file (which allows blanks around each name); a name that
// is none, or then an error among rules to be ignored, is told in error.
[[nodiscard]] std::optional<std::vector<check::Rule>> RulesNamed(std::string_view list,
                                                                 bool ignoring, bool blanks,
                                                                 std::string& error);

// A configuration file, read.
struct Config {
  std::string path;    // as it was found or named
  std::string folder;  // without links, ending in '/': what its patterns and baseline are beneath
  Choices choices;
  // Rules ignored in the files a pattern matches: a pattern with a slash
  // matches a file's path beneath the folder, one without its name
  // anywhere beneath it; * and ? do not match a slash.
  struct PerFile {
    std::string pattern;
    std::vector<check::Rule> rules;
  };
  std::vector<PerFile> perFile;
  std::optional<std::string> baseline;  // its path as written, beneath folder
};

// Reads a configuration's text, the file at path in folder; a fault is
// told as "PATH:LINE: why" in error.
[[nodiscard]] std::optional<Config> ReadConfig(std::string_view text, const std::string& path,
                                               const std::string& folder, std::string& error);

// The name of every configuration file.
inline constexpr std::string_view ConfigName = ".quiz-check";

// What a file is checked with, the command line's choices over its
// configuration's.
struct FileSettings {
  check::RuleSet reported;  // errors always are
  bool failOnWarnings = true;
  std::vector<std::string> matched;  // the per-file patterns that apply
  std::shared_ptr<const Config> config;
};

// Applies the command line's choices over a configuration's (or none) to
// the file at that path, without links: its --select and --ignore replace
// the file's select and ignore together, its --fail-on the file's; the
// file's per-file ignores apply whatever the command line says.
[[nodiscard]] FileSettings Apply(const Choices& line, const std::shared_ptr<const Config>& config,
                                 std::string_view at);

// The baseline a file's warnings are kept back by: the one named on the
// command line, else its configuration's (beneath the configuration's
// folder, unless absolute); nullopt for none.
[[nodiscard]] std::optional<std::string> BaselineFor(const std::optional<std::string>& named,
                                                     const std::shared_ptr<const Config>& config);

// The rules a selection and ignores report: every error, and each warning
// selected (every warning where there is no selection) and not ignored.
[[nodiscard]] check::RuleSet Reported(const std::optional<std::vector<check::Rule>>& select,
                                      const std::vector<check::Rule>& ignore);

// Finds each file's configuration: the one named for every file, none, or
// the nearest .quiz-check; each read once.
class Configs {
 public:
  // named: the one file for every file; none: no file at all.
  Configs(std::optional<std::string> named, bool none) : named(std::move(named)), none(none) {}

  // The configuration for a file in folder (a path without links ending in
  // '/'), or null; a configuration that cannot be read or is wrong is told
  // in error.
  [[nodiscard]] std::shared_ptr<const Config> For(const std::string& folder, std::string& error);

 private:
  std::shared_ptr<const Config> Load(const std::string& path, const std::string& folder,
                                     std::string& error);

  std::optional<std::string> named;
  bool none;
  std::optional<std::shared_ptr<const Config>> namedConfig;
  std::string namedError;
  // By folder: its configuration, maybe null; each folder looked in once.
  std::map<std::string, std::shared_ptr<const Config>, std::less<>> found;
};

// The path without links of the folder of a file so named, ending in '/';
// relative names are taken from the working folder. A folder that cannot
// be resolved is taken as written.
[[nodiscard]] std::string FolderOf(const std::string& name);

}  // namespace cli
