# bash completion for quiz-check                            -*- shell-script -*-
# Its options while they last, rule names after the options that take them;
# problem files (*.csv) and folders everywhere, and after "--" nothing but
# files.

_quiz_check() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  local rules='field-count bare-quote quoted-field unreadable file-changed byte-order-mark no-problems titles-row extra-fields repeated-question question-escape question-control empty-answer blank-answer answer-leading-blank answer-trailing-blank answer-words answer-not-utf8 answer-control memory-exhausted question-not-utf8 fix-failed'
  local i

  # bash splits "--select=a" into "--select", "=", "a".
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  case $prev in
    --select | --ignore | --explain)
      # A comma-separated list: the names after its last comma.
      local done=
      [[ $cur == *,* ]] && done=${cur%,*},
      COMPREPLY=($(compgen -P "$done" -W "$rules" -- "${cur##*,}"))
      return
      ;;
    --fail-on)
      COMPREPLY=($(compgen -W 'error warning' -- "$cur"))
      return
      ;;
    --stdin-filename)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
  esac

  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && break
  done
  if ((i == COMP_CWORD)) && [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '-h --quiet --select --ignore --fail-on --stdin-filename --fix --diff
      --list-rules --explain --help --version --' -- "$cur"))
    return
  fi
  local IFS=$'\n'
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.csv' -- "$cur"))
}
complete -F _quiz_check quiz-check
