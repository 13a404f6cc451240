/*
 * Binds options to local variables in a fresh option set for each test or case, then compares the
 * variables, the parse outcome, the consumed count or the usage text. The set keeps the addresses
 * it is given and parsing writes through them, so the variables must stay alive until the last
 * parse.
 */
#include "flags/option_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Outcome = flags::ParseResult::Outcome;

TEST(OptionSet, RegistrationStoresTheDefaultAtOnce) {
  flags::OptionSet set;
  // The starting values differ from the defaults, so a registration that stored nothing would
  // show.
  std::string text = "old";
  std::int64_t number = 99;
  set.String(&text, "name", "dflt", "Help");
  set.Int(&number, "n", -4, "Count");
  EXPECT_EQ(text, "dflt");
  EXPECT_EQ(number, -4);
}

TEST(OptionSet, UsageListsOptionsByNameWithTheirDefaultsAtRegistration) {
  flags::OptionSet set;
  std::string b, a, empty;
  std::int64_t z = 0, n = 0;
  set.String(&b, "b", "x\"y", "Second\nof two lines");
  set.Int(&z, "Z", 0, "Zero shows no default");
  set.String(&a, "a", "first", "First");
  set.String(&empty, "e", "", "Empty shows no default");
  set.Int(&n, "n", -7, "Negative");
  // Parsing changes a and n before the usage text is built, yet the text must still give "first"
  // and -7: the defaults come from registration, not from the bound variables.
  std::vector<std::string_view> args = {"-a", "changed", "-n", "5"};
  ASSERT_EQ(set.Parse(args).outcome, Outcome::Parsed);
  // Z comes before a because byte order puts capitals first (0x5A before 0x61).
  EXPECT_EQ(set.Usage("./prog"),
            "Usage of ./prog:\n"
            "  -Z int\n"
            "    \tZero shows no default\n"
            "  -a string\n"
            "    \tFirst (default \"first\")\n"
            "  -b string\n"
            "    \tSecond\n"
            "    \tof two lines (default \"x\\\"y\")\n"
            "  -e string\n"
            "    \tEmpty shows no default\n"
            "  -n int\n"
            "    \tNegative (default -7)\n");
}

TEST(OptionSet, ParseCountsTheArgumentsItConsumed) {
  struct Case {
    std::vector<std::string_view> args;
    std::size_t used;
  };
  // A "--" is consumed and counts 1, while "-" and an empty argument end parsing unconsumed and
  // count 0.
  const Case cases[] = {
      {{}, 0},
      {{"-s", "v", "rest"}, 2},
      {{"--", "-s", "v"}, 1},
      {{"-", "-s", "v"}, 0},
      {{"", "-s", "v"}, 0},
      {{"-s=v", "x"}, 1},
  };
  for (const Case& c : cases) {
    flags::OptionSet set;
    std::string s;
    set.String(&s, "s", "", "");
    flags::ParseResult r = set.Parse(c.args);
    EXPECT_EQ(r.outcome, Outcome::Parsed);
    EXPECT_EQ(r.used, c.used);
  }
}

TEST(OptionSet, ARegisteredHelpOptionIsAnOrdinaryOption) {
  flags::OptionSet set;
  std::string help;
  set.String(&help, "help", "", "");
  std::vector<std::string_view> args = {"-help", "me", "-h"};
  EXPECT_EQ(set.Parse(args).outcome, Outcome::Help);  // -h is still a request
  EXPECT_EQ(help, "me");
}

}  // namespace
