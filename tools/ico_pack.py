#!/usr/bin/env python3
"""Packs PNG images into one .ico file, each image stored as the PNG itself.

  ico_pack.py OUT.ico IN.png...

Every input must be a square 8-bit RGBA PNG (colour type 6) of 1 to 256 pixels; the entries
keep the order given. The directory gives 0 for a side of 256 pixels, as the format requires.
(ImageMagick 6 would store the smaller sizes as BMP, which is not what the resources need.)
"""
import struct
import sys

PNG_SIGNATURE = b'\x89PNG\r\n\x1a\n'


def png_size(data, name):
    if data[:8] != PNG_SIGNATURE or data[12:16] != b'IHDR':
        sys.exit(f'{name}: not a PNG file')
    width, height, depth, colour = struct.unpack('>IIBB', data[16:26])
    if width != height or not 1 <= width <= 256:
        sys.exit(f'{name}: need a square image of 1 to 256 pixels, got {width}x{height}')
    if depth != 8 or colour != 6:
        sys.exit(f'{name}: need 8-bit RGBA (colour type 6), got depth {depth} colour {colour}')
    return width


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out, inputs = sys.argv[1], sys.argv[2:]
    images = []
    for name in inputs:
        with open(name, 'rb') as f:
            data = f.read()
        images.append((png_size(data, name), data))
    header = struct.pack('<HHH', 0, 1, len(images))  # reserved, type 1 = icon, count
    offset = 6 + 16 * len(images)
    entries, bodies = b'', b''
    for size, data in images:
        side = 0 if size == 256 else size
        # width, height, colours in palette, reserved, planes, bits per pixel, bytes, offset
        entries += struct.pack('<BBBBHHII', side, side, 0, 0, 1, 32, len(data), offset)
        bodies += data
        offset += len(data)
    with open(out, 'wb') as f:
        f.write(header + entries + bodies)


if __name__ == '__main__':
    main()
