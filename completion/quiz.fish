# fish completion for quiz: options as the usage text writes them, problem
# files (*.csv) and folders after -file, nothing after -timer.

# Problem files, and folders to look into, each described as what it is.
function __quiz_problem_files
    set -l token (commandline -ct | string replace -r -- '^--?file=' '')
    for candidate in (complete -C "__fish_command_without_completions $token" | string replace -r -- '\t.*' '')
        switch $candidate
            case '*/'
                printf '%s\tFolder\n' $candidate
            case '*.csv'
                printf '%s\n' $candidate
        end
    end
end

complete -c quiz -f
complete -c quiz -o file -l file -x -d 'Questions file' -a '(__quiz_problem_files)'
complete -c quiz -o timer -l timer -x -d 'Amount of seconds the quiz will allow'
complete -c quiz -o help -l help -d 'Print the usage text'
