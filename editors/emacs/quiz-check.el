;;; quiz-check.el --- quiz-check's findings in compilation mode  -*- lexical-binding: t -*-

;; M-x compile RET quiz-check --column-unit screen FILE RET, then
;; M-x next-error (C-x `) jumps to each finding, on the character it names.
;; quiz-check is asked for screen columns, which is how compilation mode
;; counts them by default (compilation-error-screen-columns); a file name
;; may hold blanks and colons.

;;; Code:

(require 'compile)

(add-to-list 'compilation-error-regexp-alist-alist
             '(quiz-check
               "^\\(.+?\\):\\([0-9]+\\):\\([0-9]+\\): \\(?:error\\|\\(warning\\)\\|\\(note\\)\\): "
               1 2 3 (4 . 5)))
(add-to-list 'compilation-error-regexp-alist 'quiz-check)

(provide 'quiz-check)
;;; quiz-check.el ends here
