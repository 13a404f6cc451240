#!/usr/bin/env python3
"""quiz-check --lsp as an editor meets it: how long from a change to its
diagnostics, and how much memory open documents take.

  - Latency: a document of each size given (mixed problems, bench/'s
    generator) is opened, then changed again and again by one character,
    alternately inserted and deleted at its second line; the time from
    sending each change to reading the diagnostics of its version, median
    and range. The yardstick, run in turn with the changes: the command
    line checking the same bytes, `quiz-check --format json FILE`, findings
    to /dev/null, as a whole process. The server waits 5 ms for more of a
    burst before it checks; that wait is in its figures.
  - Memory: ten documents of the largest size opened at once, each with its
    diagnostics back; the server's resident memory then and at its peak,
    against the texts it holds.

Usage: bench/lsp_benchmark.py [--build DIR] [--sizes MiB,MiB] [--changes N]
"""
import argparse
import json
import os
import select
import statistics
import subprocess
import sys
import tempfile
import time


class Server:
    def __init__(self, check):
        self.process = subprocess.Popen([check, "--lsp"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.buffer = b""
        self.next_id = 0

    def send(self, message):
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def read(self):
        while True:
            end = self.buffer.find(b"\r\n\r\n")
            if end >= 0:
                length = int(self.buffer[:end].split(b":")[1])
                if len(self.buffer) >= end + 4 + length:
                    body = self.buffer[end + 4:end + 4 + length]
                    self.buffer = self.buffer[end + 4 + length:]
                    return json.loads(body)
            ready, _, _ = select.select([self.process.stdout], [], [], 120)
            if not ready:
                sys.exit("lsp benchmark: the server answered nothing for 120 s")
            chunk = os.read(self.process.stdout.fileno(), 1 << 20)
            if not chunk:
                sys.exit("lsp benchmark: the server ended")
            self.buffer += chunk

    def published(self, uri, version):
        while True:
            m = self.read()
            if (m.get("method") == "textDocument/publishDiagnostics"
                    and m["params"]["uri"] == uri and m["params"].get("version") == version):
                return m["params"]["diagnostics"]

    def request(self, method, params):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        while True:
            m = self.read()
            if m.get("id") == self.next_id and "method" not in m:
                return m

    def open(self, uri, text):
        self.send({"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {
            "textDocument": {"uri": uri, "languageId": "csv", "version": 1, "text": text}}})
        return self.published(uri, 1)

    def memory(self):
        """Resident memory now and at its peak, in bytes."""
        found = {}
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key in ("VmRSS", "VmHWM"):
                    found[key] = int(value.split()[0]) * 1024
        return found["VmRSS"], found["VmHWM"]

    def finish(self):
        self.request("shutdown", None)
        self.send({"jsonrpc": "2.0", "method": "exit"})
        self.process.wait(30)


def command_line(check, path):
    start = time.perf_counter()
    subprocess.run([check, "--format", "json", path], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def ms(seconds):
    return f"{seconds * 1000:.1f} ms"


def latency(check, gen, tmp, mib, changes):
    path = os.path.join(tmp, f"mixed{mib}.csv")
    subprocess.run([gen, "mixed", f"{mib}M", path], check=True, stdout=subprocess.DEVNULL)
    # An editor sends text; a byte that is not UTF-8 it shows as U+FFFD.
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", errors="replace")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    server = Server(check)
    server.request("initialize", {"capabilities": {"general": {"positionEncodings": ["utf-8"]}}})
    server.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
    uri = "file://" + path
    shown = len(server.open(uri, text))
    served, alone = [], []
    for version in range(2, changes + 2):
        insert = version % 2 == 0
        change = {"range": {"start": {"line": 1, "character": 0},
                            "end": {"line": 1, "character": 0 if insert else 1}},
                  "text": "x" if insert else ""}
        start = time.perf_counter()
        server.send({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
            "textDocument": {"uri": uri, "version": version}, "contentChanges": [change]}})
        server.published(uri, version)
        served.append(time.perf_counter() - start)
        alone.append(command_line(check, path))
    server.finish()
    os.remove(path)
    s, c = statistics.median(served), statistics.median(alone)
    print(f"{mib:>4} MiB  change to diagnostics {ms(s)} ({ms(min(served))} to {ms(max(served))}); "
          f"the command line on the file {ms(c)}; ratio {s / c:.2f}; {shown} diagnostics shown")
    return text


def memory(check, text, count):
    server = Server(check)
    server.request("initialize", {"capabilities": {}})
    server.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
    for i in range(count):
        server.open(f"file:///bench/document{i}.csv", text)
    rss, peak = server.memory()
    server.finish()
    held = count * len(text.encode())
    mib = 1 << 20
    print(f"{count} documents of {len(text.encode()) / mib:.0f} MiB open: resident {rss / mib:.0f} MiB "
          f"(the texts {held / mib:.0f} MiB, {(rss - held) / mib:.0f} MiB beside them), "
          f"peak {peak / mib:.0f} MiB ({(peak - held) / mib:.0f} MiB beside the texts)")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(here, "..", "build", "release"))
    ap.add_argument("--sizes", type=lambda v: [int(x) for x in v.split(",")], default=[1, 16])
    ap.add_argument("--changes", type=int, default=21)
    ap.add_argument("--documents", type=int, default=10)
    args = ap.parse_args()
    check = os.path.join(args.build, "quiz-check")
    gen = os.path.join(args.build, "bench", "gen_problems")
    for program in (check, gen):
        if not os.access(program, os.X_OK):
            sys.exit(f"lsp benchmark: no {program}: build the release preset first")
    with tempfile.TemporaryDirectory() as tmp:
        text = None
        for mib in args.sizes:
            text = latency(check, gen, tmp, mib, args.changes)
        memory(check, text, args.documents)


if __name__ == "__main__":
    main()
