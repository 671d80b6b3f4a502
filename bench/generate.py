#!/usr/bin/env python3
"""Writes the benchmark sources: the same seeded program in ZELK's syntax or in crasm's.

    bench/generate.py WORKLOAD [--syntax zelk|crasm] [--seed N] [-o FILE]

WORKLOAD is KIND-N with N a line count (a suffix k or m multiplies by 1,000 or 1,000,000):

    code-N    dense realistic code that fills up to 60 KiB
    mix-N     mostly equates and comments, a little code and data
    syms-N    names L000001..LN defined in ascending order
    symsr-N   the same lines in a random order
    macro-N   a small macro library with local labels and conditionals, invoked N times

The output depends only on the workload, the syntax and the seed. Every program assembles
without errors in both syntaxes: branches stay in range, code fits below 64 KiB without
overlap, and equates refer only to names defined before them.
"""

import argparse
import random
import sys

ORIGIN = 0x0100
MEMORY_END = 0x10000
# A forward branch target is placed while the branch is at most this many bytes behind, so
# that a displacement never leaves -128..127 whatever the assembler's choice of forms.
BRANCH_REACH = 100

# Names the generated names must never take: ZELK's mnemonics, directives and keywords, and
# crasm's pseudo-mnemonics. Generated names have six letters, so only those matter.
RESERVED = {
    "struct", "nolist", "memsize", "include", "output", "dummy", "macro", "exitm", "endm",
    "local", "title", "align", "clist", "ilist", "mlist",
}

LETTERS = "abcdefghijklmnopqrstuvwxyz"


class Syntax:
    """How one assembler writes the pieces of a line."""

    def __init__(self, name):
        self.name = name
        self.zelk = name == "zelk"

    def header(self):
        if self.zelk:
            return ["\torg\t$%04x" % ORIGIN]
        return ["\tcpu\t6800", "\t* = $%04x" % ORIGIN]

    def footer(self):
        return ["\tend"] if self.zelk else []

    def comment_line(self, rng, text):
        # ZELK also takes a star in the first column as a comment line. Both syntaxes draw
        # the same random numbers, so that they write the same program.
        if rng.random() < 0.5 and self.zelk:
            return "* " + text
        return "; " + text

    def byte_data(self, rng):
        if rng.random() < 0.5 and self.zelk:
            return "fcb"
        return "db"

    def word_data(self, rng):
        if rng.random() < 0.5 and self.zelk:
            return "fdb"
        return "dw"


def statement(label, mnemonic, operand="", comment=None):
    line = (label or "") + "\t" + mnemonic
    if operand:
        line += "\t" + operand
    if comment:
        line += "\t; " + comment
    return line


class Names:
    """Unique random names of six lower-case letters."""

    def __init__(self, rng):
        self.rng = rng
        self.taken = set()

    def new(self):
        while True:
            name = "".join(self.rng.choice(LETTERS) for _ in range(6))
            if name not in self.taken and name not in RESERVED:
                self.taken.add(name)
                return name


COMMENT_WORDS = ("set up the pointer", "next byte", "wait for the device", "count down",
                 "restore the flags", "table of offsets", "entry point", "clear the buffer",
                 "status register", "loop until done", "high byte first", "vector")


def comment_text(rng):
    return rng.choice(COMMENT_WORDS)


class Program:
    """Generates code, data and equate lines while tracking the location counter.

    Every code and data line has a fixed size in both assemblers: only extended jsr to
    targets out of short-branch reach, so that ZELK never turns one into a bsr.
    """

    def __init__(self, rng, syntax, trailing):
        self.rng = rng
        self.syntax = syntax
        self.trailing = trailing  # chance that a code, data or equate line has a comment
        self.names = Names(rng)
        self.loc = ORIGIN
        self.lines = []
        self.small = []     # equates below $100, defined: direct addresses
        self.wide = []      # equates from $100 up, defined: extended addresses
        self.values = {}    # value of every equate, for expressions
        self.equates = []   # every equate name, defined
        self.code = []      # (name, address) of code labels, defined
        self.data = []      # data labels, defined
        # Forward labels not yet placed: [name, deadline line, branch address or None].
        self.pending_code = []
        self.pending_data = []

    def comment(self):
        return comment_text(self.rng) if self.rng.random() < self.trailing else None

    # Equates -----------------------------------------------------------------------------

    def equate(self):
        rng = self.rng
        name = self.names.new()
        roll = rng.random()
        if roll < 0.15 or len(self.equates) < 4:
            value = rng.randrange(0, 0x100)
            operand = "$%02x" % value if rng.random() < 0.7 else "%d" % value
        elif roll < 0.55 or len(self.wide) < 2:
            value = rng.randrange(0x100, 0x10000)
            operand = "$%04x" % value
        else:
            operand, value = self.expression()
        self.values[name] = value
        self.equates.append(name)
        (self.small if value < 0x100 else self.wide).append(name)
        self.lines.append(statement(name, "equ", operand, self.comment()))

    def expression(self):
        """An expression over earlier equates whose value stays within 0..$FFFF."""
        rng = self.rng
        a = rng.choice(self.equates)
        b = rng.choice(self.equates)
        va, vb = self.values[a], self.values[b]
        shape = rng.randrange(5)
        if shape == 0:
            k = rng.randrange(1, 64)
            if va + k > 0xFFFF:
                return "%s-%d" % (a, k), va - k
            return "%s+%d" % (a, k), va + k
        if shape == 1:
            return "(%s+%s)/2" % (a, b), (va + vb) // 2
        if shape == 2:
            return "%s&$ff00" % a, va & 0xFF00
        if shape == 3:
            return "%s|%s" % (a, b), va | vb
        k = rng.randrange(1, 16)
        if va >= k:
            return "%s-%d" % (a, k), va - k
        return "%s+%d" % (a, k), va + k

    # Labels --------------------------------------------------------------------------------

    def take_label(self, pending, reach_only=False):
        """The pending label due on this line, if any; others due become `equ *` lines."""
        urgent = [p for p in pending
                  if p[2] is not None and self.loc - p[2] >= BRANCH_REACH - 12]
        due = urgent or [p for p in pending if p[1] <= len(self.lines) and not reach_only]
        if not due:
            return None
        for extra in urgent[1:]:
            # Several branch targets out of time at one address: the others name the
            # location counter. Labels merely due wait for the next line.
            self.lines.append(statement(extra[0], "equ", "*"))
            pending.remove(extra)
        pending.remove(due[0])
        return due[0][0]

    def code_label(self):
        name = self.take_label(self.pending_code)
        if name is None:
            # A branch target due now may also sit on a data line; code lines take it first.
            if self.rng.random() < 0.3:
                name = self.names.new()
        if name is not None:
            self.code.append((name, self.loc))
        return name

    def forward(self, pending, branch_from=None, delay=(1, 6)):
        name = self.names.new()
        pending.append([name, len(self.lines) + self.rng.randint(*delay), branch_from])
        return name

    def backward_branch_target(self):
        for name, address in reversed(self.code[-8:]):
            if self.loc + 2 - address <= 128:
                return name
        return None

    def far_code_label(self):
        if len(self.code) > 40:
            for _ in range(4):
                name, address = self.code[self.rng.randrange(len(self.code) - 40)]
                if self.loc - address > 200:
                    return name
        return None

    def data_target(self):
        """A data label defined earlier, or a forward one."""
        if self.data and self.rng.random() < 0.5:
            return self.rng.choice(self.data)
        return self.forward(self.pending_data, delay=(1, 80))

    # Code and data -------------------------------------------------------------------------

    def instruction(self):
        rng = self.rng
        roll = rng.random() * 100
        size = 0
        operand = ""
        if roll < 8:
            mnemonic, operand, size = "ldaa", "#$%02x" % rng.randrange(256), 2
        elif roll < 14:
            mnemonic, operand, size = "ldaa", rng.choice(self.small), 2
        elif roll < 20:
            mnemonic, operand, size = "ldaa", rng.choice(self.wide), 3
        elif roll < 25:
            mnemonic, operand, size = "ldaa", "%d,x" % rng.randrange(16), 2
        elif roll < 29:
            mnemonic, operand, size = "staa", rng.choice(self.small), 2
        elif roll < 34:
            mnemonic, operand, size = "staa", rng.choice(self.wide), 3
        elif roll < 39:
            mnemonic, operand, size = "staa", self.data_target(), 3
        elif roll < 49:
            mnemonic, operand, size = "ldx", "#" + self.data_target(), 3
        elif roll < 54:
            target = self.far_code_label()
            if target is None:
                target = self.forward(self.pending_code, delay=(1, 40))
            mnemonic, operand, size = "jsr", target, 3
        elif roll < 60:
            mnemonic, operand, size = "jsr", self.forward(self.pending_code, delay=(1, 40)), 3
        elif roll < 62:
            mnemonic, operand, size = "jsr", "0,x", 2
        elif roll < 80:
            mnemonic = rng.choice(("bne", "beq", "bra"))
            target = self.backward_branch_target() if rng.random() < 0.5 else None
            if target is None:
                target = self.forward(self.pending_code, branch_from=self.loc, delay=(0, 4))
            operand, size = target, 2
        else:
            mnemonic, size = rng.choice(("rts", "inx", "deca", "clra")), 1
        label = self.code_label()
        self.place(size)
        self.lines.append(statement(label, mnemonic, operand, self.comment()))

    def data_line(self):
        rng = self.rng
        label = self.take_label(self.pending_data)
        if label is None:
            label = self.take_label(self.pending_code, reach_only=True)
            if label is not None:
                self.code.append((label, self.loc))
        if label is None and rng.random() < 0.3:
            label = self.names.new()
        if label is not None:
            self.data.append(label)
        if rng.random() < 0.5:
            count = rng.randint(1, 6)
            items = ["$%02x" % rng.randrange(256) if rng.random() < 0.7 else "%d" % rng.randrange(256)
                     for _ in range(count)]
            mnemonic, size = self.syntax.byte_data(rng), count
        else:
            count = rng.randint(1, 3)
            items = [self.word_item() for _ in range(count)]
            mnemonic, size = self.syntax.word_data(rng), 2 * count
        self.place(size)
        self.lines.append(statement(label, mnemonic, ",".join(items), self.comment()))

    def word_item(self):
        roll = self.rng.random()
        if roll < 0.3:
            return self.forward(self.pending_data, delay=(1, 80))
        if roll < 0.6 and self.code:
            return self.rng.choice(self.code[-200:])[0]
        return "$%04x" % self.rng.randrange(0x10000)

    def place(self, size):
        self.loc += size
        if self.loc > MEMORY_END:
            sys.exit("generate.py: the program does not fit below 64 KiB; use fewer lines")

    def finish(self):
        """Places every label still pending, on a last return."""
        for name, _, _ in self.pending_code + self.pending_data:
            self.lines.append(statement(name, "equ", "*"))
        self.pending_code.clear()
        self.pending_data.clear()
        self.lines.append(statement(None, "rts"))
        self.place(1)


def mixed(lines, seed, syntax, shares, trailing):
    """A program of lines drawn with the given shares of instructions, data, equates,
    comment lines and blank lines."""
    rng = random.Random(seed)
    program = Program(rng, syntax, trailing)
    ins, data, equ, comment = shares[:4]
    body = lines - len(syntax.header()) - len(syntax.footer()) - 1
    # A few equates first, so that the first instructions have operands.
    for _ in range(4):
        program.equate()
    while len(program.lines) + len(program.pending_code) + len(program.pending_data) < body:
        roll = rng.random()
        if roll < ins:
            program.instruction()
        elif roll < ins + data:
            program.data_line()
        elif roll < ins + data + equ:
            program.equate()
        elif roll < ins + data + equ + comment:
            program.lines.append(syntax.comment_line(rng, comment_text(rng)))
        else:
            program.lines.append("")
    program.finish()
    while len(program.lines) < body + 1:
        program.lines.append("")
    return syntax.header() + program.lines + syntax.footer()


def code_workload(lines, seed, syntax):
    # 39% instructions, 10% data, 31% equates, 15% comment lines, 5% blank lines; 20% of
    # all lines carry a trailing comment (a quarter of the 80% that can).
    return mixed(lines, seed, syntax, (0.39, 0.10, 0.31, 0.15), 0.25)


def mix_workload(lines, seed, syntax):
    # 2% instructions, 0.3% data, 60% equates, 30% comment lines, 7.7% blank lines; 13% of
    # all lines carry a trailing comment.
    return mixed(lines, seed, syntax, (0.02, 0.003, 0.60, 0.30), 0.13 / 0.623)


def syms_lines(count, seed):
    """L000001..Lcount: nine in ten by equ, every fourth equate referring to the name defined
    on the line before; one in ten a label on `ldx #` of the name 7 back or 5 ahead."""
    rng = random.Random(seed)
    width = max(6, len(str(count)))
    name = lambda i: "L%0*d" % (width, i)
    lines = []
    equates = 0
    for i in range(1, count + 1):
        if i % 10 == 0:
            j = i - 7 if (rng.random() < 0.5 or i + 5 > count) else i + 5
            lines.append((i, None, j))
        else:
            equates += 1
            refers = equates % 4 == 0
            lines.append((i, rng.randrange(0x10000), refers))
    return lines, name


def syms_workload(count, seed, syntax, shuffled):
    lines, name = syms_lines(count, seed)
    if shuffled:
        random.Random(seed + 1).shuffle(lines)
    out = ["; %d names" % count] + syntax.header()
    previous = None
    for i, value, extra in lines:
        if value is None:
            out.append(statement(name(i), "ldx", "#" + name(extra)))
        elif extra and previous is not None:
            out.append(statement(name(i), "equ", name(previous) + "+1"))
        else:
            out.append(statement(name(i), "equ", "$%04x" % value))
        previous = i
    return out + syntax.footer()


# The macro library: a copy loop, a conditional store and a table entry, with local labels.
ZELK_MACROS = """\
copy\tmacro\tsrc,dst,cnt
\tlocal\tloop,done
\tldx\t#src
\tldab\t#cnt
loop\tldaa\t0,x
\tif\tcnt&1
\tstaa\tdst
\telse
\tstaa\tdst+1
\tendif
\tinx
\tdecb
\tbne\tloop
done\tequ\t*
\tendm
store\tmacro\taddr,val
\tif\tval=0
\tclra
\telse
\tif\tval<$100
\tldaa\t#val
\telse
\tldaa\t#val>>8
\tendif
\tendif
\tstaa\taddr
\tendm
entry\tmacro\tkind,target
\tlocal\tskip
\tif\tkind
\tfdb\ttarget
\telse
\tbra\tskip
\tfcb\t0
skip\tnop
\tendif
\tendm
"""

CRASM_MACROS = """\
copy\tmacro
\tldx\t#\\1
\tldab\t#\\3
.loop\tldaa\t0,x
\tif\t\\3&1
\tstaa\t\\2
\telse
\tstaa\t\\2+1
\tendc
\tinx
\tdecb
\tbne\t.loop
.done\tequ\t*
\tendm
store\tmacro
\tif\t\\2=0
\tclra
\telse
\tif\t\\2<$100
\tldaa\t#\\2
\telse
\tldaa\t#\\2>>8
\tendc
\tendc
\tstaa\t\\1
\tendm
entry\tmacro
\tif\t\\1
\tdw\t\\2
\telse
\tbra\t.skip
\tdb\t0
.skip\tnop
\tendc
\tendm
"""


def macro_workload(invocations, seed, syntax):
    rng = random.Random(seed)
    out = syntax.header()
    out += (ZELK_MACROS if syntax.zelk else CRASM_MACROS).rstrip("\n").split("\n")
    out.append("buffer\tequ\t$e000")
    out.append("start\tnop")
    for i in range(invocations):
        roll = rng.random()
        if roll < 0.4:
            out.append("\tcopy\tbuffer+%d,$%04x,%d" % (rng.randrange(256), rng.randrange(0xe000, 0xf000),
                                                       rng.randint(1, 8)))
        elif roll < 0.7:
            out.append("\tstore\t$%04x,%d" % (rng.randrange(0x100, 0x10000), rng.choice((0, 5, 300))))
        else:
            out.append("\tentry\t%d,start" % rng.randrange(2))
    out.append("\trts")
    return out + syntax.footer()


def parse_workload(text):
    kind, _, count = text.partition("-")
    scale = 1
    if count[-1:] in ("k", "m"):
        scale = 1000 if count[-1] == "k" else 1000000
        count = count[:-1]
    if kind not in ("code", "mix", "syms", "symsr", "macro") or not count.isdigit():
        sys.exit("generate.py: unknown workload %r" % text)
    return kind, int(count) * scale


def generate(workload, syntax_name="zelk", seed=1):
    kind, count = parse_workload(workload)
    syntax = Syntax(syntax_name)
    if kind == "code":
        lines = code_workload(count, seed, syntax)
    elif kind == "mix":
        lines = mix_workload(count, seed, syntax)
    elif kind == "syms":
        lines = syms_workload(count, seed, syntax, False)
    elif kind == "symsr":
        lines = syms_workload(count, seed, syntax, True)
    else:
        lines = macro_workload(count, seed, syntax)
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("workload", help="code-N, mix-N, syms-N, symsr-N or macro-N")
    parser.add_argument("--syntax", choices=("zelk", "crasm"), default="zelk")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("-o", "--output", help="file to write (default: standard output)")
    args = parser.parse_args()
    text = generate(args.workload, args.syntax, args.seed)
    if args.output:
        with open(args.output, "w") as out:
            out.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
