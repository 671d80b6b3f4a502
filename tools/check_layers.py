#!/usr/bin/env python3
"""Checks the #include lines of src/ against the layers of the program, and fails on an edge
that runs up a layer or on a cycle between files or between folders.

    tools/check_layers.py [--root DIR] [--show]
    tools/check_layers.py --self-test

A unit is a header and its source file together (frontend/lexer.h and frontend/lexer.cpp are
the unit frontend/lexer); an edge runs from a unit to every unit one of its files includes.
The layers, from the bottom:

    1  host       src/host/: console and files, knows nothing of assembly
    2  state      the records of the run and their own operations, and helpers that need no
                  run: a unit that does not reach core/assembler.h through its includes
    3  run        core/assembler.h, the run object
    4  operations a unit that reaches core/assembler.h: everything that takes the run
    5  dispatch   src/dispatch/: the table of mnemonics and directives, which names every handler
    6  top        src/driver/ (command line, passes, statement loop, main) and the folders of
                  further programs (src/sim/, src/dis/, src/lsp/)

Every edge runs to the same layer or one below. A folder holds units of more than one layer
(frontend/ has the lexer's state, which the run object holds, and the lexer, which takes the
run), so a folder's units of one layer form one node, "frontend:state" or "frontend:operations",
and those nodes must not form a cycle. Only core/assembler.h includes every state header: no
other header includes it, but for the exceptions listed below, each with its reason.

Tests, test helpers (*_test.cpp, *_test_support.h) and everything outside src/ (tests/, fuzz/,
bench/, tools/) may include any layer: a unit test of the lexer may need a whole run to set up.
They are no part of the graph; a file of the program never includes one of them.

--show prints the layer of every unit and the folder nodes in an order that has every include
below its includer.
"""

import argparse
import os
import re
import sys
import tempfile

HOST, STATE, RUN, OPERATIONS, DISPATCH, TOP = range(1, 7)
LAYER_NAMES = {HOST: "host", STATE: "state", RUN: "run", OPERATIONS: "operations",
               DISPATCH: "dispatch", TOP: "top"}

# Folders whose units all sit in one layer, whatever they include.
FOLDER_LAYERS = {"host": HOST, "dispatch": DISPATCH, "driver": TOP, "sim": TOP, "dis": TOP, "lsp": TOP}
RUN_UNIT = "core/assembler"

# Headers other than core/assembler.h that include the run object, and why.
RUN_OBJECT_EXCEPTIONS = {
    "image/emit.h": "every statement places its bytes through it; inline in the encoders and "
                    "directives it saves 0.9% of the instructions of code-50k",
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".cpp", ".inc")


def is_test_file(path):
    name = os.path.basename(path)
    return name.endswith("_test.cpp") or name.endswith("_test_support.h")


def unit_of(path):
    return os.path.splitext(path)[0]


def folder_of(unit):
    return unit.split("/", 1)[0] if "/" in unit else ""


def read_includes(src):
    """The quoted includes of every file of the program under src, by path relative to src."""
    files = {}
    for directory, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.relpath(os.path.join(directory, name), src).replace(os.sep, "/")
            with open(os.path.join(src, path), encoding="utf-8", errors="replace") as handle:
                includes = [(number, match.group(1))
                            for number, line in enumerate(handle, 1)
                            for match in [INCLUDE.match(line)] if match]
            files[path] = includes
    return files


def strongly_connected(nodes, edges):
    """Tarjan's components of the graph, each a sorted list, in no particular order."""
    index, low, on_stack, stack, components = {}, {}, set(), [], []
    counter = [0]

    def visit(start):
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = counter[0]
                    counter[0] += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(edges.get(successor, ())))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                components.append(sorted(component))

    for node in sorted(nodes):
        if node not in index:
            visit(node)
    return components


def reaches(start, target, edges):
    seen, work = set(), [start]
    while work:
        node = work.pop()
        if node == target:
            return True
        if node in seen:
            continue
        seen.add(node)
        work.extend(edges.get(node, ()))
    return False


def layers_of(units, edges):
    layers = {}
    for unit in units:
        fixed = FOLDER_LAYERS.get(folder_of(unit))
        if unit == RUN_UNIT:
            layers[unit] = RUN
        elif fixed is not None:
            layers[unit] = fixed
        else:
            layers[unit] = OPERATIONS if reaches(unit, RUN_UNIT, edges) else STATE
    return layers


def node_of(unit, layers):
    return "%s:%s" % (folder_of(unit), LAYER_NAMES[layers[unit]])


def check(src):
    """The problems found under src, and the layers and folder graph for --show."""
    files = read_includes(src)
    problems = []
    edges, sites = {}, {}
    product = {path for path in files if not is_test_file(path)}
    for path in sorted(product):
        unit = unit_of(path)
        edges.setdefault(unit, set())
        for number, target in files[path]:
            where = "src/%s:%d" % (path, number)
            if target not in files:
                problems.append("%s: includes %s, which is no file under src/" % (where, target))
                continue
            if is_test_file(target):
                problems.append("%s: includes the test file %s" % (where, target))
                continue
            if unit_of(target) == unit:
                continue
            if (target == RUN_UNIT + ".h" and path.endswith(".h")
                    and path not in RUN_OBJECT_EXCEPTIONS and unit != RUN_UNIT):
                problems.append("%s: a header includes the run object %s" % (where, target))
            edges[unit].add(unit_of(target))
            sites.setdefault((unit, unit_of(target)), where)

    units = set(edges)
    layers = layers_of(units, edges)
    for (unit, target), where in sorted(sites.items(), key=lambda item: item[1]):
        if layers[target] > layers[unit]:
            problems.append("%s: %s (%s) includes %s (%s), a layer above it" % (
                where, unit, LAYER_NAMES[layers[unit]], target, LAYER_NAMES[layers[target]]))

    for component in strongly_connected(units, edges):
        if len(component) > 1:
            problems.append("include cycle between files: " + ", ".join(component))

    folder_edges = {}
    for unit in units:
        folder_edges.setdefault(node_of(unit, layers), set())
        for target in edges[unit]:
            if node_of(target, layers) != node_of(unit, layers):
                folder_edges[node_of(unit, layers)].add(node_of(target, layers))
    for component in strongly_connected(set(folder_edges), folder_edges):
        if len(component) > 1:
            witnesses = sorted(where for (unit, target), where in sites.items()
                               if node_of(unit, layers) in component
                               and node_of(target, layers) in component
                               and node_of(unit, layers) != node_of(target, layers))
            problems.append("include cycle between folders: %s (%s)" % (
                ", ".join(component), "; ".join(witnesses)))
    return problems, layers, folder_edges


def folder_order(folder_edges):
    """The folder nodes, each after every node it includes, by layer and then name."""
    order, placed = [], set()
    remaining = set(folder_edges)
    while remaining:
        ready = sorted(node for node in remaining if folder_edges[node] <= placed)
        if not ready:
            return order + sorted(remaining)
        order.append(ready[0])
        placed.add(ready[0])
        remaining.discard(ready[0])
    return order


def show(layers, folder_edges):
    for layer in sorted(LAYER_NAMES):
        members = sorted(unit for unit, found in layers.items() if found == layer)
        print("%-10s %s" % (LAYER_NAMES[layer], " ".join(members)))
    print()
    for node in folder_order(folder_edges):
        print("%-24s -> %s" % (node, " ".join(sorted(folder_edges[node])) or "-"))


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as handle:
            handle.write(text)


def self_test():
    """Checks the checker on small trees: each case's problems must mention its words."""
    base = {
        "core/assembler.h": '#include "frontend/lexer_state.h"\n',
        "frontend/lexer_state.h": "",
        "frontend/lexer.h": '#include "frontend/lexer_state.h"\n',
        "frontend/lexer.cpp": '#include "frontend/lexer.h"\n#include "core/assembler.h"\n'
                              '#include "source/reader.h"\n',
        "source/reader.h": "",
        "source/reader.cpp": '#include "source/reader.h"\n#include "core/assembler.h"\n',
        "driver/run.cpp": '#include "frontend/lexer.h"\n',
        "frontend/lexer_test.cpp": '#include "driver/run.h"\n',
        "driver/run.h": "",
    }
    cases = [
        ("layered tree", {}, []),
        ("operation includes the top", {"source/reader.cpp": '#include "core/assembler.h"\n'
                                        '#include "driver/run.h"\n'},
         ["source/reader (operations) includes driver/run (top)"]),
        ("cycle of files", {"source/reader.cpp": '#include "core/assembler.h"\n'
                            '#include "frontend/lexer.h"\n'},
         ["include cycle between files: frontend/lexer, source/reader"]),
        ("cycle of folders", {"source/macros.cpp": '#include "core/assembler.h"\n'
                              '#include "frontend/lexer.h"\n',
                              "source/reader.h": '#include "source/macros.h"\n',
                              "source/macros.h": ""},
         ["include cycle between folders: frontend:operations, source:operations"]),
        ("header includes the run", {"source/reader.h": '#include "core/assembler.h"\n'},
         ["a header includes the run object"]),
        ("state header reaches the run", {"frontend/lexer_state.h": '#include "source/reader.h"\n',
                                          "source/reader.h": '#include "core/assembler.h"\n'},
         ["include cycle between files"]),
        ("unknown header", {"driver/run.cpp": '#include "nowhere.h"\n'}, ["no file under src/"]),
        ("product includes a test", {"driver/run.cpp": '#include "frontend/lexer_test.cpp"\n'},
         ["includes the test file"]),
    ]
    failures = 0
    for name, changes, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            tree = dict(base)
            tree.update(changes)
            write_tree(root, tree)
            problems, _, _ = check(root)
        text = "\n".join(problems)
        missing = [words for words in expected if words not in text]
        if missing or (not expected and problems):
            failures += 1
            print("check_layers self-test: %s: expected %s, found:\n%s" % (
                name, expected or "no problem", text or "(none)"))
    print("check_layers self-test: %d of %d cases passed" % (len(cases) - failures, len(cases)))
    return failures == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."),
                        help="the repository (default: the one this script is in)")
    parser.add_argument("--show", action="store_true", help="print the layers and folders")
    parser.add_argument("--self-test", action="store_true", help="check the checker")
    arguments = parser.parse_args()
    if arguments.self_test:
        return 0 if self_test() else 1
    problems, layers, folder_edges = check(os.path.join(arguments.root, "src"))
    if arguments.show:
        show(layers, folder_edges)
    for problem in problems:
        print(problem)
    print("check_layers: %d units, %d problems" % (len(layers), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
