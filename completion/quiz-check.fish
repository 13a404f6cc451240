# fish completion for quiz-check: its options, then problem files (*.csv) and
# folders.

function __quiz_check_problem_files
    string match -r -- '^[^\t]*(?:/|\.csv)(?:\t.*)?$' (complete -C "__fish_command_without_completions "(commandline -ct))
end

complete -c quiz-check -f -a '(__quiz_check_problem_files)'
complete -c quiz-check -l quiet -d 'Print no summary lines'
complete -c quiz-check -s h -l help -d 'Print a short help'
complete -c quiz-check -l version -d 'Print the version'
