/*
 * Runs the program's two options through registration and parsing as start-up does, but with a
 * local option set and without ending the process. One test records the calls ConfigFlags makes;
 * the others go through Parse, which resets the global settings, registers, and returns what
 * ParseCommandLine answers. A command line that is accepted is judged by the settings it leaves, a
 * refused one or a help request by the exact text.
 */
#include "main/config_flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/settings.h"

namespace {

// The program name here must match the one Parse passes on. Options are listed by name, not in
// order of registration.
const std::string Usage =
    "Usage of ./quiz:\n"
    "  -file string\n"
    "    \tQuestions file (default \"problems.csv\")\n"
    "  -timer int\n"
    "    \tAmount of seconds the quiz will allow (default 30)\n";

// Holds both settings as one value, so that a case can list them together and a single comparison
// covers them.
struct Settings {
  std::string file;
  std::int64_t timer;
  bool operator==(const Settings&) const = default;
};

// Registers and parses a command line the way start-up does, from settings
// that hold leftovers of an earlier case.
std::optional<std::string> Parse(std::vector<std::string_view> args) {
  // No case expects these two values, so a default that registration failed to store would be
  // noticed even for an empty command line.
  file = "leftover";
  TimerSeconds = -1;
  flags::OptionSet set;
  quizFlagger f(set);
  ConfigFlags(f);
  return ParseCommandLine(set, args, "./quiz");
}

TEST(ConfigFlags, RegistersFileThenTimer) {
  // Writes each call down as one line of text. The pointer is compared with the address of the
  // expected setting, and a wrong binding ends the line in "?".
  struct Recorder final : Flagger {
    void IntVar(std::int64_t* p, std::string_view name, std::int64_t value,
                std::string_view usage) override {
      calls.push_back("IntVar " + std::string(name) + " " + std::to_string(value) + " " +
                      std::string(usage) + (p == &TimerSeconds ? " TimerSeconds" : " ?"));
    }
    void StringVar(std::string* p, std::string_view name, std::string_view value,
                   std::string_view usage) override {
      calls.push_back("StringVar " + std::string(name) + " " + std::string(value) + " " +
                      std::string(usage) + (p == &file ? " file" : " ?"));
    }
    std::vector<std::string> calls;
  } r;
  ConfigFlags(r);
  // Comparing the whole list checks the order and the number of calls as well as their arguments.
  EXPECT_EQ(r.calls, (std::vector<std::string>{
                         "StringVar file problems.csv Questions file file",
                         "IntVar timer 30 Amount of seconds the quiz will allow TimerSeconds"}));
}

TEST(CommandLine, SetsTheSettings) {
  struct Case {
    std::vector<std::string_view> args;
    Settings settings;
  };
  // An option takes the next argument as its value even when that looks like an option, so "-file
  // -timer" sets the file to "-timer". Only the first "=" splits, which leaves "a=b" whole. The
  // number forms 0x1E, 036 (octal, 3*8+6) and +30 all give 30. After "extra" parsing has stopped,
  // so the bad value "x" behind it does no harm.
  const Case cases[] = {
      {{}, {"problems.csv", 30}},
      {{"-file", "q.csv", "-timer", "10"}, {"q.csv", 10}},
      {{"--file=q.csv", "--timer=10"}, {"q.csv", 10}},
      {{"-timer=10", "-file", "q.csv"}, {"q.csv", 10}},
      {{"--file", "q.csv", "-timer=10"}, {"q.csv", 10}},
      {{"-timer", "5", "-timer", "7"}, {"problems.csv", 7}},
      {{"-file", "-timer"}, {"-timer", 30}},
      {{"-file="}, {"", 30}},
      {{"-file=a=b"}, {"a=b", 30}},
      {{"q.csv", "-timer", "10"}, {"problems.csv", 30}},
      {{"-timer", "10", "extra", "-timer", "x"}, {"problems.csv", 10}},
      {{"--", "-timer", "10"}, {"problems.csv", 30}},
      {{"-", "-timer", "10"}, {"problems.csv", 30}},
      {{"", "-timer", "10"}, {"problems.csv", 30}},
      {{"-timer=0x1E"}, {"problems.csv", 30}},
      {{"-timer", "036"}, {"problems.csv", 30}},
      {{"-timer", "+30"}, {"problems.csv", 30}},
      {{"-timer", "-5"}, {"problems.csv", -5}},
      {{"-timer", "0"}, {"problems.csv", 0}},
      {{"-timer", "9223372036854775807"}, {"problems.csv", 9223372036854775807}},
      {{"-timer", "-9223372036854775808"}, {"problems.csv", INT64_MIN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(Parse(c.args), std::nullopt);
    // Read only after Parse has run, since the settings are globals that it overwrites.
    EXPECT_EQ((Settings{file, TimerSeconds}), c.settings);
  }
}

TEST(CommandLine, AnswersHelpAndFailuresWithTheUsageText) {
  struct Case {
    std::vector<std::string_view> args;
    std::string message;  // the line before the usage text; empty for help
  };
  // Parsing ends at the first help request or failure, so "-help=" wins over the bad timer value
  // after it. An undefined option is named with one dash however it was typed, while bad syntax
  // repeats the argument unchanged. "08" fails because its leading 0 makes it octal, and
  // 9223372036854775808 is one more than the largest 64-bit value.
  const Case cases[] = {
      {{"-help"}, ""},
      {{"-h"}, ""},
      {{"--help"}, ""},
      {{"--h"}, ""},
      {{"-h=1"}, ""},
      {{"-help=", "-timer", "x"}, ""},
      {{"-timer", "10", "-help"}, ""},
      {{"-timer", "10", "-file"}, "flag needs an argument: -file"},
      {{"-timer"}, "flag needs an argument: -timer"},
      {{"-Timer", "5"}, "flag provided but not defined: -Timer"},
      {{"--x=1"}, "flag provided but not defined: -x"},
      {{"-x"}, "flag provided but not defined: -x"},  // not defined comes before no value
      {{"---file", "x"}, "bad flag syntax: ---file"},
      {{"-=3"}, "bad flag syntax: -=3"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"-timer", "abc"},
       "invalid value \"abc\" for flag -timer: flags.ParseInt: parsing \"abc\": invalid syntax"},
      {{"-timer="},
       "invalid value \"\" for flag -timer: flags.ParseInt: parsing \"\": invalid syntax"},
      {{"-timer", "08"},
       "invalid value \"08\" for flag -timer: flags.ParseInt: parsing \"08\": invalid syntax"},
      {{"-timer", "3.5"},
       "invalid value \"3.5\" for flag -timer: flags.ParseInt: parsing \"3.5\": invalid syntax"},
      {{"-timer", "9223372036854775808"},
       "invalid value \"9223372036854775808\" for flag -timer: flags.ParseInt: parsing "
       "\"9223372036854775808\": value out of range"},
      {{"-timer", " 30\t"},
       "invalid value \" 30\\t\" for flag -timer: flags.ParseInt: parsing \" 30\\t\": invalid "
       "syntax"},
      {{"-timer", "\xC2\xA0\xFF"},
       "invalid value \"\\u00a0\\xff\" for flag -timer: flags.ParseInt: parsing \"\\u00a0\\xff\": "
       "invalid syntax"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // A nullopt equals neither text, so a command line wrongly accepted fails here too.
    EXPECT_EQ(Parse(c.args), c.message.empty() ? Usage : c.message + "\n" + Usage);
  }
}

}  // namespace
