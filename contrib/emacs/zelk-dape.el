;;; zelk-dape.el --- zelk-sim as the debug adapter of dape  -*- lexical-binding: t; -*-

;; Load this file after dape (M-x dape, then zelk-sim): the program of a source is the .s19
;; that "zelk -s -g FILE.zlk" writes beside it.

;;; Code:

(defun zelk-dape-program ()
  "The program that zelk assembled from the current source."
  (concat (file-name-sans-extension (buffer-file-name)) ".s19"))

(with-eval-after-load 'dape
  (add-to-list 'dape-configs
               '(zelk-sim
                 modes (asm-mode zelk-mode)
                 command "zelk-sim"
                 command-args ("--dap")
                 :type "zelk-sim"
                 :request "launch"
                 :program zelk-dape-program
                 :acia "0x8000"
                 :stopOnEntry t)))

(provide 'zelk-dape)
;;; zelk-dape.el ends here
