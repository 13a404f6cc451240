#!/bin/sh
# Installs the build and uses what it installed: the programs, their manual
# pages, every sample problem file and the completions; then undoes each
# install with the script it keeps, which must leave nothing behind.
#   1. into a temporary root (DESTDIR), under the build's prefix;
#   2. under another prefix, whose paths the manual pages must name;
#   3. as root, then as a user without root, from one build folder that the
#      user owns, each to a prefix of its own (run as root only).
#   install_test.sh BUILD_DIR PREFIX SOURCE_DIR
set -eu
build=$1
prefix=$2
source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
pages=$work/pages
mkdir "$pages"

fail() { echo "install test: $*" >&2; exit 1; }

# uninstall [DESTDIR] RECORD: runs the record an install kept.
uninstall() {
  DESTDIR=$1 cmake -P "$1$2" >/dev/null || fail "uninstall with $1$2 failed"
}

DESTDIR=$root cmake --install "$build" >/dev/null
bin=$root$prefix/bin/quiz
check=$root$prefix/bin/quiz-check
data=$root$prefix/share/quiz

[ -x "$bin" ] || fail "no program at $bin"
[ -x "$check" ] || fail "no program at $check"
for page in quiz quiz-check; do
  gz=$root$prefix/share/man/man1/$page.1.gz
  [ -f "$gz" ] || fail "no manual page at $gz"
  gunzip -c "$gz" >"$pages/$page.1"
done
man=$pages/quiz.1

# The completions where each shell looks for them, and the licence.
zsh_dir=site-functions
[ "$prefix" = /usr ] && zsh_dir=vendor-completions
for f in bash-completion/completions/quiz fish/vendor_completions.d/quiz.fish \
  "zsh/$zsh_dir/_quiz" bash-completion/completions/quiz-check \
  fish/vendor_completions.d/quiz-check.fish "zsh/$zsh_dir/_quiz-check" doc/quiz/LICENSE \
  doc/quiz/README.md doc/quiz/docs/checking.md doc/quiz/docs/performance.md doc/quiz/docs/rules.md \
  vim/vimfiles/compiler/quiz-check.vim emacs/site-lisp/quiz-check.el; do
  [ -f "$root$prefix/share/$f" ] || fail "no $prefix/share/$f"
done

# The usage text, with status 2.
status=0
"$bin" -help 2>"$work/usage" || status=$?
[ "$status" -eq 2 ] || fail "-help ended with status $status"
grep -q -- "-timer int" "$work/usage" || fail "no usage text"

# Each sample loads cleanly: the quiz starts and asks its first question
# before the end of input stops it.
for f in problems.csv multiplication.csv capitals.csv quoting.csv; do
  [ -f "$data/$f" ] || fail "no sample $f"
  out=$("$bin" -file "$data/$f" </dev/null 2>"$work/err") && fail "$f: no error at the end of input"
  case $out in "Ready to start?"*": ") ;; *) fail "$f: output $out" ;; esac
  grep -q "Error reading in answer EOF" "$work/err" || fail "$f: $(cat "$work/err")"
done

# The samples pass the check in silence.
out=$("$check" "$data"/*.csv) || fail "quiz-check on the samples: status $?: $out"
[ -z "$out" ] || fail "quiz-check on the samples: $out"

# The language server links each diagnostic to its rule's section of the
# page installed beside it (a request makes it check the document at once).
lsp() { printf 'Content-Length: %s\r\n\r\n%s' "$(printf %s "$1" | wc -c)" "$1"; }
{
  lsp '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"textDocument":{"publishDiagnostics":{"codeDescriptionSupport":true}}}}}'
  lsp '{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///x.csv","languageId":"csv","version":1,"text":"q, a\n"}}}'
  lsp '{"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///x.csv"},"position":{"line":0,"character":0}}}'
  lsp '{"jsonrpc":"2.0","id":3,"method":"shutdown"}'
  lsp '{"jsonrpc":"2.0","method":"exit"}'
} | "$check" --lsp >"$work/lsp" || fail "quiz-check --lsp: status $?"
page=$root$prefix/share/doc/quiz/docs/rules.md
[ -f "$page" ] || fail "no rules page at $page"
grep -q "\"href\":\"file://$page#answer-leading-blank\"" "$work/lsp" ||
  fail "quiz-check --lsp does not link to $page: $(cat "$work/lsp")"

# The manual pages render without a warning; the quiz's names the installed samples.
if command -v groff >/dev/null 2>&1; then
  for page in "$man" "$pages/quiz-check.1"; do
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "manual page $page: $warnings"
  done
  groff -man -Tutf8 "$man" 2>/dev/null | grep -q "$prefix/share/quiz" || fail "manual page: no data folder"
fi

# Undone, the install leaves the root as it found it: empty.
uninstall "$root" "$prefix/share/quiz/uninstall.cmake"
[ -z "$(ls -A "$root")" ] || fail "left after uninstalling: $(find "$root" | head -n 5)"

# Installed under another prefix than the build's, the manual pages name the
# samples where that install put them.
other=$work/other-prefix
cmake --install "$build" --prefix "$other" >/dev/null
[ -f "$other/share/quiz/problems.csv" ] || fail "--prefix: no samples in $other/share/quiz"
for page in quiz quiz-check; do
  gunzip -c "$other/share/man/man1/$page.1.gz" | grep -q "$other/share/quiz/" ||
    fail "--prefix: manual page $page does not name $other/share/quiz"
done
# Installed twice, it is still undone whole: the second install knows the
# folders that the first one made.
cmake --install "$build" --prefix "$other" >/dev/null
uninstall "" "$other/share/quiz/uninstall.cmake"
[ ! -e "$other" ] || fail "left after uninstalling: $(find "$other" | head -n 5)"

# As root, then as a user, from one build folder the user owns: the root's
# install must leave nothing there that the user's cannot replace. A build
# folder of the user's own is configured here, and given the programs built.
user=nobody
if [ "$(id -u)" -ne 0 ] || ! id "$user" >/dev/null 2>&1 || ! command -v setpriv >/dev/null 2>&1; then
  echo "install test: not root, or no user $user: the install as root then as a user is not tried"
  echo "install test: $prefix passed"
  exit 0
fi
as_user() {
  setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups \
    env HOME="$work/home" "$@"
}
chmod 755 "$work"
tree=$work/tree
mkdir "$tree" "$work/home"
chown "$user" "$tree" "$work/home"
if ! as_user test -r "$source/CMakeLists.txt"; then
  echo "install test: $user cannot read $source: the install as root then as a user is not tried"
  echo "install test: $prefix passed"
  exit 0
fi
as_user cmake -S "$source" -B "$tree" -G Ninja -DQUIZ_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null ||
  fail "$user could not configure a build folder"
cp "$build/quiz" "$build/quiz-check" "$tree/"
chown "$user" "$tree/quiz" "$tree/quiz-check"

system=$work/system
local=$work/home/.local
cmake --install "$tree" --prefix "$system" >/dev/null || fail "the install as root failed"
as_user cmake --install "$tree" --prefix "$local" >"$work/user.log" 2>&1 ||
  fail "the install as $user after one as root failed: $(cat "$work/user.log")"
owned=$(find "$tree" -user 0)
[ -z "$owned" ] || fail "root's install left files in the build folder: $owned"
for at in "$system" "$local"; do
  gunzip -c "$at/share/man/man1/quiz.1.gz" | grep -q "$at/share/quiz/" ||
    fail "the manual page installed in $at does not name its samples"
done
[ "$(stat -c %U "$local/bin/quiz")" = "$user" ] || fail "the user's install is not the user's"

uninstall "" "$system/share/quiz/uninstall.cmake"
as_user cmake -P "$local/share/quiz/uninstall.cmake" >/dev/null || fail "$user could not uninstall"
[ ! -e "$system" ] || fail "left after uninstalling as root: $(find "$system" | head -n 5)"
[ ! -e "$local" ] || fail "left after uninstalling as $user: $(find "$local" | head -n 5)"
[ -d "$work/home" ] || fail "uninstalling removed a folder the install did not make"
echo "install test: $prefix passed"
