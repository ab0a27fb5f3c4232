"""Pictures the publisher stand-in serves for the addresses its replies
carry (avatars, game icons, activity and article pictures, badges), as
real PNG files drawn here, so screens load them through their image cache.

GET /pictures/<kind>-<number>.png, or /pictures/<kind>.png: the kind sets
the size and the look, the name the colours (each name its own picture).
Kinds:

  avatar   120 x 120  a head and shoulders on a coloured disc
  game     120 x 120  a rounded icon with a ring
  activity 345 x 150  a banner with a band across
  article  345 x 150  a banner with three hills
  vip       50 x 18   a gold badge
  pay       50 x 18   a blue badge

Any other name is not found (404); "broken.png" answers bytes that are no
picture, so a screen's placeholder can be seen staying.
"""

import re
import struct
import zlib

KINDS = {"avatar": (120, 120), "game": (120, 120), "activity": (345, 150), "article": (345, 150),
         "vip": (50, 18), "pay": (50, 18)}
PALETTE = [(0xE8, 0x5D, 0x4A), (0x2E, 0x9C, 0xCA), (0x3C, 0xB3, 0x71), (0xF2, 0xA5, 0x3B), (0x8E, 0x5C, 0xD9),
           (0x26, 0xA6, 0x9A), (0xD9, 0x4C, 0x8A), (0x5C, 0x6B, 0xC0)]
WHITE = (0xFF, 0xFF, 0xFF)
GOLD = (0xF2, 0xB1, 0x3B)
BLUE = (0x34, 0x7B, 0xF0)

_cache = {}


def _png(w, h, pixel):
    rows = []
    for y in range(h):
        row = bytearray(b"\x00")
        for x in range(w):
            row.extend(pixel(x, y))
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


def _mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def _inside_rounded(x, y, w, h, r):
    cx, cy = min(max(x, r), w - 1 - r), min(max(y, r), h - 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def _draw(kind, w, h, seed):
    base = PALETTE[seed % len(PALETTE)]
    second = PALETTE[(seed // len(PALETTE) + seed + 3) % len(PALETTE)]
    light = _mix(base, WHITE, 0.55)

    def avatar(x, y):
        if (x - 60) ** 2 + (y - 60) ** 2 > 59 ** 2:
            return WHITE
        if (x - 60) ** 2 + (y - 46) ** 2 <= 22 ** 2 or ((x - 60) ** 2 / 40 ** 2 + (y - 112) ** 2 / 36 ** 2 <= 1):
            return light
        return base

    def game(x, y):
        if not _inside_rounded(x, y, w, h, 24):
            return WHITE
        d = ((x - 60) ** 2 + (y - 60) ** 2) ** 0.5
        if 26 <= d <= 38:
            return WHITE
        return _mix(base, second, y / h)

    def activity(x, y):
        if abs((x - 2.3 * y) - 120) < 30:
            return _mix(WHITE, base, 0.25)
        return _mix(base, second, x / w)

    def article(x, y):
        for cx, r in ((70, 60), (180, 80), (290, 55)):
            if (x - cx) ** 2 + (y - h) ** 2 <= r * r:
                return _mix(second, (0, 0, 0), 0.2)
        if (x - 300) ** 2 + (y - 35) ** 2 <= 18 ** 2:
            return WHITE
        return _mix(light, base, y / h)

    def badge(colour):
        return lambda x, y: colour if _inside_rounded(x, y, w, h, 8) else WHITE

    look = {"avatar": avatar, "game": game, "activity": activity, "article": article, "vip": badge(GOLD),
            "pay": badge(BLUE)}[kind]
    return _png(w, h, look)


def picture(name):
    """The bytes and content type for a picture's file name, or None."""
    if name == "broken.png":
        return b"this is no picture", "image/png"
    match = re.fullmatch(r"([a-z]+)(?:-(\d{1,4}))?\.png", name)
    if not match or match.group(1) not in KINDS:
        return None
    if name not in _cache:
        w, h = KINDS[match.group(1)]
        _cache[name] = _draw(match.group(1), w, h, zlib.crc32(name.encode()))
    return _cache[name], "image/png"
