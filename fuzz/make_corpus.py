#!/usr/bin/env python3
"""Writes the seed corpora of zelk_fuzz (fuzz/corpus) and zelk_oom_fuzz (fuzz/corpus-oom).

Each seed is the eight header bytes that choose the options and the faults (see zelk_fuzz.cpp),
then the main source (whose first line holds more arguments when the header says so) and up to three include files separated by the byte 0x1E. The sources are
small programs taken from the examples and the tests, one feature or two each. Inputs that
fuzzing found are kept beside the seeds under names that say what they do; this script leaves
them alone.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SEP = b"\x1e"


def header(flags=0, more=0, output=0, page_length=0, page_width=0, files=0, faults=0,
           fault_bytes=0):
    return bytes([flags, more, output, page_length, page_width, files, faults, fault_bytes])


# Option bits of the first header byte.
C, G, U, T, M, P, I, N = (1 << bit for bit in range(8))
# Of the second.
Q, V, Z, DFOO, DBAR, INC, MOTOROLA, TWICE = (1 << bit for bit in range(8))


def seed(source, *includes, **options):
    body = source.encode("latin-1")
    for part in includes:
        body += SEP + part.encode("latin-1")
    return header(**options) + body


def example(name):
    with open(os.path.join(ROOT, "examples", name), encoding="latin-1") as f:
        return f.read()


SEEDS = {
    "hello": seed(example("hello.zlk"), flags=C | U | T, output=0x01),
    "hello-listing-stdout": seed(example("hello.zlk"), flags=M | P, output=0x08 | 0x02),
    "hello-twice": seed(example("hello.zlk"), more=TWICE | V, output=0x02, page_length=21,
                        page_width=200),
    "instructions": seed(
        " org $100\n ldaa #$10\n ldab 0,x\n staa $20\n stab $1234\n adda <$12\n"
        " addb >$12\n jsr sub\n jmp far\n bsr sub\n bra *\n ldx #$ffff\n cpx 2,x\n"
        " lds #$7f\n sts ~$ff\n inc 5,x\n asl $4000\nsub rts\nfar swi\n"
        " tab\n tba\n daa\n wai\n rti\n", flags=C | T, output=0x01),
    "instructions-6801": seed(
        " org $8000\n ldd #$1234\n std $40\n addd 1,x\n subd $1000\n mul\n abx\n"
        " pshx\n pulx\n lsrd\n asld\n ldad #1\n stad 2\n brn *\n", flags=C,
        output=0x40 | 0x80),
    "calls-and-jumps-6801": seed(
        " org $100\n jsr $40\n jsr sub\n jsr 0,x\n jsr <$80\n jsr >$80\n jmp $10\n"
        " jmp 2,x\n jmp far\nsub rts\n ds 300\nfar jsr sub\n", flags=C, output=0x40 | 0x80),
    "forward-condition": seed(
        " if later\n org $100\n db $12,$34\n endif\n org $100\n jmp far\nfar nop\n"
        "later equ 1\n"),
    "branches": seed(
        " org $100\n beq far\n ds 200\nfar nop\n bne near\nnear bhi *+200\n opt\n"
        " bcc far\n noopt\n jsr near\n", flags=N, output=0x02),
    "expressions": seed(
        " org $100\nv equ (3+4)*2-1/1%3\nw equ v<<2|v>>1&$ff^~0\nb equ !0&&1||0\n"
        "c equ 1<2 == 1\nd equ hi $1234 + lo $5678\n dd v,w,b,c,d,'a','\\n',@17,%1010\n"
        " dd fwd/0\n dd $7fffffff+1,-2147483648/-1\nfwd equ 0\n"),
    "data": seed(
        " org $200\n db 1,2,\"abc\",'x',\"\\x41\\t\\\\\"\n dw 1,$ffff,label\n fcb 3\n"
        " fcc \"text\"\n fdb $1234\n fcw 5\n dd 7\n ds 10\n rmb 3\nlabel nop\n"
        " align 4\n align\n end label\n", flags=U, output=0x01),
    "segments": seed(
        " data\n org $100\nd1 db 1\n bss\n org $20\nb ds 4\n code\n org $1000\n"
        " ldaa b\n data\n db 2\n memsize $2000\n", flags=U | T, output=0x02),
    "equates": seed("n = 5\nn = n+1\nm equ 7\n db n,m\nn set 9\n db n\nm = 8\n"
                    " if FOO == $10\n db FOO\n endif\n db DEBUG,BAR\n",
                    flags=T, more=DFOO | DBAR),
    "conditionals": seed(
        " if 1\n nop\n if 0\n db 1\n else\n db 2\n endif\n else\n swi\n endif\n"
        " if __6800__\n db $68\n endif\n if 0\n if 1\n endif\n endif\n else\n endif\n"
        " if 1\n if 1\n if 1\n if 1\n if 1\n if 1\n if 1\n if 1\n if 1\n"
        " endif\n endif\n endif\n endif\n endif\n endif\n endif\n endif\n endif\n",
        flags=T),
    "macros": seed(
        "add2 macro dest,src\n ldaa src\n adda #2\n staa dest\n endm\n"
        "wait macro count\n local loop\n ldab #count\nloop decb\n bne loop\n endm\n"
        "n macro\nl\\? nop\n db \\0,\\1\n endm\n org $100\n add2 $10,$20\n wait 5\n wait 6\n"
        " n\n n 1,(2,3),\"a,b\"\n", flags=M | T, output=0x08),
    "macro-exitm": seed(
        "m macro\n db 1\n if 1\n exitm\n db 2\n endm\n m\n db 3\n"
        "r macro level\n if level\n r level-1\n endif\n endm\n r 5\n", flags=M),
    "macro-errors": seed(
        " endm\n exitm\n local a\nm macro a,a,b,c,d,e,f,g,h,i,j\n endm\n"
        "lbl m\nn macro\n nop\nlbl endm\n endm\n n\n"),
    "struct": seed(
        " struct s\n db a\n dw b\n ds c,3\n align 4\n dd d\n label e\n end struct\n"
        " struct t,16\n dw m\n ds 2\n end struct\n dw s,t,a,b,c,d,m\n", flags=T),
    "struct-listed": seed(
        " struct s\n db a\n dw b\n ds c,3\n align 4\n dd d\n end struct\n dw s,d\n",
        flags=C, output=0x0c),
    "undefined-label": seed(" db or\n ldaa nowhere\n"),
    "cmap": seed(
        " cmap 'a',\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\"\n db \"abc\",97\n cmap\n cmap 0\n"
        " db \"x\"\n cmap 250,1,2,3,4,5,6,7\n cmap -1,$41\n cmap \"\\\\\",1\n"),
    "listing-control": seed(
        " title \"First\"\n nop\n nolist\n nop\n list\n page\n page 5\n page 100\n"
        " title \"Second\"\n nop\n", flags=P | C, output=0x0c, page_length=21, page_width=60),
    "include-source": seed(
        " include \"inc1.zlk\"\n include \"inc2.asm\"\n include \"inc3.s\"\n db 1\n",
        "one db 1\n include \"lib/inc2.asm\"\n", "two db 2\n", "three db 3\n",
        flags=T, more=INC),
    "include-macro": seed(" include \"inc1.zlk\"\n m\n", "m macro\n db 7\n",
                          flags=M),
    "include-binary": seed(" org $100\n include \"inc3.bin\"\n nop\n", "", "",
                           "\x86\x01\x1e\x00\xff", files=1, flags=U, output=0x01),
    "include-srecords": seed(
        " org $2000\n include \"inc3.s19\"\n", "", "",
        "S0030000FC\nS1051000860163\nS1051020860143\n; comment\nS9030000FC\n",
        files=2, output=0x01, flags=G),
    "include-hex": seed(
        " org $f000\n include \"inc3.hex\"\n", "", "",
        ":02100000860167\n:00000001FF\n:0210000086016\n", files=3, output=0x02),
    "include-self": seed(" include \"prog.zlk\"\n"),
    "errors": seed(
        "  foo 1\nlda #1\nx equ 5\n 5\nlbl [\n equ 5\ndup nop\ndup nop\n db 1/0\n"
        " org 70000\n bss\nb nop\n else\n endif\n if 1\n", flags=P),
    "phase-error": seed(" ldaa <fwd\nfwd equ $40\nafter nop\n", flags=N),
    "overwrite": seed(" org $100\n dw 1,2\n org $ff\n db 3,4,5\n org $ffff\n dw 1\n"),
    "long-line": seed(" db " + ",".join(["1"] * 140) + "\n" + "a" * 300 + "\n",
                      flags=C, page_width=60),
    "crlf-ctrlz": seed(" nop\r\n db 1\r\n\x1a db 2\n"),
    "options-case": seed(" LDAA #1\n LdaA #2\nLDAA #1\n", flags=I, files=4),
    "debug-info": seed(" org $100\nstart nop\n include \"inc1.zlk\"\n end start\n",
                       "sub rts\n", flags=G | T, output=0x11),
    "full-listing": seed(example("hello.zlk"), faults=1),
    "full-object": seed(example("hello.zlk"), faults=2 | 0x10, output=0x01),
    "failing-object-file": seed(example("hello.zlk"), faults=5 | 0x10, fault_bytes=2),
    "failing-listing-file": seed(example("hello.zlk"), faults=4 | 0x10, fault_bytes=10),
    "failing-debug-file": seed(example("hello.zlk"), flags=G, faults=6, fault_bytes=1),
    "uncreatable-object": seed(example("hello.zlk"), faults=8 | 0x10),
    "vanishing-source": seed(" nop\n", faults=0x20 | 0x10),
    "earlier-object-kept": seed(" nop\n foo\n", faults=0x10),
    "args-options": seed("-x3 -h60v -w30 -DFOO=bar -DN=0x10 -Ilib -s1 +q - +\n db N,FOO\n",
                         files=8),
    "args-listing-name": seed("-lv -p -onul -t\n nop\n", files=8),
    "args-unknown": seed("-k\n nop\n", files=8),
    "args-help": seed("-v -?\n", files=8),
    "args-two-sources": seed("other.zlk\n nop\n", files=8),
    "args-no-paging": seed("-h0 -w500 -x8 -s7 -z\n org $10\n nop\n", files=8),
    "verbose-progress": seed("\n" * 260 + " nop\n", more=V, faults=0x40),
    # The classic Motorola layout (--motorola): comment fields, 'c, labels named like mnemonics,
    # rmb, rorg, cpu, guards kept from pass 1, accumulator operands, macros in place of directives.
    "motorola": seed(
        "       NAM    TEST\n       TTL    A TEST\n       OPT    NOG\n       CPU    6801\n"
        "       INCLUDE \"inc1.zlk\"\n       INCLUDE \"inc1.zlk\"\n       ORG    0\n"
        "HI     RMB    1\nX      RMB    2\n       RORG   $80\nBUF    RMB    4\n       REND\n"
        "*= $E000\nEND    LDA A  #'A      THE LETTER\n       STA A  HI\n       LDX    X\n"
        "       LDAB   #'/ ;IT'S\n       PSH A\n       JSR    END\n       BRA    *  AGAIN\n"
        "       IFDEF  HI\n       .byte  1,'B'\n       ENDIF\n       .word  BUF,X\n"
        "OPT    MACRO  A,B  TWO\n       FCB    \\1,\\2\n       ENDM\nLBL    OPT    'C,2  AT LBL\n"
        "       LDAA   >$40\n       LDAA   <FWD\nFWD    EQU    $40\n       END    END  THE END\n",
        "       IF     !GUARD\nGUARD  EQU    1\n       NOP    ONCE\n       ENDIF\n",
        flags=C | T | U, more=MOTOROLA, output=0x01),
    "motorola-errors": seed(
        " CPU 6809\n REND\n RORG 0\n RORG 1\n IFDEF\n * = \n .BYTE 'X\n END\n",
        flags=P, more=MOTOROLA),
    "extensions": seed(
        "#extensions\n org $100\nprint ldx #0\n.loop ldaa 0,x\n beq .done\n bra .loop\n"
        ".done rts\nw macro\n.l decb\n bne .l\n ifb \\2\n nop\n endif\n endm\n w\n w 1,2\n"
        "n set 0\nt rept 3\n db n\nn set n+1\n endr\n irp r,a,b\n clr\\1\n endr\n"
        " while n<5\n rept 2\n nop\n endr\nn set n+1\n endw\n ifdef print.loop\n db 1\n"
        " elseif 1\n db 2\n else\n db 3\n endif\n align 4,$ea\n fill 3,$55\n"
        " assert * > $100, \"low\"\n warning \"w\"\n message \"m\"\n",
        flags=M | T | G, output=0x04),
}


# zelk_oom_fuzz reads two bytes before the case: the allocation that fails, and in the high bit
# whether every later one fails too. The seeds spread the failures over the run.
FAILING_ALLOCATIONS = [0, 3, 17, 60, 150, 400, 1000, 2500]


def write(folder, seeds):
    target = os.path.join(HERE, folder)
    os.makedirs(target, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(target, name), "wb") as f:
            f.write(data)
    print("wrote %d seeds to %s" % (len(seeds), target), file=sys.stderr)


def main():
    write("corpus", SEEDS)
    oom = {}
    for number, (name, data) in enumerate(SEEDS.items()):
        index = FAILING_ALLOCATIONS[number % len(FAILING_ALLOCATIONS)]
        persistent = 0x80 if number % 2 else 0
        oom[name] = bytes([index & 0xff, (index >> 8) | persistent]) + data
    write("corpus-oom", oom)


if __name__ == "__main__":
    main()
