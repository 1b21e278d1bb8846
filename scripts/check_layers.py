#!/usr/bin/env python3
"""Checks the include layering of src/: the engine includes only itself,
services only the engine and itself, and the game folders (every other
folder under src/) form no cycle among themselves. Prints one line per
fault and exits 1 when there is any.

usage: check_layers.py [SRC_DIR]"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)
ALLOWED = {"engine": {"engine"}, "services": {"engine", "services"}}


def folder_includes(src):
    """(folder, file, line, included folder) for every quoted include."""
    for folder in sorted(os.listdir(src)):
        root = os.path.join(src, folder)
        if not os.path.isdir(root):
            continue
        for dirpath, _, files in os.walk(root):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                text = open(path, encoding="utf-8").read()
                for m in INCLUDE.finditer(text):
                    line = text.count("\n", 0, m.start()) + 1
                    yield folder, os.path.relpath(path, src), line, m.group(1)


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


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    faults = []
    graph = {}
    where = {}
    for folder, path, line, target in folder_includes(src):
        if folder in ALLOWED:
            if target not in ALLOWED[folder]:
                faults.append(f"src/{path}:{line}: {folder} may not include {target}/ (upward)")
        elif target not in ALLOWED and target != folder:
            graph.setdefault(folder, set()).add(target)
            where.setdefault((folder, target), f"src/{path}:{line}")
    cycle = find_cycle(graph)
    if cycle:
        steps = ", ".join(f"{a} -> {b} ({where[(a, b)]})" for a, b in zip(cycle, cycle[1:]))
        faults.append("game folders include each other in a cycle: " + steps)
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
