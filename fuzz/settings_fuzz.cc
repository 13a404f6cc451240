// Any text as a configuration file and as a baseline: read, it is a fault
// told with its file and line, or settings that hold only rules that exist
// and ignore no error; a baseline holding entries of any names and
// questions, written, reads back as one that keeps exactly those.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check_cli/baseline.h"
#include "check_cli/config.h"
#include "support/fuzz_check.h"

using test_support::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  std::string error;
  std::optional<cli::Config> config = cli::ReadConfig(text, "/q/.quiz-check", "/q/", error);
  if (!config) {
    Check(error.starts_with("/q/.quiz-check:") && error.find('\n') == std::string::npos);
  } else {
    auto noError = [](const std::vector<check::Rule>& rules) {
      for (check::Rule r : rules) Check(check::InfoOf(r).severity != check::Severity::Error);
    };
    if (config->choices.ignore) noError(*config->choices.ignore);
    for (const cli::Config::PerFile& p : config->perFile) {
      noError(p.rules);
      Check(!p.pattern.empty() && !p.pattern.starts_with('/'));
    }
    check::RuleSet reported =
        cli::Apply({}, std::make_shared<const cli::Config>(*config), "/q/a/b.csv").reported;
    for (const check::RuleInfo& r : check::Rules()) {
      if (r.severity == check::Severity::Error) Check(reported.Has(r.rule));
    }
  }

  std::optional<cli::Baseline> parsed = cli::Baseline::Parse(text, "kept", "/q/", error);
  if (parsed) Check(cli::Baseline::Parse(parsed->Text(), "kept", "/q/", error).has_value());

  // The input's halves as a name and a question, in an entry of each rule.
  cli::Baseline written("/q/");
  std::string name(text.substr(0, size / 2));
  if (name.empty()) name = "f.csv";
  std::string question(text.substr(size / 2));
  check::Finding f;
  f.question = question;
  for (const check::RuleInfo& r : check::Rules()) {
    f.rule = r.rule;
    written.Add(name, f);
  }
  std::optional<cli::Baseline> read = cli::Baseline::Parse(written.Text(), "kept", "/q/", error);
  Check(read.has_value());
  for (const check::RuleInfo& r : check::Rules()) {
    f.rule = r.rule;
    Check(read->Keeps(name, f));
    Check(!read->Keeps(name, f));
  }
  Check(read->StaleOf(name).empty());
  return 0;
}
