#pragma once

// How each format writes a text that may hold anything: a name, the file's
// bytes, the system's words.

#include <string>
#include <string_view>

#include "report/buffer.h"

namespace report {

// s as a JSON string, quotes included. Bytes that are not part of valid UTF-8
// are written as the escapes \udc80 to \udcff, as Python reads and writes
// file names that are not UTF-8: lossless, os.fsencode gives the bytes back.
[[nodiscard]] std::string JsonString(std::string_view s);
// The same inside a JSON string, without the quotes.
void PutJson(Buffer& out, std::string_view s);

// s as a line of text shows it, whatever it holds, so that no reader can
// take it for more lines or a terminal for its commands: a backslash, the
// control characters (C0, DEL and C1) and the bytes that are not part of
// valid UTF-8 written as escapes (\\, \n, \r, \t, \xHH, \u0085); s
// itself where it holds none.
[[nodiscard]] std::string TextName(std::string_view s);
void PutText(Buffer& out, std::string_view s);

// s as a workflow command's message: %, CR, LF and every other control
// character escaped; as a property, : and , too.
[[nodiscard]] std::string GithubMessage(std::string_view s);
[[nodiscard]] std::string GithubProperty(std::string_view s);
void PutGithubMessage(Buffer& out, std::string_view s);

// A path as a URI reference: relative to the working directory as given, or
// an absolute file: URI; every byte but the unreserved ones and / written
// as %XX.
[[nodiscard]] std::string PathUri(std::string_view path);

}  // namespace report
