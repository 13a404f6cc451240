#include "lsp/server.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "check/check.h"
#include "check_cli/baseline.h"
#include "fix/fix.h"
#include "lsp/message.h"
#include "lsp/positions.h"
#include "platform/held_text.h"
#include "platform/process.h"
#include "report/escape.h"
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

// Changes that come while a document is checked are all taken before it is
// checked again; beyond those, a client's messages that follow within this
// time (one edit sent as several) are taken before a check too.
constexpr int QuietMs = 5;

constexpr std::string_view FixAll = "source.fixAll.quiz-check";

// JSON objects are built a member at a time: what the client reads is the
// same as from nested lists, and nothing but the members is made.
json At(Position p) {
  json at;
  at["line"] = p.line;
  at["character"] = p.character;
  return at;
}

json Range(Position from, Position to) {
  json range;
  range["start"] = At(from);
  range["end"] = At(to);
  return range;
}

Position PositionIn(const json& at) {
  return {at.at("line").get<std::int64_t>(), at.at("character").get<std::int64_t>()};
}

bool Before(Position a, Position b) {
  return a.line < b.line || (a.line == b.line && a.character < b.character);
}

// The member of an object so named; null where it is not an object or has
// no such member.
const json* Member(const json* object, const char* name) {
  if (object == nullptr || !object->is_object()) return nullptr;
  auto found = object->find(name);
  return found == object->end() ? nullptr : &*found;
}

// The URI of the document a request or notification is about.
std::string UriOf(const json& params) {
  return params.at("textDocument").at("uri").get<std::string>();
}

// A document's version, where it is given as a number.
std::optional<std::int64_t> VersionOf(const json& document) {
  const json* version = Member(&document, "version");
  if (version == nullptr || !version->is_number_integer()) return std::nullopt;
  return version->get<std::int64_t>();
}

// Whether a document is a problem file: the client says it is CSV, or its
// name ends in .csv, in any case.
bool IsProblemFile(std::string_view uri, bool saidCsv) {
  if (saidCsv) return true;
  if (uri.size() < 4) return false;
  std::string end(uri.substr(uri.size() - 4));
  std::transform(end.begin(), end.end(), end.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return end == ".csv";
}

// The path a file: URI names on this machine, its %XX escapes read; nullopt
// for another scheme or host, or a path no file can have (one with a NUL).
std::optional<std::string> PathOf(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (!uri.starts_with(scheme)) return std::nullopt;
  uri.remove_prefix(scheme.size());
  if (uri.starts_with("localhost/")) uri.remove_prefix(9);
  if (!uri.starts_with('/')) return std::nullopt;
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    std::string_view rest = uri.substr(i);
    unsigned byte = 0;
    if (rest.size() >= 3 && rest[0] == '%' &&
        std::from_chars(rest.data() + 1, rest.data() + 3, byte, 16).ptr == rest.data() + 3) {
      path += static_cast<char>(byte);
      i += 2;
    } else {
      path += rest[0];
    }
  }
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

// The rules page the install put beside the program, as a file: URI; empty
// where there is none (a program run from its build folder).
std::string RulesPage() {
  // realpath's own, to be freed.
  auto resolved = [](const std::string& path) {
    std::unique_ptr<char, decltype(&free)> held(realpath(path.c_str(), nullptr), &free);
    return held ? std::string(held.get()) : std::string();
  };
  std::string program = resolved("/proc/self/exe");
  if (program.empty()) return "";
  std::string page = resolved(program.substr(0, program.rfind('/') + 1) + QUIZ_RULES_PAGE);
  return page.empty() ? "" : report::PathUri(page);
}

// Where a document's text ends.
Position EndOf(std::string_view text, Encoding encoding) {
  std::size_t lastLine = text.rfind('\n') + 1;  // 0 where there is no line end
  std::int64_t lines = std::count(text.begin(), text.end(), '\n');
  Positions positions(text, encoding);
  return positions.Of(lines + 1, static_cast<std::int64_t>(utf8::Count(text.substr(lastLine))) + 1);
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

  // Whether a place is on the diagnostic: within its range, or where the
  // range is empty, at it or after it on its line.
  [[nodiscard]] bool Covers(Position at) const {
    if (Before(at, from)) return false;
    if (from == to) return at.line == from.line;
    return Before(at, to);
  }
};

struct Document {
  std::string text;
  std::optional<std::int64_t> version;
  bool changed = true;
  std::vector<Sent> sent;
  check::RuleSet reported;  // the rules its last check reported, which its fixes make
  // What was wrong with its configuration or baseline when it was last
  // checked: told once, not at every change.
  std::vector<std::string> faults;
};

namespace {

// A file as it stands: what changes when it is written anew or changed.
struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  std::int64_t modified = 0;  // in nanoseconds
  bool operator==(const FileState&) const = default;
};

FileState StateOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino, st.st_size,
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

struct Server::State {
  std::function<void(const std::string&)> send, log;
  const cli::Settings& settings;
  bool initialized = false, shuttingDown = false;
  Encoding encoding = Encoding::Utf16;
  // Each diagnostic links to its rule's section of this page, where the
  // client takes such links and the page is installed; empty otherwise.
  std::string rulesPage;
  std::map<std::string, Document, std::less<>> documents;
  // Each baseline as it was read (null where it could not be), by path,
  // with the state of its file then.
  struct Read {
    FileState file;
    std::shared_ptr<const cli::Baseline> baseline;
    std::string error;
  };
  std::map<std::string, Read, std::less<>> baselines;

  State(const cli::Settings& settings, std::function<void(const std::string&)> send,
        std::function<void(const std::string&)> log)
      : send(std::move(send)), log(std::move(log)), settings(settings) {}

  void Send(json message) const {
    message["jsonrpc"] = "2.0";
    send(message.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  void Reply(const json& id, json result) const {
    json message;
    message["id"] = id;
    message["result"] = std::move(result);
    Send(std::move(message));
  }
  void Error(const json& id, int code, const std::string& text) const {
    json message;
    message["id"] = id;
    message["error"]["code"] = code;
    message["error"]["message"] = text;
    Send(std::move(message));
  }
  void Notify(const std::string& method, json params) const {
    json message;
    message["method"] = method;
    message["params"] = std::move(params);
    Send(std::move(message));
  }
  // Logs to standard error and to the client (which has initialized the
  // server: nothing else is handled before).
  void Log(const std::string& text) const {
    log("quiz-check: " + text);
    json params;
    params["type"] = 2;  // a warning
    params["message"] = text;
    Notify("window/logMessage", std::move(params));
  }
  void Publish(const std::string& uri, json diagnostics,
               std::optional<std::int64_t> version) const {
    json params;
    params["uri"] = uri;
    params["diagnostics"] = std::move(diagnostics);
    if (version) params["version"] = *version;
    Notify("textDocument/publishDiagnostics", std::move(params));
  }

  // Handles a method with its parameters (a document's text is taken from
  // them, not copied): the result, null for a notification; nullopt where
  // the server has no such method.
  std::optional<json> Handle(const std::string& method, json& params, bool request);
  json Initialize(const json& params);
  void Open(json& params);
  void Change(json& params);
  void Close(const json& params);
  json CodeActions(const json& params);
  json Hover(const json& params);
  void Check(const std::string& uri, Document& document);
  // A document, checked if it changed since it was; null if it is not open.
  Document* Checked(const std::string& uri);

  // What a document is checked with: its file's configuration, where it is
  // a file, under the command line's choices; and the baseline (a copy, to
  // keep back each entry once), if one applies, with the document's name in
  // it. Both are read as they are now, so that a change to either applies
  // at the next check; what is wrong with either is in faults, and the
  // document checked without it.
  struct Applied {
    cli::FileSettings settings;
    std::optional<cli::Baseline> baseline;
    std::string entryName;
    std::vector<std::string> faults;
  };
  Applied SettingsOf(const std::string& uri);
  // The baseline at path: read again only when its file changed.
  const Read& BaselineAt(const std::string& path);
};

json Server::State::Initialize(const json& params) {
  initialized = true;
  // UTF-8 where the client takes it, then code points; UTF-16 otherwise.
  const json* offered =
      Member(Member(Member(&params, "capabilities"), "general"), "positionEncodings");
  auto offers = [&](const char* name) {
    return offered != nullptr && offered->is_array() &&
           std::find(offered->begin(), offered->end(), name) != offered->end();
  };
  encoding = offers("utf-8")    ? Encoding::Utf8
             : offers("utf-32") ? Encoding::Utf32
                                : Encoding::Utf16;
  const json* links =
      Member(Member(Member(Member(&params, "capabilities"), "textDocument"), "publishDiagnostics"),
             "codeDescriptionSupport");
  if (links != nullptr && *links == true) rulesPage = RulesPage();
  static constexpr const char* Names[] = {"utf-8", "utf-16", "utf-32"};
  json result;
  json& capabilities = result["capabilities"];
  capabilities["positionEncoding"] = Names[static_cast<std::size_t>(encoding)];
  capabilities["textDocumentSync"]["openClose"] = true;
  capabilities["textDocumentSync"]["change"] = 2;  // a change's ranges
  capabilities["textDocumentSync"]["save"] = true;
  json& kinds = capabilities["codeActionProvider"]["codeActionKinds"];
  kinds.push_back("quickfix");
  kinds.push_back(FixAll);
  capabilities["hoverProvider"] = true;
  result["serverInfo"]["name"] = "quiz-check";
  result["serverInfo"]["version"] = QUIZ_VERSION;
  return result;
}

void Server::State::Open(json& params) {
  json& opened = params.at("textDocument");
  std::string uri = opened.at("uri").get<std::string>();
  const json* language = Member(&opened, "languageId");
  if (!IsProblemFile(uri, language != nullptr && *language == "csv")) return;
  std::string text = std::move(opened.at("text").get_ref<std::string&>());
  Document& document = documents[uri];
  document.text = std::move(text);
  document.version = VersionOf(opened);
  document.changed = true;
}

void Server::State::Change(json& params) {
  std::string uri = UriOf(params);
  auto found = documents.find(uri);
  if (found == documents.end()) {
    Log("a change to " + uri + ", which is not open, is ignored");
    return;
  }
  Document& document = found->second;
  for (json& change : params.at("contentChanges")) {
    std::string text = std::move(change.at("text").get_ref<std::string&>());
    const json* range = Member(&change, "range");
    if (range == nullptr) {
      document.text = std::move(text);
      continue;
    }
    std::size_t from = OffsetOf(document.text, PositionIn(range->at("start")), encoding);
    std::size_t to = OffsetOf(document.text, PositionIn(range->at("end")), encoding);
    if (to < from) std::swap(from, to);
    document.text.replace(from, to - from, text);
  }
  document.version = VersionOf(params["textDocument"]);
  document.changed = true;
}

void Server::State::Close(const json& params) {
  std::string uri = UriOf(params);
  if (documents.erase(uri) == 0) return;
  Publish(uri, json::array(), std::nullopt);
}

const Server::State::Read& Server::State::BaselineAt(const std::string& path) {
  FileState now = StateOf(path);
  auto known = baselines.find(path);
  if (known != baselines.end() && known->second.file == now) return known->second;
  Read read{now, nullptr, ""};
  if (std::optional<cli::Baseline> baseline =
          cli::Baseline::Read(path, cli::FolderOf(path), read.error)) {
    read.baseline = std::make_shared<const cli::Baseline>(std::move(*baseline));
  }
  return baselines.insert_or_assign(path, std::move(read)).first->second;
}

Server::State::Applied Server::State::SettingsOf(const std::string& uri) {
  Applied applied;
  std::optional<std::string> path = PathOf(uri);
  if (!path) {
    applied.settings = cli::Apply(settings.choices, nullptr, "");
    return applied;
  }
  std::string folder = cli::FolderOf(*path);
  std::string at = folder + path->substr(path->rfind('/') + 1);
  std::string error;
  cli::Configs configs(settings.config, settings.noConfig);
  std::shared_ptr<const cli::Config> config = configs.For(folder, error);
  if (!error.empty()) applied.faults.push_back(error);
  applied.settings = cli::Apply(settings.choices, config, at);
  if (std::optional<std::string> named = cli::BaselineFor(settings.baseline, config)) {
    const Read& read = BaselineAt(*named);
    if (read.baseline) {
      applied.baseline = *read.baseline;
      applied.entryName = read.baseline->EntryName(at);
    } else {
      applied.faults.push_back(read.error);
    }
  }
  return applied;
}

void Server::State::Check(const std::string& uri, Document& document) {
  document.changed = false;
  document.sent.clear();
  Applied applied = SettingsOf(uri);
  document.reported = applied.settings.reported;
  if (applied.faults != document.faults) {
    for (const std::string& fault : applied.faults) {
      std::string told = fault;
      Log(told.append("; checking ").append(uri).append(" without it"));
    }
    document.faults = std::move(applied.faults);
  }
  Positions positions(document.text, encoding);
  platform::HeldText reader(document.text, uri);
  json diagnostics = json::array();
  std::size_t more = 0;
  auto diagnose = [&](const check::Finding& f) {
    if (!applied.settings.reported.Has(f.rule)) return;
    if (applied.baseline && f.severity == check::Severity::Warning &&
        applied.baseline->Keeps(applied.entryName, f)) {
      return;
    }
    // A note says more of the diagnostic before it.
    if (f.severity == check::Severity::Note && f.line > 0 && !document.sent.empty() &&
        document.sent.back().rule == f.rule) {
      json related;
      related["location"]["uri"] = uri;
      related["location"]["range"] =
          Range(positions.Of(f.line, f.column), positions.Of(f.end.line, f.end.column));
      related["message"] = f.text;
      diagnostics.back()["relatedInformation"].push_back(std::move(related));
      return;
    }
    if (diagnostics.size() == MostDiagnostics) {
      ++more;
      return;
    }
    Sent sent{f.rule, positions.Of(f.line, f.column), {}, {}};
    sent.to = positions.Of(f.end.line, f.end.column);
    for (const check::Edit& e : f.fix.edits) {
      sent.changes.push_back(
          {positions.Of(e.from.line, e.from.column), positions.Of(e.to.line, e.to.column), e.text});
    }
    static constexpr int Severities[] = {1, 2, 3};  // error, warning, information
    json diagnostic;
    diagnostic["range"] = Range(sent.from, sent.to);
    diagnostic["severity"] = Severities[static_cast<std::size_t>(f.severity)];
    diagnostic["code"] = check::InfoOf(f.rule).name;
    if (!rulesPage.empty()) {
      diagnostic["codeDescription"]["href"] =
          rulesPage + "#" + std::string(check::InfoOf(f.rule).name);
    }
    diagnostic["source"] = "quiz-check";
    diagnostic["message"] = f.text;
    diagnostics.push_back(std::move(diagnostic));
    document.sent.push_back(std::move(sent));
  };
  check::Check(reader, diagnose, {}, {.ends = true});
  if (more > 0) {
    Log(uri + ": " + std::to_string(more) + " more findings than the " +
        std::to_string(MostDiagnostics) + " shown");
  }
  Publish(uri, std::move(diagnostics), document.version);
}

Document* Server::State::Checked(const std::string& uri) {
  auto found = documents.find(uri);
  if (found == documents.end()) return nullptr;
  if (found->second.changed) Check(uri, found->second);
  return &found->second;
}

json Server::State::CodeActions(const json& params) {
  std::string uri = UriOf(params);
  Position from = PositionIn(params.at("range").at("start"));
  Position to = PositionIn(params["range"].at("end"));
  // The kinds the client asks for; an action is wanted where its kind is
  // one of them or starts with one and a dot.
  std::vector<std::string> only;
  if (const json* kinds = Member(Member(&params, "context"), "only")) {
    for (const json& kind : *kinds) only.push_back(kind.get<std::string>());
  }
  auto wanted = [&](std::string_view kind) {
    return only.empty() || std::any_of(only.begin(), only.end(), [&](std::string_view k) {
             return kind.starts_with(k) && (kind.size() == k.size() || kind[k.size()] == '.');
           });
  };
  // The diagnostics the client names, by rule and range: those on the
  // cursor's line, for some clients, where the range is only the cursor.
  struct Named {
    std::string code;
    Position from, to;
  };
  std::vector<Named> named;
  if (const json* listed = Member(Member(&params, "context"), "diagnostics")) {
    for (const json& d : *listed) {
      const json* code = Member(&d, "code");
      if (code == nullptr || !code->is_string()) continue;
      const json& range = d.at("range");
      named.push_back(
          {code->get<std::string>(), PositionIn(range.at("start")), PositionIn(range.at("end"))});
    }
  }
  auto asked = [&](const Sent& s) {
    if (!Before(to, s.from) && !Before(s.to, from)) return true;
    return std::any_of(named.begin(), named.end(), [&](const Named& n) {
      return n.from == s.from && n.to == s.to && n.code == check::InfoOf(s.rule).name;
    });
  };
  json actions = json::array();
  Document* document = Checked(uri);
  if (document == nullptr) return actions;
  if (wanted("quickfix")) {
    for (const Sent& s : document->sent) {
      if (s.changes.empty() || !asked(s)) continue;
      const check::RuleInfo& info = check::InfoOf(s.rule);
      json action;
      action["title"] = "Fix: " + std::string(info.summary);
      action["kind"] = "quickfix";
      json diagnostic;
      diagnostic["range"] = Range(s.from, s.to);
      diagnostic["code"] = info.name;
      diagnostic["source"] = "quiz-check";
      action["diagnostics"].push_back(std::move(diagnostic));
      json& edits = action["edit"]["changes"][uri];
      for (const Sent::Change& c : s.changes) {
        json edit;
        edit["range"] = Range(c.from, c.to);
        edit["newText"] = c.text;
        edits.push_back(std::move(edit));
      }
      actions.push_back(std::move(action));
    }
  }
  if (wanted(FixAll)) {
    // What --fix would write, as one edit of the whole document.
    platform::HeldText reader(document->text, uri);
    fix::TextOutput fixed;
    if (fix::FixText(reader, document->reported, fixed).outcome == fix::Fixed::Outcome::Changed) {
      json edit;
      edit["range"] = Range({0, 0}, EndOf(document->text, encoding));
      edit["newText"] = std::move(fixed.text);
      json action;
      action["title"] = "Fix all that quiz-check --fix fixes";
      action["kind"] = FixAll;
      action["edit"]["changes"][uri].push_back(std::move(edit));
      actions.push_back(std::move(action));
    }
  }
  return actions;
}

json Server::State::Hover(const json& params) {
  std::string uri = UriOf(params);
  Position at = PositionIn(params.at("position"));
  Document* document = Checked(uri);
  if (document == nullptr) return nullptr;
  for (const Sent& s : document->sent) {
    if (!s.Covers(at)) continue;
    json hover;
    hover["contents"]["kind"] = "plaintext";
    hover["contents"]["value"] = check::Explanation(check::InfoOf(s.rule));
    hover["range"] = Range(s.from, s.to);
    return hover;
  }
  return nullptr;
}

std::optional<json> Server::State::Handle(const std::string& method, json& params, bool request) {
  if (method == "initialize") return Initialize(params);
  if (method == "shutdown") {
    shuttingDown = true;
  } else if (method == "textDocument/didOpen") {
    Open(params);
  } else if (method == "textDocument/didChange") {
    Change(params);
  } else if (method == "textDocument/didSave") {
    auto found = documents.find(UriOf(params));
    if (found != documents.end()) found->second.changed = true;
  } else if (method == "textDocument/didClose") {
    Close(params);
  } else if (method == "workspace/didChangeWatchedFiles") {
    // A configuration or a baseline may have changed: every document is
    // checked again, with them as they are now.
    for (auto& [uri, document] : documents) document.changed = true;
  } else if (method == "textDocument/codeAction" && request) {
    return CodeActions(params);
  } else if (method == "textDocument/hover" && request) {
    return Hover(params);
  } else if (request) {
    return std::nullopt;
  }
  return nullptr;
}

Server::Server(const cli::Settings& settings, std::function<void(const std::string&)> send,
               std::function<void(const std::string&)> log)
    : state(std::make_unique<State>(settings, std::move(send), std::move(log))) {}

Server::~Server() = default;

void Server::Fault(const std::string& fault) {
  state->log("quiz-check: " + fault);
  state->Error(nullptr, ParseError, fault);
}

void Server::Handle(std::string_view body) {
  State& s = *state;
  json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    Fault("a message that is not JSON");
    return;
  }
  const json* method = Member(&message, "method");
  if (method == nullptr || !method->is_string()) {
    // A response (the server asks nothing, so none is awaited), or no
    // message at all.
    if (Member(&message, "result") || Member(&message, "error")) return;
    const json* id = Member(&message, "id");
    s.Error(id ? *id : json(), InvalidRequest, "a message without a method");
    return;
  }
  std::string name = method->get<std::string>();
  const json* id = Member(&message, "id");
  if (name == "exit") {
    exitStatus = s.shuttingDown ? 0 : 1;
    return;
  }
  // What cannot be done now: a request is answered so, a notification
  // dropped.
  std::optional<std::pair<int, const char*>> refused;
  if (!s.initialized && name != "initialize") {
    refused = {ServerNotInitialized, "the server is not initialized yet"};
  } else if (s.shuttingDown) {
    refused = {InvalidRequest, "the server is shutting down"};
  } else if (s.initialized && name == "initialize") {
    refused = {InvalidRequest, "the server is initialized already"};
  }
  if (refused) {
    if (id) s.Error(*id, refused->first, refused->second);
    return;
  }
  json params = message.contains("params") ? std::move(message["params"]) : json::object();
  try {
    std::optional<json> result = s.Handle(name, params, id != nullptr);
    if (!id) return;
    if (result) {
      s.Reply(*id, std::move(*result));
    } else {
      s.Error(*id, MethodNotFound, "no method " + name);
    }
  } catch (const json::exception& e) {
    std::string why = "the parameters are not as " + name + " takes: " + e.what();
    if (id) {
      s.Error(*id, InvalidParams, why);
    } else {
      s.Log(why);
    }
  }
}

void Server::CheckChanged() {
  for (auto& [uri, document] : state->documents) {
    if (document.changed) state->Check(uri, document);
  }
}

int Serve(const cli::Settings& settings, platform::Reader& in, platform::Writer& out,
          platform::Writer& err, int inFd) {
  // Documents come and go, each perhaps of many MiB: what one took is
  // handed back when it goes.
  platform::HandLargeBlocksBack();
  bool outputFailed = false;
  // What is logged may carry a client's names, which are written escaped, as
  // everything the command line says on standard error: no terminal takes
  // them for its own commands.
  auto tell = [&](const std::string& text) { (void)err.Write(report::TextName(text) + "\n"); };
  Server server(
      settings,
      [&](const std::string& body) {
        if (outputFailed) return;
        std::string framed = Framed(body);
        outputFailed = out.Write(framed).has_value();
      },
      tell);
  MessageReader reader(in);
  for (;;) {
    std::string body, fault;  // each message's own: a large one's room is not kept
    MessageReader::Got got = reader.Next(body, fault);
    if (got == MessageReader::Got::End) {
      if (!fault.empty()) tell("quiz-check: " + fault);
      return 1;  // no exit asked for
    }
    if (got == MessageReader::Got::Fault) {
      server.Fault(fault);
    } else {
      server.Handle(body);
    }
    if (std::optional<int> status = server.ExitStatus()) return *status;
    if (outputFailed) return 1;
    // Changes are checked once the client has sent what it had to send.
    if (reader.HasMore()) continue;
    pollfd p{inFd, POLLIN, 0};
    if (inFd >= 0 && poll(&p, 1, QuietMs) > 0) continue;
    server.CheckChanged();
  }
}

}  // namespace lsp
