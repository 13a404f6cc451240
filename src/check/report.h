#pragma once

// The findings of quiz-check written out, in one of the formats tools read:
// lines as compilers write them, JSON Lines, SARIF, or the workflow commands
// that a CI runner turns into annotations. Every format streams: a finding is
// written as it comes, and nothing is held but a buffer of output.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "platform/io.h"

namespace check {

enum class Format { Text, Json, Sarif, Github };

// What the summary of one file says.
struct FileSummary {
  std::uint64_t problems = 0;  // read, up to an error
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
  bool refused = false;  // the quiz refuses the file, or cannot read it
};

// Writes findings to a writer in large pieces. Not thread-safe.
class Report {
 public:
  // writeFailed is called with the failure's text when a write fails; it
  // should not return.
  Report(Format format, platform::Writer& out, std::function<void(const std::string&)> writeFailed);
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // The findings of file follow, named so in the report.
  void StartFile(std::string_view file);
  void Add(const Finding& f);
  // The file's summary, after its findings.
  void Summarize(const FileSummary& summary);
  // Ends the output (a SARIF document's closing) and writes out the buffer.
  void Finish();

 private:
  // Where n more bytes can be written, the buffer written out first when it
  // has not room for them, and grown when it never could.
  char* Room(std::size_t n);
  void Put(std::string_view s);
  void Flush();

  Format format;
  platform::Writer& out;
  std::function<void(const std::string&)> writeFailed;
  std::vector<char> buffer;
  std::size_t used = 0;
  // The file's name as each format writes it: as it is, as a JSON string, as
  // a workflow command's property, or as a URI in a JSON string.
  std::string nameForFormat;
  bool firstResult = true;
};

// s as a JSON string, quotes included. Bytes that are not part of valid UTF-8
// are written as the escapes \udc80 to \udcff, as Python reads and writes
// file names that are not UTF-8: lossless, os.fsencode gives the bytes back.
[[nodiscard]] std::string JsonString(std::string_view s);

// s as a line of text shows it, whatever it holds, so that no reader can
// take it for more lines or a terminal for its commands: a backslash, the
// control characters (C0, DEL and C1) and the bytes that are not part of
// valid UTF-8 written as escapes (\\, \n, \r, \t, \xHH, \u0085); s
// itself where it holds none.
[[nodiscard]] std::string TextName(std::string_view s);

// s as a workflow command's message: %, CR, LF and every other control
// character escaped; as a property, : and , too.
[[nodiscard]] std::string GithubMessage(std::string_view s);
[[nodiscard]] std::string GithubProperty(std::string_view s);

// A path as a URI reference: relative to the working directory as given, or
// an absolute file: URI; every byte but the unreserved ones and / written
// as %XX.
[[nodiscard]] std::string PathUri(std::string_view path);

}  // namespace check
