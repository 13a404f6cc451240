#pragma once

// quiz-check as a language server: the problem files a client has open,
// checked as they are typed, with the command line's checks, texts and
// configuration files; quick fixes for the findings that carry one, a fix
// of all of them, and each rule's explanation on hover.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "check_cli/command_line.h"
#include "platform/io.h"

namespace lsp {

class Server {
 public:
  // Checks with the command line's settings (its rules, its configuration
  // file or none, its baseline), which must outlive the server. send takes
  // each message's body, to be framed and written; log takes what is
  // logged beside the protocol (standard error).
  Server(const cli::Settings& settings, std::function<void(const std::string&)> send,
         std::function<void(const std::string&)> log);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Handles one message's body, a JSON text or not.
  void Handle(std::string_view body);
  // Tells the client of a fault of the framing, as a parse error.
  void Fault(const std::string& fault);
  // Checks the documents that changed since they were last checked, and
  // publishes their diagnostics: called once the messages at hand are
  // handled, so that a burst of changes is checked once.
  void CheckChanged();

  // The exit status once the client has asked the server to exit: 0 after
  // a shutdown, 1 without.
  [[nodiscard]] std::optional<int> ExitStatus() const { return exitStatus; }

 private:
  struct State;
  std::unique_ptr<State> state;
  std::optional<int> exitStatus;
};

// Serves the protocol over in and out until the client asks it to exit or
// the input ends; returns the exit status.
[[nodiscard]] int Serve(const cli::Settings& settings, platform::Reader& in, platform::Writer& out,
                        platform::Writer& err, int inFd);

}  // namespace lsp
