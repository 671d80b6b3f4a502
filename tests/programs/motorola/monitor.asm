       NAM    MINIMON
       TTL    MINIMON, A SMALL 6800 MONITOR
       OPT    NOG,LLE=80
       CPU    6800
*
* MINIMON TALKS THROUGH THE ACIA.  ITS COMMANDS:
*   M HHHH   SHOW THE BYTE AT HHHH AND TAKE A NEW ONE (A SPACE KEEPS IT)
*   D HHHH   DUMP EIGHT BYTES FROM HHHH
*   G HHHH   GO TO HHHH
*
       INCLUDE "acia.inc"
       SPC    1
*
* RAM IN THE DIRECT PAGE
*
       ORG    $0000
PTR    RMB    2         THE CURRENT ADDRESS
HI     RMB    1         THE HIGH DIGIT OF A BYTE BEING READ
LO     RMB    1         SPARE
COUNT  RMB    1         BYTES LEFT ON A LINE
STACK  EQU    $007F     THE TOP OF THE STACK
       SPC    2
       ORG    $E000
RESET  LDS    #STACK
       JSR    INITA
PROMPT JSR    END       START A NEW LINE
       LDA A  #'*
       JSR    OUTCH
       JSR    INCH      READ A COMMAND
       CMP A  #'M
       BEQ    CHANGE
       CMP A  #'D
       BEQ    LIST
       CMP A  #'G
       BNE    PROMPT    NOT A COMMAND
       JSR    BADDR     G: READ THE ADDRESS
       LDX    PTR
       JMP    0,X       AND GO THERE
*
* M: SHOW A BYTE AND CHANGE IT
*
CHANGE JSR    BADDR
       JSR    TAB
       LDX    PTR
       LDA A  0,X
       JSR    OUT2H     THE OLD BYTE
       JSR    TAB
       JSR    INCH
       CMP A  #'  A SPACE KEEPS IT
       BEQ    PROMPT
       JSR    HEXDIG
       BCS    PROMPT    NOT A DIGIT
       JSR    BYTE2     THE SECOND DIGIT
       LDX    PTR
SET    STA A  0,X       THE NEW BYTE
       JMP    PROMPT
*
* D: DUMP EIGHT BYTES
*
LIST   JSR    BADDR
       LDA B  #8
       STA B  COUNT
       LDX    PTR
LIST1  JSR    TAB
       LDA A  0,X
       JSR    OUT2H
       INX
       DEC    COUNT
       BNE    LIST1
       STX    PTR       THE NEXT D GOES ON FROM HERE
       JMP    PROMPT
*
* END: CARRIAGE RETURN AND LINE FEED
*
END    PSH A
       LDA A  #$0D
       JSR    OUTCH
       LDA A  #$0A
       JSR    OUTCH
       PUL A
       RTS
*
* TAB: ONE SPACE
*
TAB    LDA A  #'  A SPACE
       JMP    OUTCH
       SPC    1
       INCLUDE "hexio.inc"
       SPC    1
       ORG    $FFF8     THE VECTORS: IRQ, SWI, NMI, RESET
       FDB    RESET,RESET,RESET,RESET
       END    RESET
