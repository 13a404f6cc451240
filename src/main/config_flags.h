#pragma once

// The command-line options of the program, and the start-up step that parses them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "flags/option_set.h"

// Registers options; ConfigFlags works through it, so tests can watch the calls.
class Flagger {
 public:
  virtual ~Flagger() = default;
  virtual void IntVar(std::int64_t* p, std::string_view name, std::int64_t value,
                      std::string_view usage) = 0;
  virtual void StringVar(std::string* p, std::string_view name, std::string_view value,
                         std::string_view usage) = 0;
};

// Registers into an option set: the process-wide one at start-up, a fresh
// one in tests.
class quizFlagger final : public Flagger {
 public:
  explicit quizFlagger(flags::OptionSet& set) : set(set) {}
  void IntVar(std::int64_t* p, std::string_view name, std::int64_t value,
              std::string_view usage) override {
    set.Int(p, name, value, usage);
  }
  void StringVar(std::string* p, std::string_view name, std::string_view value,
                 std::string_view usage) override {
    set.String(p, name, value, usage);
  }

 private:
  flags::OptionSet& set;
};

// Registers the options -file and -timer, in that order, through f; registering
// stores their defaults into the settings file and TimerSeconds.
void ConfigFlags(Flagger& f);

// Parses args into the settings registered in set. Returns nullopt when start-up
// may go on, or the text to write to standard error before ending with status
// 2: the usage text for a help request, the failure's line and the usage text
// for a failure. program is how the program was invoked, for the usage text.
[[nodiscard]] std::optional<std::string> ParseCommandLine(flags::OptionSet& set,
                                                          std::span<const std::string_view> args,
                                                          std::string_view program);

// The start-up step: registers the options in the process-wide option set and
// parses the command line. A help request or a command-line error ends the
// process with status 2 before the problem file is opened.
void init(int argc, char** argv);
