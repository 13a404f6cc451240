/*
 * Feeds byte streams to a MessageReader through a StringReader and checks what comes out. Steps
 * calls Next until the stream ends and turns each outcome into a line of text, so that a case is a
 * stream and the lines expected of it. The same cases run with two read sizes, as buffering must
 * not show in the results. Separate tests cover a failing read, HasMore between messages and the
 * header Framed writes.
 */
#include "lsp/message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/streams.h"

namespace lsp {
namespace {

using test_support::StringReader;

// What a reader makes of a stream, one step a line: "message: BODY",
// "fault: WHY" or "end" (with why, where it is told).
std::vector<std::string> Steps(StringReader& in, std::size_t largest = 64) {
  MessageReader reader(in, largest);
  std::vector<std::string> steps;
  // Both strings serve all the calls: a clean end after a fault gives a bare "end" only if Next
  // empties fault and does not leave the earlier text in it.
  std::string body, fault;
  // The bound keeps a reader that never reports the end from hanging the test; the longest case
  // below takes five steps.
  for (int i = 0; i < 20; ++i) {
    switch (reader.Next(body, fault)) {
      case MessageReader::Got::Message: steps.push_back("message: " + body); break;
      case MessageReader::Got::Fault: steps.push_back("fault: " + fault); break;
      case MessageReader::Got::End:
        steps.push_back(fault.empty() ? "end" : "end: " + fault);
        return steps;
    }
  }
  return steps;
}

TEST(MessageReader, ReadsEachMessageAndGoesOnAfterAFault) {
  struct Case {
    std::string what, stream;
    std::vector<std::string> steps;
  };
  // Bodies are held to the 64 bytes Steps passes by default: 64 pass, 70 are a fault. The header
  // limit leaves out the line ends that close the header: "X: " and 65533 more bytes make 65536,
  // still allowed, and one more is too long.
  const std::vector<Case> cases = {
      {"two messages, one header in any case and with blanks around its value",
       "Content-Length: 2\r\n\r\n{}content-length:  3 \r\nContent-Type: x\r\n\r\n[1]",
       {"message: {}", "message: [1]", "end"}},
      {"an empty body", "Content-Length: 0\r\n\r\n", {"message: ", "end"}},
      {"no length",
       "Content-Type: x\r\nContent-Len: 1\r\n\r\nContent-Length: 1\r\n\r\n1",
       {"fault: a header without a Content-Length", "message: 1", "end"}},
      {"an empty header, first and after a message",
       "\r\n\r\nContent-Length: 1\r\n\r\n1\r\n\r\nContent-Length: 1\r\n\r\n2",
       {"fault: a header without a Content-Length", "message: 1",
        "fault: a header without a Content-Length", "message: 2", "end"}},
      {"a length that is not a number",
       "Content-Length: 1x\r\n\r\nContent-Length: 1\r\n\r\n1",
       {"fault: a Content-Length that is not a number", "message: 1", "end"}},
      {"a length that is empty, or negative",
       "Content-Length:\r\n\r\nContent-Length: -1\r\n\r\n",
       {"fault: a Content-Length that is not a number",
        "fault: a Content-Length that is not a number", "end"}},
      {"a header line without a colon",
       "junk\r\nContent-Length: 1\r\n\r\n1",
       {"message: 1", "end"}},
      {"a body as large as a message may be",
       "Content-Length: 64\r\n\r\n" + std::string(64, 'x'),
       {"message: " + std::string(64, 'x'), "end"}},
      {"a body larger than any message may be, read past",
       "Content-Length: 70\r\n\r\n" + std::string(70, 'x') + "Content-Length: 1\r\n\r\n1",
       {"fault: a message of 70 bytes, more than the 64 a message may have", "message: 1", "end"}},
      {"the end inside a header", "Content-Length: 1\r\n", {"end: the input ends inside a header"}},
      {"a header as long as any may be",
       "X: " + std::string(65533, 'x') + "\r\n\r\nContent-Length: 1\r\n\r\n1",
       {"fault: a header without a Content-Length", "message: 1", "end"}},
      // Dropped as it comes but for its last bytes, which here start its end.
      {"a header a byte longer",
       "X: " + std::string(65534, 'x') + "\r\n\r\nContent-Length: 1\r\n\r\n1",
       {"fault: a header longer than 65536 bytes", "message: 1", "end"}},
      {"a header far longer",
       "X: " + std::string(200000, 'x') + "\r\n\r\nContent-Length: 1\r\n\r\n1",
       {"fault: a header longer than 65536 bytes", "message: 1", "end"}},
      {"the end inside a body",
       "Content-Length: 9\r\n\r\n{}",
       {"end: the input ends inside a message's body"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Whole, and a byte a read, so that every part is read across refills.
    for (std::size_t chunk : {SIZE_MAX, std::size_t{1}}) {
      StringReader in(c.stream, chunk);
      EXPECT_EQ(Steps(in), c.steps);
    }
  }
}

TEST(MessageReader, AFailureToReadIsTheEnd) {
  std::string stream = "Content-Length: 2\r\n\r\n{}Content-Length: 2\r\n\r\n{";
  // The stream is 45 bytes, its second message starting at 23. 44 falls on that message's body, 33
  // ten bytes into its header; at both, the failure's own text is expected, not that the input was
  // cut short.
  for (std::size_t at : {stream.size() - 1, stream.size() - 12}) {
    StringReader in(stream);
    in.FailAt(at, "read standard input: input/output error");
    EXPECT_EQ(Steps(in), (std::vector<std::string>{
                             "message: {}", "end: read standard input: input/output error"}));
  }
}

TEST(MessageReader, KnowsWhenMoreIsReadAlready) {
  StringReader in("Content-Length: 1\r\n\r\n1Content-Length: 1\r\n\r\n2");
  MessageReader reader(in);
  std::string body, fault;
  ASSERT_EQ(reader.Next(body, fault), MessageReader::Got::Message);
  // The first Next has buffered bytes of the second message too; taking that one leaves nothing,
  // so the answer turns false. Serve puts off its checks while this is true.
  EXPECT_TRUE(reader.HasMore());
  ASSERT_EQ(reader.Next(body, fault), MessageReader::Got::Message);
  EXPECT_FALSE(reader.HasMore());
}

TEST(Framed, GivesTheBodyItsLength) {
  // The length counts bytes, not characters: é takes two in UTF-8, so seven characters make 8.
  EXPECT_EQ(Framed("{\"é\":1}"), "Content-Length: 8\r\n\r\n{\"é\":1}");
}

}  // namespace
}  // namespace lsp
