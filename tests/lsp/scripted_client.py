#!/usr/bin/env python3
"""Drives zelk-lsp through every request of the protocol it serves, one case at a time, each
against a fresh server and a fresh copy of the examples (with a zelk_flags.txt), and checks the
answers. Every case keeps a transcript of the messages exchanged: a failing case prints it, and
--transcripts DIR writes one file per case.

    scripted_client.py --server PATH --examples DIR --work DIR [--transcripts DIR] [CASE...]
"""

import argparse
import json
import os
import shutil
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import Client, ProtocolError, position, uri  # noqa: E402

CASES = []


def case(function):
    CASES.append(function)
    return function


class Workspace:
    """A copy of the examples: echo.zlk's program by its flags file (-Ilib), and tick6801.zlk's
    in a directory of its own with -x."""

    def __init__(self, examples, work, name):
        self.root = os.path.join(work, name)
        shutil.rmtree(self.root, ignore_errors=True)
        shutil.copytree(examples, self.root)
        with open(self.path("zelk_flags.txt"), "w") as flags:
            flags.write("# the program of this directory\n-Ilib echo.zlk\n")
        os.makedirs(self.path("x"))
        shutil.move(self.path("tick6801.zlk"), self.path("x/tick6801.zlk"))
        with open(self.path("x/zelk_flags.txt"), "w") as flags:
            flags.write("-x tick6801.zlk\n")

    def path(self, name):
        return os.path.join(self.root, name)

    def text(self, name):
        with open(self.path(name)) as source:
            return source.read()

    def files(self):
        found = set()
        for directory, _, names in os.walk(self.root):
            for name in names:
                full = os.path.join(directory, name)
                found.add((full, os.path.getmtime(full), os.path.getsize(full)))
        return found


class Session:
    def __init__(self, client, workspace):
        self.client = client
        self.ws = workspace
        self.versions = {}

    def open(self, name, text=None):
        path = self.ws.path(name)
        text = self.ws.text(name) if text is None else text
        self.versions[name] = 1
        self.client.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri(path), "languageId": "zelk", "version": 1, "text": text}})
        return text

    def change(self, name, text, range_=None):
        self.versions[name] += 1
        change = {"text": text}
        if range_ is not None:
            change["range"] = range_
        self.client.notify("textDocument/didChange", {
            "textDocument": {"uri": uri(self.ws.path(name)), "version": self.versions[name]},
            "contentChanges": [change]})
        return self.versions[name]

    def ask(self, method, name, at=None, **more):
        params = {"textDocument": {"uri": uri(self.ws.path(name))}}
        if at is not None:
            params["position"] = at
        params.update(more)
        return self.client.request(method, params)

    def diagnostics(self, name, predicate=lambda params: True):
        return self.client.diagnostics(self.ws.path(name), predicate)["diagnostics"]


def expect(condition, what):
    if not condition:
        raise AssertionError(what)


def expect_equal(expected, actual, what):
    if expected != actual:
        raise AssertionError("%s: expected %r, got %r" % (what, expected, actual))


def says(message, *words):
    """Whether a message holds every word, ignoring case (the wording may grow)."""
    return all(word.lower() in message.lower() for word in words)


def range_of(line, begin, end):
    return {"start": {"line": line, "character": begin}, "end": {"line": line, "character": end}}


# --- the lifecycle ---------------------------------------------------------------------------

@case
def initialize_announces_every_feature(s):
    c = s.client
    before = c.request_raw("textDocument/hover", {
        "textDocument": {"uri": uri(s.ws.path("echo.zlk"))},
        "position": {"line": 0, "character": 0}})
    expect_equal(-32002, before["error"]["code"], "a request before initialize")
    capabilities = c.initialize(s.ws.root)["capabilities"]
    for provider in ("hoverProvider", "definitionProvider", "referencesProvider",
                     "documentSymbolProvider", "workspaceSymbolProvider"):
        expect(capabilities.get(provider) is True, provider)
    expect_equal({"prepareProvider": True}, capabilities["renameProvider"], "rename")
    expect_equal(2, capabilities["textDocumentSync"]["change"], "incremental changes")
    expect("completionProvider" in capabilities, "completion")
    expect("signatureHelpProvider" in capabilities, "signature help")
    expect(capabilities["semanticTokensProvider"]["full"] is True, "semantic tokens")
    again = c.request_raw("initialize", {"capabilities": {}})
    expect("error" in again, "a second initialize is refused")
    expect_equal(0, c.close(), "exit code after shutdown")


@case
def exit_without_shutdown_is_exit_code_1(s):
    s.client.initialize(s.ws.root)
    s.client.notify("exit")
    expect_equal(1, s.client.process.wait(timeout=10), "exit code")


# --- diagnostics -----------------------------------------------------------------------------

@case
def diagnostics_follow_the_unsaved_text_and_no_file_is_written(s):
    s.client.initialize(s.ws.root)
    before = s.ws.files()
    text = s.open("echo.zlk")
    expect_equal([], s.diagnostics("echo.zlk"), "the example assembles")
    # An edit that breaks it: an unknown mnemonic, and a name nothing defines.
    at = position(text, "ldx     rx+ring.get")
    s.change("echo.zlk", "ldq", {"start": at, "end": position(text, "ldx", 3, 0)})
    broken = s.diagnostics("echo.zlk", lambda p: p["diagnostics"])
    expect_equal(1, len(broken), "one message")
    expect(says(broken[0]["message"], "mnemonic", "ldq"), "the message: %r" % broken[0])
    expect_equal(range_of(at["line"], 8, 11), broken[0]["range"], "the range covers ldq")
    fixed = s.change("echo.zlk", text)
    params = s.client.diagnostics(s.ws.path("echo.zlk"), lambda p: p.get("version") == fixed)
    expect_equal([], params["diagnostics"], "fixed again")
    expect_equal(before, s.ws.files(), "the files on disk")


@case
def an_error_in_an_include_shows_there_with_its_includer(s):
    s.client.initialize(s.ws.root)
    s.open("echo.zlk")
    s.diagnostics("echo.zlk")
    library = s.ws.text("lib/m6800.inc")
    s.open("lib/m6800.inc", library)
    broken = library.replace("acia.reset equ  %00000011", "acia.reset eqq  %00000011")
    s.change("lib/m6800.inc", broken)
    found = s.diagnostics("lib/m6800.inc", lambda p: p["diagnostics"])
    expect(len(found) == 1 and says(found[0]["message"], "mnemonic", "eqq"),
           "the include's message: %r" % found)
    expect_equal(range_of(position(library, "acia.reset equ")["line"], 11, 14), found[0]["range"],
                 "its range")
    related = found[0].get("relatedInformation", [])
    expect(any(r["location"]["uri"] == uri(s.ws.path("echo.zlk")) and
               r["location"]["range"]["start"]["line"] == 9 for r in related),
           "the include line of echo.zlk is related: %r" % related)
    expect_equal(library, s.ws.text("lib/m6800.inc"), "the include on disk")


@case
def a_redefinition_points_at_the_first_definition(s):
    s.client.initialize(s.ws.root)
    text = s.open("echo.zlk")
    s.diagnostics("echo.zlk")
    s.change("echo.zlk", text.replace("puts1   rts", "putc    rts"))
    found = s.diagnostics("echo.zlk", lambda p: p["diagnostics"])
    redefinition = [d for d in found if says(d["message"], "redefinition", "putc")]
    expect(redefinition, "the redefinition: %r" % found)
    related = redefinition[0].get("relatedInformation", [])
    first = position(text, "putc  ")["line"]
    expect(any(r["location"]["range"]["start"]["line"] == first for r in related),
           "first definition on line %d: %r" % (first, related))


@case
def columns_count_utf16_units_after_other_characters(s):
    s.client.initialize(s.ws.root)
    text = s.open("echo.zlk")
    line = '        db      "\u00e9\U0001F600", acia, nosuch'
    edited = text.replace("        cli\n", "        cli\n" + line + "\n", 1)
    s.change("echo.zlk", edited)
    found = s.diagnostics("echo.zlk", lambda p: p["diagnostics"])
    number = position(edited, line)["line"]
    # In UTF-16 units the emoji takes two: nosuch begins at character 29 (in bytes at 32).
    expect_equal([range_of(number, 29, 35)],
                 [d["range"] for d in found if says(d["message"], "undefined", "nosuch")],
                 "the undefined name's range")
    uses = s.ask("textDocument/references", "echo.zlk", position(edited, "acia    equ"),
                 context={"includeDeclaration": False})
    expect(range_of(number, 23, 27) in [u["range"] for u in uses], "acia after the string")


@case
def a_lone_file_is_its_own_program(s):
    os.remove(s.ws.path("zelk_flags.txt"))
    s.client.initialize(s.ws.root)
    s.open("hello.zlk")
    expect_equal([], s.diagnostics("hello.zlk"), "hello assembles alone")
    s.open("echo.zlk")
    found = s.diagnostics("echo.zlk", lambda p: p["diagnostics"])
    expect(any(says(d["message"], "not found", "m6800.inc") for d in found),
           "without -Ilib the include is not found: %r" % found)


@case
def a_file_the_flags_program_does_not_read_is_assembled_with_its_options(s):
    s.client.initialize(s.ws.root)
    s.open("hello.zlk")
    expect_equal([], s.diagnostics("hello.zlk"), "hello with the options of echo's flags")


# --- definitions, references, symbols --------------------------------------------------------

@case
def definition_of_labels_macros_members_and_include_files(s):
    s.client.initialize(s.ws.root)
    text = s.open("echo.zlk")
    library = s.ws.text("lib/m6800.inc")
    cases = [
        # (needle in echo.zlk, offset, file, needle where it is defined)
        ("bsr     putc", 9, "echo.zlk", "putc  "),
        ("ring_init rx", 2, "lib/m6800.inc", "ring_init macro"),
        ("rx+ring.get", 5, "lib/m6800.inc", "ring.get"),
        ("acia.rie", 2, "lib/m6800.inc", "acia.rie equ"),
    ]
    for needle, offset, file, where in cases:
        found = s.ask("textDocument/definition", "echo.zlk", position(text, needle, offset))
        source = s.ws.text(file)
        expect_equal([{"uri": uri(s.ws.path(file)), "range": range_of(
            position(source, where)["line"], position(source, where)["character"],
            position(source, where)["character"] + len(where.split()[0]))}], found, needle)
    include = s.ask("textDocument/definition", "echo.zlk",
                    position(text, 'include "m6800.inc"', 12))
    expect_equal(uri(s.ws.path("lib/m6800.inc")), include[0]["uri"], "the include file")
    expect(library, "library read")


@case
def references_with_and_without_the_definition(s):
    s.client.initialize(s.ws.root)
    text = s.open("echo.zlk")
    at = position(text, "bsr     putc", 9)
    uses = s.ask("textDocument/references", "echo.zlk", at, context={"includeDeclaration": False})
    all_ = s.ask("textDocument/references", "echo.zlk", at, context={"includeDeclaration": True})
    expect_equal(2, len(uses), "two uses of putc")
    expect_equal(3, len(all_), "and its definition")
    macro = s.ask("textDocument/references", "echo.zlk", position(text, "ring_next rx", 2),
                  context={"includeDeclaration": True})
    files = sorted({r["uri"] for r in macro})
    expect_equal(sorted([uri(s.ws.path("echo.zlk")), uri(s.ws.path("lib/m6800.inc"))]), files,
                 "a macro is used in the program and defined in the include")
    # A name passed to a macro is a use on the invocation line, where it is written.
    rx = s.ask("textDocument/references", "echo.zlk", position(text, "rx      ds"),
               context={"includeDeclaration": False})
    invocation = position(text, "ring_init rx", 10)
    expect(range_of(invocation["line"], 18, 20) in [r["range"] for r in rx],
           "rx as the argument of ring_init: %r" % rx)


@case
def document_and_workspace_symbols(s):
    s.client.initialize(s.ws.root)
    s.open("echo.zlk")
    outline = s.ask("textDocument/documentSymbol", "echo.zlk")
    names = [symbol["name"] for symbol in outline]
    for name in ("acia", "reset", "main", "putc", "irq", "bss", "code"):
        expect(name in names, "%s in the outline %r" % (name, names))
    detail = {symbol["name"]: symbol.get("detail") for symbol in outline}
    expect_equal("$8004 (32772)", detail["acia"], "acia's value")
    s.open("lib/m6800.inc")
    library = s.ask("textDocument/documentSymbol", "lib/m6800.inc")
    structure = [symbol for symbol in library if symbol["name"] == "acia6850"]
    expect(structure and structure[0]["kind"] == 23, "the structure")
    expect_equal(["acia.sr", "acia.cr", "acia.dr"],
                 [child["name"] for child in structure[0]["children"]], "its members")
    found = s.client.request("workspace/symbol", {"query": "RING_"})
    expect(sorted({symbol["name"] for symbol in found}) == ["ring_init", "ring_next"],
           "workspace symbols ignoring case: %r" % found)


# --- hover, completion, signature help --------------------------------------------------------

@case
def hover_on_names_instructions_macros_and_directives(s):
    s.client.initialize(s.ws.root)
    text = s.open("echo.zlk")

    def hover(needle, offset=0, name="echo.zlk", source=None):
        answer = s.ask("textDocument/hover", name, position(source or text, needle, offset))
        return answer["contents"]["value"] if answer else None

    label = hover("acia    equ")
    expect("$8004 (32772)" in label and "echo.zlk:12" in label, label)
    lds = hover("lds     #stack", 1)
    expect("| immediate | $8e | 3 | 3 |" in lds and "cycles on the 6800" in lds, lds)
    macro = hover("acia_init acia", 3)
    expect("acia_init base, ratio, extra" in macro and "staa    base+acia.cr" in macro, macro)
    directive = hover("include", 2)
    expect(directive and directive.startswith("**include**: directive"), directive)
    expect(hover("; the ACIA", 3) is None, "a comment has no hover")
    # On the 6801 an indexed load takes a cycle less than on the 6800: both are shown.
    tick = s.open("x/tick6801.zlk")
    pshx = hover("outdec  pshx", 9, "x/tick6801.zlk", tick)
    expect("cycles on the 6801" in pshx and "| inherent | $3c | 1 | 4 (6801: 4, HD6301: 5) |" in pshx,
           pshx)


@case
def hover_shows_the_value_of_the_unsaved_text(s):
    s.client.initialize(s.ws.root)
    text = s.open("echo.zlk")
    s.change("echo.zlk", text.replace("acia    equ     $8004", "acia    equ     $9000"))
    answer = s.ask("textDocument/hover", "echo.zlk", position(text, "staa    acia+", 9))
    expect("$9000 (36864)" in answer["contents"]["value"], answer)


@case
def completion_of_mnemonics_macros_and_names(s):
    s.client.initialize(s.ws.root)
    text = s.open("echo.zlk")
    at = position(text, "        cli", 8)
    items = s.ask("textDocument/completion", "echo.zlk", at)["items"]
    labels = {item["label"] for item in items}
    for wanted in ("ldaa", "org", "ring_init", "acia_wait"):
        expect(wanted in labels, "%s offered in the mnemonic field" % wanted)
    expect("mul" not in labels and "putc" not in labels, "no 6801 instruction, no label")
    operand = s.ask("textDocument/completion", "echo.zlk", position(text, "bsr     putc", 8))
    names = {item["label"] for item in operand["items"]}
    expect({"putc", "acia", "ring.get"} <= names and "ldaa" not in names, "names in operands")
    tick = s.open("x/tick6801.zlk")
    six801 = s.ask("textDocument/completion", "x/tick6801.zlk", position(tick, "outdec  pshx", 8))
    expect("mul" in {item["label"] for item in six801["items"]}, "mul with -x")


@case
def signature_help_for_macro_arguments(s):
    s.client.initialize(s.ws.root)
    text = s.open("echo.zlk")
    help_ = s.ask("textDocument/signatureHelp", "echo.zlk",
                  position(text, "acia_init acia, 16", 16))
    expect_equal("acia_init base, ratio, extra", help_["signatures"][0]["label"], "signature")
    expect_equal(1, help_["activeParameter"], "the second argument")
    expect_equal([[10, 14], [16, 21], [23, 28]],
                 [p["label"] for p in help_["signatures"][0]["parameters"]], "parameters")
    expect(s.ask("textDocument/signatureHelp", "echo.zlk",
                 position(text, "ldaa    0,x", 9)) is None, "no macro, no signature")


@case
def local_labels_are_told_apart_by_their_scopes(s):
    os.makedirs(s.ws.path("local"))
    source = ("main    nop\n"
              ".loop   bra     .loop\n"
              "other   nop\n"
              ".loop   bra     .loop\n")
    with open(s.ws.path("local/loops.zlk"), "w") as f:
        f.write(source)
    with open(s.ws.path("local/zelk_flags.txt"), "w") as f:
        f.write("--extensions loops.zlk\n")
    s.client.initialize(s.ws.root)
    s.open("local/loops.zlk")
    expect_equal([], s.diagnostics("local/loops.zlk"), "assembles")
    second_use = position(source, ".loop", 0, 3)
    found = s.ask("textDocument/definition", "local/loops.zlk", second_use)
    expect_equal([{"uri": uri(s.ws.path("local/loops.zlk")), "range": range_of(3, 0, 5)}], found,
                 "the .loop of other's scope")
    hover = s.ask("textDocument/hover", "local/loops.zlk", second_use)["contents"]["value"]
    expect("other.loop" not in hover and "$0004 (4)" in hover, hover)
    edit = s.ask("textDocument/rename", "local/loops.zlk", position(source, ".loop", 1, 0),
                 newName=".again")
    expect_equal([range_of(1, 0, 5), range_of(1, 16, 21)],
                 sorted([c["range"] for c in edit["changes"][uri(s.ws.path("local/loops.zlk"))]],
                        key=lambda r: r["start"]["character"]), "main's .loop only")


# --- rename ----------------------------------------------------------------------------------

@case
def rename_across_the_programs_files(s):
    s.client.initialize(s.ws.root)
    text = s.open("echo.zlk")
    at = position(text, "bsr     putc", 9)
    expect_equal(range_of(at["line"], 16, 20),
                 s.ask("textDocument/prepareRename", "echo.zlk", at), "prepare")
    edit = s.ask("textDocument/rename", "echo.zlk", at, newName="putch")
    changes = edit["changes"][uri(s.ws.path("echo.zlk"))]
    expect_equal(3, len(changes), "three places of putc")
    expect(all(change["newText"] == "putch" for change in changes), "new text")
    macro = s.ask("textDocument/rename", "echo.zlk", position(text, "ring_next rx", 2),
                  newName="ring_step")
    expect_equal(2, len(macro["changes"]), "the program and the include")
    library_edits = macro["changes"][uri(s.ws.path("lib/m6800.inc"))]
    expect_equal(1, len(library_edits), "the definition in the include")
    for bad in ("9lives", "ldaa", "main"):
        answer = s.client.request_raw("textDocument/rename", {
            "textDocument": {"uri": uri(s.ws.path("echo.zlk"))}, "position": at, "newName": bad})
        expect("error" in answer, "%s is refused" % bad)
    expect(s.ask("textDocument/prepareRename", "echo.zlk", position(text, "ldaa    0,x", 1))
           is None, "a mnemonic is no name to rename")


# --- semantic tokens --------------------------------------------------------------------------

@case
def semantic_tokens_of_every_kind(s):
    legend = s.client.initialize(s.ws.root)["capabilities"]["semanticTokensProvider"]["legend"]
    text = s.open("lib/m6800.inc")
    data = s.ask("textDocument/semanticTokens/full", "lib/m6800.inc")["data"]
    tokens = {}
    line = column = 0
    for at in range(0, len(data), 5):
        delta_line, delta_start, length, kind, modifiers = data[at:at + 5]
        line += delta_line
        column = column + delta_start if delta_line == 0 else delta_start
        source_line = text.split("\n")[line]
        tokens[(line, source_line[column:column + length])] = legend["tokenTypes"][kind]
    def kind_of(needle, word):
        return tokens.get((position(text, needle)["line"], word))
    expect_equal("comment", kind_of("; m6800.inc", "; m6800.inc - structures and macros for "
                 "6800 programs with an MC6850 ACIA."), "a comment line")
    expect_equal("macro", kind_of("acia_init macro", "acia_init"), "a macro's name")
    expect_equal("parameter", kind_of("staa    base+acia.cr", "base"), "a parameter in its body")
    expect_equal("keyword", kind_of("staa    base+acia.cr", "staa"), "a mnemonic")
    expect_equal("property", kind_of("staa    base+acia.cr", "acia.cr"), "a member")
    expect_equal("number", kind_of("acia.rie equ    %10000000", "%10000000"), "a number")
    expect_equal("variable", kind_of("acia.rie equ", "acia.rie"), "an equate's name")


# --- robustness ------------------------------------------------------------------------------

@case
def malformed_messages_unknown_methods_and_bad_parameters(s):
    c = s.client
    c.initialize(s.ws.root)
    c.send_bytes(b"Content-Length: 9\r\n\r\n{not json", "a body that is no JSON")
    expect_equal(-32700, c.wait_for(lambda m: "error" in m)["error"]["code"], "parse error")
    c.send_bytes(b"X-Header: 1\r\n\r\n", "a header without a length")
    expect_equal(-32700, c.wait_for(lambda m: "error" in m)["error"]["code"], "no length")
    c.send_bytes(b"Content-Length: 99999999999999999999\r\n\r\n{}\n",
                 "a length no message has, then two bytes")
    expect_equal(-32700, c.wait_for(lambda m: "error" in m)["error"]["code"], "too long")
    c.send_bytes(b'Content-Length: 5\r\n\r\n{"a":1}', "a body longer than its length")
    expect_equal(-32700, c.wait_for(lambda m: "error" in m)["error"]["code"], "cut body")
    expect_equal(-32601, c.request_raw("zelk/resynced", {})["error"]["code"],
                 "the next message is read, after the rest of the body on its header's line")
    c.send_bytes(b"Content-Length: 2\r\n\r\n[]", "an array for a message")
    expect_equal(-32600, c.wait_for(lambda m: "error" in m)["error"]["code"], "not an object")
    expect_equal(-32601, c.request_raw("zelk/unknown", {})["error"]["code"], "unknown method")
    c.notify("zelk/unknownNotification", {"x": 1})
    expect_equal(-32602, c.request_raw("textDocument/hover",
                                       {"textDocument": {"uri": 5}})["error"]["code"],
                 "bad parameters")
    expect_equal(-32602, c.request_raw("textDocument/hover", {
        "textDocument": {"uri": "https://example.org/x.zlk"},
        "position": {"line": 0, "character": 0}})["error"]["code"], "no file: URI")
    c.notify("textDocument/didChange", {"textDocument": {"uri": 7}})
    text = s.open("echo.zlk")
    answer = s.ask("textDocument/hover", "echo.zlk", {"line": 100000, "character": 100000})
    expect(answer is None, "a position beyond the text")
    expect(s.ask("textDocument/hover", "echo.zlk", position(text, "acia    equ")),
           "still serving")


@case
def a_file_that_vanishes_is_a_diagnostic(s):
    s.client.initialize(s.ws.root)
    text = s.open("echo.zlk")
    expect_equal([], s.diagnostics("echo.zlk"), "assembles")
    os.remove(s.ws.path("lib/m6800.inc"))
    s.change("echo.zlk", text + "\n")
    found = s.diagnostics("echo.zlk", lambda p: p["diagnostics"])
    expect(any(says(d["message"], "not found", "m6800.inc") for d in found), found)
    os.remove(s.ws.path("echo.zlk"))
    s.change("echo.zlk", text)
    expect(s.diagnostics("echo.zlk", lambda p: p["diagnostics"]),
           "the open text is assembled though the file is gone")


@case
def a_megabyte_pasted_is_diagnosed_in_time(s):
    s.client.initialize(s.ws.root)
    text = s.open("echo.zlk")
    noise = ("x" * 300 + "\n") * 3500  # about 1 MB of lines too long and of unknown names
    started = time.monotonic()
    s.change("echo.zlk", text + noise)
    found = s.diagnostics("echo.zlk", lambda p: p["diagnostics"])
    expect(0 < len(found) <= 1000, "messages, at most 1000: %d" % len(found))
    expect(time.monotonic() - started < 10, "within 10 s")
    one_line = "y" * 1000000
    s.change("echo.zlk", one_line)
    expect(s.diagnostics("echo.zlk", lambda p: p["diagnostics"]), "one line of 1 MB")
    expect(s.ask("textDocument/hover", "echo.zlk", {"line": 0, "character": 500000}) is None,
           "hover in it")


@case
def a_burst_of_edits_ends_with_the_last_texts_diagnostics(s):
    s.client.initialize(s.ws.root)
    text = s.open("echo.zlk")
    s.diagnostics("echo.zlk")
    big = text + "".join("l%d nop\n" % i for i in range(20000))
    last = None
    for i in range(40):
        last = s.change("echo.zlk", big + (" bogus%d\n" % i))
    params = s.client.diagnostics(s.ws.path("echo.zlk"), lambda p: p.get("version") == last)
    expect(len(params["diagnostics"]) == 1 and
           says(params["diagnostics"][0]["message"], "mnemonic", "bogus39"),
           "the last text's message: %r" % params["diagnostics"])
    # Nothing older comes after it.
    s.client.request("shutdown")
    later = [m for m in s.client.pending
             if m.get("method") == "textDocument/publishDiagnostics" and
             m["params"].get("version", last) < last]
    expect_equal([], later, "older diagnostics after the newest")
    s.client.notify("exit")


@case
def cancelled_requests_are_answered_so(s):
    c = s.client
    c.initialize(s.ws.root)
    s.open("echo.zlk")
    c.next_id += 1
    ident = c.next_id
    # A cancel that comes before its request is served makes the answer the cancellation
    # error: both go in one write, the cancel first.
    body_request = json.dumps({"jsonrpc": "2.0", "id": ident, "method": "textDocument/hover",
                               "params": {"textDocument": {"uri": uri(s.ws.path("echo.zlk"))},
                                          "position": {"line": 11, "character": 1}}}).encode()
    body_cancel = json.dumps({"jsonrpc": "2.0", "method": "$/cancelRequest",
                              "params": {"id": ident}}).encode()
    c.send_bytes(b"Content-Length: %d\r\n\r\n" % len(body_cancel) + body_cancel +
                 b"Content-Length: %d\r\n\r\n" % len(body_request) + body_request,
                 "cancel, then the request")
    answer = c.wait_for(lambda m: m.get("id") == ident)
    expect_equal(-32800, answer["error"]["code"], "cancelled")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--transcripts")
    parser.add_argument("cases", nargs="*")
    options = parser.parse_args()
    failed = []
    for function in CASES:
        if options.cases and function.__name__ not in options.cases:
            continue
        workspace = Workspace(options.examples, options.work, function.__name__)
        client = Client([options.server], cwd=workspace.root)
        try:
            function(Session(client, workspace))
            outcome = "ok"
        except (AssertionError, ProtocolError, KeyError, TypeError, ValueError) as error:
            outcome = "FAILED: %s" % error
            failed.append(function.__name__)
            traceback.print_exc()
        finally:
            if client.process.poll() is None:
                client.process.kill()
            client.process.wait()
            err = client.process.stderr.read().decode("utf-8", "replace")
        print("%-70s %s" % (function.__name__, outcome))
        if outcome != "ok" or options.transcripts:
            transcript = "\n".join(client.transcript) + ("\n-- stderr --\n" + err if err else "")
            if options.transcripts:
                os.makedirs(options.transcripts, exist_ok=True)
                with open(os.path.join(options.transcripts, function.__name__ + ".txt"), "w") as f:
                    f.write(transcript + "\n")
            if outcome != "ok":
                print(transcript[-6000:])
    print("%d cases, %d failed" % (len(CASES) if not options.cases else len(options.cases),
                                    len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
