/*
 * Feeds texts held in memory to csv::ExactReader and checks the records it yields, the wording and
 * place of its errors, and the line each record starts on. Most tests go through Parse, which
 * drains a reader into plain strings, and compare the result with a table of cases. The last test
 * compares it with a slow reference reader on generated texts instead. When QUIZ_TEST_SCAN is
 * defined, the whole program runs with that one scan.
 */
#include "csv/record_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/random_text.h"
#include "support/reference_reader.h"

namespace {

#ifdef QUIZ_TEST_SCAN
// Picks the scan once, before the first test, since googletest sets up its global environments
// ahead of the tests. A skip here keeps the tests from running, so a processor without the scan
// reports a skip and not failures.
class ForcedScan : public testing::Environment {
 public:
  void SetUp() override {
    if (!csv::UseScan(QUIZ_TEST_SCAN)) GTEST_SKIP() << "this processor cannot run this scan";
  }
};
// Registered while the program's globals are set up, before the tests are run. googletest takes
// ownership of the object, so nothing here deletes it.
testing::Environment* const forcedScan = testing::AddGlobalTestEnvironment(new ForcedScan);
#endif

using namespace std::string_literals;
using Records = std::vector<std::vector<std::string>>;

// What a reader gave until it stopped. Records read before an error stay in the list beside it, so
// a case can check both.
struct Parsed {
  Records records;
  std::string error;  // empty when the input ended cleanly
};

// The text is taken by value because the reader wants a span of writable chars, which the const
// inputs of the tables could not give.
Parsed Parse(std::string text, std::optional<std::string> readError = std::nullopt,
             std::size_t minFields = 1) {
  csv::ExactReader reader(text, std::move(readError), minFields);
  Parsed p;
  for (;;) {
    switch (reader.Next()) {
      case csv::Outcome::NoMore: return p;
      case csv::Outcome::Error:
        p.error = reader.Error();
        EXPECT_EQ(reader.Next(), csv::Outcome::Error) << "an error must stay";
        return p;
      case csv::Outcome::Record:
        // Copied into strings, since the text the reader works on is gone when Parse returns.
        p.records.emplace_back(reader.Fields().begin(), reader.Fields().end());
        break;
    }
  }
}

struct RecordCase {
  std::string input;
  Records records;
};

// Takes the table by reference to an array, so that its length is deduced and a case added to it
// is run without a count to update.
template <std::size_t N>
void ExpectRecords(const RecordCase (&cases)[N]) {
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    Parsed p = Parse(c.input);
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.records, c.records);
  }
}

TEST(ExactReader, ReadsFieldsAsTheyStand) {
  // Outside quotes a carriage return is dropped only right before a line feed or at the text's
  // end, and just one of them: "a\r\r\n" leaves "a\r", and "a\rq2" keeps its own. Empty lines give
  // no record, but a line of one space is a record of one field. Spaces and a byte order mark stay
  // in the field.
  const RecordCase cases[] = {
      {"", {}},
      {"\n\r\n\n", {}},
      {"\r", {}},
      {"5+5,10\n1+1,2", {{"5+5", "10"}, {"1+1", "2"}}},
      {"5+5,10\r\n1+1,2\r\n", {{"5+5", "10"}, {"1+1", "2"}}},
      {"5+5, 10 \n", {{"5+5", " 10 "}}},
      {"a;b\tc,#d\n", {{"a;b\tc", "#d"}}},
      {"q,a,\n", {{"q", "a", ""}}},
      {",\n", {{"", ""}}},
      {" \n", {{" "}}},
      {"q,a\r", {{"q", "a"}}},
      {"q,a\r\r\n", {{"q", "a\r"}}},
      {"q,a\rq2,a2\n", {{"q", "a\rq2", "a2"}}},
      {"a,b\n\n\nc,d\n", {{"a", "b"}, {"c", "d"}}},
      {"\xEF\xBB\xBFq,a\n", {{"\xEF\xBB\xBFq", "a"}}},
      {"x\0y,\xFF\n"s, {{"x\0y"s, "\xFF"}}},
  };
  ExpectRecords(cases);
}

TEST(ExactReader, UnquotesQuotedFields) {
  // Inside quotes a doubled quote stands for one, and a carriage return with its line feed becomes
  // a line feed alone. So "a\r\r\nb" keeps its first carriage return and loses the second, while
  // the lone one in "a\rb" stays.
  const RecordCase cases[] = {
      {"\"1,2\",3\n", {{"1,2", "3"}}},
      {"\"say \"\"hi\"\"\",hi\n", {{"say \"hi\"", "hi"}}},
      {"\"\"\"\",\"\"\n", {{"\"", ""}}},
      {"\"What is\r\n2+2?\",4\n8/2,4\n", {{"What is\n2+2?", "4"}, {"8/2", "4"}}},
      {"\"a\n\n\r\nb\",c\n", {{"a\n\n\nb", "c"}}},  // empty lines inside a field are content
      {"\"a\r\r\nb\",c\n", {{"a\r\nb", "c"}}},
      {"\"a\rb\",c\n", {{"a\rb", "c"}}},
      {"\"a\"\"\r\nb\"\"\",c\n", {{"a\"\nb\"", "c"}}},
      {"\"x\"\r\n", {{"x"}}},
      {"\"q\",\"a\"", {{"q", "a"}}},
      {"q,\"a\"\r", {{"q", "a"}}},
      {"\"a\"\"b\"\"\",\"\"\"c\"\r\n", {{"a\"b\"", "\"c"}}},
      {"\"\xC3\xA9t\xC3\xA9\",\xE2\x82\xAC\n", {{"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC"}}},
  };
  ExpectRecords(cases);
}

TEST(ExactReader, ReportsWhereTheFaultIs) {
  const std::string quoteFault = "extraneous or missing \" in quoted-field";
  struct Case {
    std::string input;
    std::string error;
    std::size_t recordsBefore;
  };
  // Columns count characters from 0, not bytes: in the case that starts with an accented letter
  // the bare quote is the seventh byte but the fifth character, so column 4. A byte that is not
  // valid UTF-8 counts as one. For text after a closing quote the column is that quote's. Lines
  // count from 1, empty ones included, and the record's own line is named as well when the parse
  // error falls on a later one.
  const Case cases[] = {
      {"q,a\nq2,a2,x\n", "record on line 2: wrong number of fields", 1},
      {"q,a\n \n", "record on line 2: wrong number of fields", 1},
      {"q,a\n\n\nq2,a2,x\n", "record on line 4: wrong number of fields", 1},
      {"\"q\n\n\",a\n1,2,3\n", "record on line 4: wrong number of fields", 1},
      {"q,a\nWhat is \"x\",5\n", "parse error on line 2, column 8: bare \" in non-quoted-field", 1},
      {"q,a\n5+5,1\"0\n", "parse error on line 2, column 5: bare \" in non-quoted-field", 1},
      {" \"abc\",1\n", "parse error on line 1, column 1: bare \" in non-quoted-field", 0},
      {"q,a\"\"b\n", "parse error on line 1, column 3: bare \" in non-quoted-field", 0},
      {"\"abc\"x,1\n", "parse error on line 1, column 4: extraneous or missing \" in quoted-field",
       0},
      {"\"abc\" ,1\n", "parse error on line 1, column 4: extraneous or missing \" in quoted-field",
       0},
      {"\"abc\ndef\"x,1\n",
       "record on line 1; parse error on line 2, column 3: extraneous or missing \" in "
       "quoted-field",
       0},
      {"\"a\nb\",c\"d\n",
       "record on line 1; parse error on line 2, column 4: bare \" in non-quoted-field", 0},
      {"a,\"b\n",
       "record on line 1; parse error on line 2, column 0: extraneous or missing \" in "
       "quoted-field",
       0},
      {"a,\"b",
       "record on line 1; parse error on line 2, column 0: extraneous or missing \" in "
       "quoted-field",
       0},
      {"a,\"b\"\"", "parse error on line 1, column 6: extraneous or missing \" in quoted-field", 0},
      {"a,\"", "parse error on line 1, column 3: extraneous or missing \" in quoted-field", 0},
      {"a,\"\n",
       "record on line 1; parse error on line 2, column 0: extraneous or missing \" in "
       "quoted-field",
       0},
      {"x,y\n\"a\nb\nc",
       "record on line 2; parse error on line 5, column 0: extraneous or missing \" in "
       "quoted-field",
       1},
      {"\xEF\xBB\xBF\"q\",a\n", "parse error on line 1, column 1: bare \" in non-quoted-field", 0},
      {"\xC3\xA9t\xC3\xA9 \"x\",1\n",
       "parse error on line 1, column 4: bare \" in non-quoted-field", 0},
      {"\xFF\xFE\"\n", "parse error on line 1, column 2: bare \" in non-quoted-field", 0},
      {"\"a\"\"b\",c\"\n", "parse error on line 1, column 8: bare \" in non-quoted-field", 0},
      {"a,b\n\"\"x\n", "parse error on line 2, column 1: extraneous or missing \" in quoted-field",
       1},
      // Cut off inside quotes on a last line that ends in a comma: the comma is
      // content, so the field takes the rest of the line and one more read is made.
      {"\",", "record on line 1; parse error on line 2, column 0: " + quoteFault, 0},
      {"\"a,,", "record on line 1; parse error on line 2, column 0: " + quoteFault, 0},
      {"x,\",", "record on line 1; parse error on line 2, column 0: " + quoteFault, 0},
      {"\"a,\r", "record on line 1; parse error on line 2, column 0: " + quoteFault, 0},
      {"\"a\"\",", "record on line 1; parse error on line 2, column 0: " + quoteFault, 0},
      {"q,a\nx,\"y\nz,", "record on line 2; parse error on line 4, column 0: " + quoteFault, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    Parsed p = Parse(c.input);
    EXPECT_EQ(p.error, c.error);
    // The fault must not cost the records before it, nor let the faulty one through.
    EXPECT_EQ(p.records.size(), c.recordsBefore);
  }
}

TEST(ExactReader, HoldsTheFirstRecordToTheLeastFieldCount) {
  struct Case {
    std::string input;
    std::size_t minFields;
    std::string error;  // empty: every record is read
  };
  const Case cases[] = {
      {"q\nr\n", 1, ""},
      {"q\nr\n", 2, "record on line 1: wrong number of fields"},
      {"\n\n  \n", 2, "record on line 3: wrong number of fields"},
      {"\"q,a\"\n", 2, "record on line 1: wrong number of fields"},
      {"q,a\nr,b\n", 2, ""},
      {"q,a,b\n", 3, ""},
      {"q,a\n", 3, "record on line 1: wrong number of fields"},
      // A fault in the record comes before its count.
      {"\"q\"x\n", 2, "parse error on line 1, column 2: extraneous or missing \" in quoted-field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(c.input) << " " << c.minFields);
    EXPECT_EQ(Parse(c.input, std::nullopt, c.minFields).error, c.error);
  }
}

TEST(ExactReader, ReportsAReadFailureWhereTheTextWasCutShort) {
  const std::string failure = "read q.csv: input/output error";
  struct Case {
    std::string before;  // the bytes read before the failure
    std::string error;
    std::size_t recordsBefore;
  };
  // After a failure the last line may lack bytes, so it is not yielded even if it looks whole:
  // "q,a\r" is a record when the text simply ends, but none here. A fault that the bytes already
  // read prove, such as the quote inside q"2, is reported in place of the failure.
  const Case cases[] = {
      {"", failure, 0},
      {"q,a\n", failure, 1},
      {"q,a\nq2,a2", failure, 1},   // a record cut short is not yielded
      {"q,a\nq2", failure, 1},      // nor held to the field count
      {"q,a\n\"open", failure, 1},  // running out inside quotes is no quote fault
      {"q,a\n\"x\"", failure, 1},
      {"q,a\r", failure, 0},
      {"q,a\nq\"2", "parse error on line 2, column 1: bare \" in non-quoted-field", 1},
      {"\"a\"b", "parse error on line 1, column 2: extraneous or missing \" in quoted-field", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.before));
    Parsed p = Parse(c.before, failure);
    EXPECT_EQ(p.error, c.error);
    EXPECT_EQ(p.records.size(), c.recordsBefore);
  }
}

TEST(ExactReader, HasNoLimitOnLineOrFieldLength) {
  // Both fields are longer than 65535 bytes in the text, so a length kept in 16 bits would show.
  std::string question(100000, 'q');
  std::string answer(70000, '"');  // doubled: 35000 quotes
  Parsed p = Parse(question + ",\"" + answer + "\"\n");
  ASSERT_EQ(p.error, "");
  ASSERT_EQ(p.records.size(), 1u);
  EXPECT_EQ(p.records[0][0], question);
  EXPECT_EQ(p.records[0][1], std::string(35000, '"'));
}

// The text may be part of a larger block: nothing beyond its end is looked at,
// not even a line feed that would complete a carriage return at its end.
TEST(ExactReader, ReadsNothingPastTheEndOfItsText) {
  for (std::string block : {"\"q\"\r\n", "q,a\r\n", "q,\"a\"\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(block));
    // One byte short, so the text ends in the carriage return and the line feed lies just past it.
    // The carriage return is then dropped as at any text's end, and the field is "q" or "a"
    // without it.
    csv::ExactReader r(std::span<char>(block.data(), block.size() - 1));
    ASSERT_EQ(r.Next(), csv::Outcome::Record);
    EXPECT_EQ(r.Fields().back(), block.find(',') == std::string::npos ? "q" : "a");
    EXPECT_EQ(r.Next(), csv::Outcome::NoMore);
  }
  // Cut short by a read failure, the carriage return after a closing quote
  // does not end the line: it is a fault, whatever byte follows the text.
  std::string block = "\"q\"\r\n";
  // The same four bytes gave a record in the first round of the loop above; only the read failure
  // differs. Column 2 is the closing quote.
  csv::ExactReader r(std::span<char>(block.data(), 4), "read q.csv: input/output error");
  ASSERT_EQ(r.Next(), csv::Outcome::Error);
  EXPECT_EQ(r.Error(), "parse error on line 1, column 2: extraneous or missing \" in quoted-field");
}

TEST(ExactReader, CountsLinesAcrossRecordsThatSpanLines) {
  std::string text = "a,b\n\n\"x\ny\",z\n\nc,d\n";
  csv::ExactReader r(text);
  std::vector<std::int64_t> starts;
  while (r.Next() == csv::Outcome::Record) starts.push_back(r.StartLine());
  EXPECT_EQ(starts, (std::vector<std::int64_t>{1, 3, 6}));
}

// Short inputs made mostly of the bytes that matter to the syntax, in every
// order, against the slow reader that follows the rules line by line: the same
// records, or the same error, whole and cut short by a read failure.
TEST(ExactReader, AgreesWithTheLiteralReader) {
  // Some pieces are broken on purpose: one is the first two bytes of a three-byte character,
  // another a byte that UTF-8 has no use for. They put the column count of an error to the test.
  const std::string_view pieces[] = {
      "\"",
      "\"",
      ",",
      ",",
      "\r",
      "\n",
      "\r\n",
      "a",
      " ",
      "\"\"",
      "\xC3\xA9",
      "\xE2\x82\xAC",
      "\xE2\x82",
      "\xFF",
      "\xEF\xBB\xBF",
      "q,a\n",
      "\"x\ny\",z\n",
      // Long pieces, so that many inputs fill whole blocks of 64 bytes, which
      // each scan classifies in its own way.
      "0123456789012345678901234567890123456789",
      "\"a quoted field, with \"\"quotes\"\" and\r\na line break\",b\n",
  };
  const std::string failure = "read q.csv: input/output error";
  test_support::PieceTexts texts(pieces, 2026, 9);
  for (int n = 0; n < 5000; ++n) {
    std::string text = texts.Next();
    SCOPED_TRACE(testing::PrintToString(text));
    for (const auto& readError : {std::optional<std::string>(), std::optional(failure)}) {
      test_support::ReferenceResult want = test_support::ReferenceRead(text, readError);
      // Parse works on its own copy, so the second round starts from the same text whatever the
      // reader did to its bytes.
      Parsed got = Parse(text, readError);
      // The error is compared first, as it tells more than a difference in records. An assertion
      // ends the test at the first text that differs, and the trace prints that text.
      ASSERT_EQ(got.error, want.error.value_or("")) << "read failure: " << readError.has_value();
      ASSERT_EQ(got.records, want.records) << "read failure: " << readError.has_value();
    }
  }
}

}  // namespace
