;;; compilation_errors.el --- Lists the messages compilation mode finds in a log  -*- lexical-binding: t -*-

;; Run as  emacs --batch -Q -L contrib/emacs -l compilation_errors.el --eval
;; '(zelk-test-list "LOG" "OUT")': OUT gets one line for each message found, as
;; file|line|column|type (type 2 an error, 0 information).

(require 'zelk)

(defun zelk-test-list (input output)
  "Write the messages that compilation mode finds in INPUT to OUTPUT."
  (with-temp-buffer
    (insert-file-contents input)
    (compilation-mode)
    (compilation--ensure-parse (point-max))
    (let ((pos (point-min)) found)
      (while pos
        (let ((msg (get-text-property pos 'compilation-message)))
          (when msg
            (let ((loc (compilation--message->loc msg)))
              (push (format "%s|%s|%s|%s" (caar (compilation--loc->file-struct loc))
                            (compilation--loc->line loc) (compilation--loc->col loc)
                            (compilation--message->type msg))
                    found))))
        (setq pos (next-single-property-change pos 'compilation-message)))
      (with-temp-file output
        (insert (mapconcat #'identity (nreverse found) "\n") "\n")))))
