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

# The recipe of docs/checking.md as written, its two placeholders filled: a
# clone of this repository (with the hooks as this checkout has them) and
# its commit. Without quiz-check on the PATH, the hook says how to get it;
# with it, the repository's .quiz-check applies.
clone=$work/quiz
git clone -q "$source" "$clone"
cp "$source/.pre-commit-hooks.yaml" "$clone/"
cp "$source/tools/quiz-check-hook" "$clone/tools/"
git -C "$clone" add -A
git -C "$clone" commit -q --allow-empty -m "the hooks as checked"
rev=$(git -C "$clone" rev-parse HEAD)
awk '/^## A pre-commit hook/ { on = 1 } on && /^```$/ { exit } on && code { print } on && /^```yaml$/ { code = 1 }' \
  "$source/docs/checking.md" |
  sed -e "s|repo: https://example.org/you/quiz|repo: $clone|" \
      -e "s|rev: 0123456789abcdef0123456789abcdef01234567|rev: $rev|" >.pre-commit-config.yaml
grep -q "rev: $rev" .pre-commit-config.yaml || fail "no recipe in docs/checking.md: $(cat .pre-commit-config.yaml)"
printf '5+5, 10\n' >bad.csv
git add .pre-commit-config.yaml bad.csv
bare=/usr/bin:/bin
if ! PATH=$bare command -v quiz-check >/dev/null 2>&1; then
  if out=$(PATH=$bare:$(dirname "$(command -v pre-commit)") pre-commit run --files bad.csv 2>&1); then
    fail "the hook passed without quiz-check: $out"
  fi
  case $out in
    *"quiz-check is not installed, or not on the PATH"*"cmake --install"*) ;;
    *) fail "the hook does not say quiz-check is missing: $out" ;;
  esac
fi
if out=$(pre-commit run --files bad.csv 2>&1); then
  fail "the recipe's hook passed a bad file: $out"
fi
case $out in
  *"[answer-leading-blank]"*) ;;
  *) fail "the recipe's hook names no finding: $out" ;;
esac
printf 'ignore = answer-leading-blank\n' >.quiz-check
git add .quiz-check
out=$(pre-commit run --files bad.csv 2>&1) || fail "the hook did not read .quiz-check: $out"
echo "pre-commit test: passed"
