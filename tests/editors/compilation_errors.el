;;; compilation_errors.el --- Lists the messages compilation mode finds in a log  -*- lexical-binding: t -*-

;; Run as  emacs --batch -Q -L contrib/emacs -l compilation_errors.el --eval
;; '(zelk-test-list "LOG" "OUT")': OUT gets one line for each message found, as
;; file|line|column|type (type 2 an error, 0 information).

(require 'zelk)

(defun zelk-test-write-found (output)
  "Write the messages compilation mode finds in the current buffer to OUTPUT."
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
      (insert (mapconcat #'identity (nreverse found) "\n") "\n"))))

(defun zelk-test-list (input output)
  "Write the messages that compilation mode finds in INPUT to OUTPUT."
  (with-temp-buffer
    (insert-file-contents input)
    (compilation-mode)
    (zelk-test-write-found output)))

(defun zelk-test-compile (command output)
  "Run COMMAND with M-x compile; write the messages found to OUTPUT, and \"escape\" after
them when an escape character stayed in the buffer."
  (let ((buffer (compile command)))
    (while (get-buffer-process buffer)
      (sleep-for 0.05))
    (with-current-buffer buffer
      (zelk-test-write-found output)
      (when (save-excursion (goto-char (point-min)) (search-forward "\e" nil t))
        (write-region "escape\n" nil output t)))))
