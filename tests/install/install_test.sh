#!/bin/sh
# Installs the build into a temporary root (DESTDIR) and uses what it installed:
# the program, its manual page, every sample problem file and the completions.
#   install_test.sh BUILD_DIR PREFIX
set -eu
build=$1
prefix=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR=$root cmake --install "$build" >/dev/null
bin=$root$prefix/bin/quiz
data=$root$prefix/share/quiz
man=$root$prefix/share/man/man1/quiz.1
[ -f "$man.gz" ] && gunzip -c "$man.gz" >"$root/quiz.1" && man=$root/quiz.1

fail() { echo "install test: $*" >&2; exit 1; }
[ -x "$bin" ] || fail "no program at $bin"
[ -f "$man" ] || fail "no manual page at $man"

# The completions where each shell looks for them, and the licence.
zsh_dir=site-functions
[ "$prefix" = /usr ] && zsh_dir=vendor-completions
for f in bash-completion/completions/quiz fish/vendor_completions.d/quiz.fish \
  "zsh/$zsh_dir/_quiz" doc/quiz/LICENSE; do
  [ -f "$root$prefix/share/$f" ] || fail "no $prefix/share/$f"
done

# The usage text, with status 2.
status=0
"$bin" -help 2>"$root/usage" || status=$?
[ "$status" -eq 2 ] || fail "-help ended with status $status"
grep -q -- "-timer int" "$root/usage" || fail "no usage text"

# Each sample loads cleanly: the quiz starts and asks its first question
# before the end of input stops it.
for f in problems.csv multiplication.csv capitals.csv quoting.csv; do
  [ -f "$data/$f" ] || fail "no sample $f"
  out=$("$bin" -file "$data/$f" </dev/null 2>"$root/err") && fail "$f: no error at the end of input"
  case $out in "Ready to start?"*": ") ;; *) fail "$f: output $out" ;; esac
  grep -q "Error reading in answer EOF" "$root/err" || fail "$f: $(cat "$root/err")"
done

# The manual page renders without a warning and names the installed samples.
if command -v groff >/dev/null 2>&1; then
  warnings=$(groff -man -ww -z "$man" 2>&1)
  [ -z "$warnings" ] || fail "manual page: $warnings"
  groff -man -Tutf8 "$man" 2>/dev/null | grep -q "$prefix/share/quiz" || fail "manual page: no data folder"
fi
echo "install test: $prefix passed"
