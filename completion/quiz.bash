# bash completion for quiz                                  -*- shell-script -*-
# Options as the usage text writes them; problem files (*.csv) and folders
# after -file; nothing after -timer, whose value is a number of seconds.

_quiz() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  local i word

  # Options end at the first argument that is not one, at "-" and after "--":
  # the quiz ignores what follows, so nothing is offered there.
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      -file | --file | -timer | --timer)
        # The value: after "=", which bash makes a word of its own, or next.
        [[ ${COMP_WORDS[i + 1]} == = ]] && ((i++))
        ((i++))
        ;;
      -- | -) COMPREPLY=(); return ;;
      -*) ;;
      *) COMPREPLY=(); return ;;
    esac
  done

  # "-file=x" reaches us as "-file", "=" and "x".
  if [[ $cur == = ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    cur=""
  elif [[ $prev == = && COMP_CWORD -ge 2 ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi

  case $prev in
    -file | --file)
      local IFS=$'\n'
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.csv' -- "$cur"))
      return
      ;;
    -timer | --timer)
      COMPREPLY=()
      return
      ;;
  esac

  if [[ $cur == --* ]]; then
    COMPREPLY=($(compgen -W '--file --timer --help' -- "$cur"))
  elif [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '-file -timer -help' -- "$cur"))
  fi
}
complete -F _quiz quiz
