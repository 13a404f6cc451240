#pragma once

// quiz-check's command line: its options, and what it asks for.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check/rules.h"
#include "check_cli/columns.h"
#include "check_cli/config.h"
#include "report/format.h"

namespace cli {

// What is done with each file: checked; mended, then checked; or its mends
// shown.
enum class Mode { Check, Fix, Diff };

// What the command line asks for beside the files.
struct Settings {
  Mode mode = Mode::Check;
  bool quiet = false;
  const report::FormatInfo* format = &report::Formats()[0];
  std::optional<std::string> stdinName;
  ColumnUnit columnUnit = ColumnUnit::Character;
  // The rules reported (and so fixed) and the findings that fail the
  // check, where the command line says: it wins over a configuration file.
  Choices choices;
  // The configuration file for every file, or none at all (--no-config);
  // without either, each file's nearest .quiz-check.
  std::optional<std::string> config;
  bool noConfig = false;
  // The findings to keep back, and the file to record them in instead of
  // reporting them.
  std::optional<std::string> baseline, writeBaseline;
};

// The first line of every usage error's text, after the error's own.
extern const std::string_view Usage;

// What a command line asks for: the files to check with their settings; or
// a text to print before ending with status 0 (the help, the version, the
// rules, the formats); the settings a file is checked with, to be shown;
// the language server; or a usage error, whose text ends with Usage.
struct CommandLine {
  Settings settings;
  std::vector<std::string> files;
  std::optional<std::string> print;
  std::optional<std::string> showConfig;
  bool languageServer = false;  // --lsp: serve the protocol instead
  std::optional<std::string> error;
};

// Reads the arguments after the program's name. The first option that
// prints or is wrong decides; a usage error's names are escaped as text
// output escapes them.
[[nodiscard]] CommandLine ReadCommandLine(std::span<const std::string_view> args);

// "quiz-check: <why>\n" and the usage line, why escaped as text output's
// names are.
[[nodiscard]] std::string UsageErrorText(std::string_view why);

}  // namespace cli
