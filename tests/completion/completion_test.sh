#!/bin/sh
# The shell completions, in the real shells, over a folder of problem files;
# then as the shell finds them after an install to ~/.local, set up as the
# README says.
#   completion_test.sh SHELL COMPLETION_DIR BUILD_DIR README
# Ends with status 77 (skipped) when SHELL is not installed.
set -eu
shell=$1
completions=$(cd "$2" && pwd)
build=$(cd "$3" && pwd)
readme=$4
if ! command -v "$shell" >/dev/null 2>&1; then
  echo "completion test: $shell is not installed; skipped (tools/bootstrap $shell installs it)"
  exit 77
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
mkdir sub
touch a.csv b.csv notes.txt sub/c.csv "with space.csv"

# The completions ask quiz-check for its rules and formats: the one built.
PATH=$build:$PATH
export PATH

failures=0
# expect NAME EXPECTED ACTUAL: the candidates, one a line, in any order.
expect() {
  want=$(printf '%s' "$2" | sort)
  got=$(printf '%s\n' "$3" | sed '/^$/d' | sort)
  if [ "$want" != "$got" ]; then
    printf 'completion test: %s: %s\n  expected: %s\n  got:      %s\n' "$shell" "$1" \
      "$(echo "$want" | tr '\n' ' ')" "$(echo "$got" | tr '\n' ' ')" >&2
    failures=$((failures + 1))
  fi
}

nl='
'
# The rules and formats quiz-check has, which its completions offer.
rules=$("$build/quiz-check" --list-rules | cut -d' ' -f1)
formats=$("$build/quiz-check" --list-formats)
# install_home: installs the build to ~/.local of a home of the test's own.
home=$dir/home
install_home() {
  mkdir -p "$home"
  cmake --install "$build" --prefix "$home/.local" >/dev/null
}

case $shell in
  bash)
    # Words as bash splits the line ("=" is a word of its own), the first the
    # program: its script is loaded, and the function it registered is called.
    complete_bash() {
      bash --norc --noprofile -c '
        . "$1/$2.bash"
        shift
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        set -- $(complete -p "$1")
        [ "$2" = -F ] || exit 1
        "$3"
        printf "%s\n" "${COMPREPLY[@]}"' bash "$completions" "$@"
    }
    expect "options" "-file$nl-help$nl-timer" "$(complete_bash quiz -)"
    expect "long options" "--file$nl--help$nl--timer" "$(complete_bash quiz --)"
    expect "one option" "-timer" "$(complete_bash quiz -t)"
    expect "files after -file" "a.csv${nl}b.csv${nl}sub${nl}with space.csv" "$(complete_bash quiz -file '')"
    expect "files after --file=" "a.csv${nl}b.csv${nl}sub${nl}with space.csv" "$(complete_bash quiz --file =)"
    expect "files after -file=a" "a.csv" "$(complete_bash quiz -file = a)"
    expect "files in a folder" "sub/c.csv" "$(complete_bash quiz -file sub/)"
    expect "nothing after -timer" "" "$(complete_bash quiz -timer '')"
    expect "nothing after --timer=" "" "$(complete_bash quiz --timer =)"
    expect "options after values" "-file" "$(complete_bash quiz -timer 5 --file = a.csv -f)"
    expect "nothing after --" "" "$(complete_bash quiz -- -f)"
    expect "nothing after -" "" "$(complete_bash quiz - -f)"
    expect "nothing after an argument" "" "$(complete_bash quiz a.csv -)"
    expect "nothing for a plain word" "" "$(complete_bash quiz '')"

    expect "check: options" "-h$nl--format$nl--quiet$nl--select$nl--ignore$nl--fail-on$nl--config$nl--no-config$nl--show-config$nl--baseline$nl--write-baseline$nl--fix$nl--diff$nl--stdin-filename$nl--column-unit$nl--lsp$nl--list-rules$nl--list-formats$nl--explain$nl--help$nl--version$nl--" \
      "$(complete_bash quiz-check -)"
    expect "check: formats" "$formats" "$(complete_bash quiz-check --format '')"
    expect "check: one format" "sarif" "$(complete_bash quiz-check --format = s)"
    expect "check: rules" "$rules" "$(complete_bash quiz-check --select '')"
    expect "check: more rules" "titles-row,answer-words" "$(complete_bash quiz-check --ignore = titles-row,answer-w)"
    expect "check: levels" "error${nl}warning" "$(complete_bash quiz-check --fail-on '')"
    expect "check: column units" "character${nl}byte${nl}screen" "$(complete_bash quiz-check --column-unit '')"
    expect "check: files" "a.csv${nl}b.csv${nl}sub${nl}with space.csv" "$(complete_bash quiz-check '')"
    expect "check: more files" "sub/c.csv" "$(complete_bash quiz-check --quiet a.csv sub/)"
    expect "check: no options after --" "" "$(complete_bash quiz-check -- -)"

    # Installed to ~/.local, the bash-completion package loads them, with the
    # programs on PATH.
    loader=/usr/share/bash-completion/bash_completion
    if [ -f "$loader" ]; then
      install_home
      out=$(HOME=$home PATH=$home/.local/bin:$PATH bash --norc --noprofile -c '
        . "$1"
        for program in quiz quiz-check; do
          _completion_loader "$program"
          complete -p "$program"
        done' bash "$loader" 2>&1) || true
      expect "loaded from ~/.local" "complete -F _quiz quiz${nl}complete -F _quiz_check quiz-check" "$out"
    else
      echo "completion test: bash-completion is not installed: its loading from ~/.local is not tried"
    fi
    ;;
  fish)
    # The line's first word is the program whose script is loaded. fish
    # keeps its data in the test's folder, not in the user's home.
    state=$(mktemp -d)
    trap 'rm -rf "$dir" "$state"' EXIT
    XDG_DATA_HOME=$state/data XDG_CONFIG_HOME=$state/config
    export XDG_DATA_HOME XDG_CONFIG_HOME
    complete_fish() {
      fish --no-config -c "source '$completions/${1%% *}.fish'; complete -C'$1'" | cut -f1
    }
    expect "options" "-file$nl-help$nl-timer$nl--file$nl--help$nl--timer" "$(complete_fish 'quiz -')"
    expect "files after -file" "a.csv${nl}b.csv${nl}sub/${nl}with space.csv" "$(complete_fish 'quiz -file ')"
    expect "files after --file=" "--file=a.csv$nl--file=b.csv$nl--file=sub/$nl--file=with space.csv" \
      "$(complete_fish 'quiz --file=')"
    expect "files after -file=s" "-file=sub/" "$(complete_fish 'quiz -file=s')"
    expect "files in a folder" "sub/c.csv" "$(complete_fish 'quiz -file sub/')"
    expect "nothing after -timer" "" "$(complete_fish 'quiz -timer ')"
    expect "no files as plain words" "" "$(complete_fish 'quiz ')"

    expect "check: options" "--format$nl--quiet$nl--select$nl--ignore$nl--fail-on$nl--config$nl--no-config$nl--show-config$nl--baseline$nl--write-baseline$nl--stdin-filename$nl--column-unit$nl--fix$nl--diff$nl--lsp$nl--list-rules$nl--list-formats$nl--explain$nl--help$nl--version" \
      "$(complete_fish 'quiz-check --')"
    expect "check: formats" "$formats" "$(complete_fish 'quiz-check --format ')"
    expect "check: rules" "$rules" "$(complete_fish 'quiz-check --explain ')"
    expect "check: more rules" "--select=titles-row,answer-words" "$(complete_fish 'quiz-check --select=titles-row,answer-w')"
    expect "check: files" "a.csv${nl}b.csv${nl}sub/${nl}with space.csv" "$(complete_fish 'quiz-check ')"
    expect "check: files in a folder" "sub/c.csv" "$(complete_fish 'quiz-check a.csv sub/')"
    # A folder is offered to look into, not described as a problem file.
    expect "descriptions after -file" "a.csv	Questions file${nl}b.csv	Questions file${nl}sub/	Folder" \
      "$(fish --no-config -c "source '$completions/quiz.fish'; complete -C'quiz -file '" | grep -v space)"

    # Installed to ~/.local, fish finds them in its own folder there, once the
    # programs are on PATH (its configuration, the test's empty one, sets
    # where it looks).
    install_home
    out=$(env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" PATH="$home/.local/bin:$PATH" \
      fish -c "complete -C'quiz -t'; complete -C'quiz-check --q'" | cut -f1)
    expect "found in ~/.local" "-timer${nl}--quiet" "$out"
    ;;
  zsh)
    # Loaded by compinit from the folder, as the shell finds it once installed.
    out=$(zsh -f -c '
      fpath=("$1" $fpath)
      autoload -Uz compinit && compinit -u -d "$2/zcompdump"
      [[ $_comps[quiz] == _quiz ]] || { print "not registered for quiz"; exit 1 }
      [[ $_comps[quiz-check] == _quiz-check ]] || { print "not registered for quiz-check"; exit 1 }
      autoload +X _quiz _quiz-check || exit 1
      print loaded' zsh "$completions" "$dir" 2>&1) || true
    expect "loads" "loaded" "$out"

    # Installed to ~/.local, found through the line the README gives for ~/.zshrc.
    line=$(grep -m1 '^fpath=(~/.local/share/zsh/site-functions' "$readme") || true
    [ -n "$line" ] || { echo "completion test: the README gives no fpath line for zsh" >&2; exit 1; }
    install_home
    out=$(HOME=$home zsh -f -c "
      $line
      autoload -Uz compinit && compinit -u -d \"\$HOME/zcompdump\"
      print -r -- \$_comps[quiz] \$_comps[quiz-check]" 2>&1) || true
    expect "found in ~/.local with the README's fpath line" "_quiz _quiz-check" "$out"
    # Its rule names are the program's.
    out=$(zsh -f -c "words=(quiz-check); . '$completions/_quiz-check' 2>/dev/null; print -l \$rules" 2>&1) || true
    expect "check: rules" "$rules" "$out"
    out=$(zsh -f -c "words=(quiz-check); . '$completions/_quiz-check' 2>/dev/null; print -l \$formats" 2>&1) || true
    expect "check: formats" "$formats" "$out"
    ;;
  *)
    echo "completion test: no test for $shell" >&2
    exit 2
    ;;
esac
[ "$failures" -eq 0 ] || exit 1
echo "completion test: $shell passed"
