#!/usr/bin/env python3
"""Normalises and decodes the icon images.

  png_rgba.py IN.png --size N [--rgba OUT.rgba] [--png OUT.png]

Reads an 8-bit, non-interlaced RGB or RGBA PNG of N x N pixels. --rgba writes its pixels as raw
RGBA rows, top to bottom; --png writes it again as an 8-bit RGBA PNG (colour type 6), the form
the icon resources need. Anything else is refused, so the build fails instead of embedding a
wrong icon.
"""
import argparse
import struct
import sys
import zlib


def decode(data):
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('not a PNG file')
    pos, idat, header = 8, b'', None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        elif kind == b'IEND':
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(f'need 8-bit RGB(A) non-interlaced, got depth {depth} colour {colour}')
    bpp = 4 if colour == 6 else 3
    raw, stride = zlib.decompress(idat), width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
            elif kind != 0:
                raise ValueError(f'bad filter type {kind}')
        if bpp == 3:
            line = bytearray(b''.join(bytes(line[i:i + 3]) + b'\xff' for i in range(0, stride, 3)))
        rows.append(bytes(line))
        prev = _unfiltered(line, bpp) if bpp == 3 else line
    return width, height, b''.join(rows)


def _unfiltered(rgba_line, bpp):
    # The previous row for filtering is the decoded row in the file's own pixel format.
    return bytearray(b''.join(rgba_line[i:i + 3] for i in range(0, len(rgba_line), 4)))


def encode(width, height, pixels):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    stride = width * 4
    raw = b''.join(b'\x00' + pixels[y * stride:(y + 1) * stride] for y in range(height))
    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9))
            + chunk(b'IEND', b''))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('src')
    ap.add_argument('--size', type=int, required=True)
    ap.add_argument('--rgba')
    ap.add_argument('--png')
    args = ap.parse_args()
    with open(args.src, 'rb') as f:
        width, height, pixels = decode(f.read())
    if (width, height) != (args.size, args.size):
        sys.exit(f'{args.src}: expected {args.size}x{args.size}, got {width}x{height}')
    if args.rgba:
        with open(args.rgba, 'wb') as f:
            f.write(pixels)
    if args.png:
        with open(args.png, 'wb') as f:
            f.write(encode(width, height, pixels))


if __name__ == '__main__':
    main()
