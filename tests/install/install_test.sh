#!/bin/sh
# Installs the build into a temporary root (DESTDIR) and uses what it installed:
# the programs, their manual pages, every sample problem file and the
# completions; then installs it under another prefix, whose paths the manual
# pages must name.
#   install_test.sh BUILD_DIR PREFIX
set -eu
build=$1
prefix=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR=$root cmake --install "$build" >/dev/null
bin=$root$prefix/bin/quiz
check=$root$prefix/bin/quiz-check
data=$root$prefix/share/quiz

fail() { echo "install test: $*" >&2; exit 1; }
[ -x "$bin" ] || fail "no program at $bin"
[ -x "$check" ] || fail "no program at $check"
for page in quiz quiz-check; do
  gz=$root$prefix/share/man/man1/$page.1.gz
  [ -f "$gz" ] || fail "no manual page at $gz"
  gunzip -c "$gz" >"$root/$page.1"
done
man=$root/quiz.1

# The completions where each shell looks for them, and the licence.
zsh_dir=site-functions
[ "$prefix" = /usr ] && zsh_dir=vendor-completions
for f in bash-completion/completions/quiz fish/vendor_completions.d/quiz.fish \
  "zsh/$zsh_dir/_quiz" bash-completion/completions/quiz-check \
  fish/vendor_completions.d/quiz-check.fish "zsh/$zsh_dir/_quiz-check" doc/quiz/LICENSE; do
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

# The samples pass the check in silence.
out=$("$check" "$data"/*.csv) || fail "quiz-check on the samples: status $?: $out"
[ -z "$out" ] || fail "quiz-check on the samples: $out"

# The manual pages render without a warning; the quiz's names the installed samples.
if command -v groff >/dev/null 2>&1; then
  for page in "$man" "$root/quiz-check.1"; do
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "manual page $page: $warnings"
  done
  groff -man -Tutf8 "$man" 2>/dev/null | grep -q "$prefix/share/quiz" || fail "manual page: no data folder"
fi
# Installed under another prefix than the build's, the manual pages name the
# samples where that install put them.
other=$root/other-prefix
cmake --install "$build" --prefix "$other" >/dev/null
[ -f "$other/share/quiz/problems.csv" ] || fail "--prefix: no samples in $other/share/quiz"
for page in quiz quiz-check; do
  gunzip -c "$other/share/man/man1/$page.1.gz" | grep -q "$other/share/quiz/" ||
    fail "--prefix: manual page $page does not name $other/share/quiz"
done
echo "install test: $prefix passed"
