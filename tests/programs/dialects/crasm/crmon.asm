; crmon: a 6801 greeter written for crasm: it prints its banner and echoes
; what it receives through the 6801's serial port, upper-casing letters.
cpu 6801
output scode
nam crmon

trcsr = $11                     ; transmit/receive control and status
rdr = $12                       ; receive data
tdr = $13                       ; transmit data
rmcr = $10                      ; rate and mode control

dummy                           ; the RAM in the direct page
* = $80
count ds 1                      ; characters echoed
last ds 1                       ; the last one

code
* = $f800
; putc: send A when the transmitter is empty
putc macro
.wait ldab trcsr
 bitb #%00100000
 beq .wait
 staa tdr
 endm

reset lds #$00ff
 ldaa #%00000101               ; E/16
 staa rmcr
 ldaa #$0a                     ; receiver and transmitter on
 staa trcsr
 clr count
 ldx #banner
.next ldaa 0,x
 beq .loop
 putc
 inx
 bra .next
.loop ldab trcsr
 bitb #$80                     ; received?
 beq .loop
 ldaa rdr
 cmpa #'a'
 bcs .send
 cmpa #'z'
 bhi .send
 suba #'a'-'A'
.send staa last
 putc
 inc count
 bra .loop

banner asc "crmon 1.0\r\n\0"
 ds 4,$ff                       ; room for a patch
 if 0
 asc "debug"
 endc
* = $fffe
 dw reset
