#include "lsp/server.h"

#include <poll.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "check/check.h"
#include "fix/fix.h"
#include "lsp/message.h"
#include "utf8/utf8.h"

namespace lsp {

using json = nlohmann::json;

namespace {

// The protocol's error codes.
constexpr int ParseError = -32700;
constexpr int InvalidRequest = -32600;
constexpr int MethodNotFound = -32601;
constexpr int InvalidParams = -32602;
constexpr int ServerNotInitialized = -32002;

// A document's diagnostics beyond these are not sent: a client shows no
// more to anyone, and the server's memory stays its text and a little.
constexpr std::size_t MostDiagnostics = 1000;

// A waiting client may send more changes: they are taken before a check,
// as long as one follows within this time.
constexpr int QuietMs = 30;

// A document's text as a stream, read in order or at offsets.
class TextReader final : public platform::Reader {
 public:
  explicit TextReader(std::string_view text) : text(text) {}
  platform::ReadResult Read(std::span<char> buf) override {
    std::size_t n = std::min(buf.size(), text.size() - position);
    text.copy(buf.data(), n, position);
    position += n;
    return {n, std::nullopt};
  }
  std::optional<std::uint64_t> SizeHint() override { return text.size(); }
  std::optional<platform::ReadResult> ReadAt(std::span<char> buf, std::uint64_t offset) override {
    if (offset >= text.size() - position) return platform::ReadResult{};
    std::size_t from = position + static_cast<std::size_t>(offset);
    std::size_t n = std::min(buf.size(), text.size() - from);
    text.copy(buf.data(), n, from);
    return platform::ReadResult{n, std::nullopt};
  }
  bool ReadsAtOffsets() override { return true; }
  [[nodiscard]] std::string_view Name() const override { return "the document"; }

 private:
  std::string_view text;
  std::size_t position = 0;
};

// Takes what a fix writes.
class StringOutput final : public fix::Output {
 public:
  void Same(std::string_view bytes) override { text.append(bytes); }
  void Changed(std::string_view before, std::string_view after) override {
    (void)before;  // gone from the document
    text.append(after);
  }
  std::string text;
};

json Range(Position from, Position to) {
  return {{"start", {{"line", from.line}, {"character", from.character}}},
          {"end", {{"line", to.line}, {"character", to.character}}}};
}

Position PositionIn(const json& at) {
  return {at.at("line").get<std::int64_t>(), at.at("character").get<std::int64_t>()};
}

bool Before(Position a, Position b) {
  return a.line < b.line || (a.line == b.line && a.character < b.character);
}

// Whether a name is a problem file's: it ends in .csv, in any case.
bool IsProblemFile(std::string_view uri, std::string_view language) {
  if (language == "csv") return true;
  if (uri.size() < 4) return false;
  std::string end(uri.substr(uri.size() - 4));
  std::transform(end.begin(), end.end(), end.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return end == ".csv";
}

// The path a file: URI names, its %XX escapes read; nullopt for another scheme.
std::optional<std::string> PathOf(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (!uri.starts_with(scheme)) return std::nullopt;
  uri.remove_prefix(scheme.size());
  // A host before the path: only the local one is ours.
  if (!uri.starts_with('/')) {
    if (!uri.starts_with("localhost/")) return std::nullopt;
    uri.remove_prefix(9);
  }
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if (uri[i] == '%' && i + 2 < uri.size() + 0 && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
      path += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
      i += 2;
    } else {
      path += uri[i];
    }
  }
  return path;
}

}  // namespace

// One diagnostic as it was sent, kept for quick fixes and hover.
struct Sent {
  check::Rule rule;
  Position from, to;
  struct Change {
    Position from, to;
    std::string text;
  };
  std::vector<Change> changes;
};

struct Document {
  std::string text;
  std::optional<std::int64_t> version;
  bool changed = true;
  std::vector<Sent> sent;
};

struct Server::State {
  std::function<void(const std::string&)> send, log;
  bool initialized = false, shuttingDown = false;
  Encoding encoding = Encoding::Utf16;
  std::map<std::string, Document, std::less<>> documents;
  std::unique_ptr<cli::Configs> configs = std::make_unique<cli::Configs>(std::nullopt, false);

  void Reply(const json& id, json result) const {
    send(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}.dump(
        -1, ' ', false, json::error_handler_t::replace));
  }
  void Error(const json& id, int code, const std::string& message) const {
    send(json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}}
             .dump(-1, ' ', false, json::error_handler_t::replace));
  }
  void Notify(const std::string& method, json params) const {
    send(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}.dump(
        -1, ' ', false, json::error_handler_t::replace));
  }
  // Logs to the client and to standard error.
  void Log(const std::string& text) const {
    log("quiz-check: " + text);
    if (initialized) Notify("window/logMessage", {{"type", 2}, {"message", text}});
  }

  json Initialize(const json& params);
  void Open(const json& params);
  void Change(const json& params);
  void Close(const json& params);
  json CodeActions(const json& params);
  json Hover(const json& params);
  void Check(const std::string& uri, Document& document) const;
  // The settings a document is checked with: those of its file's nearest
  // configuration, where it is a file.
  cli::FileSettings SettingsOf(const std::string& uri) const;
};

json Server::State::Initialize(const json& params) {
  initialized = true;
  // UTF-8 where the client takes it, then code points; UTF-16 otherwise.
  encoding = Encoding::Utf16;
  const json* general = nullptr;
  if (params.contains("capabilities") && params["capabilities"].contains("general")) {
    general = &params["capabilities"]["general"];
  }
  if (general && general->contains("positionEncodings") &&
      (*general)["positionEncodings"].is_array()) {
    const json& offered = (*general)["positionEncodings"];
    auto offers = [&](std::string_view name) {
      return std::any_of(offered.begin(), offered.end(), [&](const json& e) {
        return e.is_string() && e.get<std::string>() == name;
      });
    };
    if (offers("utf-8")) {
      encoding = Encoding::Utf8;
    } else if (offers("utf-32")) {
      encoding = Encoding::Utf32;
    }
  }
  static constexpr const char* Names[] = {"utf-8", "utf-16", "utf-32"};
  return {{"capabilities",
           {{"positionEncoding", Names[static_cast<std::size_t>(encoding)]},
            {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", true}}},
            {"codeActionProvider", {{"codeActionKinds", {"quickfix", "source.fixAll.quiz-check"}}}},
            {"hoverProvider", true}}},
          {"serverInfo", {{"name", "quiz-check"}, {"version", QUIZ_VERSION}}}};
}

void Server::State::Open(const json& params) {
  const json& td = params.at("textDocument");
  std::string uri = td.at("uri").get<std::string>();
  std::string language = td.value("languageId", "");
  if (!IsProblemFile(uri, language)) return;
  Document& document = documents[uri];
  document.text = td.at("text").get<std::string>();
  document.version = td.contains("version") && td["version"].is_number_integer()
                         ? std::optional(td["version"].get<std::int64_t>())
                         : std::nullopt;
  document.changed = true;
}

void Server::State::Change(const json& params) {
  std::string uri = params.at("textDocument").at("uri").get<std::string>();
  auto found = documents.find(uri);
  if (found == documents.end()) {
    Log("a change to " + uri + ", which is not open, is ignored");
    return;
  }
  Document& document = found->second;
  for (const json& change : params.at("contentChanges")) {
    std::string text = change.at("text").get<std::string>();
    if (!change.contains("range")) {
      document.text = std::move(text);
      continue;
    }
    const json& range = change["range"];
    std::size_t from = OffsetOf(document.text, PositionIn(range.at("start")), encoding);
    std::size_t to = OffsetOf(document.text, PositionIn(range.at("end")), encoding);
    if (to < from) std::swap(from, to);
    document.text.replace(from, to - from, text);
  }
  const json& changed = params["textDocument"];
  document.version = changed.contains("version") && changed["version"].is_number_integer()
                         ? std::optional(changed["version"].get<std::int64_t>())
                         : std::nullopt;
  document.changed = true;
}

void Server::State::Close(const json& params) {
  std::string uri = params.at("textDocument").at("uri").get<std::string>();
  if (documents.erase(uri) == 0) return;
  Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
}

cli::FileSettings Server::State::SettingsOf(const std::string& uri) const {
  std::optional<std::string> path = PathOf(uri);
  if (!path) return cli::Apply({}, nullptr, "");
  std::string folder = cli::FolderOf(*path);
  std::string at = folder + path->substr(path->rfind('/') + 1);
  std::string error;
  std::shared_ptr<const cli::Config> config = configs->For(folder, error);
  if (!error.empty()) Log(error + "; checking " + uri + " without it");
  return cli::Apply({}, config, at);
}

void Server::State::Check(const std::string& uri, Document& document) const {
  document.changed = false;
  document.sent.clear();
  cli::FileSettings settings = SettingsOf(uri);
  Positions positions(document.text, encoding);
  TextReader reader(document.text);
  json diagnostics = json::array();
  std::size_t more = 0;
  check::Check(
      reader,
      [&](const check::Finding& f) {
        if (!settings.reported.Has(f.rule)) return;
        // A note says more of the diagnostic before it.
        if (f.severity == check::Severity::Note && !diagnostics.empty() && f.line > 0 &&
            document.sent.back().rule == f.rule) {
          Position from = positions.Of(f.line, f.column);
          Position to = positions.Of(f.end.line, f.end.column);
          diagnostics.back()["relatedInformation"] = json::array(
              {{{"location", {{"uri", uri}, {"range", Range(from, to)}}}, {"message", f.text}}});
          return;
        }
        if (diagnostics.size() == MostDiagnostics) {
          ++more;
          return;
        }
        Sent sent{f.rule, positions.Of(f.line, f.column), {}, {}};
        sent.to = f.line > 0 ? positions.Of(f.end.line, f.end.column) : sent.from;
        for (const check::Edit& e : f.fix.edits) {
          sent.changes.push_back({positions.Of(e.from.line, e.from.column),
                                  positions.Of(e.to.line, e.to.column), e.text});
        }
        static constexpr int Severities[] = {1, 2, 3};
        diagnostics.push_back({{"range", Range(sent.from, sent.to)},
                               {"severity", Severities[static_cast<std::size_t>(f.severity)]},
                               {"code", check::InfoOf(f.rule).name},
                               {"source", "quiz-check"},
                               {"message", f.text}});
        document.sent.push_back(std::move(sent));
      },
      {}, {.ends = true});
  if (more > 0) {
    Log(uri + ": " + std::to_string(more) + " more findings than the " +
        std::to_string(MostDiagnostics) + " shown");
  }
  json params = {{"uri", uri}, {"diagnostics", std::move(diagnostics)}};
  if (document.version) params["version"] = *document.version;
  Notify("textDocument/publishDiagnostics", std::move(params));
}

json Server::State::CodeActions(const json& params) {
  std::string uri = params.at("textDocument").at("uri").get<std::string>();
  auto found = documents.find(uri);
  json actions = json::array();
  if (found == documents.end()) return actions;
  Document& document = found->second;
  if (document.changed) Check(uri, document);
  Position from = PositionIn(params.at("range").at("start"));
  Position to = PositionIn(params["range"].at("end"));
  // What the client asks for: a kind, or one it starts.
  std::vector<std::string> only;
  if (params.contains("context") && params["context"].contains("only")) {
    for (const json& kind : params["context"]["only"]) only.push_back(kind.get<std::string>());
  }
  auto wanted = [&](std::string_view kind) {
    return only.empty() || std::any_of(only.begin(), only.end(), [&](const std::string& k) {
             return kind == k || kind.starts_with(k + ".");
           });
  };
  if (wanted("quickfix")) {
    for (const Sent& s : document.sent) {
      if (s.changes.empty() || Before(to, s.from) || Before(s.to, from)) continue;
      json edits = json::array();
      for (const Sent::Change& c : s.changes) {
        edits.push_back({{"range", Range(c.from, c.to)}, {"newText", c.text}});
      }
      actions.push_back({{"title", "Fix: " + std::string(check::InfoOf(s.rule).summary)},
                         {"kind", "quickfix"},
                         {"diagnostics", json::array({{{"range", Range(s.from, s.to)},
                                                       {"code", check::InfoOf(s.rule).name},
                                                       {"source", "quiz-check"}}})},
                         {"edit", {{"changes", {{uri, std::move(edits)}}}}}});
    }
  }
  if (wanted("source.fixAll.quiz-check")) {
    // What --fix would write, as one edit of the whole document.
    TextReader reader(document.text);
    StringOutput fixed;
    cli::FileSettings settings = SettingsOf(uri);
    if (fix::FixText(reader, settings.reported, fixed).outcome == fix::Fixed::Outcome::Changed) {
      std::int64_t lines = std::count(document.text.begin(), document.text.end(), '\n');
      Positions positions(document.text, encoding);
      std::string_view last(document.text);
      last.remove_prefix(last.rfind('\n') == std::string_view::npos ? 0 : last.rfind('\n') + 1);
      Position end = positions.Of(lines + 1, static_cast<std::int64_t>(utf8::Count(last)) + 1);
      actions.push_back(
          {{"title", "Fix all that quiz-check --fix fixes"},
           {"kind", "source.fixAll.quiz-check"},
           {"edit",
            {{"changes",
              {{uri, json::array({{{"range", Range({0, 0}, end)}, {"newText", fixed.text}}})}}}}}});
    }
  }
  return actions;
}

json Server::State::Hover(const json& params) {
  std::string uri = params.at("textDocument").at("uri").get<std::string>();
  auto found = documents.find(uri);
  if (found == documents.end()) return nullptr;
  Document& document = found->second;
  if (document.changed) Check(uri, document);
  Position at = PositionIn(params.at("position"));
  for (const Sent& s : document.sent) {
    bool inside = !Before(at, s.from) && (Before(at, s.to) || (s.from.line == s.to.line &&
                                                               s.from.character == s.to.character &&
                                                               at.line == s.from.line));
    if (!inside) continue;
    return {
        {"contents", {{"kind", "plaintext"}, {"value", check::Explanation(check::InfoOf(s.rule))}}},
        {"range", Range(s.from, s.to)}};
  }
  return nullptr;
}

Server::Server(std::function<void(const std::string&)> send,
               std::function<void(const std::string&)> log)
    : state(std::make_unique<State>()) {
  state->send = std::move(send);
  state->log = std::move(log);
}

Server::~Server() = default;

void Server::Fault(const std::string& fault) {
  state->log("quiz-check: " + fault);
  state->Error(nullptr, ParseError, fault);
}

void Server::Handle(std::string_view body) {
  State& s = *state;
  json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    s.log("quiz-check: a message that is not JSON");
    s.Error(nullptr, ParseError, "the message is not JSON");
    return;
  }
  if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
    // A response to a request of ours (there are none) or no message at all.
    if (message.is_object() && (message.contains("result") || message.contains("error"))) return;
    s.Error(message.is_object() && message.contains("id") ? message["id"] : json(), InvalidRequest,
            "a message without a method");
    return;
  }
  std::string method = message["method"].get<std::string>();
  bool request = message.contains("id");
  json id = request ? message["id"] : json();
  json params = message.contains("params") ? message["params"] : json::object();
  if (method == "exit") {
    exitStatus = s.shuttingDown ? 0 : 1;
    return;
  }
  if (!s.initialized && method != "initialize") {
    if (request) s.Error(id, ServerNotInitialized, "the server is not initialized yet");
    return;
  }
  if (s.shuttingDown) {
    if (request) s.Error(id, InvalidRequest, "the server is shutting down");
    return;
  }
  try {
    if (method == "initialize") {
      if (s.initialized) {
        s.Error(id, InvalidRequest, "the server is initialized already");
      } else {
        s.Reply(id, s.Initialize(params));
      }
    } else if (method == "shutdown") {
      s.shuttingDown = true;
      s.Reply(id, nullptr);
    } else if (method == "textDocument/didOpen") {
      s.Open(params);
    } else if (method == "textDocument/didChange") {
      s.Change(params);
    } else if (method == "textDocument/didSave") {
      auto found = s.documents.find(params.at("textDocument").at("uri").get<std::string>());
      if (found != s.documents.end()) found->second.changed = true;
    } else if (method == "textDocument/didClose") {
      s.Close(params);
    } else if (method == "workspace/didChangeWatchedFiles") {
      // A configuration may have changed: every file is read again.
      s.configs = std::make_unique<cli::Configs>(std::nullopt, false);
      for (auto& [uri, document] : s.documents) document.changed = true;
    } else if (method == "textDocument/codeAction" && request) {
      s.Reply(id, s.CodeActions(params));
    } else if (method == "textDocument/hover" && request) {
      s.Reply(id, s.Hover(params));
    } else if (request) {
      s.Error(id, MethodNotFound, "no method " + method);
    }
  } catch (const json::exception& e) {
    if (request) {
      s.Error(id, InvalidParams,
              std::string("the parameters are not as ") + method + " takes: " + e.what());
    } else {
      s.Log(std::string("the parameters are not as ") + method + " takes: " + e.what());
    }
  }
}

void Server::CheckChanged() {
  for (auto& [uri, document] : state->documents) {
    if (document.changed) state->Check(uri, document);
  }
}

int Serve(platform::Reader& in, platform::Writer& out, platform::Writer& err, int inFd) {
  bool outputFailed = false;
  Server server(
      [&](const std::string& body) {
        if (!outputFailed && out.Write(Framed(body))) outputFailed = true;
      },
      [&](const std::string& text) { (void)err.Write(text + "\n"); });
  MessageReader reader(in);
  std::string body, fault;
  for (;;) {
    MessageReader::Got got = reader.Next(body, fault);
    if (got == MessageReader::Got::End) return 1;  // no exit asked for
    if (got == MessageReader::Got::Fault) {
      server.Fault(fault);
      if (reader.HasMore()) continue;
    } else {
      server.Handle(body);
    }
    if (std::optional<int> status = server.ExitStatus()) return *status;
    if (outputFailed) return 1;
    if (reader.HasMore()) continue;
    pollfd p{inFd, POLLIN, 0};
    if (inFd >= 0 && poll(&p, 1, QuietMs) > 0) continue;
    server.CheckChanged();
  }
}

}  // namespace lsp
