#!/usr/bin/env python3
"""Times zelk-lsp as an editor uses it, and watches its memory over many edits.

    bench/lsp_bench.py [--server build/zelk-lsp] [--edits 10000] [--requests 200]

On the largest example (examples/monitor.zlk, and a generated code-10k program beside it):
the time from a hover or a definition request to its answer, once the program is assembled
(median, 95th percentile and maximum over --requests requests), and the same right after an
edit, when the answer waits for the assembly of the edited text. Then --edits edits, each a
character typed or deleted, with a hover after every tenth (so that about a tenth of them are
assembled at once and the rest wait for the pause the server waits for): the resident size
(VmRSS) after the first 100 edits, in the middle and at the end shows whether memory stays
flat. The targets: 50 ms for an answer, memory within 10% of its size after the first edits.
Nothing here is a test: the figures go to standard output (bench/README.md shows a run).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "lsp"))
sys.path.insert(0, HERE)
from lsp_client import Client, position, uri  # noqa: E402


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def timed(function, count):
    times = []
    for _ in range(count):
        started = time.perf_counter()
        function()
        times.append((time.perf_counter() - started) * 1000)
    times.sort()
    return statistics.median(times), times[int(len(times) * 0.95) - 1], times[-1]


def row(what, figures):
    median, p95, worst = figures
    verdict = "ok" if worst < 50 else "over 50 ms"
    print("%-48s %8.2f %8.2f %8.2f  %s" % (what, median, p95, worst, verdict))


def measure(client, path, text, edit_line, name_at, requests):
    """Hovers and definitions at name_at (a name in an operand); the edits go at the start of
    edit_line."""
    document = {"uri": uri(path)}
    hover = lambda: client.request("textDocument/hover", {"textDocument": document,
                                                          "position": name_at})
    definition = lambda: client.request("textDocument/definition", {"textDocument": document,
                                                                    "position": name_at})
    row("hover, program assembled", timed(hover, requests))
    row("definition, program assembled", timed(definition, requests))
    version = [1]

    def edit_then(request):
        version[0] += 1
        # A blank typed after the label's line and taken away again: the text alternates.
        line = edit_line
        change = {"range": {"start": {"line": line, "character": 0},
                            "end": {"line": line, "character": 0}}, "text": " ;\n"}
        if version[0] % 2 == 1:
            change = {"range": {"start": {"line": line, "character": 0},
                                "end": {"line": line + 1, "character": 0}}, "text": ""}
        client.notify("textDocument/didChange", {"textDocument": dict(document,
                                                                      version=version[0]),
                                                 "contentChanges": [change]})
        request()

    row("hover right after an edit (assembles first)", timed(lambda: edit_then(hover), requests))
    row("definition right after an edit", timed(lambda: edit_then(definition), requests))
    return version[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", default=os.path.join(ROOT, "build", "zelk-lsp"))
    parser.add_argument("--edits", type=int, default=10000)
    parser.add_argument("--requests", type=int, default=200)
    options = parser.parse_args()
    work = tempfile.mkdtemp(prefix="zelk-lsp-bench-")
    try:
        shutil.copytree(os.path.join(ROOT, "examples"), os.path.join(work, "examples"))
        examples = os.path.join(work, "examples")
        import generate
        generated = os.path.join(work, "code-10k.zlk")
        with open(generated, "w") as out:
            out.write(generate.generate("code-10k", "zelk", 1))
        client = Client([options.server], cwd=work, timeout=120)
        client.initialize(work)
        print("%-48s %8s %8s %8s" % ("ms", "median", "p95", "max"))
        monitor = os.path.join(examples, "monitor.zlk")
        with open(monitor) as source:
            text = source.read()
        print("monitor.zlk (%d lines)" % text.count("\n"))
        client.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri(monitor), "languageId": "zelk", "version": 1, "text": text}})
        client.diagnostics(monitor)
        version = measure(client, monitor, text, position(text, "putc    pshb")["line"],
                          position(text, "jsr     putc", 8), options.requests)
        with open(generated) as source:
            big = source.read()
        print("code-10k.zlk (%d lines, generated)" % big.count("\n"))
        client.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri(generated), "languageId": "zelk", "version": 1, "text": big}})
        client.diagnostics(generated, timeout=120)
        lines = big.split("\n")
        name_line = next(line for line in lines[len(lines) // 2:]
                         if line.startswith("\tldaa\t") and line[6:7].isalpha())
        measure(client, generated, big, len(lines) // 2, position(big, name_line, 6),
                max(options.requests // 4, 20))
        client.drop_pending()
        # Memory over many edits of monitor.zlk.
        pid = client.process.pid
        document = {"uri": uri(monitor)}
        at = position(text, "putc    pshb")
        samples = {}
        started = time.perf_counter()
        for edit in range(1, options.edits + 1):
            version += 1
            if edit % 2 == 1:
                change = {"range": {"start": at, "end": at}, "text": "x"}
            else:
                change = {"range": {"start": at, "end": {"line": at["line"],
                                                         "character": at["character"] + 1}},
                          "text": ""}
            client.notify("textDocument/didChange", {
                "textDocument": dict(document, version=version), "contentChanges": [change]})
            if edit % 10 == 0:
                client.request("textDocument/hover", {"textDocument": document,
                                                      "position": position(text, "jsr     putc")})
                client.drop_pending()
            if edit in (100, options.edits // 2, options.edits):
                samples[edit] = resident_kib(pid)
        elapsed = time.perf_counter() - started
        first = samples[100]
        print("\n%d edits in %.1f s; resident size (KiB) after 100: %d, after %d: %d, "
              "after %d: %d (%+.1f%%)" % (
                  options.edits, elapsed, first, options.edits // 2, samples[options.edits // 2],
                  options.edits, samples[options.edits],
                  100.0 * (samples[options.edits] - first) / first))
        client.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
