# fish completion for quiz-check: its options, rule and format names after
# the options that take them (asked of the program itself, which keeps their
# one list), then problem files (*.csv) and folders.

function __quiz_check_problem_files
    string match -r -- '^[^\t]*(?:/|\.csv)(?:\t.*)?$' (complete -C "__fish_command_without_completions "(commandline -ct))
end

# Rule names, after the comma-separated names already written.
function __quiz_check_rules
    set -l token (commandline -ct | string replace -r -- '^--[a-z]+=' '')
    set -l done (string match -r -- '^.*,' $token)
    set -l program (commandline -opc)[1]
    for rule in ($program --list-rules 2>/dev/null | string replace -r ' .*' '')
        printf '%s%s\n' "$done" $rule
    end
end

function __quiz_check_formats
    set -l program (commandline -opc)[1]
    $program --list-formats 2>/dev/null
end

complete -c quiz-check -f -a '(__quiz_check_problem_files)'
complete -c quiz-check -l format -x -a '(__quiz_check_formats)' -d 'The format of the findings'
complete -c quiz-check -l quiet -d 'Print no summary lines'
complete -c quiz-check -l select -x -a '(__quiz_check_rules)' -d 'Report only these warnings'
complete -c quiz-check -l ignore -x -a '(__quiz_check_rules)' -d 'Do not report these warnings'
complete -c quiz-check -l fail-on -x -a 'error warning' -d 'The least finding that fails the check'
complete -c quiz-check -l config -r -d 'Take the settings from this file'
complete -c quiz-check -l no-config -d 'Read no configuration file'
complete -c quiz-check -l show-config -r -d 'Print the settings a file is checked with'
complete -c quiz-check -l baseline -r -d 'Report only findings this file does not keep back'
complete -c quiz-check -l write-baseline -r -d 'Keep back every warning found now, in this file'
complete -c quiz-check -l stdin-filename -r -d 'The name of standard input in reports'
complete -c quiz-check -l column-unit -x -a 'character byte screen' -d 'Count columns in this unit'
complete -c quiz-check -l fix -d 'Mend in place what has one right mend'
complete -c quiz-check -l diff -d 'Print what --fix would change'
complete -c quiz-check -l lsp -d 'Serve the language server protocol, for an editor'
complete -c quiz-check -l list-rules -d 'List the rules'
complete -c quiz-check -l list-formats -d 'List the output formats'
complete -c quiz-check -l explain -x -a '(__quiz_check_rules)' -d 'Print what a rule finds'
complete -c quiz-check -s h -l help -d 'Print a short help'
complete -c quiz-check -l version -d 'Print the version'
