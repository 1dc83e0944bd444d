#!/usr/bin/env python3
"""Lists the include cycles between the folders of the product's sources.

Every folder is a node; a quoted #include of a header in another folder is an arrow. A set of
folders that reach each other is a cycle. Prints each cycle with the includes that make it and
exits 1 when there is one; exits 0 with a one-line summary otherwise.

Usage: include_cycles.py <repository root> [top folder ...]   (default: the product's folders)
"""
import os
import re
import sys
from collections import defaultdict

PRODUCT = ["base", "framework", "webview", "manifest", "plugins", "src", "tools"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def include_arrows(root, tops):
    arrows = defaultdict(list)
    folders = set()
    for top in tops:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                source = os.path.relpath(path, root)
                here = os.path.dirname(source)
                folders.add(here)
                with open(path, encoding="utf-8", errors="replace") as text:
                    for line in text:
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        there = os.path.dirname(match.group(1))
                        if there != here and there.split("/")[0] in tops:
                            arrows[here].append((there, source, match.group(1)))
    return folders, arrows


def cycles(folders, arrows):
    """Strongly connected components of more than one folder (Tarjan, iterative)."""
    graph = {f: sorted({t for t, _, _ in arrows.get(f, [])}) for f in folders}
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, 0)]
        while work:
            node, i = work.pop()
            if i == 0:
                index[node] = low[node] = counter
                counter += 1
                stack.append(node)
                on_stack.add(node)
            nexts = graph.get(node, [])
            if i < len(nexts):
                work.append((node, i + 1))
                target = nexts[i]
                if target not in index:
                    work.append((target, 0))
                elif target in on_stack:
                    low[node] = min(low[node], index[target])
                continue
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    tops = sys.argv[2:] or PRODUCT
    folders, arrows = include_arrows(root, tops)
    found = cycles(folders, arrows)
    for component in found:
        print("include cycle between folders:", " ".join(component))
        for folder in component:
            for there, source, header in sorted(arrows.get(folder, [])):
                if there in component:
                    print(f"  {source} -> {header}")
    print(f"{len(folders)} folders, {len(found)} include cycles")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
