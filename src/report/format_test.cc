#include "report/format.h"
#include "report/escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/every_place.h"
#include "support/streams.h"

namespace {

// Each format's escaping, byte for byte.
TEST(Report, EscapesWhatEachFormatMust) {
  EXPECT_EQ(report::JsonString("plain"), "\"plain\"");
  EXPECT_EQ(report::JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\u000a\\u0001\"");
  // Valid UTF-8 as it stands; a stray byte as its surrogate escape.
  EXPECT_EQ(report::JsonString("caf\xC3\xA9 caf\xE9 \xF0\x9F\x98\x80"),
            "\"caf\xC3\xA9 caf\\udce9 \xF0\x9F\x98\x80\"");
  EXPECT_EQ(report::JsonString("\xC3"), "\"\\udcc3\"");
  // The replacement character itself is a character like any other.
  EXPECT_EQ(report::JsonString("\xEF\xBF\xBD"), "\"\xEF\xBF\xBD\"");

  EXPECT_EQ(report::GithubMessage("50% a:b,c\r\nd"), "50%25 a:b,c%0D%0Ad");
  EXPECT_EQ(report::GithubProperty("50% a:b,c\r\nd"), "50%25 a%3Ab%2Cc%0D%0Ad");
  // Escapes at either end, and none at all.
  EXPECT_EQ(report::GithubMessage("%x\n"), "%25x%0A");
  EXPECT_EQ(report::GithubMessage("plain"), "plain");
  EXPECT_EQ(report::GithubMessage(""), "");
  // Every other control character, which the runner would pass on as it is.
  EXPECT_EQ(report::GithubMessage("\x1B[2J\t\x7F\x1F "), "%1B[2J%09%7F%1F ");
  EXPECT_EQ(report::GithubMessage(std::string("a\0b", 3)), "a%00b");
  EXPECT_EQ(report::GithubProperty("\x1B::stop-commands::"), "%1B%3A%3Astop-commands%3A%3A");

  // Text: one line, and nothing a terminal takes for a command.
  struct {
    std::string_view raw, shown;
  } const texts[] = {
      {"quizzes/week 1.csv", "quizzes/week 1.csv"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\nb\rc\td\\e", "a\\nb\\rc\\td\\\\e"},
      {"\x1B]0;x\x07\x7F\x01", "\\x1b]0;x\\x07\\x7f\\x01"},
      {"caf\xE9 \xC3", "caf\\xe9 \\xc3"},  // not UTF-8
      {"\xC2\x9B"
       "2J \xC2\xA0",
       "\\u009b2J \xC2\xA0"},                                    // C1's CSI; a no-break space
      {"\xC2\x80\xC2\x9F\xC2\x7F", "\\u0080\\u009f\\xc2\\x7f"},  // C1's ends; a lead alone
      {"", ""},
  };
  for (const auto& t : texts) EXPECT_EQ(report::TextName(t.raw), t.shown) << t.raw;

  EXPECT_EQ(report::PathUri("dir/f.csv"), "dir/f.csv");
  EXPECT_EQ(report::PathUri("my quiz #1?.csv"), "my%20quiz%20%231%3F.csv");
  EXPECT_EQ(report::PathUri("/tmp/caf\xE9.csv"), "file:///tmp/caf%E9.csv");
}

// Each byte that JSON escapes, and its neighbours that it does not, at every
// place before, across and after the eight bytes looked at once.
TEST(Report, EscapesJsonAtEveryPlace) {
  const struct {
    std::string_view raw, escaped;
  } bytes[] = {
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"\x1F", "\\u001f"},
      {"\x01", "\\u0001"},
      {" ", " "},
      {"\x7F", "\x7F"},
      {"!", "!"},
      {"#", "#"},
      {"[", "["},
      {"]", "]"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xE9", "\\udce9"},
  };
  for (std::size_t at = 0; at < test_support::Places; ++at) {
    for (const auto& [raw, escaped] : bytes) {
      EXPECT_EQ(report::JsonString(test_support::AtPlace(at, raw)),
                "\"" + test_support::AtPlace(at, escaped) + "\"")
          << at << " " << testing::PrintToString(raw);
    }
  }
}

// Lines as compilers write them, and JSON Lines, each finding as it comes;
// a place only where the finding has one.
// Each byte that text output escapes, and neighbours that it does not, at
// every place before, across and after the eight bytes looked at once.
TEST(Report, EscapesTextAtEveryPlace) {
  const struct {
    std::string_view raw, escaped;
  } bytes[] = {
      {"\\", "\\\\"}, {"\x7F", "\\x7f"},        {"\x01", "\\x01"}, {"\x1F", "\\x1f"},
      {"\n", "\\n"},  {"\xC2\x85", "\\u0085"},  {"\xE9", "\\xe9"}, {" ", " "},
      {"~", "~"},     {"\xC3\xA9", "\xC3\xA9"}, {"[", "["},        {"]", "]"},
  };
  for (std::size_t at = 0; at < test_support::Places; ++at) {
    for (const auto& [raw, escaped] : bytes) {
      EXPECT_EQ(report::TextName(test_support::AtPlace(at, raw)),
                test_support::AtPlace(at, escaped))
          << at << " " << testing::PrintToString(raw);
    }
  }
}

// A name and a text far longer than the buffer, in every format: each line
// whole, however the buffer had to grow for it.
TEST(Report, WritesFindingsLongerThanItsBuffer) {
  const std::string name(100000, 'n'), text(200000, 't');
  for (const report::FormatInfo& format : report::Formats()) {
    test_support::StringWriter out;
    report::Report report(format, out, [](const std::string&) { FAIL(); });
    report.StartFile(name);
    for (int i = 0; i < 3; ++i) {
      report.Add({7, 9, check::Severity::Warning, check::Rule::AnswerWords, text, {}, {}, {}});
    }
    report.Finish();
    std::string all = out.Text();
    std::size_t found = 0;
    for (std::size_t at = 0; (at = all.find(text, at)) != std::string::npos; at += text.size()) {
      ++found;
    }
    EXPECT_EQ(found, 3U);
    EXPECT_NE(all.find(name), std::string::npos);
  }
}

TEST(Report, WritesEachFindingAsItsFormatHasIt) {
  const check::Finding at{3,
                          7,
                          check::Severity::Warning,
                          check::Rule::AnswerWords,
                          "two \"words\"",
                          {{{10, 14, "x", {3, 7}, {3, 11}}}, {}},
                          {},
                          {3, 9}};
  const check::Finding whole{0,  0, check::Severity::Error, check::Rule::Unreadable, "gone", {},
                             {}, {}};
  struct Case {
    std::string_view format;
    std::string out;
  };
  const Case cases[] = {
      {"text",
       "f.csv:3:7: warning: two \"words\" [answer-words]\nf.csv: error: gone [unreadable]\n"
       "f.csv: 1 error, 1 warning; the quiz refuses the file (2 problems read before the error)\n"},
      {"json",
       "{\"type\":\"finding\",\"file\":\"f.csv\",\"line\":3,\"column\":7,\"endLine\":3,"
       "\"endColumn\":9,\"severity\":\"warning\",\"rule\":\"answer-words\","
       "\"text\":\"two \\\"words\\\"\",\"fix\":{\"edits\":[{\"offset\":10,\"endOffset\":14,"
       "\"line\":3,\"column\":7,\"endLine\":3,\"endColumn\":11,\"text\":\"x\"}]}}\n"
       "{\"type\":\"finding\",\"file\":\"f.csv\",\"severity\":\"error\",\"rule\":\"unreadable\","
       "\"text\":\"gone\"}\n"
       "{\"type\":\"summary\",\"file\":\"f.csv\",\"problems\":2,\"errors\":1,\"warnings\":1,"
       "\"kept\":0,"
       "\"refused\":true}\n"},
      {"github",
       "::warning file=f.csv,line=3,col=7,title=answer-words::two \"words\"\n"
       "::error file=f.csv,title=unreadable::gone\n"},
  };
  for (const Case& c : cases) {
    test_support::StringWriter out;
    report::Report report(*report::FormatNamed(c.format), out, [](const std::string&) { FAIL(); });
    report.StartFile("f.csv");
    report.Add(at);
    report.Add(whole);
    report.Summarize({2, 1, 1, true});
    report.Finish();
    EXPECT_EQ(out.Text(), c.out);
  }

  // An error of a file that the quiz takes, such as a fix not written.
  test_support::StringWriter out;
  report::Report report(*report::FormatNamed("text"), out, [](const std::string&) { FAIL(); });
  report.StartFile("f.csv");
  report.Summarize({3, 1, 0, false});
  report.Finish();
  EXPECT_EQ(out.Text(), "f.csv: 3 problems, 1 error, 0 warnings\n");
}

// Findings of long texts, many times what the buffer holds: each written
// whole, in every format, across the buffer's edges.
TEST(Report, WritesFindingsPastManyBuffers) {
  const std::string text = std::string(3000, '"') + "#Z#";
  for (const report::FormatInfo& format : report::Formats()) {
    test_support::StringWriter out;
    report::Report report(format, out, [](const std::string&) { FAIL(); });
    report.StartFile("f.csv");
    for (int i = 0; i < 200; ++i) {
      report.Add({i + 1, 1, check::Severity::Warning, check::Rule::AnswerWords, text, {}, {}, {}});
    }
    report.Finish();
    const std::string all = out.Text();
    EXPECT_GT(out.Writes().size(), 5u);
    std::size_t found = 0;
    for (std::size_t at = all.find("#Z#"); at != std::string::npos; at = all.find("#Z#", at + 1)) {
      ++found;
    }
    EXPECT_EQ(found, 200u);
    EXPECT_GE(all.size(), 200u * text.size());
  }
}

}  // namespace
