#!/usr/bin/env python3
"""quiz-check --lsp driven by a scripted client: diagnostics as the command
line gives them, in each position encoding; changes, quick fixes, the fix of
all and hover; and the protocol's edges, each answered or ignored while the
server keeps serving.

  lsp_test.py QUIZ_CHECK"""
import json
import os
import select
import subprocess
import sys
import tempfile

check = sys.argv[1]
failures = []


def expect(what, got, want):
    if got != want:
        failures.append(f"{what}:\n  expected: {want!r}\n  got:      {got!r}")


class Client:
    def __init__(self, cwd):
        self.server = subprocess.Popen([check, "--lsp"], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=cwd)
        self.buffer = b""
        self.next_id = 0

    def raw(self, data):
        self.server.stdin.write(data)
        self.server.stdin.flush()

    def send(self, message):
        body = json.dumps(message).encode()
        self.raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def request(self, method, params=None):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params or {}})
        return self.wait(lambda m: m.get("id") == self.next_id and "method" not in m)

    def notify(self, method, params=None):
        self.send({"jsonrpc": "2.0", "method": method, "params": params or {}})

    def read(self, timeout=10):
        """The next message from the server, or None."""
        while True:
            end = self.buffer.find(b"\r\n\r\n")
            if end >= 0:
                header = self.buffer[:end].decode()
                length = int(header.split("Content-Length:")[1].split("\r\n")[0])
                if len(self.buffer) >= end + 4 + length:
                    body = self.buffer[end + 4:end + 4 + length]
                    self.buffer = self.buffer[end + 4 + length:]
                    return json.loads(body)
            ready, _, _ = select.select([self.server.stdout], [], [], timeout)
            if not ready:
                return None
            chunk = os.read(self.server.stdout.fileno(), 1 << 16)
            if not chunk:
                return None
            self.buffer += chunk

    def wait(self, matches, timeout=10):
        while True:
            m = self.read(timeout)
            if m is None or matches(m):
                return m

    def diagnostics(self, uri):
        m = self.wait(lambda m: m.get("method") == "textDocument/publishDiagnostics"
                      and m["params"]["uri"] == uri)
        return m["params"]["diagnostics"] if m else None

    def initialize(self, encodings=None):
        capabilities = {"general": {"positionEncodings": encodings}} if encodings else {}
        reply = self.request("initialize", {"processId": None, "rootUri": None,
                                            "capabilities": capabilities})
        self.notify("initialized")
        return reply

    def finish(self):
        self.request("shutdown")
        self.notify("exit")
        return self.server.wait(10)


def units(text, encoding):
    if encoding == "utf-8":
        return len(text.encode())
    if encoding == "utf-16":
        return len(text.encode("utf-16-le")) // 2
    return len(text)


def command_line(text, work):
    """quiz-check --format json's findings of text, as (line, column, end
    line, end column, rule, text), counted in characters from 1."""
    path = os.path.join(work, "cli.csv")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    out = subprocess.run([check, "--format", "json", path], capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        d = json.loads(line)
        if d["type"] == "finding" and d["severity"] != "note":
            found.append((d.get("line", 0), d.get("column", 0), d.get("endLine", 0),
                          d.get("endColumn", 0), d["rule"], d["text"]))
    return found


def position(text, line, column, encoding):
    """A finding's place as the client counts it."""
    if line == 0:
        return {"line": 0, "character": 0}
    lines = text.split("\n")
    here = lines[line - 1] if line - 1 < len(lines) else ""
    return {"line": line - 1, "character": units(here[:column - 1], encoding)
            + max(0, column - 1 - len(here))}


def applied(text, edits, encoding):
    """The text with the client's edits made, last first."""
    def offset(at):
        lines = text.split("\n")
        before = sum(len(l) + 1 for l in lines[:at["line"]])
        here = lines[at["line"]] if at["line"] < len(lines) else ""
        n, count = 0, 0
        while n < len(here) and count < at["character"]:
            count += units(here[n], encoding)
            n += 1
        return before + n
    spans = sorted(((offset(e["range"]["start"]), offset(e["range"]["end"]), e["newText"])
                    for e in edits), reverse=True)
    for start, end, new in spans:
        text = text[:start] + new + text[end:]
    return text


# A line with an emoji, CJK and a byte-order mark before each place.
TEXT = ("\ufeffQuestion,Answer\n"
        "\U0001F600 日本\t\x1b[1m?, Tokyo\n"
        "5+5,10\n"
        "5+5,ten\n"
        "Sky?,light blue\n")

with tempfile.TemporaryDirectory() as work:
    path = os.path.join(work, "quiz.csv")
    uri = "file://" + path
    with open(path, "w", encoding="utf-8") as f:
        f.write(TEXT)
    want = command_line(TEXT, work)
    # The fix of all, as --fix writes it.
    fixed_path = os.path.join(work, "fixed.csv")
    with open(fixed_path, "w", encoding="utf-8") as f:
        f.write(TEXT)
    subprocess.run([check, "--fix", fixed_path], capture_output=True)
    with open(fixed_path, encoding="utf-8") as f:
        fixed = f.read()

    for offered, chosen in ((["utf-8", "utf-16"], "utf-8"), (["utf-32", "utf-16"], "utf-32"),
                            (None, "utf-16")):
        c = Client(work)
        reply = c.initialize(offered)
        expect(f"{chosen}: the encoding chosen",
               reply["result"]["capabilities"]["positionEncoding"], chosen)
        c.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "csv",
                                                           "version": 1, "text": TEXT}})
        got = c.diagnostics(uri)
        expected = [{"range": {"start": position(TEXT, l, col, chosen),
                               "end": position(TEXT, el, ec, chosen) if l else
                               position(TEXT, l, col, chosen)},
                     "code": rule, "message": message}
                    for l, col, el, ec, rule, message in want]
        expect(f"{chosen}: diagnostics", [{k: d[k] for k in ("range", "code", "message")}
                                          for d in got or []], expected)
        if chosen == "utf-16":
            # Hover over the repeated question: its rule's explanation.
            hover = c.request("textDocument/hover", {"textDocument": {"uri": uri},
                                                     "position": {"line": 3, "character": 1}})
            explained = subprocess.run([check, "--explain", "repeated-question"],
                                       capture_output=True, text=True).stdout
            expect("hover", hover["result"]["contents"]["value"] if hover["result"] else None,
                   explained)
            # Quick fix of the leading blank, then the fix of all.
            actions = c.request("textDocument/codeAction", {
                "textDocument": {"uri": uri},
                "range": {"start": {"line": 1, "character": 0}, "end": {"line": 1, "character": 40}},
                "context": {"diagnostics": [], "only": ["quickfix"]}})["result"]
            expect("quick fixes on line 2", [a["kind"] for a in actions], ["quickfix"])
            after = applied(TEXT, actions[0]["edit"]["changes"][uri], chosen)
            expect("the quick fix", after.split("\n")[1], TEXT.split("\n")[1].replace(", Tokyo", ",Tokyo"))
            every = c.request("textDocument/codeAction", {
                "textDocument": {"uri": uri},
                "range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 0}},
                "context": {"diagnostics": [], "only": ["source.fixAll"]}})["result"]
            expect("fix all", [a["kind"] for a in every], ["source.fixAll.quiz-check"])
            expect("fix all gives what --fix writes",
                   applied(TEXT, every[0]["edit"]["changes"][uri], chosen), fixed)
            # A change that adds a trap, one that mends another.
            c.notify("textDocument/didChange", {
                "textDocument": {"uri": uri, "version": 2},
                "contentChanges": [
                    {"range": {"start": {"line": 4, "character": 5},
                               "end": {"line": 4, "character": 15}}, "text": "blue"},
                    {"range": {"start": {"line": 2, "character": 4},
                               "end": {"line": 2, "character": 6}}, "text": " 10"}]})
            got = c.diagnostics(uri)
            codes = [(d["range"]["start"]["line"], d["code"]) for d in got or []]
            expect("after the changes", codes,
                   [(0, "byte-order-mark"), (1, "question-escape"),
                    (1, "answer-leading-blank"), (2, "answer-leading-blank"),
                    (3, "repeated-question")])
            c.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
            expect("closed", c.diagnostics(uri), [])
        expect(f"{chosen}: exit after shutdown", c.finish(), 0)

    # The file's configuration applies, and is read again when the client
    # says it changed; a note is its error's related information.
    c = Client(work)
    c.initialize(["utf-8"])
    other = "file://" + os.path.join(work, "other%20one.csv")
    c.notify("textDocument/didOpen", {"textDocument": {"uri": other, "languageId": "plaintext",
                                                       "version": 1,
                                                       "text": "q, a\nr,\"never closed\n"}})
    got = c.diagnostics(other)
    expect("before a configuration", [d["code"] for d in got or []],
           ["answer-leading-blank", "quoted-field"])
    related = (got or [{}])[-1].get("relatedInformation", [])
    expect("the note of an unclosed quote",
           [(r["location"]["range"]["start"]["line"], r["message"]) for r in related],
           [(2, "the quiz reports the quoted field here, where the file ends before the field "
                "is closed")])
    with open(os.path.join(work, ".quiz-check"), "w") as f:
        f.write("ignore = answer-leading-blank\n")
    c.notify("workspace/didChangeWatchedFiles",
             {"changes": [{"uri": "file://" + os.path.join(work, ".quiz-check"), "type": 1}]})
    expect("after the configuration", [d["code"] for d in c.diagnostics(other) or []],
           ["quoted-field"])
    with open(os.path.join(work, ".quiz-check"), "w") as f:
        f.write("ignroe = x\n")
    c.notify("workspace/didChangeWatchedFiles", {"changes": []})
    m = c.wait(lambda m: m.get("method") == "window/logMessage")
    expect("a wrong configuration", m["params"]["message"] if m else None,
           os.path.join(work, ".quiz-check") + ":1: no key is named 'ignroe'; the keys are: "
           "select, ignore, fail-on, per-file-ignore, baseline; checking " + other +
           " without it")
    os.remove(os.path.join(work, ".quiz-check"))
    # A document that is not a problem file is not checked; saving checks again.
    c.notify("textDocument/didOpen", {"textDocument": {"uri": "file:///notes.txt",
                                                       "languageId": "plaintext", "version": 1,
                                                       "text": "q, a\n"}})
    c.notify("textDocument/didSave", {"textDocument": {"uri": other}})
    m = c.wait(lambda m: m.get("method") == "textDocument/publishDiagnostics")
    expect("only problem files, checked again on saving", m["params"]["uri"] if m else None, other)
    expect("exit after shutdown", c.finish(), 0)

    # The protocol's edges: each answered or ignored, the server serving on.
    c = Client(work)
    c.send({"jsonrpc": "2.0", "id": 1, "method": "textDocument/hover", "params": {}})
    m = c.wait(lambda m: m.get("id") == 1)
    expect("a request before initialize", m["error"]["code"] if m else None, -32002)
    c.initialize(["utf-8"])
    m = c.request("no/such/method")
    expect("an unknown request", m["error"]["code"], -32601)
    c.notify("no/such/notification")
    c.raw(b"Content-Length: 5\r\n\r\n{oops")
    m = c.wait(lambda m: "error" in m)
    expect("malformed JSON", (m["error"]["code"], m["id"]), (-32700, None))
    c.raw(b"Content-Type: x\r\n\r\n")
    m = c.wait(lambda m: "error" in m)
    expect("a header without a length", m["error"]["message"], "a header without a Content-Length")
    c.raw(b"Content-Length: twelve\r\n\r\n")
    m = c.wait(lambda m: "error" in m)
    expect("a length that is no number", m["error"]["message"],
           "a Content-Length that is not a number")
    m = c.request("textDocument/hover", {"textDocument": {}})
    expect("parameters that are not right", m["error"]["code"], -32602)
    c.notify("textDocument/didChange", {"textDocument": {"uri": "file:///never.csv", "version": 1},
                                        "contentChanges": [{"text": "a,b\n"}]})
    m = c.wait(lambda m: m.get("method") == "window/logMessage")
    expect("a change to a document never opened", m["params"]["message"] if m else None,
           "a change to file:///never.csv, which is not open, is ignored")
    big = json.dumps({"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {
        "textDocument": {"uri": "file:///big.csv", "languageId": "csv", "version": 1,
                         "text": "q,a\n" * (100 << 18)}}}).encode()
    c.raw(b"Content-Length: %d\r\n\r\n" % len(big) + big)
    m = c.wait(lambda m: "error" in m, timeout=60)
    expect("a document of 100 MiB", m["error"]["message"].startswith("a message of ") if m else None,
           True)
    # Still serving: a document opened now is checked.
    c.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "csv",
                                                       "version": 1, "text": "q, a\n"}})
    expect("serving on", [d["code"] for d in c.diagnostics(uri) or []], ["answer-leading-blank"])
    expect("exit after shutdown", c.finish(), 0)

    c = Client(work)
    c.initialize()
    c.notify("exit")
    expect("exit without shutdown", c.server.wait(10), 1)
    c = Client(work)
    c.raw(b"Content-Length: 40\r\n\r\n{")
    c.server.stdin.close()
    expect("a header without its body, then the end", c.server.wait(10), 1)

if failures:
    print("\n".join(failures), file=sys.stderr)
    sys.exit(1)
print("lsp test: passed")
