#!/usr/bin/env python3
"""Writes the kind of package into a built program's bundle-kind marker.

  bundle_kind.py PROGRAM KIND

The program holds the text __ORDAVIN_PACKAGE_KIND__ followed by three letters (src/manifest/
manifest.cpp); the package builder puts the kind of package it makes there (DEB, RPM, ...), and
the program reports it as its bundle type. The marker must occur exactly once, or nothing is
written.
"""
import re
import sys

MARKER = re.compile(rb'__ORDAVIN_PACKAGE_KIND__[A-Z]{3}')


def main():
    if len(sys.argv) != 3 or not re.fullmatch(r'[A-Z]{3}', sys.argv[2]):
        sys.exit('usage: bundle_kind.py PROGRAM KIND (three capital letters)')
    path, kind = sys.argv[1], sys.argv[2].encode()
    with open(path, 'rb') as f:
        data = bytearray(f.read())
    found = [m.start() for m in MARKER.finditer(data)]
    if len(found) != 1:
        sys.exit(f'{path}: the bundle-kind marker occurs {len(found)} times, expected once')
    end = found[0] + len(b'__ORDAVIN_PACKAGE_KIND__')
    with open(path, 'r+b') as f:
        f.seek(end)
        f.write(kind)
    print(f'{path}: bundle kind {kind.decode()}')


if __name__ == '__main__':
    main()
