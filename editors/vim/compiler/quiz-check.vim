" Vim compiler plugin for quiz-check, the checker of quiz problem files.
"
"   :compiler quiz-check    then    :make    (or :lmake)
"
" checks the current file and fills the quickfix list with its findings.
" quiz-check is asked for columns in bytes, which is how the quickfix list
" counts them, so that each jump lands on the character a finding names;
" the file's name is quoted for the shell, whatever it holds.

if exists("current_compiler")
  finish
endif
let current_compiler = "quiz-check"

if exists(":CompilerSet") != 2
  command -nargs=* CompilerSet setlocal <args>
endif

CompilerSet makeprg=quiz-check\ --column-unit\ byte\ --\ %:S
" FILE:LINE:COLUMN: SEVERITY: TEXT [RULE], or FILE: SEVERITY: TEXT [RULE]
" for a finding about the whole file. Each severity is spelled out, so
" that a name holding ": " is still read whole; summary lines are dropped.
CompilerSet errorformat=
      \%f:%l:%c:\ %trror:\ %m,
      \%f:%l:%c:\ %tarning:\ %m,
      \%f:%l:%c:\ %tote:\ %m,
      \%f:\ %trror:\ %m,
      \%f:\ %tarning:\ %m,
      \%f:\ %tote:\ %m,
      \%-G%.%#
