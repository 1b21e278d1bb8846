#!/usr/bin/env python3
"""Checks what the compiler cannot see in the layering: the game folders
(game/*) form no cycle among themselves, and no include climbs out of its
folder with "..", and SDL is included only inside engine/platform (the
compiler stops <SDL.h> above it, not <SDL2/SDL.h>). Upward includes between the layers (engine/, services/,
game/) do not compile, since each library's include root is its own folder;
the check still names them, so a scratch tree shows both. Reads quoted and
angle-bracket includes. Prints one line per fault and exits 1 when there is
any.

usage: check_layers.py [ROOT]   (ROOT holds engine/, services/ and game/)"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+["<]([^">]+)[">]', re.M)
LAYERS = ("engine", "services", "game")
ALLOWED = {"engine": {"engine"}, "services": {"engine", "services"}, "game": set(LAYERS)}


def sources(root, layer):
    base = os.path.join(root, layer)
    for dirpath, _, files in os.walk(base):
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(dirpath, name)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    # Which layer each first path component belongs to ("scene" -> engine).
    owner = {}
    for layer in LAYERS:
        base = os.path.join(root, layer)
        if os.path.isdir(base):
            for sub in os.listdir(base):
                if os.path.isdir(os.path.join(base, sub)):
                    owner[sub] = layer
    faults, graph, where = [], {}, {}
    for layer in LAYERS:
        for path in sources(root, layer):
            rel = os.path.relpath(path, root)
            folder = rel.split(os.sep)[1] if rel.count(os.sep) >= 2 else ""
            text = open(path, encoding="utf-8").read()
            for m in INCLUDE.finditer(text):
                target = m.group(1)
                line = text.count("\n", 0, m.start()) + 1
                if ".." in target.split("/"):
                    faults.append(f"{rel}:{line}: include climbs out with '..': {target}")
                    continue
                first = target.split("/")[0]
                if first.startswith("SDL") and not rel.startswith(os.path.join("engine", "platform") + os.sep):
                    faults.append(f"{rel}:{line}: SDL belongs to engine/platform only: {target}")
                    continue
                if "/" not in target or first not in owner:
                    continue  # a file beside it, or a third-party header
                to = owner[first]
                if to not in ALLOWED[layer]:
                    faults.append(f"{rel}:{line}: {layer} may not include {to}/{first}/ (upward)")
                elif layer == "game" and to == "game" and first != folder:
                    graph.setdefault(folder, set()).add(first)
                    where.setdefault((folder, first), f"{rel}:{line}")
    cycle = find_cycle(graph)
    if cycle:
        steps = ", ".join(f"{a} -> {b} ({where[(a, b)]})" for a, b in zip(cycle, cycle[1:]))
        faults.append("game folders include each other in a cycle: " + steps)
    for f in faults:
        print(f)
    return 1 if faults else 0


def find_cycle(graph):
    """One cycle of the folder graph as a list of folders, or None."""
    state = {}
    stack = []

    def visit(n):
        state[n] = "open"
        stack.append(n)
        for m in sorted(graph.get(n, ())):
            if state.get(m) == "open":
                return stack[stack.index(m):] + [m]
            if m not in state:
                found = visit(m)
                if found:
                    return found
        stack.pop()
        state[n] = "done"
        return None

    for n in sorted(graph):
        if n not in state:
            found = visit(n)
            if found:
                return found
    return None


if __name__ == "__main__":
    sys.exit(main())
