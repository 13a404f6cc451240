#!/usr/bin/env python3
"""quiz-check's formats, read back as the tools that take them read them.

  formats_test.py QUIZ_CHECK SARIF_SCHEMA SAMPLES_DIR

Exits 77 (skipped) when Python has no jsonschema (the python3-jsonschema
package)."""
import json
import os
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    print("formats test: no jsonschema module (python3-jsonschema): skipped")
    sys.exit(77)

check, schema_path, samples = sys.argv[1:4]
failures = []


def expect(what, got, want):
    if got != want:
        failures.append(f"{what}:\n  expected: {want!r}\n  got:      {got!r}")


# Files of every kind of finding, the faults included, and names that are not
# UTF-8 or that hold what the formats must escape.
FILES = {
    b"traps.csv": b"\xef\xbb\xbfQuestion,Answer,topic\n5+5, 10,t\n7*8,56 ,t\n1+1,,t\n2+2, ,t\n"
                  b"3+3,a b,t\ncaf\xe9,x,t\n\x1b[1m?,a\x07,t\nA\rB,q\xe9,t\n5+5,x,t\n",
    b"semicolons.csv": b"Question;Answer\n5+5;10\n",
    b"bare.csv": b"q,a\nSay \"yes\",yes\n",
    b"open.csv": b"q,a\nr,\"never closed\n",
    b"empty.csv": b"",
    b"caf\xe9 50%.csv": b"q,a\nq, b\n",
    b"a,b:c.csv": b"q,\n",
    # Names that would be read as more than a name: a workflow command, a
    # line of another file's finding, a terminal's escape sequence.
    b"x\n::error file=main.cc,line=1::injected.csv": b"q,\n",
    b"y\n::stop-commands::token\nz.csv": b"q,\n",
    b"\x1b]0;owned\x07\x1b[2J\r.csv": b"q,\n",
}


def text_escape(b):
    """A name or text as the text format writes it: backslashes, control
    characters and bytes that are not UTF-8 as escapes."""
    out = bytearray()
    for ch in b.decode("utf-8", "surrogateescape"):
        o = ord(ch)
        if 0xDC80 <= o <= 0xDCFF:
            out += b"\\x%02x" % (o - 0xDC00)
        elif ch in "\\\n\r\t":
            out += {"\\": b"\\\\", "\n": b"\\n", "\r": b"\\r", "\t": b"\\t"}[ch]
        elif o < 0x20 or o == 0x7F:
            out += b"\\x%02x" % o
        elif 0x80 <= o <= 0x9F:
            out += b"\\u%04x" % o
        else:
            out += ch.encode()
    return bytes(out)


def run(args, cwd):
    return subprocess.run([check] + args, cwd=cwd, capture_output=True)


with tempfile.TemporaryDirectory() as work:
    wdir = os.fsencode(work)
    for name, text in FILES.items():
        with open(os.path.join(wdir, name), "wb") as f:
            f.write(text)
    names = [os.fsdecode(n) for n in FILES] + ["missing%\r\n.csv"]
    sample_files = sorted(os.path.join(samples, n) for n in os.listdir(samples))
    texts = {}
    for fmt in ("text", "json", "sarif", "github"):
        r = run(["--format", fmt] + names + sample_files, work)
        texts[fmt] = r
        expect(f"--format {fmt}: status", r.returncode, 2)
        expect(f"--format {fmt}: standard error", r.stderr, b"")

    # JSON Lines: each line a document; a name that is not UTF-8 comes back
    # as the same bytes through os.fsencode.
    findings = []
    summaries = []
    for line in texts["json"].stdout.decode("utf-8").splitlines():
        doc = json.loads(line)
        (findings if doc["type"] == "finding" else summaries).append(doc)
    # Line for line the text format's findings, every name on its line.
    text_lines = [l for l in texts["text"].stdout.split(b"\n")
                  if b": error: " in l or b": warning: " in l or b": note: " in l]
    plain_findings = findings
    expect("json: a finding for each line of text", len(plain_findings), len(text_lines))
    for fmt in ("text", "github"):
        for bad in (b"\x1b", b"\r", b"\x07"):
            if bad in texts[fmt].stdout:
                failures.append(f"{fmt}: {bad!r} written as it stands")
    expect("json: files, losslessly", sorted({os.fsencode(f["file"]) for f in summaries}),
           sorted({os.fsencode(n) for n in names} | {os.fsencode(n) for n in sample_files}))
    for f, line in zip(plain_findings, text_lines):
        place = f":{f['line']}:{f['column']}" if "line" in f else ""
        want = (text_escape(os.fsencode(f["file"])) + place.encode() + b": "
                + f["severity"].encode() + b": " + text_escape(os.fsencode(f["text"])) + b" ["
                + f["rule"].encode() + b"]")
        expect("json: the finding of the text line", want, line)
    rules = set(subprocess.run([check, "--list-rules"], capture_output=True, text=True)
                .stdout.split()[0::1])
    for f in findings:
        if f["rule"] not in rules:
            failures.append(f"json: unknown rule {f['rule']}")

    # SARIF: valid against the schema; a result for each finding, its rule
    # among the run's, its column counted in characters.
    with open(schema_path) as f:
        schema = json.load(f)
    sarif = json.loads(texts["sarif"].stdout.decode("utf-8"))
    try:
        jsonschema.validate(sarif, schema)
    except jsonschema.ValidationError as e:
        failures.append(f"sarif: not valid: {e.message} at {list(e.absolute_path)}")
    run0 = sarif["runs"][0]
    expect("sarif: columns", run0["columnKind"], "unicodeCodePoints")
    # A note at a place on the result before it, of its rule, is one of its
    # related locations.
    results = []
    for f in findings:
        last = results[-1] if results else None
        if (f["severity"] == "note" and "line" in f and last and last[0]["file"] == f["file"]
                and last[0]["rule"] == f["rule"] and last[0]["severity"] != "note"
                and not last[1]):
            last[1].append(f)
        else:
            results.append((f, []))
    expect("sarif: results", len(run0["results"]), len(results))
    ids = [r["id"] for r in run0["tool"]["driver"]["rules"]]
    for result, (f, notes) in zip(run0["results"], results):
        expect("sarif: rule", ids[result["ruleIndex"]], f["rule"])
        loc = result["locations"][0]["physicalLocation"]
        if "line" in f:
            expect("sarif: region", loc["region"], {"startLine": f["line"],
                                                     "startColumn": f["column"],
                                                     "endLine": f["endLine"],
                                                     "endColumn": f["endColumn"]})
        related = [(r["message"]["text"], r["physicalLocation"]["region"]["startLine"])
                   for r in result.get("relatedLocations", [])]
        expect("sarif: related locations", related, [(n["text"], n["line"]) for n in notes])
        # Without a baseline, no result has a state against one.
        expect("sarif: baseline state", result.get("baselineState"), None)
    # Every rule has its help, as --explain gives it.
    for rule in run0["tool"]["driver"]["rules"]:
        explained = subprocess.run([check, "--explain", rule["id"]], capture_output=True,
                                   text=True).stdout
        expect(f"sarif: help of {rule['id']}", rule["help"]["text"], explained)
        if not rule["help"]["markdown"].startswith(rule["id"]):
            failures.append(f"sarif: the markdown help of {rule['id']}")
    uris = {r["locations"][0]["physicalLocation"]["artifactLocation"]["uri"]
            for r in run0["results"]}
    for uri in ("caf%E9%2050%25.csv", "a%2Cb%3Ac.csv", "missing%25%0D%0A.csv"):
        if uri not in uris:
            failures.append(f"sarif: no result for {uri} among {sorted(uris)}")

    # The workflow commands: properties escape % CR LF : and ,; messages
    # % CR and LF; every line is a command of ours, and nothing else.
    github = texts["github"].stdout
    for line in github.split(b"\n")[:-1]:
        if not line.startswith((b"::error file=", b"::warning file=", b"::notice file=")):
            failures.append(f"github: a line that is no annotation of ours: {line!r}")
    for want in (b"::warning file=caf\xe9 50%25.csv,line=2,col=3,title=answer-leading-blank::",
                 b"::warning file=a%2Cb%3Ac.csv,line=1,col=3,title=empty-answer::",
                 b"::error file=missing%25%0D%0A.csv,title=unreadable::open missing%25%0D%0A.csv: "
                 b"no such file or directory\n",
                 b"::notice file=semicolons.csv,line=1,col=9,title=field-count::the quiz reads "
                 b"fields separated by commas only, and this file seems to be separated by "
                 b"semicolons\n"):
        if want not in github:
            failures.append(f"github: no {want!r} in\n{github.decode('utf-8', 'replace')}")

    # Against a baseline: every warning kept is a result marked unchanged,
    # a new one new, an entry no finding matches any more absent; still valid.
    base = os.path.join(work, "kept.txt")
    run(["--write-baseline", base] + names, work)
    with open(os.path.join(wdir, b"traps.csv"), "ab") as f:
        f.write(b"9+9,nine teen,t\n")
    with open(os.path.join(wdir, b"caf\xe9 50%.csv"), "wb") as f:
        f.write(b"q,a\nq,b\n")
    kept = json.loads(run(["--format", "sarif", "--baseline", base] + names, work)
                      .stdout.decode("utf-8"))
    try:
        jsonschema.validate(kept, schema)
    except jsonschema.ValidationError as e:
        failures.append(f"sarif with a baseline: not valid: {e.message} at {list(e.absolute_path)}")
    states = {}
    for result in kept["runs"][0]["results"]:
        states.setdefault(result.get("baselineState"), []).append(result["ruleId"])
    expect("sarif with a baseline: states", sorted(states), ["absent", "new", "unchanged"])
    expect("sarif with a baseline: absent", states.get("absent"), ["answer-leading-blank"])
    if "answer-words" not in states.get("new", []):
        failures.append(f"sarif with a baseline: the new trap is not new: {states}")

    # The status means the same in every format.
    for fmt, r in texts.items():
        ok = run(["--format", fmt, "--quiet", os.path.join(samples, "capitals.csv")], work)
        expect(f"--format {fmt}: a sample passes", (ok.returncode, ok.stderr), (0, b""))

if failures:
    print("\n".join(failures), file=sys.stderr)
    sys.exit(1)
print("formats test: passed")
