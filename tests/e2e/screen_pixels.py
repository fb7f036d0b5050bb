#!/usr/bin/python3
"""Reads the screen of the X display in DISPLAY: `screen_pixels.py OUT.png|- [X,Y,W,H ...]` saves
the whole screen as a PNG (unless OUT is "-") and prints, as one JSON line, the colour that most
pixels of each rectangle have, as [r, g, b]. Needs Debian's python3-gi (run it with
/usr/bin/python3)."""
import collections
import json
import sys

import gi
gi.require_version('Gdk', '3.0')
from gi.repository import Gdk  # noqa: E402

root = Gdk.get_default_root_window()
width, height = root.get_width(), root.get_height()
shot = Gdk.pixbuf_get_from_window(root, 0, 0, width, height)
if sys.argv[1] != '-':
    shot.savev(sys.argv[1], 'png', [], [])
pixels = shot.get_pixels()
stride, channels = shot.get_rowstride(), shot.get_n_channels()
colours = []
for area in sys.argv[2:]:
    x, y, w, h = (int(v) for v in area.split(','))
    counts = collections.Counter()
    for row in range(max(y, 0), min(y + h, height)):
        for column in range(max(x, 0), min(x + w, width)):
            at = row * stride + column * channels
            counts[tuple(pixels[at:at + 3])] += 1
    colours.append(list(counts.most_common(1)[0][0]) if counts else None)
print(json.dumps(colours))
