# fish completion for quiz: options as the usage text writes them, problem
# files (*.csv) and folders after -file, nothing after -timer.

function __quiz_problem_files
    set -l token (commandline -ct | string replace -r -- '^--?file=' '')
    string match -r -- '^[^\t]*(?:/|\.csv)(?:\t.*)?$' (complete -C "__fish_command_without_completions $token")
end

complete -c quiz -f
complete -c quiz -o file -l file -x -d 'Questions file' -a '(__quiz_problem_files)'
complete -c quiz -o timer -l timer -x -d 'Amount of seconds the quiz will allow'
complete -c quiz -o help -l help -d 'Print the usage text'
