" ZELK sources: the syntax of contrib/vim/syntax/zelk.vim for files named *.zlk, and for
" include files named *.inc that look like ZELK source or that a *.zlk file beside them
" includes (other .inc files, such as POV-Ray's, keep what Vim makes of them).
autocmd BufRead,BufNewFile *.zlk setfiletype zelk
autocmd BufRead,BufNewFile *.inc call s:ZelkInclude()

" A statement of the 6800 family: a mnemonic or a directive after blanks or a label, or a
" label with equ or macro.
let s:statement = '\c^\%(\k\+:\=\)\=\s\+\%(ld[aABb]\=[abx]\=\|st[aAbBsx]\=[ab]\=\|jsr\|jmp\|bsr\|'
      \ . 'br[an]\|b[en]e\|beq\|bcc\|bcs\|bpl\|bmi\|cmp[ab]\|cpx\|rts\|rti\|swi\|fc[bc]\|fdb\|'
      \ . 'rmb\|d[bws]\|equ\|org\|macro\|endm\|include\|if\|endif\)\>'
let s:definition = '\c^\k\+\s\+\%(equ\|macro\|=\)\%(\s\|$\)'

function! s:LooksLikeZelk(lines) abort
  for line in a:lines
    if line =~# '^\s*#\s*\%(declare\|include\|local\|macro\|version\|ifdef\)\>'
      return 0
    endif
    if line =~ s:statement || line =~ s:definition
      return 1
    endif
  endfor
  return 0
endfunction

" Whether a *.zlk file in the directory of the buffer's file includes it by name.
function! s:IncludedByZelk() abort
  let name = expand('<afile>:t')
  let pattern = '\c^\s*include\s\+["'']\%(.*[/\\]\)\=' . escape(name, '.\') . '["'']'
  for source in glob(expand('<afile>:p:h') . '/*.zlk', 0, 1)[:99]
    if !empty(filter(readfile(source, '', 2000), 'v:val =~ pattern'))
      return 1
    endif
  endfor
  return 0
endfunction

function! s:ZelkInclude() abort
  if s:LooksLikeZelk(getline(1, 200)) || s:IncludedByZelk()
    set filetype=zelk
  endif
endfunction
