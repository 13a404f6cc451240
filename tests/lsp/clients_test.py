#!/usr/bin/env python3
"""quiz-check --lsp in real clients: Neovim's own (headless, no plugins)
and Emacs' eglot (batch mode). Each gets the diagnostics the command line
gives for the same text; in Neovim, changes are followed, a quick fix and
the fix of all give what --fix writes, and hover gives the rule's text.

  clients_test.py QUIZ_CHECK neovim|eglot TESTS_DIR
Exits 77 (skipped) where the client is not installed."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

check, client, here = sys.argv[1:4]
program = {"neovim": "nvim", "eglot": "emacs"}[client]
if not shutil.which(program):
    print(f"{client} test: no {program} here: skipped")
    sys.exit(77)
# Debian's Emacs packages, which -Q leaves out.
ELPA = ("(progn (setq package-directory-list '(\"/usr/share/emacs/site-lisp/elpa\"))"
        " (package-initialize))")
if client == "eglot" and subprocess.run(
        ["emacs", "-Q", "--batch", "--eval", ELPA, "--eval", "(require 'eglot)"],
        capture_output=True).returncode:
    print("eglot test: no eglot here (elpa-eglot): skipped")
    sys.exit(77)
failures = []


def expect(what, got, want):
    if got != want:
        failures.append(f"{client}: {what}:\n  expected: {want!r}\n  got:      {got!r}")


TEXT = ("question,answer\n"
        "Où est 東京\x1b?,Tokyo\n"
        "5+5,10\n"
        "Sky?,light blue\n"
        "5+5,10\n"
        "Capital?,Paris \n")


def findings(text, work):
    """The command line's findings of text: line from 0, column in bytes
    from 0, rule and text, as an editor holds them."""
    path = os.path.join(work, "cli.csv")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    out = subprocess.run([check, "--no-config", "--format", "json", path], capture_output=True,
                         text=True).stdout
    found = []
    lines = text.split("\n")
    for line in out.splitlines():
        d = json.loads(line)
        if d["type"] == "finding" and d["severity"] != "note":
            before = lines[d["line"] - 1][:d["column"] - 1]
            found.append([d["line"] - 1, len(before.encode()), d["rule"], d["text"]])
    return sorted(found)


def fixed(text, work):
    path = os.path.join(work, "fix.csv")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    subprocess.run([check, "--no-config", "--fix", path], capture_output=True)
    with open(path, encoding="utf-8") as f:
        return f.read()


with tempfile.TemporaryDirectory() as work:
    path = os.path.join(work, "week 1: quiz.csv")
    with open(path, "w", encoding="utf-8") as f:
        f.write(TEXT)
    env = dict(os.environ, PATH=os.path.dirname(check) + os.pathsep + os.environ["PATH"],
               HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_DATA_HOME=os.path.join(work, "data"), XDG_STATE_HOME=os.path.join(work, "state"),
               LANG="C.UTF-8", QUIZ_FILE=path, QUIZ_OUT=os.path.join(work, "seen.json"))
    if client == "neovim":
        subprocess.run(["nvim", "--headless", "-u", "NONE", "-i", "NONE", "-n",
                        "-c", "luafile " + os.path.join(here, "neovim_test.lua")],
                       cwd=work, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    else:
        lisp = f"""
(progn
  (require 'eglot)
  (require 'json)
  (add-to-list 'eglot-server-programs '(csv-mode . ("quiz-check" "--lsp")))
  (define-derived-mode csv-mode text-mode "CSV")
  (find-file (getenv "QUIZ_FILE"))
  (csv-mode)
  (apply #'eglot (eglot--guess-contact))
  (let ((tries 0))
    (while (and (< tries 200) (null (flymake-diagnostics)))
      (accept-process-output nil 0.05)
      (setq tries (1+ tries))))
  (let ((seen (mapcar (lambda (d)
                        (save-excursion
                          (goto-char (flymake-diagnostic-beg d))
                          (vector (1- (line-number-at-pos))
                                  (- (position-bytes (point))
                                     (position-bytes (line-beginning-position)))
                                  (flymake-diagnostic-text d))))
                      (flymake-diagnostics))))
    (with-temp-file (getenv "QUIZ_OUT")
      (insert (json-encode (list (cons 'opened seen)))))))
"""
        subprocess.run(["emacs", "-Q", "--batch", "--eval", ELPA, "--eval", lisp], cwd=work, env=env,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    try:
        with open(os.path.join(work, "seen.json"), encoding="utf-8") as f:
            seen = json.load(f)
    except (OSError, ValueError) as e:
        print(f"{client} test: the client wrote nothing ({e})", file=sys.stderr)
        sys.exit(1)

    if client == "neovim":
        expect("diagnostics when opened", sorted(seen["opened"]), findings(TEXT, work))
        changed = TEXT.replace("5+5,10\nSky?,light blue", "5+5, 10\nSky?,blue", 1)
        expect("diagnostics after the changes", sorted(seen["changed"]), findings(changed, work))
        expect("quick fixes on line 3", seen["quickfixes"], 1)
        mended = changed.replace("5+5, 10", "5+5,10", 1)
        expect("after the quick fix", "\n".join(seen["afterQuickFix"]) + "\n", mended)
        expect("after the fix of all", "\n".join(seen["afterFixAll"]) + "\n", fixed(mended, work))
        explained = subprocess.run([check, "--explain", "repeated-question"], capture_output=True,
                                   text=True).stdout
        expect("hover", seen["hover"], explained)
    else:
        # eglot shows each diagnostic as "SOURCE [CODE]: MESSAGE".
        got = sorted([line, col, text] for line, col, text in seen["opened"])
        want = sorted([line, col, f"quiz-check [{rule}]: {text}"]
                      for line, col, rule, text in findings(TEXT, work))
        expect("diagnostics when opened", got, want)

if failures:
    print("\n".join(failures), file=sys.stderr)
    sys.exit(1)
print(f"{client} test: passed")
