#!/bin/sh
# The pre-commit hook, tried as a user of it would, on a repository of their
# own: a bad problem file fails the hook with its finding, a good one passes;
# the fixing hook mends a file, fails the commit that needed it, and passes
# the mended file.
#   precommit_test.sh SOURCE_DIR BUILD_DIR
# Ends with status 77 (skipped) when pre-commit is not installed.
set -eu
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
if ! command -v pre-commit >/dev/null 2>&1; then
  echo "pre-commit test: pre-commit is not installed; skipped (tools/bootstrap pre-commit installs it)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "pre-commit test: $*" >&2; exit 1; }

# The hook as this checkout has it, committed or not: try-repo takes the
# repository's files as they stand.
export PRE_COMMIT_HOME="$work/cache" PATH="$build:$PATH" GIT_CONFIG_NOSYSTEM=1 HOME="$work"
git config --global user.email tester@example.invalid
git config --global user.name tester
git config --global init.defaultBranch main
git config --global --add safe.directory '*'
repo=$work/quizzes
mkdir "$repo"
cd "$repo"
git init -q
printf '5+5,10\n7*8,56\n' >good.csv
printf '5+5, 10\n' >bad.csv
git add good.csv bad.csv

if out=$(pre-commit try-repo "$source" quiz-check --files bad.csv 2>&1); then
  fail "the hook passed a bad file: $out"
fi
case $out in
  *"bad.csv:1:5: warning: the answer starts with a blank"*"[answer-leading-blank]"*) ;;
  *) fail "the hook's output names no finding: $out" ;;
esac
out=$(pre-commit try-repo "$source" quiz-check --files good.csv 2>&1) ||
  fail "the hook failed a good file: $out"

if out=$(pre-commit try-repo "$source" quiz-check-fix --files bad.csv 2>&1); then
  fail "the fixing hook passed a file it mended: $out"
fi
[ "$(cat bad.csv)" = "5+5,10" ] || fail "the fixing hook did not mend the file: $(cat bad.csv)"
case $out in
  *"files were modified by this hook"*) ;;
  *) fail "the fixing hook's output does not say it mended the file: $out" ;;
esac
git add bad.csv
out=$(pre-commit try-repo "$source" quiz-check-fix --files bad.csv 2>&1) ||
  fail "the fixing hook failed a mended file: $out"
echo "pre-commit test: passed"
