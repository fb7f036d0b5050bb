#!/usr/bin/env python3
"""Checks that the source folders depend on each other one way only.

Each folder may include headers of the folders before it in LAYERS and of itself, never of a
folder after it; GTK, WebKit and Windows headers only in the platform glue. Prints every include
that breaks the order, and the include graph by folder with --graph. Exit status 1 on a break.

    tools/check_layers.py [--graph] SRC_DIR
"""
import os
import re
import sys

# Lowest first. The platform glue (host/gtk, host/win) implements the seams in host/ and may use
# everything; the testing library sits on the portable code, and only the glue's harness uses it.
LAYERS = ['support', 'manifest', 'access', 'host', 'bridge', 'commands', 'app', 'testing', 'glue']
GLUE = ('host/gtk/', 'host/win/')
PLATFORM_HEADER = re.compile(r'#include\s*<(gtk/|gdk/|glib|gio/|webkit2/|JavaScriptCore/|windows\.h|'
                             r'shlobj|shellapi|wrl|WebView2)', re.I)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer(path):
    """The layer of a path relative to the source folder, or None outside the layered folders."""
    if path.startswith(GLUE):
        return 'glue'
    top = path.split('/', 1)[0]
    return top if top in LAYERS else None


def main(argv):
    graph = '--graph' in argv
    args = [a for a in argv if a != '--graph']
    if len(args) != 1:
        sys.exit(__doc__)
    src = args[0]
    faults, edges = [], {}
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith(('.cpp', '.hpp', '.h', '.inc', '.def')):
                continue
            path = os.path.relpath(os.path.join(folder, name), src).replace(os.sep, '/')
            own = layer(path)
            if own is None:
                continue
            with open(os.path.join(src, path), encoding='utf-8', errors='replace') as f:
                text = f.read()
            if own != 'glue' and PLATFORM_HEADER.search(text):
                faults.append(f'{path}: a platform header outside host/gtk and host/win')
            for included in INCLUDE.findall(text):
                other = layer(included)
                if other is None or other == own:
                    continue
                key = (path.split('/', 2)[0] if own != 'glue' else '/'.join(path.split('/')[:2]),
                       included.split('/', 1)[0] if other != 'glue' else '/'.join(included.split('/')[:2]))
                edges.setdefault(key[0], set()).add(key[1])
                if LAYERS.index(other) > LAYERS.index(own):
                    faults.append(f'{path}: includes "{included}" ({own} may not depend on {other})')
    if graph:
        for folder in sorted(edges):
            print(f'{folder:9} -> {", ".join(sorted(edges[folder]))}')
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
