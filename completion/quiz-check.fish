# fish completion for quiz-check: its options, rule names after the options
# that take them, then problem files (*.csv) and folders.

function __quiz_check_problem_files
    string match -r -- '^[^\t]*(?:/|\.csv)(?:\t.*)?$' (complete -C "__fish_command_without_completions "(commandline -ct))
end

# Rule names, after the comma-separated names already written.
function __quiz_check_rules
    set -l token (commandline -ct | string replace -r -- '^--[a-z]+=' '')
    set -l done (string match -r -- '^.*,' $token)
    for rule in field-count bare-quote quoted-field unreadable file-changed byte-order-mark no-problems titles-row extra-fields repeated-question question-escape question-control empty-answer blank-answer answer-leading-blank answer-trailing-blank answer-words answer-not-utf8 answer-control memory-exhausted question-not-utf8 fix-failed
        printf '%s%s\n' "$done" $rule
    end
end

complete -c quiz-check -f -a '(__quiz_check_problem_files)'
complete -c quiz-check -l quiet -d 'Print no summary lines'
complete -c quiz-check -l select -x -a '(__quiz_check_rules)' -d 'Report only these warnings'
complete -c quiz-check -l ignore -x -a '(__quiz_check_rules)' -d 'Do not report these warnings'
complete -c quiz-check -l fail-on -x -a 'error warning' -d 'The least finding that fails the check'
complete -c quiz-check -l stdin-filename -r -d 'The name of standard input in reports'
complete -c quiz-check -l fix -d 'Mend in place what has one right mend'
complete -c quiz-check -l diff -d 'Print what --fix would change'
complete -c quiz-check -l list-rules -d 'List the rules'
complete -c quiz-check -l explain -x -a '(__quiz_check_rules)' -d 'Print what a rule finds'
complete -c quiz-check -s h -l help -d 'Print a short help'
complete -c quiz-check -l version -d 'Print the version'
