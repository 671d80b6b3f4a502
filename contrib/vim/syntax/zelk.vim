" Vim syntax file for the sources of ZELK, the 6800/6801 macro cross-assembler.
" Put contrib/vim on 'runtimepath' (or copy syntax/, ftdetect/ and compiler/ into ~/.vim):
" *.zlk files are then shown with it, and  :set filetype=zelk  shows any other file so.

if exists("b:current_syntax")
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

" Mnemonics and directives are lower case, or in any case with zelk -i.
syn case ignore

" The instructions of the 6800/6802 and the 6801/6803 (with -x), and the aliases.
syn keyword zelkInstruction aba abx adca adcb adda addb addd anda andb asl asla aslb asld asr
syn keyword zelkInstruction asra asrb bcc bcs beq bge bgt bhi bhs bita bitb ble blo bls blt bmi
syn keyword zelkInstruction bne bpl bra brn bsr bvc bvs cba clc cli clr clra clrb clv cmpa cmpb
syn keyword zelkInstruction com coma comb cpx daa dec deca decb des dex disable enable eora
syn keyword zelkInstruction eorb inc inca incb ins inx jmp jsr lda ldaa ldab ldad ldb ldd lds
syn keyword zelkInstruction ldx lsl lsla lslb lsld lsr lsra lsrb lsrd mul neg nega negb nop ora
syn keyword zelkInstruction oraa orab orb psha pshb pshx pula pulb pulx rol rola rolb ror rora
syn keyword zelkInstruction rorb rti rts sba sbca sbcb sec sei sev sta staa stab stad stb stc
syn keyword zelkInstruction std sti sts stv stx suba subb subd swi tab tap tba tpa tst tsta
syn keyword zelkInstruction tstb tsx txs wai xora xorb

" The directives.
syn keyword zelkDirective align bss cmap code data db dd ds dw else end endif endm equ exitm
syn keyword zelkDirective fcb fcc fcw fdb if include list local macro memsize nolist noopt opt
syn keyword zelkDirective org page rmb set struct title

" The keywords of operands: the index register and the byte selectors.
syn keyword zelkKeyword x hi lo

syn case match

" A name in the first column is a label; one that is a mnemonic there is an error.
syn match zelkLabel "^[A-Za-z._?][A-Za-z0-9._?]*:\="

" Numbers: decimal, $ and 0x hexadecimal, % and 0b binary, @ octal, radix#digits.
syn match zelkNumber "\<\d\+\>"
syn match zelkNumber "\<0*x\x\+\>"
syn match zelkNumber "\<0*b[01]\+\>"
syn match zelkNumber "\$\x\+\>"
syn match zelkNumber "%[01]\+\>"
syn match zelkNumber "@\o\+\>"
syn match zelkNumber "\<\d\+#[0-9A-Za-z]\+\>"

" Strings end at the same quote, on the same line; a backslash does not protect the quote.
syn match zelkEscape contained "\\\(x\x\x\|\o\{1,3}\|.\)"
syn region zelkString start=+"+ end=+"+ end=+$+ oneline contains=zelkEscape
syn region zelkString start=+'+ end=+'+ end=+$+ oneline contains=zelkEscape

" A semicolon starts a comment outside a string; a * in the first column makes a comment line.
syn match zelkComment ";.*$" contains=@Spell
syn match zelkComment "^\*.*$" contains=@Spell

hi def link zelkInstruction Statement
hi def link zelkDirective   PreProc
hi def link zelkKeyword     Special
hi def link zelkLabel       Identifier
hi def link zelkNumber      Number
hi def link zelkString      String
hi def link zelkEscape      SpecialChar
hi def link zelkComment     Comment

let b:current_syntax = "zelk"

let &cpo = s:cpo_save
unlet s:cpo_save
