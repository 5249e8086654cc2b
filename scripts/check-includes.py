#!/usr/bin/env python3
"""Fails when the project's includes form a circle.

A component is a header/source pair (src/flow/main_flow.h and .cpp are one
node); an edge A -> B means a file of A includes a header of B. Tests are
left out: they may include anything. Prints every circle found, or the
number of components and edges when there is none."""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
src = root / "src"
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def component(path):
    rel = path.relative_to(src).with_suffix("")
    return str(rel)


edges = {}
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp") or path.stem.endswith(("_test", "_fuzz")):
        continue
    node = component(path)
    targets = edges.setdefault(node, set())
    for name in include.findall(path.read_text(encoding="utf-8")):
        header = src / name
        if header.exists():
            target = component(header)
            if target != node:
                targets.add(target)

# Depth-first search with colours; every back edge closes a circle.
WHITE, GREY, BLACK = 0, 1, 2
colour = {node: WHITE for node in edges}
stack = []
circles = []


def visit(node):
    colour[node] = GREY
    stack.append(node)
    for target in sorted(edges.get(node, ())):
        if colour.get(target, BLACK) == GREY:
            circles.append(stack[stack.index(target):] + [target])
        elif colour.get(target) == WHITE:
            visit(target)
    stack.pop()
    colour[node] = BLACK


sys.setrecursionlimit(10000)
for node in sorted(edges):
    if colour[node] == WHITE:
        visit(node)

if circles:
    for circle in circles:
        print("circle: " + " -> ".join(circle))
    sys.exit(1)
print(f"no circle: {len(edges)} components, {sum(len(t) for t in edges.values())} includes between them")
