# bash completion for quiz-check                            -*- shell-script -*-
# Its options while they last, rule and format names after the options that
# take them (asked of the program itself, which keeps their one list);
# problem files (*.csv) and folders everywhere, and after "--" nothing but
# files.

_quiz_check() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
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
      local done= rules
      rules=$("${COMP_WORDS[0]}" --list-rules 2>/dev/null | cut -d' ' -f1)
      [[ $cur == *,* ]] && done=${cur%,*},
      COMPREPLY=($(compgen -P "$done" -W "$rules" -- "${cur##*,}"))
      return
      ;;
    --format)
      COMPREPLY=($(compgen -W "$("${COMP_WORDS[0]}" --list-formats 2>/dev/null)" -- "$cur"))
      return
      ;;
    --fail-on)
      COMPREPLY=($(compgen -W 'error warning' -- "$cur"))
      return
      ;;
    --column-unit)
      COMPREPLY=($(compgen -W 'character byte screen' -- "$cur"))
      return
      ;;
    --stdin-filename | --config | --baseline | --write-baseline)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    --show-config)
      local IFS=$'\n'
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.csv' -- "$cur"))
      return
      ;;
  esac

  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && break
  done
  if ((i == COMP_CWORD)) && [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '-h --format --quiet --select --ignore --fail-on --config --no-config
      --show-config --baseline --write-baseline --fix --diff --stdin-filename --column-unit
      --lsp --list-rules --list-formats --explain --help --version --' -- "$cur"))
    return
  fi
  local IFS=$'\n'
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.csv' -- "$cur"))
}
complete -F _quiz_check quiz-check
