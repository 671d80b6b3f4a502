#!/usr/bin/env python3
"""Where the instructions of one source line go, for each kind of line the benchmark workloads
are made of: each kind is assembled as a source of many such lines (distinct names, values
that stay in range) under callgrind, and the difference to a source without them, divided by
their number, is what one line of the kind costs over both passes, in all and in the functions
that take the most of it.

    bench/line_costs.py [--zelk PATH] [--lines N] [--top K] [--only KIND,...]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

HEADER = "\torg\t$0100\nBASE\tequ\t$40\nTABLE\tequ\t$1234\n"


def name(i):
    return "N%05d" % i


# kind, the text of line i (i counts from 1)
KINDS = [
    ("blank line", lambda i: ""),
    ("comment line", lambda i: "; read the status port and wait for the ready bit"),
    ("equ $hex", lambda i: "%s\tequ\t$%04X" % (name(i), i & 0xFFFF)),
    ("equ $hex ; comment", lambda i: "%s\tequ\t$%04X\t; serial port baud rate" % (name(i), i)),
    ("equ name+decimal", lambda i: "%s\tequ\tBASE+%d" % (name(i), i % 100)),
    ("equ name+name", lambda i: "%s\tequ\tBASE+TABLE" % name(i)),
    ("equ (name+decimal)&$hex", lambda i: "%s\tequ\t(BASE+%d)&$FF" % (name(i), i % 100)),
    ("equ (name*decimal+name)&$hex", lambda i: "%s\tequ\t(BASE*2+TABLE)&$7F" % name(i)),
    ("equ %binary", lambda i: "%s\tequ\t%%%s" % (name(i), format(i & 0xFF, "08b"))),
    ("ldaa #$hex", lambda i: "\tldaa\t#$%02X" % (i & 0xFF)),
    ("staa name (direct)", lambda i: "\tstaa\tBASE"),
    ("staa name (extended)", lambda i: "\tstaa\tTABLE"),
    ("ldaa decimal,x", lambda i: "\tldaa\t%d,x" % (i % 200)),
    ("label rts", lambda i: "%s\trts" % name(i)),
    ("fcb list", lambda i: "\tfcb\t$8B,$CE,$1F,112"),
    ("fdb name,$hex", lambda i: "\tfdb\tTABLE,$2C2B"),
]


def callgrind(zelk, source, work):
    """Instructions by function of one run (both passes), and in all."""
    out = os.path.join(work, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, zelk, "-q",
                    "-s", "-o" + os.path.join(work, "prog.s19"), source], cwd=work,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    report = subprocess.run(["callgrind_annotate", "--inclusive=no", "--threshold=100", out],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    functions = {}
    total = 0
    for line in report.splitlines():
        match = re.match(r"\s*([\d,]+)\s+(\([^)]*\)\s+)?(\S.*)$", line)
        if not match:
            continue
        count = int(match.group(1).replace(",", ""))
        what = match.group(3)
        if what.startswith("PROGRAM TOTALS"):
            total = count
            continue
        function = what.split(":", 1)[-1].split("(")[0].replace("zelk::", "")
        function = re.sub(r"\s*\[.*$", "", function)
        if function:
            functions[function] = functions.get(function, 0) + count
    return total, functions


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--zelk", default=os.path.join(ROOT, "build", "zelk"))
    parser.add_argument("--lines", type=int, default=10000)
    parser.add_argument("--top", type=int, default=4)
    parser.add_argument("--only", help="comma-separated kinds")
    args = parser.parse_args()
    if not shutil.which("valgrind"):
        sys.exit("bench/line_costs.py: valgrind is not installed")
    zelk = os.path.abspath(args.zelk)
    wanted = set(args.only.split(",")) if args.only else None
    with tempfile.TemporaryDirectory() as work:
        empty = os.path.join(work, "empty.zlk")
        with open(empty, "w") as handle:
            handle.write(HEADER + "\tend\n")
        base_total, base_functions = callgrind(zelk, empty, work)
        print("%-30s %8s   %s" % ("kind of line", "per line", "where (per line)"))
        for kind, text in KINDS:
            if wanted and kind not in wanted:
                continue
            source = os.path.join(work, "kind.zlk")
            with open(source, "w") as handle:
                handle.write(HEADER)
                for i in range(1, args.lines + 1):
                    handle.write(text(i) + "\n")
                handle.write("\tend\n")
            total, functions = callgrind(zelk, source, work)
            shares = sorted(((count - base_functions.get(function, 0), function)
                             for function, count in functions.items()), reverse=True)
            where = ", ".join("%s %d" % (function, count / args.lines)
                              for count, function in shares[:args.top])
            print("%-30s %8d   %s" % (kind, (total - base_total) / args.lines, where), flush=True)


if __name__ == "__main__":
    main()
