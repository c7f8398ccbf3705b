#!/usr/bin/env python3
"""Fails when a subsystem folder includes a header of a folder above it.

Layers, lowest first: core data script render objects shell. Each included
path is resolved as the compiler may resolve it, joined to the including
file's folder and to the root, then normalised, so "../shell/x.h",
"./../shell/x.h" and "core/../shell/x.h" count alike; headers of any
extension count.
"""
import os
import re
import sys

LAYERS = ["core", "data", "script", "render", "objects", "shell"]
SOURCES = (".h", ".hh", ".hpp", ".hxx", ".inl", ".c", ".cc", ".cpp", ".cxx")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def layer_of(root, path):
    rel = os.path.relpath(path, root)
    top = rel.split(os.sep, 1)[0]
    return LAYERS.index(top) if top in LAYERS else -1


def check(root):
    root = os.path.realpath(root)
    failures = []
    for level, layer in enumerate(LAYERS):
        base = os.path.join(root, layer)
        for folder, _, files in os.walk(base):
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                source = os.path.join(folder, name)
                with open(source, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        for start in (folder, root):
                            target = os.path.normpath(os.path.join(start, m.group(1)))
                            if layer_of(root, target) > level:
                                rel = os.path.relpath(source, root)
                                failures.append(f"{rel}:{number}: includes {os.path.relpath(target, root)}")
                                break
    return failures


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    failures = check(root)
    for line in failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
