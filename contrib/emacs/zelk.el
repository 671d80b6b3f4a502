;;; zelk.el --- Find the messages of the ZELK assembler in compilation buffers  -*- lexical-binding: t -*-

;;; Commentary:

;; ZELK is a two-pass macro cross-assembler for the Motorola 6800 family.  This file makes
;; M-x compile (and `next-error', M-g n) find its messages in both of their forms:
;;
;;   "prog.zlk",12 : Invalid mnemonic.               a statement's error
;;   "prog.zlk",40 (m) : Syntax error.               in an expansion of macro m
;;   File prog.zlk, Line 7 : Undefined label later   an undefined label
;;
;; and, with zelk --diagnostics=gnu, the form of GNU tools (Emacs knows it as well; the entry
;; here also tells notes from errors):
;;
;;   inc.zlk:12:6: error: Invalid mnemonic
;;   main.zlk:4:1: note: in expansion of macro 'm'
;;
;; zelk --color=auto colours the GNU form on a terminal, and compilation buffers run their
;; command on one: the colours are turned into faces here, so that no escape sequence stays in
;; the buffer and every message is still found.  Warnings (zelk -W) are found as warnings.
;;
;; A progress line of ZELK ("Reading line   100" and a carriage return) may stand before a
;; message on the same line; the patterns allow for it.  The columns of the GNU form count
;; characters, a tab as one; set `compilation-error-screen-columns' to nil to have Emacs count
;; them so too.
;;
;; Use:  (add-to-list 'load-path "/path/to/zelk/contrib/emacs")  (require 'zelk)
;; then  M-x compile RET zelk -q --diagnostics=gnu prog.zlk RET  (or make).

;;; Code:

(require 'compile)
(require 'ansi-color)

(defconst zelk-compilation-error-regexps
  '((zelk
     "^\\(?:.*\r\\)?\"\\([^\"\n]+\\)\",\\([0-9]+\\)\\(?: ([^)\n]*)\\)? : "
     1 2)
    (zelk-undefined
     "^\\(?:.*\r\\)?File \\(.+\\), Line \\([0-9]+\\) : Undefined label "
     1 2)
    (zelk-gnu
     "^\\(\\(?:[A-Za-z]:\\)?[^:\n]+\\):\\([0-9]+\\):\\([0-9]+\\): \\(?:error\\|\\(warning\\)\\|\\(note\\)\\): "
     1 2 3 (4 . 5)))
  "The entries ZELK adds to `compilation-error-regexp-alist-alist'.")

(dolist (entry zelk-compilation-error-regexps)
  (setf (alist-get (car entry) compilation-error-regexp-alist-alist) (cdr entry))
  (add-to-list 'compilation-error-regexp-alist (car entry)))

(defun zelk-compilation-filter ()
  "Turn the colours of the output just inserted into faces, removing their escape sequences."
  (when (boundp 'compilation-filter-start)
    (let ((inhibit-read-only t))
      (ansi-color-apply-on-region compilation-filter-start (point)))))

(add-hook 'compilation-filter-hook #'zelk-compilation-filter)

(provide 'zelk)

;;; zelk.el ends here
