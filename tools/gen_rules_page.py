#!/usr/bin/env python3
"""Writes docs/rules.md, quiz-check's rules page: each rule under a heading
of its name, as `quiz-check --explain RULE` explains it. The language server
links each diagnostic to its rule's section of the installed page.

  tools/gen_rules_page.py QUIZ_CHECK            writes docs/rules.md
  tools/gen_rules_page.py QUIZ_CHECK --check    fails if it is not as written
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE = os.path.join(HERE, "..", "docs", "rules.md")


def page(check):
    def run(*args):
        return subprocess.run([check, *args], capture_output=True, text=True,
                              check=True).stdout
    names = [line.split()[0] for line in run("--list-rules").splitlines() if line.strip()]
    text = ["# quiz-check's rules", "",
            "Each rule as `quiz-check --explain RULE` explains it, in the order",
            "`quiz-check --list-rules` lists them. This page is written by",
            "`tools/gen_rules_page.py` from the program itself.", ""]
    for name in names:
        text += [f"## {name}", "", "```text", run("--explain", name).rstrip("\n"), "```", ""]
    return "\n".join(text)


def main():
    if len(sys.argv) not in (2, 3) or sys.argv[2:] not in ([], ["--check"]):
        sys.exit(__doc__)
    written = page(sys.argv[1])
    if sys.argv[2:] == ["--check"]:
        with open(PAGE, encoding="utf-8") as f:
            if f.read() != written:
                sys.exit("docs/rules.md is not what the program explains: "
                         "run tools/gen_rules_page.py QUIZ_CHECK")
        return
    with open(PAGE, "w", encoding="utf-8") as f:
        f.write(written)


if __name__ == "__main__":
    main()
