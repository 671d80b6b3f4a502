;;; zelk-lsp.el --- ZELK sources with eglot and zelk-lsp  -*- lexical-binding: t -*-

;;; Commentary:

;; A major mode for ZELK sources (`zelk-mode', for files named *.zlk) that eglot serves with
;; zelk-lsp, the language server of ZELK: errors as you type, M-. to a definition (an include
;; file's too), hover documentation in the echo area, completion, M-x eglot-rename.
;;
;; Use:  (add-to-list 'load-path "/path/to/zelk/contrib/emacs")  (require 'zelk-lsp)
;; then open a .zlk file and M-x eglot (or add `eglot-ensure' to `zelk-mode-hook').
;; Set `zelk-lsp-program' when zelk-lsp is not on the PATH.  The server finds the program a
;; file belongs to itself, from the nearest zelk_flags.txt above the file.

;;; Code:

(defgroup zelk-lsp nil
  "ZELK sources with a language server."
  :group 'languages)

(defcustom zelk-lsp-program "zelk-lsp"
  "The zelk-lsp program that eglot starts for ZELK sources."
  :type 'string)

(defvar zelk-mode-syntax-table
  (let ((table (make-syntax-table)))
    (modify-syntax-entry ?\; "<" table)
    (modify-syntax-entry ?\n ">" table)
    (modify-syntax-entry ?' "\"" table)
    (dolist (c '(?. ?? ?_))
      (modify-syntax-entry c "_" table))
    table)
  "Syntax of ZELK sources: comments from ; to the line's end, names with . ? and _.")

;;;###autoload
(define-derived-mode zelk-mode prog-mode "ZELK"
  "Major mode for ZELK assembler sources."
  (setq-local comment-start "; ")
  (setq-local comment-start-skip ";+\\s-*")
  (setq-local indent-tabs-mode t)
  (setq-local tab-width 8))

;;;###autoload
(add-to-list 'auto-mode-alist '("\\.zlk\\'" . zelk-mode))

(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs
               `(zelk-mode . ,(lambda (&rest _) (list zelk-lsp-program)))))

(provide 'zelk-lsp)
;;; zelk-lsp.el ends here
