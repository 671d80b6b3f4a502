" ZELK sources: the syntax of contrib/vim/syntax/zelk.vim for files named *.zlk.
autocmd BufRead,BufNewFile *.zlk setfiletype zelk
