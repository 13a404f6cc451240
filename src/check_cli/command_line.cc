/*
 * Turns the arguments into one CommandLine in a single pass, then refuses options that cannot
 * stand together. Options and files may come in any order, so those checks wait until the whole
 * line is read. A failure or an option that prints ends the reading at once, through two small
 * lambdas that fill in error or print and return the result so far. Names of rules, formats and
 * column units are looked up as they are met; file names and paths are only stored.
 */
#include "check_cli/command_line.h"

#include <algorithm>

#include "report/escape.h"

namespace cli {

using check::Rule;
using check::RuleInfo;
using check::Rules;
using check::SeverityName;

const std::string_view Usage = "usage: quiz-check [OPTION]... [--] FILE...\n";

namespace {

constexpr std::string_view Help =
    "Checks quiz problem files for the faults that make the quiz reject them and\n"
    "for the traps that would spoil a game: answers no one can type, questions\n"
    "that send control characters to the terminal, questions asked twice.\n"
    "\n"
    "One line per finding, then a summary line for each file with findings:\n"
    "  FILE:LINE:COLUMN: error: TEXT [RULE]\n"
    "  FILE:LINE:COLUMN: warning: TEXT [RULE]\n"
    "Lines and columns count from 1, columns in characters. A file without\n"
    "findings passes in silence. A FILE of - is standard input; a folder stands\n"
    "for every *.csv beneath it. A file named twice is checked once.\n"
    "\n"
    "  --format FORMAT        @FORMATS@\n"
    "  --quiet                print no summary lines\n"
    "  --select RULE[,RULE]   report only these warnings (errors always)\n"
    "  --ignore RULE[,RULE]   do not report these warnings\n"
    "  --fail-on error|warning  the least finding that fails the check (warning)\n"
    "  --config FILE          take the settings from FILE, not from each file's\n"
    "                         nearest .quiz-check\n"
    "  --no-config            read no configuration file\n"
    "  --show-config FILE     print the settings FILE is checked with, and whence\n"
    "  --baseline FILE        report only findings that FILE does not keep back\n"
    "  --write-baseline FILE  keep back every warning found now, in FILE\n"
    "  --fix                  mend in place what has one right mend; report the rest\n"
    "  --diff                 print what --fix would change, as a unified diff\n"
    "  --stdin-filename NAME  the name of standard input in reports\n"
    "  --column-unit UNIT     count columns in characters (the default), in bytes\n"
    "                         (as Vim does) or in screen columns (as Emacs does)\n"
    "  --lsp                  serve the language server protocol on standard input\n"
    "                         and output, for an editor\n"
    "  --list-rules           list the rules, their severity and fix\n"
    "  --list-formats         list the output formats\n"
    "  --explain RULE         print what a rule finds, and why it matters\n"
    "  -h, --help             print this help and exit\n"
    "  --version              print the version and exit\n"
    "\n"
    "Exit status: 0 when no file has a finding that fails the check, 1 when some\n"
    "have warnings only, 2 when a file has an error or cannot be read, and on a\n"
    "usage error. With --diff: 0 when no file would change, 1 when some would.\n";

std::string ListRules() {
  std::string list;
  for (const RuleInfo& r : Rules()) {
    std::string line(r.name);
    // resize pads with spaces but also cuts: a name must be shorter than 24 characters to stay
    // whole and apart from the severity, which in turn has 9 columns before the fix.
    line.resize(24, ' ');
    line += SeverityName(r.severity);
    line.resize(33, ' ');
    line += r.HasFix() ? "fix     " : "-       ";
    list.append(line).append(r.summary).append("\n");
  }
  return list;
}

std::string ListFormats() {
  std::string list;
  for (const report::FormatInfo& f : report::Formats()) list.append(f.name).append("\n");
  return list;
}

// The help, its formats from their table.
std::string HelpText() {
  std::string help(Help);
  constexpr std::string_view Hole = "@FORMATS@";
  // replace throws if the marker is not found, so Help must keep it; only its first place is
  // filled.
  help.replace(help.find(Hole), Hole.size(), report::FormatNames(true));
  return help;
}

}  // namespace

std::string UsageErrorText(std::string_view why) {
  std::string text = "quiz-check: ";
  // The reason is escaped whole, with any name quoted in it; the line end and Usage are added
  // after, and stay as they are.
  text.append(report::TextName(why)).append("\n").append(Usage);
  return text;
}

CommandLine ReadCommandLine(std::span<const std::string_view> args) {
  CommandLine line;
  Settings& settings = line.settings;
  bool optionsEnded = false;
  std::string error;
  auto failed = [&](const std::string& why) {
    line.error = UsageErrorText(why);
    return line;
  };
  auto printing = [&](std::string text) {
    line.print = std::move(text);
    return line;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // A lone - is a file, and after -- so is everything, even a name that starts with a dash.
    if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
      line.files.emplace_back(arg);
      continue;
    }
    // An option's value after = or as the next argument.
    std::string_view option = arg.substr(0, arg.find('='));
    std::optional<std::string_view> value;
    // An option shorter than its argument means there was an =. The value may then be empty:
    // --select= has an empty value, which is not the same as none.
    if (option.size() < arg.size()) {
      value = arg.substr(option.size() + 1);
    } else if (i + 1 < args.size()) {
      // This only looks ahead: the next argument is used up further down, and only by an option
      // that takes a value. It may start with a dash: --baseline --fix names a baseline called
      // --fix.
      value = args[i + 1];
    }
    // Each option whose branch below reads *value must be listed here, since the check for a
    // missing value covers only these. Options without a value are compared as the whole argument,
    // so --quiet=yes ends as an unknown option.
    bool takesValue = option == "--select" || option == "--ignore" || option == "--fail-on" ||
                      option == "--stdin-filename" || option == "--format" ||
                      option == "--explain" || option == "--config" || option == "--show-config" ||
                      option == "--baseline" || option == "--write-baseline" ||
                      option == "--column-unit";
    if (takesValue) {
      if (!value) return failed("option " + std::string(option) + " needs a value");
      // The value came from the next argument, so the loop must step over it, or it would be read
      // as a file or an option.
      if (option.size() == arg.size()) ++i;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--quiet") {
      settings.quiet = true;
    } else if (arg == "--fix") {
      // --diff wins in whatever order the two come: it overwrites Fix, and --fix changes the mode
      // only from Check.
      if (settings.mode == Mode::Check) settings.mode = Mode::Fix;
    } else if (arg == "--diff") {
      settings.mode = Mode::Diff;
    } else if (option == "--select") {
      std::optional<std::vector<Rule>> rules = cli::RulesNamed(*value, false, false, error);
      if (!rules) return failed(error);
      auto& selected = settings.choices.select;
      // Repeated options add up: --select a --select b selects both. Left unset, with no --ignore
      // either, the choice falls to the configuration file.
      if (!selected) selected.emplace();
      selected->insert(selected->end(), rules->begin(), rules->end());
    } else if (option == "--ignore") {
      // The first flag refuses rules that are errors, which --select and --explain accept; the
      // second, off, means blanks around a name are not trimmed.
      std::optional<std::vector<Rule>> rules = cli::RulesNamed(*value, true, false, error);
      if (!rules) return failed(error);
      auto& ignored = settings.choices.ignore;
      if (!ignored) ignored.emplace();
      ignored->insert(ignored->end(), rules->begin(), rules->end());
    } else if (option == "--fail-on") {
      if (*value != "error" && *value != "warning") {
        return failed("--fail-on takes error or warning, not '" + std::string(*value) + "'");
      }
      // Here the last one given wins. Without the option it stays unset, which lets a
      // configuration file decide.
      settings.choices.failOnWarnings = *value == "warning";
    } else if (option == "--config") {
      settings.config = std::string(*value);
    } else if (arg == "--no-config") {
      settings.noConfig = true;
    } else if (option == "--show-config") {
      line.showConfig = std::string(*value);
    } else if (option == "--baseline") {
      settings.baseline = std::string(*value);
    } else if (option == "--write-baseline") {
      settings.writeBaseline = std::string(*value);
    } else if (option == "--column-unit") {
      if (!cli::ColumnUnitNamed(*value, settings.columnUnit)) {
        return failed("--column-unit takes character, byte or screen, not '" + std::string(*value) +
                      "'");
      }
    } else if (option == "--stdin-filename") {
      settings.stdinName = std::string(*value);
    } else if (option == "--format") {
      settings.format = report::FormatNamed(*value);
      // An unknown format leaves a null pointer in settings, so reading must end here: the checks
      // after the loop use format without asking.
      if (!settings.format) {
        return failed("--format takes " + report::FormatNames(false) + ", not '" +
                      std::string(*value) + "'");
      }
    } else if (arg == "--lsp") {
      line.languageServer = true;
    } else if (arg == "--list-rules") {
      return printing(ListRules());
    } else if (arg == "--list-formats") {
      return printing(ListFormats());
    } else if (option == "--explain") {
      std::optional<std::vector<Rule>> rules = cli::RulesNamed(*value, false, false, error);
      if (!rules) return failed(error);
      std::string pages;
      for (Rule rule : *rules) {
        if (!pages.empty()) pages += "\n";
        pages += check::Explanation(check::InfoOf(rule));
      }
      return printing(pages);
    } else if (arg == "--help" || arg == "-h") {
      return printing(std::string(Usage) + HelpText());
    } else if (arg == "--version") {
      // QUIZ_VERSION is joined to the literals beside it, so it must expand to a string literal.
      return printing("quiz-check " QUIZ_VERSION "\n");
    } else {
      return failed("unknown option " + std::string(arg));
    }
  }
  if (settings.config && settings.noConfig) {
    return failed("--config and --no-config say opposite things: give one");
  }
  if (settings.writeBaseline && settings.mode != Mode::Check) {
    return failed("--write-baseline records findings, and mends nothing: give it without " +
                  std::string(settings.mode == Mode::Fix ? "--fix" : "--diff"));
  }
  // Characters, the default, go with every format, so only a unit that was changed is held against
  // the format.
  if (settings.columnUnit != ColumnUnit::Character && settings.format->name != "text" &&
      settings.format->name != "github") {
    return failed("--column-unit counts the columns of text and github output: " +
                  std::string(settings.format->name) + " counts characters");
  }
  if (line.languageServer) {
    // The server checks what an editor sends it, with the rules, the
    // configuration and the baseline the command line gives.
    if (!line.files.empty()) {
      return failed("--lsp checks the documents an editor sends it: give it no file");
    }
    if (settings.mode != Mode::Check) {
      return failed("--lsp offers each fix to the editor: give it without " +
                    std::string(settings.mode == Mode::Fix ? "--fix" : "--diff"));
    }
    if (settings.writeBaseline) {
      return failed("--lsp shows findings, and records none: give it without --write-baseline");
    }
    if (line.showConfig) return failed("--lsp and --show-config ask for two things: give one");
    return line;
  }
  // A file to show the settings of is enough: files to check are neither needed nor refused.
  if (line.showConfig) return line;
  if (line.files.empty()) return failed("no file to check");
  return line;
}

}  // namespace cli
