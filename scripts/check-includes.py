#!/usr/bin/env python3
"""Fails when an include breaks the layering or the includes form a circle.

Every folder of src/ sits in one layer of LAYERS; a file may include headers
of its own folder and of the layers below it, never of its own layer's other
folders (sideways) or of a layer above (upwards). NEVER names pairs that must
not meet even where the layers would allow it: the hosts stay clear of the
DOS program. A folder that is in no layer fails too, so that a new one is
given its place here.

A component is a header/source pair (src/flow/main_flow.h and .cpp are one
node); an edge A -> B means a file of A includes a header of B. Tests and
fuzz targets are left out: they may include anything. Prints every fault
found, or the number of components and includes when there is none.

    scripts/check-includes.py [ROOT]    (ROOT/src; the project's by default)"""
import pathlib
import re
import sys

# The project's root, or the tree given (for the check's own test).
root = pathlib.Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
src = root / "src"
# Quoted includes, and angle-bracket ones (the build puts src/ on the
# include path, so <flow/x.h> reaches the project's headers too).
include = re.compile(r'^\s*#\s*include\s*("[^"]+"|<[^>]+>)', re.M)

# Lowest first. A name is a folder of src/ ("host" is every host/ folder);
# MAIN is the programs' entry points.
MAIN = "main"
LAYERS = [
    ["pc"],
    ["host/vt", "host/door", "host/line"],  # the terminal core; a board's drop file and telnet; plain lines
    ["host", "screen", "art", "roles"],
    ["appfile", "widgets"],
    ["flow", "inbox"],  # the questionnaire; the group's reading of what it writes
    [MAIN],
]
# Pairs that never include each other, in either direction.
NEVER = [
    ("host", "screen"),
    ("host", "roles"),
    ("host", "widgets"),
    ("host", "appfile"),
    ("host", "flow"),
    ("host", "inbox"),
]


def unit(path):
    """The folder a source file belongs to, as named in LAYERS."""
    rel = path.relative_to(src)
    if len(rel.parts) == 1 or rel.name == "main.cpp" or rel.stem.endswith("_main"):
        return MAIN
    return str(rel.parent)


def layer(name):
    """Index in LAYERS of a unit: the longest entry that names it or a parent."""
    best = None
    for index, names in enumerate(LAYERS):
        for entry in names:
            if within(name, entry):
                if best is None or len(entry) > len(best[1]):
                    best = (index, entry)
    return best


def within(name, entry):
    return name == entry or name.startswith(entry + "/")


def component(path):
    return str(path.relative_to(src).with_suffix(""))


def resolve(path, spelled):
    """The project's header an include names: a quoted one beside the file
    first, then in src/; an angle-bracket one in src/ only, and only when its
    first part is a folder of src/ (never a system or library header)."""
    name = spelled[1:-1]
    bases = (path.parent, src)
    if spelled.startswith("<"):
        first = pathlib.PurePosixPath(name).parts[0]
        if not (src / first).is_dir():
            return None
        bases = (src,)
    for base in bases:
        header = (base / name).resolve()
        if header.is_file() and src in header.parents:
            return header
    return None


faults = []
edges = {}
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp") or path.stem.endswith(("_test", "_fuzz")):
        continue
    node = component(path)
    targets = edges.setdefault(node, set())
    here = unit(path)
    here_layer = layer(here)
    if here_layer is None:
        faults.append(f"{path.relative_to(root)}: folder {here} is in no layer of {pathlib.Path(__file__).name}")
        continue
    for spelled in include.findall(path.read_text(encoding="utf-8")):
        name = spelled[1:-1]
        header = resolve(path, spelled)
        if header is None:
            continue
        target = component(header)
        if target != node:
            targets.add(target)
        there = unit(header)
        if there == here:
            continue
        there_layer = layer(there)
        where = f"{path.relative_to(root)}: includes {name}"
        if there_layer is None:
            faults.append(f"{where}, whose folder {there} is in no layer")
        elif there_layer[0] > here_layer[0]:
            faults.append(f"{where}: upwards, from {here_layer[1]} to {there_layer[1]}")
        elif there_layer[0] == here_layer[0]:
            faults.append(f"{where}: sideways, from {here} to {there} in one layer")
        for a, b in NEVER:
            if (within(here, a) and within(there, b)) or (within(here, b) and within(there, a)):
                faults.append(f"{where}: {a} and {b} never meet")

# Depth-first search with colours; every back edge closes a circle.
WHITE, GREY, BLACK = 0, 1, 2
colour = {node: WHITE for node in edges}
stack = []


def visit(node):
    colour[node] = GREY
    stack.append(node)
    for target in sorted(edges.get(node, ())):
        if colour.get(target, BLACK) == GREY:
            faults.append("circle: " + " -> ".join(stack[stack.index(target):] + [target]))
        elif colour.get(target) == WHITE:
            visit(target)
    stack.pop()
    colour[node] = BLACK


sys.setrecursionlimit(10000)
for node in sorted(edges):
    if colour[node] == WHITE:
        visit(node)

if faults:
    for fault in faults:
        print(fault)
    sys.exit(1)
print(f"layers kept, no circle: {len(edges)} components, {sum(len(t) for t in edges.values())} includes between them")
