#include "main/config_flags.h"

#include <vector>

#include "main/settings.h"
#include "platform/io.h"
#include "platform/process.h"

void ConfigFlags(Flagger& f) {
  f.StringVar(&file, "file", "problems.csv", "Questions file");
  f.IntVar(&TimerSeconds, "timer", TimerFlagValue, "Amount of seconds the quiz will allow");
}

std::optional<std::string> ParseCommandLine(flags::OptionSet& set,
                                            std::span<const std::string_view> args,
                                            std::string_view program) {
  flags::ParseResult parsed = set.Parse(args);
  if (parsed.outcome == flags::ParseResult::Outcome::Parsed) return std::nullopt;
  if (parsed.outcome == flags::ParseResult::Outcome::Help) return set.Usage(program);
  return parsed.message + "\n" + set.Usage(program);
}

namespace {

// The process-wide option set; the settings stay bound to it.
flags::OptionSet commandLine;

}  // namespace

void init(int argc, char** argv) {
  quizFlagger f(commandLine);
  ConfigFlags(f);
  // A process may be started with no arguments at all, not even its name.
  std::string_view program = argc > 0 ? argv[0] : "quiz";
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (std::optional<std::string> text = ParseCommandLine(commandLine, args, program)) {
    // Status 2 follows whether or not the usage text could be written.
    (void)platform::Stderr().Write(*text);
    platform::Exit(2);
  }
}
