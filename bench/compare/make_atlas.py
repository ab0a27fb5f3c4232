#!/usr/bin/python3
"""Writes pages/atlas.png: a 256x256 sprite sheet of 8x8 cells of 32x32,
each a soft-edged disc in its own colour on a transparent background. Only
the standard library, so the sheet can be made again anywhere."""
import math
import os
import struct
import zlib

SIZE, CELL = 256, 32


def pixel(x, y):
    col, row = x // CELL, y // CELL
    cx, cy = x % CELL - 15.5, y % CELL - 15.5
    d = math.hypot(cx, cy)
    hue = (row * 8 + col) / 64.0
    r = int(127 + 127 * math.cos(2 * math.pi * hue))
    g = int(127 + 127 * math.cos(2 * math.pi * (hue + 1 / 3)))
    b = int(127 + 127 * math.cos(2 * math.pi * (hue + 2 / 3)))
    a = max(0.0, min(1.0, 15.0 - d))  # one-pixel soft edge
    if d < 6:  # a light core so rotation and scaling show
        r, g, b = (r + 255) // 2, (g + 255) // 2, (b + 255) // 2
    return bytes((r, g, b, int(a * 255)))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(SIZE)) for y in range(SIZE))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages", "atlas.png")
with open(out, "wb") as f:
    f.write(png)
print(out, len(png), "bytes")
