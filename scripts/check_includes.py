#!/usr/bin/env python3
"""Keeps the house acyclic: no include cycle between two files of src/, and
every folder of src/ includes only itself and the folders the README's layer
line puts below it. Prints each fault and exits 1; exits 0 when all is well.

Usage: check_includes.py [REPOSITORY]   (default: the folder above this script)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+/[A-Za-z0-9_]+\.h)"', re.M)


def include_edges(src):
    """{'book/line_source.cpp': {'book/field_book_error.h', ...}} for src/."""
    edges = {}
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if name.endswith((".h", ".cpp")):
                with open(os.path.join(path, name), encoding="utf-8") as f:
                    edges[folder + "/" + name] = set(INCLUDE.findall(f.read()))
    return edges


def file_cycles(edges):
    """Every cycle among the files, each once, as a list of files. A .cpp and
    its .h are one node: the header's own includes and the source's together."""
    def unit(f):
        return f[:-4] + ".h" if f.endswith(".cpp") else f

    graph = {}
    for f, targets in edges.items():
        graph.setdefault(unit(f), set()).update(unit(t) for t in targets if unit(t) != unit(f))
    # Tarjan's strongly connected components, iteratively.
    index, low, on_stack, stack, components = {}, {}, set(), [], []
    counter = 0
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph.get(root, ()))))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, it = work[-1]
            advanced = False
            for nxt in it:
                if nxt not in graph:
                    continue
                if nxt not in index:
                    index[nxt] = low[nxt] = counter
                    counter += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(graph[nxt]))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    top = stack.pop()
                    on_stack.discard(top)
                    component.append(top)
                    if top == node:
                        break
                if len(component) > 1:
                    components.append(sorted(component))
    return components


def layer_line(readme):
    """The layer line of README.md as {folder: folders below it}."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    start = text.index("\n\n", text.index("every include names its folder"))
    end = text.index("\n\n", start + 2)
    chains = re.findall(r"`([^`]*←[^`]*)`", text[start:end])
    if not chains:
        raise SystemExit("README.md: no layer line found")
    below = {}
    for chain in chains:
        groups = [[name.strip() for name in group.split(",")] for group in chain.split("←")]
        for i, group in enumerate(groups):
            for name in group:
                below.setdefault(name, set())
                for lower in groups[:i]:
                    below[name].update(lower)
    # Below is transitive: what is below a lower layer is below this one.
    changed = True
    while changed:
        changed = False
        for name, lower in below.items():
            more = set().union(*(below.get(l, set()) for l in lower)) - lower
            if more:
                lower |= more
                changed = True
    return below


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    src = os.path.join(root, "src")
    edges = include_edges(src)
    below = layer_line(os.path.join(root, "README.md"))
    faults = []
    for cycle in file_cycles(edges):
        faults.append("include cycle: " + " ↔ ".join(cycle))
    folders = {f.split("/")[0] for f in edges}
    for folder in sorted(folders - set(below)):
        faults.append(f"src/{folder} is not on the README's layer line")
    for f, targets in sorted(edges.items()):
        folder = f.split("/")[0]
        for t in sorted(targets):
            other = t.split("/")[0]
            if other != folder and other not in below.get(folder, set()):
                faults.append(f"src/{f} includes {t}: {other} is not below {folder}")
            elif t not in edges:
                faults.append(f"src/{f} includes {t}, which is not in src/")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
