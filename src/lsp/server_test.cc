#include "lsp/server.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lsp/message.h"
#include "support/scratch_folder.h"
#include "support/streams.h"

namespace lsp {
namespace {

using json = nlohmann::json;

// A server and what it sends, a message at a time.
class Session {
 public:
  explicit Session(cli::Settings settings = {}) : settings(std::move(settings)) {}

  // What the server sends for a message, once the messages at hand are
  // handled.
  std::vector<json> Send(const std::string& body) {
    sent.clear();
    server.Handle(body);
    server.CheckChanged();
    return sent;
  }
  std::vector<json> Send(const json& message) { return Send(message.dump()); }
  // Several messages at hand at once: the changes among them are checked
  // where a request needs them, and then once.
  std::vector<json> SendAll(const std::vector<json>& messages) {
    sent.clear();
    for (const json& m : messages) server.Handle(m.dump());
    server.CheckChanged();
    return sent;
  }
  std::vector<json> Request(int id, const std::string& method, json params = json::object()) {
    return Send(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  }
  std::vector<json> Notify(const std::string& method, json params = json::object()) {
    return Send(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  void Initialize() { (void)Request(0, "initialize", {{"capabilities", json::object()}}); }
  std::vector<json> Open(const std::string& uri, const std::string& text,
                         const std::string& language = "csv") {
    return Notify("textDocument/didOpen",
                  {{"textDocument",
                    {{"uri", uri}, {"languageId", language}, {"version", 1}, {"text", text}}}});
  }

  // The diagnostics of the last message that published them.
  static json Diagnostics(const std::vector<json>& sent) {
    for (auto m = sent.rbegin(); m != sent.rend(); ++m) {
      if (m->value("method", "") == "textDocument/publishDiagnostics") {
        return (*m)["params"]["diagnostics"];
      }
    }
    return nullptr;
  }
  static std::vector<std::string> Codes(const std::vector<json>& sent) {
    std::vector<std::string> codes;
    for (const json& d : Diagnostics(sent)) codes.push_back(d["code"]);
    return codes;
  }

  std::vector<std::string> logged;
  std::optional<int> ExitStatus() const { return server.ExitStatus(); }

 private:
  cli::Settings settings;
  std::vector<json> sent;
  Server server{settings, [this](const std::string& body) { sent.push_back(json::parse(body)); },
                [this](const std::string& text) { logged.push_back(text); }};
};

// The one error a server answers with, as (id, code), or a note that it
// answered otherwise.
std::pair<json, int> ErrorOf(const std::vector<json>& sent) {
  if (sent.size() != 1 || !sent[0].contains("error")) return {"not one error", 0};
  return {sent[0]["id"], sent[0]["error"]["code"]};
}

TEST(LanguageServer, AnswersEveryMessageAsTheProtocolSays) {
  struct Case {
    std::string what;
    bool initialized;
    std::string body;
    std::pair<json, int> error;  // (id, code); code 0: nothing is sent
  };
  const std::vector<Case> cases = {
      {"not JSON", true, "{oops", {nullptr, -32700}},
      {"not an object", true, "[1,2]", {nullptr, -32600}},
      {"no method", true, R"({"jsonrpc":"2.0","id":4})", {4, -32600}},
      {"a method that is not a text",
       true,
       R"({"jsonrpc":"2.0","id":"x","method":7})",
       {"x", -32600}},
      {"a response to the server", true, R"({"jsonrpc":"2.0","id":1,"result":null})", {}},
      {"an error for the server", true, R"({"jsonrpc":"2.0","id":1,"error":{}})", {}},
      {"a request before initialize",
       false,
       R"({"jsonrpc":"2.0","id":2,"method":"textDocument/hover"})",
       {2, -32002}},
      {"a notification before initialize",
       false,
       R"({"jsonrpc":"2.0","method":"textDocument/didOpen"})",
       {}},
      {"initialize again", true, R"({"jsonrpc":"2.0","id":3,"method":"initialize"})", {3, -32600}},
      {"an unknown request", true, R"({"jsonrpc":"2.0","id":5,"method":"no/such"})", {5, -32601}},
      {"an unknown notification", true, R"({"jsonrpc":"2.0","method":"no/such"})", {}},
      {"a request's method as a notification",
       true,
       R"({"jsonrpc":"2.0","method":"textDocument/hover"})",
       {}},
      {"another as a notification",
       true,
       R"({"jsonrpc":"2.0","method":"textDocument/codeAction"})",
       {}},
      {"a request's parameters wrong",
       true,
       R"({"jsonrpc":"2.0","id":6,"method":"textDocument/hover","params":{"textDocument":{}}})",
       {6, -32602}},
      {"parameters that are no object",
       true,
       R"({"jsonrpc":"2.0","id":7,"method":"textDocument/codeAction","params":3})",
       {7, -32602}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    if (c.initialized) session.Initialize();
    std::vector<json> sent = session.Send(c.body);
    if (c.error.second == 0) {
      EXPECT_TRUE(sent.empty()) << json(sent);
    } else {
      EXPECT_EQ(ErrorOf(sent), c.error) << json(sent);
    }
    EXPECT_FALSE(session.ExitStatus());
  }
}

TEST(LanguageServer, ShutsDownThenExits) {
  Session session;
  session.Initialize();
  EXPECT_EQ(session.Request(1, "shutdown"),
            (std::vector<json>{{{"jsonrpc", "2.0"}, {"id", 1}, {"result", nullptr}}}));
  // Once shut down, a request is refused and a notification dropped.
  EXPECT_EQ(ErrorOf(session.Request(2, "textDocument/hover")), (std::pair<json, int>{2, -32600}));
  EXPECT_TRUE(session.Open("file:///a.csv", "q, a\n").empty());
  EXPECT_FALSE(session.ExitStatus());
  (void)session.Notify("exit");
  EXPECT_EQ(session.ExitStatus(), 0);

  Session abrupt;
  abrupt.Initialize();
  (void)abrupt.Notify("exit");
  EXPECT_EQ(abrupt.ExitStatus(), 1);
}

TEST(LanguageServer, OffersTheEncodingsItCounts) {
  struct Case {
    json offered;
    std::string chosen;
  };
  const std::vector<Case> cases = {
      {json::array({"utf-16", "utf-8"}), "utf-8"},
      {json::array({"utf-32", "utf-16"}), "utf-32"},
      {json::array({"utf-16"}), "utf-16"},
      {json::array({7, "ucs-2"}), "utf-16"},
      {"utf-8", "utf-16"},  // not a list
      {nullptr, "utf-16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered.dump());
    Session session;
    json params = {{"capabilities", {{"general", {{"positionEncodings", c.offered}}}}}};
    std::vector<json> sent = session.Request(1, "initialize", params);
    ASSERT_EQ(sent.size(), 1u);
    const json& capabilities = sent[0]["result"]["capabilities"];
    json want = json::parse(R"({
        "textDocumentSync": {"openClose": true, "change": 2, "save": true},
        "codeActionProvider": {"codeActionKinds": ["quickfix", "source.fixAll.quiz-check"]},
        "hoverProvider": true})");
    want["positionEncoding"] = c.chosen;
    EXPECT_EQ(capabilities, want);
  }
}

TEST(LanguageServer, FollowsADocumentFromOpenToClose) {
  Session session;
  session.Initialize();
  // A document that is not a problem file is not checked.
  EXPECT_TRUE(session.Open("file:///notes.txt", "q, a\n", "plaintext").empty());
  EXPECT_TRUE(session.Open("csv", "q, a\n", "plaintext").empty());
  std::vector<json> opened = session.Open(".csv", "q, a\n", "plaintext");
  EXPECT_EQ(Session::Codes(opened), std::vector<std::string>{"answer-leading-blank"});
  EXPECT_EQ(Session::Diagnostics(opened)[0]["severity"], 2);  // a warning
  // A note on the first line: related information of the error before it.
  EXPECT_EQ(Session::Diagnostics(session.Open(
                "file:///semi.csv", "a;b\nc;d\n"))[0]["relatedInformation"][0]["location"]["range"],
            json::parse(R"({"start":{"line":0,"character":1},"end":{"line":0,"character":2}})"));
  EXPECT_EQ(Session::Codes(session.Open("file:///Q.CSV", "q, a\n", "plaintext")),
            std::vector<std::string>{"answer-leading-blank"});
  // Changes as ranges, end before start or not, and as a whole text; a
  // version that is not a number is left out.
  std::vector<json> sent = session.Notify(
      "textDocument/didChange",
      {{"textDocument", {{"uri", "file:///Q.CSV"}, {"version", 2}}},
       {"contentChanges",
        {{{"range",
           {{"start", {{"line", 0}, {"character", 3}}}, {"end", {{"line", 0}, {"character", 2}}}}},
          {"text", ""}},
         {{"range",
           {{"start", {{"line", 1}, {"character", 0}}}, {"end", {{"line", 1}, {"character", 0}}}}},
          {"text", "q,b\n"}}}}});
  EXPECT_EQ(Session::Codes(sent), std::vector<std::string>{"repeated-question"});
  EXPECT_EQ(sent.back()["params"]["version"], 2);
  sent = session.Notify("textDocument/didChange",
                        {{"textDocument", {{"uri", "file:///Q.CSV"}, {"version", "3"}}},
                         {"contentChanges", {{{"text", "r,\"a\"\"\n"}}}}});
  EXPECT_EQ(Session::Codes(sent), std::vector<std::string>{"quoted-field"});
  EXPECT_EQ(Session::Diagnostics(sent)[0]["severity"], 1);  // an error
  EXPECT_FALSE(sent.back()["params"].contains("version"));
  // Saving checks again (a document that is open); closing clears.
  EXPECT_TRUE(session.Notify("textDocument/didSave", {{"textDocument", {{"uri", "file:///X.csv"}}}})
                  .empty());
  EXPECT_EQ(Session::Codes(session.Notify("textDocument/didSave",
                                          {{"textDocument", {{"uri", "file:///Q.CSV"}}}})),
            std::vector<std::string>{"quoted-field"});
  EXPECT_EQ(Session::Diagnostics(session.Notify("textDocument/didClose",
                                                {{"textDocument", {{"uri", "file:///Q.CSV"}}}})),
            json::array());
  EXPECT_TRUE(
      session.Notify("textDocument/didClose", {{"textDocument", {{"uri", "file:///Q.CSV"}}}})
          .empty());
  // A change to a document not open, or with parameters that are wrong, is
  // logged to the client.
  for (const json& params :
       {json{{"textDocument", {{"uri", "file:///Q.CSV"}}}, {"contentChanges", json::array()}},
        json{{"textDocument", {{"uri", 5}}}}}) {
    sent = session.Notify("textDocument/didChange", params);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["method"], "window/logMessage");
  }
  EXPECT_EQ(session.logged.size(), 2u);
}

TEST(LanguageServer, ShowsAThousandDiagnosticsAndLogsTheRest) {
  std::string text;
  for (int i = 0; i <= 1000; ++i) text += "q" + std::to_string(i) + ", a\n";
  Session session;
  session.Initialize();
  std::vector<json> sent = session.Open("file:///many.csv", text);
  EXPECT_EQ(Session::Diagnostics(sent).size(), 1000u);
  ASSERT_EQ(session.logged.size(), 1u);
  EXPECT_EQ(session.logged[0], "quiz-check: file:///many.csv: 1 more findings than the 1000 shown");
}

TEST(LanguageServer, OffersFixesWhereAskedAndHoversOverFindings) {
  Session session;
  session.Initialize();
  (void)session.Open("untitled:Untitled-1", "q, a\nr, b\n", "csv");
  auto actions = [&](int line, json only) {
    json params = {{"textDocument", {{"uri", "untitled:Untitled-1"}}},
                   {"range",
                    {{"start", {{"line", line}, {"character", 0}}},
                     {"end", {{"line", line}, {"character", 1}}}}},
                   {"context", {{"diagnostics", json::array()}}}};
    if (!only.is_null()) params["context"]["only"] = only;
    std::vector<std::string> kinds;
    std::vector<json> sent = session.Request(1, "textDocument/codeAction", params);
    for (const json& a : sent.at(0)["result"]) kinds.push_back(a["kind"]);
    return kinds;
  };
  // The range ends before the blank's fix on line 1; it reaches line 2's.
  EXPECT_EQ(actions(0, nullptr), std::vector<std::string>{"source.fixAll.quiz-check"});
  EXPECT_EQ(actions(1, json::array({"quickfix"})), std::vector<std::string>{});
  json params = {
      {"textDocument", {{"uri", "untitled:Untitled-1"}}},
      {"range",
       {{"start", {{"line", 1}, {"character", 2}}}, {"end", {{"line", 1}, {"character", 2}}}}}};
  std::vector<json> sent = session.Request(2, "textDocument/codeAction", params);
  ASSERT_EQ(sent[0]["result"].size(), 2u);
  EXPECT_EQ(sent[0]["result"][0]["edit"]["changes"]["untitled:Untitled-1"],
            json::parse(R"([{"range":{"start":{"line":1,"character":2},
                                      "end":{"line":1,"character":4}},"newText":"b"}])"));
  // The fix of all replaces the whole text, to its end: after its last
  // line end, or on its last line.
  json every = sent[0]["result"][1]["edit"]["changes"]["untitled:Untitled-1"][0];
  EXPECT_EQ(every["newText"], "q,a\nr,b\n");
  EXPECT_EQ(every["range"],
            json::parse(R"({"start":{"line":0,"character":0},"end":{"line":2,"character":0}})"));
  (void)session.Open("file:///unended.csv", "q, a\nr, b");
  sent = session.Request(
      2, "textDocument/codeAction",
      {{"textDocument", {{"uri", "file:///unended.csv"}}},
       {"range",
        {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
       {"context", {{"only", json::array({"source.fixAll"})}}}});
  EXPECT_EQ(sent.at(0)["result"][0]["edit"]["changes"]["file:///unended.csv"][0]["range"]["end"],
            json::parse(R"({"line":1,"character":4})"));
  EXPECT_EQ(actions(1, json::array({"source"})),
            std::vector<std::string>{"source.fixAll.quiz-check"});
  EXPECT_EQ(actions(1, json::array({"refactor"})), std::vector<std::string>{});
  // A kind as long as the quick fix's, and one that starts it, are others.
  for (const char* kind : {"refactor", "quick"}) {
    params["context"]["only"] = json::array({kind});
    EXPECT_EQ(session.Request(2, "textDocument/codeAction", params).at(0)["result"], json::array())
        << kind;
  }
  // A diagnostic the client names is fixed where the range is only the
  // cursor, elsewhere on its line; one named with another rule or another
  // range is not ours.
  struct Named {
    const char* code;
    int start, end;  // characters on line 2
    std::size_t fixes;
  };
  for (const Named& n :
       {Named{"answer-leading-blank", 2, 4, 1}, Named{"answer-trailing-blank", 2, 4, 0},
        Named{"answer-leading-blank", 2, 5, 0}, Named{"answer-leading-blank", 3, 4, 0}}) {
    SCOPED_TRACE(testing::Message() << n.code << " " << n.start << "-" << n.end);
    json named = {{"range",
                   {{"start", {{"line", 1}, {"character", n.start}}},
                    {"end", {{"line", 1}, {"character", n.end}}}}},
                  {"code", n.code}};
    json cursor = {
        {"textDocument", {{"uri", "untitled:Untitled-1"}}},
        {"range",
         {{"start", {{"line", 1}, {"character", 0}}}, {"end", {{"line", 1}, {"character", 0}}}}},
        {"context",
         {{"diagnostics", json::array({named, {{"message", "no code"}}})},
          {"only", json::array({"quickfix"})}}}};
    EXPECT_EQ(session.Request(1, "textDocument/codeAction", cursor).at(0)["result"].size(),
              n.fixes);
  }

  // Hover: on a finding's range, and anywhere on the line after one with an
  // empty range (an empty file's).
  auto hover = [&](const std::string& uri, int line, int character) {
    return session.Request(3, "textDocument/hover",
                           {{"textDocument", {{"uri", uri}}},
                            {"position", {{"line", line}, {"character", character}}}})[0]["result"];
  };
  EXPECT_EQ(hover("untitled:Untitled-1", 1, 3)["contents"]["value"],
            check::Explanation(check::InfoOf(check::Rule::AnswerLeadingBlank)));
  EXPECT_TRUE(hover("untitled:Untitled-1", 1, 0).is_null());
  EXPECT_TRUE(hover("untitled:Untitled-1", 1, 4).is_null());
  (void)session.Open("file:///empty.csv", "");
  EXPECT_EQ(hover("file:///empty.csv", 0, 5)["range"],
            json::parse(R"({"start":{"line":0,"character":0},"end":{"line":0,"character":0}})"));
  EXPECT_TRUE(hover("file:///empty.csv", 1, 0).is_null());
  // Of a document not open, or with nothing to fix: none.
  EXPECT_TRUE(hover("file:///closed.csv", 0, 0).is_null());
  for (const char* uri : {"file:///closed.csv", "file:///empty.csv"}) {
    EXPECT_EQ(session.Request(4, "textDocument/codeAction",
                              {{"textDocument", {{"uri", uri}}},
                               {"range",
                                {{"start", {{"line", 0}, {"character", 0}}},
                                 {"end", {{"line", 0}, {"character", 0}}}}}})[0]["result"],
              json::array());
  }

  // A change, and a request before the server had a moment to check it:
  // the request gets the changed document's fixes, and its diagnostics are
  // sent once.
  sent = session.SendAll({{{"jsonrpc", "2.0"},
                           {"method", "textDocument/didChange"},
                           {"params",
                            {{"textDocument", {{"uri", "untitled:Untitled-1"}, {"version", 2}}},
                             {"contentChanges", {{{"text", "q,   a\n"}}}}}}},
                          {{"jsonrpc", "2.0"},
                           {"id", 5},
                           {"method", "textDocument/codeAction"},
                           {"params",
                            {{"textDocument", {{"uri", "untitled:Untitled-1"}}},
                             {"range",
                              {{"start", {{"line", 0}, {"character", 3}}},
                               {"end", {{"line", 0}, {"character", 3}}}}}}}}});
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["params"]["diagnostics"].size(), 1u);
  EXPECT_EQ(sent[1]["result"][0]["edit"]["changes"]["untitled:Untitled-1"][0]["range"]["end"],
            json::parse(R"({"line":0,"character":6})"));
}

// Serves a stream of messages; returns the exit status, with what is
// written to out and err.
struct Served {
  int status;
  std::string out, err;
};
Served ServeStream(const std::string& stream, bool outputFails = false) {
  test_support::StringReader in(stream);
  test_support::StringWriter out, failing("write standard output: broken pipe"), err;
  int status = Serve(cli::Settings{}, in, outputFails ? failing : out, err, -1);
  return {status, out.Text(), err.Text()};
}

TEST(LanguageServer, ServesUntilTheClientAsksItToExit) {
  const std::string initialize =
      Framed(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  const std::string open =
      Framed(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
             R"({"uri":"file:///a.csv","languageId":"csv","version":1,"text":"q, a\n"}}})");
  const std::string shutdown = Framed(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})");
  const std::string exit = Framed(R"({"jsonrpc":"2.0","method":"exit"})");

  Served served = ServeStream(initialize + open + shutdown + exit);
  EXPECT_EQ(served.status, 0);
  // The document's diagnostics are sent once the messages at hand are
  // handled: here, after the shutdown.
  EXPECT_NE(served.out.find(R"("id":2,"jsonrpc":"2.0","result":null)"), std::string::npos)
      << served.out;
  EXPECT_EQ(served.out.find("publishDiagnostics"), std::string::npos);
  EXPECT_EQ(served.err, "");

  // A fault of the framing is answered, and the next message read; the end
  // of the input without an exit ends with 1, a message cut short told.
  served = ServeStream("Content-Type: x\r\n\r\n" + initialize + "Content-Length: 99\r\n\r\n{");
  EXPECT_EQ(served.status, 1);
  std::size_t fault = served.out.find(R"("message":"a header without a Content-Length")");
  EXPECT_NE(fault, std::string::npos) << served.out;
  EXPECT_LT(fault, served.out.find(R"("capabilities")"));
  EXPECT_EQ(served.err,
            "quiz-check: a header without a Content-Length\n"
            "quiz-check: the input ends inside a message's body\n");

  // Output that cannot be written ends the server.
  EXPECT_EQ(ServeStream(initialize + open + shutdown + exit, true).status, 1);

  // A client's name in what is logged is written escaped: no line of its
  // own, no escape sequence for the terminal.
  served = ServeStream(
      initialize +
      Framed(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":)"
             R"({"uri":"file:///x\n::error ::\u001b[2J.csv"},"contentChanges":[]}})") +
      shutdown + exit);
  EXPECT_EQ(served.err,
            "quiz-check: a change to file:///x\\n::error ::\\x1b[2J.csv, which is not open, is "
            "ignored\n");
}

class LanguageServerFiles : public test_support::ScratchFolder {
 protected:
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
  }
  // A file: URI of a name in the folder, its bytes escaped as one client
  // or another escapes them (or not at all, as a careless one may not).
  std::string Uri(const std::string& name, bool localhost = false) const {
    std::string uri = localhost ? "file://localhost" : "file://";
    for (char c : (dir / name).string()) {
      if (c == ' ') {
        uri += "%20";
      } else if (c == 'y') {
        uri += "%79";
      } else if (c == 'o') {
        uri += localhost ? "%6F" : "%6f";
      } else if (c == 'z') {
        uri += localhost ? "%7A" : "%7a";
      } else if (c == '%' && localhost) {
        uri += "%25";
      } else {
        uri += c;
      }
    }
    return uri;
  }
};

TEST_F(LanguageServerFiles, ChecksWithTheConfigurationAndBaselineOfTheFile) {
  std::string text = "q, a\nr,  b\nq,c\ns,x\"y\n";
  Write(".quiz-check", "ignore = repeated-question\nbaseline = kept.txt\n");
  Write("kept.txt", "my quiz %gh to 100%\tanswer-leading-blank\tq\n");
  // q's blank is kept back, r's is not, and errors never are.
  std::vector<std::string> rest = {"answer-leading-blank", "bare-quote"};
  for (bool localhost : {false, true}) {
    Session session;
    session.Initialize();
    std::string uri = Uri("my quiz %gh to 100%", localhost);
    EXPECT_EQ(Session::Codes(session.Open(uri, text)), rest);
    EXPECT_EQ(
        Session::Codes(session.Notify("textDocument/didSave", {{"textDocument", {{"uri", uri}}}})),
        rest);
  }
  // Another host's file, or a name no file has, is checked as an unnamed
  // document: with no configuration.
  Session session;
  session.Initialize();
  for (const std::string& uri : {"file://elsewhere" + Uri("my quiz %gh to 100%").substr(7),
                                 Uri("my quiz %gh to 100%") + "%00"}) {
    EXPECT_EQ(Session::Codes(session.Open(uri, text)),
              (std::vector<std::string>{"answer-leading-blank", "answer-leading-blank",
                                        "repeated-question", "bare-quote"}));
  }
  // Read again when the client says files changed; a wrong one is logged,
  // and the document checked without it.
  Session reread;
  reread.Initialize();
  std::string uri = Uri("my quiz %gh to 100%");
  EXPECT_EQ(Session::Codes(reread.Open(uri, text)), rest);
  Write(".quiz-check", "ignroe = x\n");
  std::vector<json> sent =
      reread.Notify("workspace/didChangeWatchedFiles", {{"changes", json::array()}});
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["params"]["message"],
            (dir / ".quiz-check").string() +
                ":1: no key is named 'ignroe'; the keys are: select, ignore, fail-on, "
                "per-file-ignore, baseline; checking " +
                uri + " without it");
  EXPECT_EQ(Session::Codes(sent).size(), 4u);
  Write(".quiz-check", "baseline = gone.txt\n");
  sent = reread.Notify("workspace/didChangeWatchedFiles", {{"changes", json::array()}});
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0]["params"]["message"].get<std::string>().find("gone.txt"), std::string::npos)
      << sent[0];
  EXPECT_EQ(Session::Codes(sent).size(), 4u);
  // A configuration changed, the client not told: the next check reads
  // it; a fault is told once, not at every change.
  Write(".quiz-check", "ignore = answer-leading-blank\n");
  auto edit = [&](int version) {
    return reread.Notify("textDocument/didChange",
                         {{"textDocument", {{"uri", uri}, {"version", version}}},
                          {"contentChanges", {{{"text", text}}}}});
  };
  EXPECT_EQ(Session::Codes(edit(2)), (std::vector<std::string>{"repeated-question", "bare-quote"}));
  Write(".quiz-check", "select = nothing-such\n");
  EXPECT_EQ(edit(3).size(), 2u);
  EXPECT_EQ(edit(4).size(), 1u);
  // A baseline changed, the client not told: read again too.
  Write("kept.txt",
        "my quiz %gh to 100%\tanswer-leading-blank\tq\nmy quiz %gh to "
        "100%\tanswer-leading-blank\tr\n");
  Write(".quiz-check", "baseline = kept.txt\n");
  EXPECT_EQ(Session::Codes(edit(5)), (std::vector<std::string>{"repeated-question", "bare-quote"}));

  // The command line's choices win over the file's.
  cli::Settings settings;
  settings.choices.select = std::vector{check::Rule::RepeatedQuestion};
  settings.noConfig = true;
  Session chosen(settings);
  chosen.Initialize();
  EXPECT_EQ(Session::Codes(chosen.Open(uri, text)),
            (std::vector<std::string>{"repeated-question", "bare-quote"}));
}

}  // namespace
}  // namespace lsp
