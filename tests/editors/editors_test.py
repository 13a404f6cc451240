#!/usr/bin/env python3
"""The editor recipes of docs/checking.md, run in the real editors: each
jump of Vim's quickfix list and of Emacs' compilation mode lands on the
character quiz-check names, in files named with blanks and colons, on lines
with accented letters, CJK, tabs and a byte-order mark before the place.

  editors_test.py QUIZ_CHECK vim|emacs RECIPES_DIR"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

check, editor, recipes = sys.argv[1:4]
if not shutil.which(editor):
    print(f"editors test: no {editor} here: skipped")
    sys.exit(77)

FILES = {
    "week 1: café.csv":
        "\ufeffcafé 日本\t\x1b[1m?,a b\n"
        "Où est 東京 ?,\tTokyo\n"
        "naïve\t\x07,x\n",
    "b.csv": "question,answer\nÉté,  \u00e9t\u00e9 \n漢字\t\x1b,un deux\n",
}

# The characters quiz-check names: for each file its findings at a place,
# line and character, from its own JSON.
wanted = {}


def character_at(text, line, column):
    """The character of the file's text at a line and a column in
    characters, a byte-order mark counted; None past the line's end."""
    chars = text.split("\n")[line - 1]
    return chars[column - 1] if column - 1 < len(chars) else None


failures = []
with tempfile.TemporaryDirectory() as work:
    for name, text in FILES.items():
        with open(os.path.join(work, name), "w", encoding="utf-8") as f:
            f.write(text)
        out = subprocess.run([check, "--no-config", "--format", "json", name], cwd=work,
                             capture_output=True, text=True).stdout
        wanted[name] = []
        for line in out.splitlines():
            doc = json.loads(line)
            if doc["type"] == "finding" and "line" in doc:
                wanted[name].append((doc["line"], character_at(text, doc["line"], doc["column"]),
                                     doc["rule"]))

    env = dict(os.environ, PATH=os.path.dirname(check) + os.pathsep + os.environ["PATH"],
               HOME=work, LANG="C.UTF-8")
    landed = {}
    for name in FILES:
        if editor == "vim":
            # The recipe, then :make on the file; where each entry lands.
            script = os.path.join(work, "run.vim")
            with open(script, "w") as f:
                f.write("set nocompatible encoding=utf-8 fileencodings=ucs-bom,utf-8,latin1\n"
                        f"set runtimepath^={os.path.join(recipes, 'vim')}\n"
                        f"execute 'edit' fnameescape({json.dumps(name)})\n"
                        "compiler quiz-check\n"
                        "silent make\n"
                        "let found = []\n"
                        "for i in range(1, len(getqflist()))\n"
                        "  execute 'silent cc' i\n"
                        "  call add(found, [bufname('%'), line('.'),"
                        " strcharpart(strpart(getline('.'), col('.') - 1), 0, 1)])\n"
                        "endfor\n"
                        "call writefile([json_encode(found)], 'landed.json')\n"
                        "qa!\n")
            subprocess.run(["vim", "-Nu", "NONE", "-i", "NONE", "-n", "-es", "-S", script],
                           cwd=work, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=60)
        else:
            lisp = f"""
(progn
  (require 'json)
  (load "{os.path.join(recipes, 'emacs', 'quiz-check.el')}")
  (find-file {json.dumps(name)})
  (let* ((command (concat "quiz-check --column-unit screen " (shell-quote-argument {json.dumps(name)})))
         (buffer (compile command))
         (found nil))
    ;; Until the sentinel has written the end: the last output may be read
    ;; after the process has ended.
    (while (not (with-current-buffer buffer
                  (save-excursion
                    (goto-char (point-max))
                    (re-search-backward "^Compilation \\\\(finished\\\\|exited\\\\)" nil t))))
      (accept-process-output nil 0.05))
    (condition-case nil
        (while t
          (next-error)
          (push (vector (file-name-nondirectory (buffer-file-name)) (line-number-at-pos)
                        (let ((c (char-after))) (if (and c (/= c ?\\n)) (string c) "")))
                found))
      (error nil))
    (with-temp-file {json.dumps(os.path.join(work, "landed.json"))}
      (insert (json-encode (reverse found))))))
"""
            subprocess.run(["emacs", "-Q", "--batch", "--eval", lisp], cwd=work, env=env,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        try:
            with open(os.path.join(work, "landed.json"), encoding="utf-8") as f:
                landed[name] = json.load(f)
            os.remove(os.path.join(work, "landed.json"))
        except (OSError, ValueError) as e:
            failures.append(f"{editor}: {name}: nothing landed ({e})")
            continue
        got = [(n, line, char or None) for n, line, char in landed[name]]
        # An editor shows no byte-order mark: its finding lands on what follows.
        want = [(name, line, FILES[name][1] if char == "\ufeff" else char)
                for line, char, _ in wanted[name]]
        if got != want:
            failures.append(f"{editor}: {name}:\n  quiz-check names {want}\n  {editor} lands on"
                            f"    {got}")

if failures:
    print("\n".join(failures), file=sys.stderr)
    sys.exit(1)
print(f"{editor}: every jump lands where quiz-check says")
