// Any argument list of quiz-check's, the arguments split at NUL bytes: it
// asks for exactly one thing (files to check, a text to print, the settings
// of a file to show, the language server, or a usage error), and a usage
// error is one line, "quiz-check: " and its text with no control character
// in it, then the usage line; the files are arguments as they were given.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check_cli/command_line.h"
#include "support/fuzz_check.h"

using test_support::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = std::min(text.find('\0', at), text.size());
    words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  std::vector<std::string_view> args(words.begin(), words.end());
  cli::CommandLine line = cli::ReadCommandLine(args);

  Check(
      static_cast<int>(line.error.has_value()) + static_cast<int>(line.print.has_value()) +
          static_cast<int>(line.showConfig && !line.error && !line.print) +
          static_cast<int>(line.languageServer && !line.error && !line.print) +
          static_cast<int>(!line.files.empty() && !line.error && !line.print && !line.showConfig) ==
      1);
  if (line.error) {
    const std::string& e = *line.error;
    Check(e.starts_with("quiz-check: ") && e.ends_with("\n" + std::string(cli::Usage)));
    std::string_view why(e);
    why.remove_prefix(12);
    why.remove_suffix(cli::Usage.size() + 1);
    Check(std::none_of(why.begin(), why.end(), [](char c) {
      auto b = static_cast<unsigned char>(c);
      return b < 0x20 || b == 0x7F;
    }));
    return 0;
  }
  if (line.print) {
    Check(!line.print->empty() && line.print->ends_with("\n"));
    return 0;
  }
  for (const std::string& file : line.files) {
    Check(std::find(words.begin(), words.end(), file) != words.end());
  }
  // Errors are always reported, whatever the rules selected or ignored.
  const cli::Choices& chosen = line.settings.choices;
  check::RuleSet reported =
      cli::Reported(chosen.select, chosen.ignore.value_or(std::vector<check::Rule>()));
  for (const check::RuleInfo& r : check::Rules()) {
    if (r.severity == check::Severity::Error) Check(reported.Has(r.rule));
  }
  return 0;
}
