;;; eglot_client.el --- zelk-lsp through Emacs's eglot  -*- lexical-binding: t -*-

;; Emacs in batch mode with contrib/emacs/zelk-lsp.el: opens echo.zlk of a copy of the examples
;; (with a zelk_flags.txt) in zelk-mode, connects eglot to zelk-lsp ($ZELK_LSP), waits for the
;; example's diagnostics (none), breaks a line and waits for the error in flymake, jumps with
;; xref to a macro's definition in the include file, and reads a hover.  Writes what it found to
;; $ZELK_REPORT and exits with 0 when all passed, 1 otherwise.

(require 'cl-lib)
(require 'xref)
;; Emacs 29 has eglot; for Emacs 28 it is Debian's elpa-eglot.
(unless (require 'eglot nil t)
  (with-temp-file (getenv "ZELK_REPORT")
    (insert "SKIP: eglot is not installed\n"))
  (kill-emacs 2))
(require 'zelk-lsp)

(defvar zelk-report nil)

(defun zelk-say (text)
  (push text zelk-report))

(defun zelk-check (condition what)
  (unless condition
    (error "%s" what))
  (zelk-say (concat "ok: " what)))

(defun zelk-wait (predicate seconds)
  "Runs the event loop until PREDICATE is true or SECONDS have passed; the last value."
  (let ((deadline (+ (float-time) seconds))
        (value nil))
    (while (and (not (setq value (funcall predicate))) (< (float-time) deadline))
      (accept-process-output nil 0.05))
    value))

(defun zelk-goto (needle)
  (goto-char (point-min))
  (search-forward needle)
  (goto-char (match-beginning 0)))

(defun zelk-run ()
  (let* ((work (getenv "ZELK_WORK"))
         (examples (getenv "ZELK_EXAMPLES")))
    (copy-directory examples work nil t t)
    (with-temp-file (expand-file-name "zelk_flags.txt" work)
      (insert "-Ilib echo.zlk\n"))
    (setq zelk-lsp-program (getenv "ZELK_LSP"))
    (find-file (expand-file-name "echo.zlk" work))
    (zelk-check (eq major-mode 'zelk-mode) "echo.zlk is in zelk-mode")
    (let ((eglot-sync-connect t))
      (apply #'eglot (eglot--guess-contact)))
    (zelk-check (zelk-wait #'eglot-current-server 20) "eglot connects to zelk-lsp")
    (let ((server (eglot-current-server)))
      (zelk-check (eglot--server-capable :hoverProvider) "the server hovers")
      ;; The example assembles: flymake gets no diagnostic.
      (zelk-wait (lambda () nil) 1)
      (zelk-check (null (flymake-diagnostics)) "the example has no error")
      (zelk-goto "main    ldx")
      (forward-char 8)
      (delete-char 3)
      (insert "ldq")
      ;; In batch mode no idle timer runs: the change goes out, and flymake asks, at once.
      (eglot--signal-textDocument/didChange)
      (let ((found (zelk-wait (lambda () (flymake-start) (flymake-diagnostics)) 20)))
        (zelk-check found "the broken line is diagnosed")
        (zelk-check (string-match-p "ldq" (flymake-diagnostic-text (car found)))
                    (format "the unknown mnemonic ldq: %s"
                            (flymake-diagnostic-text (car found)))))
      (zelk-goto "acia    equ")
      (let ((hover (jsonrpc-request server :textDocument/hover
                                    (eglot--TextDocumentPositionParams))))
        (zelk-check (string-match-p "\\$8004 (32772)"
                                    (plist-get (plist-get hover :contents) :value))
                    "the hover shows acia = $8004"))
      (zelk-goto "ring_init rx")
      (forward-char 2)
      (xref-find-definitions "ring_init")
      (zelk-check (string-suffix-p "lib/m6800.inc" (buffer-file-name))
                  (format "xref jumps into lib/m6800.inc: %s" (buffer-file-name)))
      (zelk-check (looking-at "ring_init macro") "at the definition of ring_init"))))

(let ((failure nil))
  (condition-case err
      (zelk-run)
    (error (setq failure (error-message-string err))))
  (zelk-say (if failure (concat "FAILED: " failure) "all passed"))
  (with-temp-file (getenv "ZELK_REPORT")
    (insert (mapconcat #'identity (reverse zelk-report) "\n") "\n"))
  (ignore-errors (eglot-shutdown-all))
  (kill-emacs (if failure 1 0)))
