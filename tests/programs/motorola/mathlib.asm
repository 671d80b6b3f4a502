       NAM    MATHLIB
       TTL    MATHLIB, 16-BIT ARITHMETIC FOR THE 6801
       OPT    NOG
       CPU    6801
*
* A LIBRARY OF ROUTINES FOR A 6801 BOARD.  CALLERS JUMP THROUGH THE TABLE
* AT $C000, WHOSE ENTRIES STAY WHERE THEY ARE FROM ONE VERSION TO THE
* NEXT.  ARGUMENTS COME IN D AND X.
*
       INCLUDE "scratch.inc"
*= $C000
ENTRY  JMP    MUL16     $C000: D TIMES X
       JMP    DIV16     $C003: D DIVIDED BY X
       JMP    CRC16     $C006: THE CRC OF B BYTES AT X
       JMP    TOBCD     $C009: B AS BCD
       JMP    NEG       $C00C: MINUS D
*
* MUL16: D TIMES X, THE LOW 16 BITS IN D
*
MUL16  STD    ARG1
       STX    ARG2
       LDA A  ARG1+1    LOW TIMES LOW
       LDA B  ARG2+1
       MUL
       STD    PROD
       LDA A  ARG1      HIGH TIMES LOW
       LDA B  ARG2+1
       MUL
       ADD B  PROD
       STA B  PROD
       LDA A  ARG1+1    LOW TIMES HIGH
       LDA B  ARG2
       MUL
       ADD B  PROD
       STA B  PROD
       LDD    PROD
       RTS
*
* DIV16: D DIVIDED BY X; THE QUOTIENT IN X, THE REMAINDER IN D
*
DIV16  STD    QUOT      THE DIVIDEND BECOMES THE QUOTIENT
       STX    DIVSOR
       LDD    #0        THE REMAINDER
       LDX    #16       BITS TO GO
DIV1   ASL    QUOT+1    THE NEXT BIT OF THE DIVIDEND ...
       ROL    QUOT
       ROL B            ... INTO THE REMAINDER
       ROL A
       SUBD   DIVSOR
       BCC    DIV2      IT GOES
       ADDD   DIVSOR    IT DOES NOT: BACK
       BRA    DIV3
DIV2   INC    QUOT+1    A 1 IN THE QUOTIENT
DIV3   DEX
       BNE    DIV1
       LDX    QUOT
       RTS
*
* CRC16: THE CRC-16 (POLYNOMIAL $1021, START 0) OF B BYTES FROM X, IN D
*
CRC16  STA B  COUNT
       LDD    #0
       STD    CRC
CRC1   LDA A  0,X       THE NEXT BYTE INTO THE HIGH HALF
       EOR A  CRC
       STA A  CRC
       LDA B  #8
CRC2   LSL    CRC+1
       ROL    CRC
       BCC    CRC3
       LDA A  CRC       A 1 OUT: ADD THE POLYNOMIAL
       EOR A  #$10
       STA A  CRC
       LDA A  CRC+1
       EOR A  #$21
       STA A  CRC+1
CRC3   DEC B
       BNE    CRC2
       INX
       DEC    COUNT
       BNE    CRC1
       LDD    CRC
       RTS
*
* NEG: MINUS D
*
NEG    COM A
       COM B
       ADDD   #1
       RTS
       INCLUDE "bcd.inc"
*
* THE VERSION AND THE RANGE OF THE LIBRARY
*
VERS   .byte  1,0
       .word  ENTRY,LAST
LAST   EQU    *
       END
