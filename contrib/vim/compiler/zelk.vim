" Vim compiler file for ZELK, the 6800/6801 macro cross-assembler.
" Use it with  :compiler zelk  and  :make  (the current file is assembled; arguments
" given to :make come before it), or keep your makeprg=make and take the errorformat.
" It reads both forms of ZELK's messages:
"   12:  foo<< 1                          (the line, ignored)
"   "prog.zlk",12 : Invalid mnemonic.     (a statement's error)
"   "prog.zlk",40 (m) : Syntax error.     (in an expansion of macro m)
"   File prog.zlk, Line 7 : Undefined label later
" and, with --diagnostics=gnu, the form of GNU tools, with columns:
"   prog.zlk:12:6: error: Invalid mnemonic
"   inc.zlk:4:1: note: in expansion of macro 'm'

if exists("current_compiler")
  finish
endif
let current_compiler = "zelk"

if exists(":CompilerSet") != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

CompilerSet makeprg=zelk\ -q\ --diagnostics=gnu\ $*\ %:S

" A progress line ("Reading line   100" and a carriage return) may stand before a message on
" the same line of a captured log; the patterns take it as part of the line.
let s:formats = [
      \ '%f:%l:%c: %trror: %m',
      \ '%f:%l:%c: %tarning: %m',
      \ '%f:%l:%c: %tote: %m',
      \ '%-GIn file included from %f:%l%.%#',
      \ '%-G%*[ ]from %f:%l%.%#',
      \ '"%f"\,%l (%*[^)]) : %m.',
      \ '"%f"\,%l : %m.',
      \ 'File %f\, Line %l : %m',
      \ "%.%#\rFile %f\\, Line %l : %m",
      \ '%-G%.%#',
      \ ]
execute 'CompilerSet errorformat=' . escape(join(s:formats, ','), ' "|\\')
unlet s:formats

let &cpo = s:cpo_save
unlet s:cpo_save
