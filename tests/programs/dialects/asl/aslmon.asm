; aslmon: a 6301 tick counter, written for the asl assembler
        cpu     6301
; the listing macros such sources define for themselves
page    macro
        newpage
        endm
list    macro
        listing on
        endm
nolist  macro
        listing off
        endm

        nolist
tcsr    equ     $0008           ; timer control and status
ocr     equ     $000b           ; output compare
count   equ     $0080           ; ticks, a word
        list

        org     $e000
reset:  lds     #$00ff
        ldd     #0
        std     count
        ldaa    #$08            ; output compare interrupt on
        staa    tcsr
        cli
idle:   wai
        bra     idle

        page
; the output compare interrupt: one more tick, the next compare 1000 cycles on
tick:   ldx     count
        inx
        stx     count
        ldd     ocr
        addd    #1000
        std     ocr
        rti
; the number of the pass that placed the byte; a block on a later pass keeps the outcome of
; pass 1, and is left out
        fcb     MomPass
        if      MomPass>1
        fcb     $ff
        endif
        org     $fff4
        fdb     tick            ; output compare
        fdb     reset,reset,reset,reset,reset
