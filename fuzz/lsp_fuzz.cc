// Any bytes as what a client sends quiz-check's language server: the
// server answers each message it reads with framed JSON, whatever it
// reads, and its state survives anything; a message it could not read is
// told, and the next is read.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lsp/message.h"
#include "lsp/server.h"
#include "support/fuzz_check.h"
#include "support/streams.h"

using test_support::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  static const cli::Settings settings;
  // The bytes as they come, and framed as one message after an initialize.
  for (int framed = 0; framed < 2; ++framed) {
    std::string stream = input;
    if (framed == 1) {
      stream =
          lsp::Framed(
              R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{}}})") +
          lsp::Framed(input);
    }
    test_support::StringReader in(stream);
    lsp::Server server(
        settings,
        [](const std::string& body) {
          Check(!nlohmann::json::parse(body, nullptr, false).is_discarded());
        },
        [](const std::string&) {});
    lsp::MessageReader reader(in, 1 << 16);
    std::string body, fault;
    for (int messages = 0; messages < 64; ++messages) {
      lsp::MessageReader::Got got = reader.Next(body, fault);
      if (got == lsp::MessageReader::Got::End) break;
      if (got == lsp::MessageReader::Got::Fault) {
        Check(!fault.empty());
        server.Fault(fault);
        continue;
      }
      server.Handle(body);
      if (server.ExitStatus()) break;
      server.CheckChanged();
    }
  }
  return 0;
}
