#pragma once

// A baseline: the warnings a team has decided to keep, recorded once and
// then kept back from every report. An entry is known by its file, its
// rule and the question of the problem it is about, not by its line: a
// question inserted above it leaves it kept; a problem mended leaves its
// entry matching nothing, which is told, so that the baseline shrinks.
//
// The file is one entry a line, sorted, so that it diffs well:
//
//   # comment lines start with #
//   FILE<TAB>RULE<TAB>QUESTION
//
// FILE is the path from the baseline's folder, QUESTION as the file reads
// it (empty for a finding about the whole file); a backslash, a tab, a
// line end and every other control character or byte that is not UTF-8 is
// written as an escape (\\, \t, \n, \r, \xHH), as is a # that starts a line.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/finding.h"

namespace cli {

class Baseline {
 public:
  // The baseline of the file at path, its folder without links being
  // folder; or nullopt, with why in error.
  [[nodiscard]] static std::optional<Baseline> Read(const std::string& path,
                                                    const std::string& folder, std::string& error);
  // The baseline of that text, read from path.
  [[nodiscard]] static std::optional<Baseline> Parse(std::string_view text, const std::string& path,
                                                     const std::string& folder, std::string& error);
  // An empty baseline, to be recorded in a file in folder.
  explicit Baseline(std::string folder) : folder(std::move(folder)) {}

  // The name entries give the file at that path without links.
  [[nodiscard]] std::string EntryName(std::string_view at) const;

  // Whether a finding of file (as EntryName names it) is kept back: each
  // entry keeps back one finding.
  [[nodiscard]] bool Keeps(const std::string& file, const check::Finding& f);
  // Adds the finding as an entry.
  void Add(const std::string& file, const check::Finding& f);

  // A stale entry of a file: one that kept back nothing.
  struct Stale {
    check::Rule rule;
    std::string question;
  };
  // The file's entries that kept back nothing, in the order of the file.
  [[nodiscard]] std::vector<Stale> StaleOf(const std::string& file) const;

  // The baseline's text, its entries sorted.
  [[nodiscard]] std::string Text() const;

 private:
  struct Entries {
    std::size_t count = 0, used = 0;
  };
  // By file, then by rule and question.
  using OfFile = std::map<std::pair<check::Rule, std::string>, Entries, std::less<>>;
  std::string folder;
  std::map<std::string, OfFile, std::less<>> files;
};

}  // namespace cli
