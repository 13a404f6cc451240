#include "lsp/message.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace lsp {

namespace {

constexpr std::size_t Block = std::size_t{1} << 16;
// A header longer than this is none: it is dropped as it comes, but for
// its last bytes, and told as a fault once its end is found.
constexpr std::size_t MostHeader = std::size_t{1} << 16;

// A header field's name, compared as HTTP compares them: in any case.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool MessageReader::Fill(std::string& fault) {
  // What is taken goes first, so that the buffer holds one message at most.
  buffer.erase(0, start);
  start = 0;
  std::size_t had = buffer.size();
  buffer.resize(had + Block);
  platform::ReadResult r = in.Read({buffer.data() + had, Block});
  buffer.resize(had + r.count);
  if (r.error) fault = *r.error;
  return r.count > 0;
}

MessageReader::Got MessageReader::Next(std::string& body, std::string& fault) {
  fault.clear();
  // The header: up to an empty line.
  std::size_t end;
  std::size_t scanned = 0;  // of what follows start: holds no empty line's start
  bool overlong = false;
  while ((end = buffer.find("\r\n\r\n", start + scanned)) == std::string::npos) {
    std::size_t held = buffer.size() - start;
    scanned = held < 3 ? 0 : held - 3;
    if (scanned > MostHeader) {
      start += scanned;
      scanned = 0;
      overlong = true;
    }
    if (!Fill(fault)) {
      if (fault.empty() && start < buffer.size()) fault = "the input ends inside a header";
      start = buffer.size();
      return Got::End;
    }
  }
  std::string_view header(buffer.data() + start, end - start);
  start = end + 4;
  if (overlong || header.size() > MostHeader) {
    fault = "a header longer than " + std::to_string(MostHeader) + " bytes";
    return Got::Fault;
  }
  std::optional<std::size_t> length;
  bool bad = false;
  while (!header.empty()) {
    std::string_view line = header.substr(0, header.find("\r\n"));
    header.remove_prefix(std::min(header.size(), line.size() + 2));
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !SameName(line.substr(0, colon), "Content-Length")) {
      continue;
    }
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    std::size_t n = 0;
    auto [past, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (error != std::errc() || past != value.data() + value.size() || value.empty()) {
      bad = true;
    } else {
      length = n;
    }
  }
  if (bad || !length) {
    fault = bad ? "a Content-Length that is not a number" : "a header without a Content-Length";
    return Got::Fault;
  }
  // A body too large is read past, not kept.
  bool kept = *length <= largest;
  std::size_t left = *length;
  body.clear();
  if (kept) body.reserve(*length);
  for (;;) {
    std::size_t here = std::min(left, buffer.size() - start);
    if (kept) body.append(buffer, start, here);
    start += here;
    left -= here;
    if (left == 0) break;
    if (!Fill(fault)) {
      if (fault.empty()) fault = "the input ends inside a message's body";
      return Got::End;
    }
  }
  if (!kept) {
    body.clear();
    fault = "a message of " + std::to_string(*length) + " bytes, more than the " +
            std::to_string(largest) + " a message may have";
    return Got::Fault;
  }
  return Got::Message;
}

std::string Framed(std::string_view body) {
  std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  message.append(body);
  return message;
}

}  // namespace lsp
