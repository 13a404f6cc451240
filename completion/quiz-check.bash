# bash completion for quiz-check                            -*- shell-script -*-
# Its options while they last; problem files (*.csv) and folders everywhere,
# and after "--" nothing but files.

_quiz_check() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local i

  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && break
  done
  if ((i == COMP_CWORD)) && [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '-h --quiet --help --version --' -- "$cur"))
    return
  fi
  local IFS=$'\n'
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.csv' -- "$cur"))
}
complete -F _quiz_check quiz-check
