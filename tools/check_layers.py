#!/usr/bin/env python3
"""Checks that the source folders depend on each other one way only.

Each portable folder may include headers of the folders before it in LAYERS and of itself, never
of a folder after it. The platform glue (gtk/, win/) sits on top; inside gtk/ each folder says
which folders it may use (GLUE_USES). GTK, WebKit and Windows headers only in the glue. Prints
every include that breaks a rule, and the include graph by folder with --graph. Exit status 1 on
a break.

    tools/check_layers.py [--graph] SRC_DIR
"""
import os
import re
import sys

# Lowest first. The testing library sits on the portable code; only the glue's harness uses it.
LAYERS = ['support', 'manifest', 'access', 'host', 'bridge', 'commands', 'app', 'testing', 'gtk', 'win']
PORTABLE = LAYERS[:LAYERS.index('gtk')]

# What each folder of the GTK glue may include besides itself: None is every portable folder.
# The extension runs in the web process and links only the protocol library, which is linked by
# both processes; the UI process and its chrome never reach into the other process's code, and
# nothing but the harness uses the testing library.
GLUE_USES = {
    'gtk/protocol': {'portable': {'support'}, 'glue': set()},
    'gtk/webext': {'portable': {'support'}, 'glue': {'gtk/protocol'}},
    'gtk/ui': {'portable': set(PORTABLE) - {'testing'}, 'glue': {'gtk/protocol', 'gtk/chrome'}},
    'gtk/chrome': {'portable': set(PORTABLE) - {'testing'}, 'glue': {'gtk/protocol', 'gtk/ui'}},
    'gtk/harness': {'portable': set(PORTABLE), 'glue': {'gtk/protocol', 'gtk/ui', 'gtk/chrome'}},
    'win': {'portable': set(PORTABLE) - {'testing'}, 'glue': set()},
}
# The chrome takes a web view and the view frame; the UI core's own classes stay out of it.
FORBIDDEN = {
    'gtk/chrome': {'gtk/ui/gtk_host.hpp', 'gtk/ui/webview.hpp', 'gtk/ui/window.hpp'},
}
PLATFORM_HEADER = re.compile(r'#include\s*<(gtk/|gdk/|glib|gio/|webkit2/|JavaScriptCore/|windows\.h|'
                             r'shlobj|shellapi|wrl|WebView2)', re.I)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def unit(path):
    """The folder a path relative to the source folder belongs to (gtk/ by its sub-folder), or
    None outside the checked folders."""
    parts = path.split('/')
    if parts[0] == 'gtk':
        return '/'.join(parts[:2]) if len(parts) > 2 else None
    return parts[0] if parts[0] in LAYERS and len(parts) > 1 else None


def layer(folder):
    return folder.split('/', 1)[0]


def fault_of(path, own, included, other):
    """Why `path` (in folder `own`) may not include `included` (in folder `other`), or None."""
    if other == own:
        return None
    if own in GLUE_USES:
        rule = GLUE_USES[own]
        if included in FORBIDDEN.get(own, ()):
            return f'{own} may not include the UI core\'s {included}'
        if other in PORTABLE:
            return None if other in rule['portable'] else f'{own} may not depend on {other}'
        return None if other in rule['glue'] else f'{own} may not depend on {other}'
    if other not in PORTABLE or LAYERS.index(layer(other)) > LAYERS.index(layer(own)):
        return f'{own} may not depend on {other}'
    return None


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
            own = unit(path)
            if own is None:
                continue
            with open(os.path.join(src, path), encoding='utf-8', errors='replace') as f:
                text = f.read()
            if own in PORTABLE and PLATFORM_HEADER.search(text):
                faults.append(f'{path}: a platform header outside gtk/ and win/')
            for included in INCLUDE.findall(text):
                other = unit(included)
                if other is None:
                    if included.startswith(('gtk/', 'win/')):
                        faults.append(f'{path}: includes "{included}", which is in no folder of the glue')
                    continue
                if other != own:
                    edges.setdefault(own, set()).add(other)
                why = fault_of(path, own, included, other)
                if why:
                    faults.append(f'{path}: includes "{included}" ({why})')
    if graph:
        for folder in sorted(edges):
            print(f'{folder:12} -> {", ".join(sorted(edges[folder]))}')
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
