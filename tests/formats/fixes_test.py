#!/usr/bin/env python3
"""The fixes that quiz-check's JSON Lines and SARIF carry, applied as a tool
that reads them would apply them, give exactly the bytes --fix writes.

  fixes_test.py QUIZ_CHECK SARIF_SCHEMA FOLDER...

Every file beneath the folders is tried under the name f.csv. Exits 77
(skipped) when Python has no jsonschema (the python3-jsonschema package)."""
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    print("fixes test: no jsonschema module (python3-jsonschema): skipped")
    sys.exit(77)

check, schema_path = sys.argv[1:3]
folders = sys.argv[3:]
with open(schema_path) as f:
    schema = json.load(f)
failures = []


def applied(text, edits, what):
    """text with edits (start, end, bytes) made; none may overlap."""
    out = bytearray()
    at = 0
    for start, end, new in sorted(edits):
        if start < at:
            failures.append(f"{what}: edits overlap at byte {start}")
            return text
        out += text[at:start] + new
        at = end
    return bytes(out + text[at:])


def position(text, offset):
    """The line and column quiz-check gives a byte offset: columns count
    characters, each byte that is not UTF-8 one."""
    before = text[:offset]
    line = before.count(b"\n") + 1
    last = before[before.rfind(b"\n") + 1:]
    return line, len(last.decode("utf-8", "surrogateescape")) + 1


# Every problem file of the folders: the samples, the fuzz corpora.
inputs = []
for folder in folders:
    for root, _, names in os.walk(folder):
        inputs += [os.path.join(root, n) for n in sorted(names)]

def json_edits(text):
    """The edits of f.csv's findings in JSON Lines; their places are those
    of their bytes in text."""
    edits = []
    out = subprocess.run([check, "--no-config", "--format", "json", "f.csv"], cwd=work,
                         capture_output=True).stdout
    for line in out.decode("utf-8").splitlines():
        for e in json.loads(line).get("fix", {}).get("edits", []):
            edits.append((e["offset"], e["endOffset"], e["text"].encode("utf-8", "surrogateescape")))
            for offset, place in ((e["offset"], (e["line"], e["column"])),
                                  (e["endOffset"], (e["endLine"], e["endColumn"]))):
                if place != position(text, offset):
                    failures.append(f"json: edit at byte {offset} of {text!r} is placed {place}, "
                                    f"not {position(text, offset)}")
    return edits


def sarif_edits(text):
    """The replacements of f.csv's results in SARIF, which must be valid."""
    sarif = json.loads(subprocess.run([check, "--no-config", "--format", "sarif", "f.csv"],
                                      cwd=work, capture_output=True).stdout)
    try:
        jsonschema.validate(sarif, schema)
    except jsonschema.ValidationError as e:
        failures.append(f"sarif of {text!r} not valid: {e.message} at {list(e.absolute_path)}")
    edits = []
    for result in sarif["runs"][0]["results"]:
        for fix in result.get("fixes", []):
            for change in fix["artifactChanges"]:
                for r in change["replacements"]:
                    region, content = r["deletedRegion"], r["insertedContent"]
                    new = (content["text"].encode("utf-8") if "text" in content
                           else base64.b64decode(content["binary"]))
                    start = region["byteOffset"]
                    edits.append((start, start + region["byteLength"], new))
    return edits


checked = {"json": 0, "sarif": 0}
with tempfile.TemporaryDirectory() as work:
    target = os.path.join(work, "f.csv")
    fixed_path = os.path.join(work, "fixed", "f.csv")
    os.mkdir(os.path.dirname(fixed_path))
    for path in inputs:
        with open(path, "rb") as f:
            text = f.read()
        with open(target, "wb") as f:
            f.write(text)
        shutil.copyfile(target, fixed_path)
        subprocess.run([check, "--no-config", "--quiet", "--fix", fixed_path],
                       capture_output=True)
        with open(fixed_path, "rb") as f:
            want = f.read()

        # The edits of each format, applied until there are none: --fix
        # makes them in one reading, but a byte-order mark dropped may show
        # what the quiz read otherwise (a quoted first field), whose
        # findings only the next check gives.
        for fmt, edits_of in (("json", json_edits), ("sarif", sarif_edits)):
            now = text
            for _ in range(4):
                with open(target, "wb") as f:
                    f.write(now)
                edits = edits_of(now)
                if not edits:
                    break
                now = applied(now, edits, f"{path}: {fmt}")
            # A file that --fix leaves alone may still carry fixes of its
            # findings, where another fault that no fix mends stands.
            if want != text and now != want:
                failures.append(f"{path}: {fmt} fixes give {now!r}, --fix {want!r}")
            checked[fmt] += want != text

    print(f"fixes test: {len(inputs)} files, {checked['json']} of them changed by --fix")

if failures:
    print("\n".join(failures[:40]), file=sys.stderr)
    sys.exit(1)
