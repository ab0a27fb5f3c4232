#!/usr/bin/env python3
"""Draws the sample game's sprites as PNG files (img/ beside this folder).

The pictures are committed; run this again only to change them. Plain
Python: shapes are sampled 4x4 per pixel for smooth edges, and the PNG
writer needs nothing but zlib.
"""
import math
import os
import struct
import zlib

SS = 4  # samples per pixel along each axis


def write_png(path, w, h, rgba):
    rows = []
    for y in range(h):
        rows.append(b'\x00' + bytes(rgba[y * w * 4:(y + 1) * w * 4]))

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(b''.join(rows), 9)))
        f.write(chunk(b'IEND', b''))


def render(w, h, shade):
    """shade(x, y) -> (r, g, b, a) in 0..1, or None; averaged per pixel."""
    out = []
    for py in range(h):
        for px in range(w):
            r = g = b = a = 0.0
            for sy in range(SS):
                for sx in range(SS):
                    c = shade(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    if c:
                        r += c[0] * c[3]
                        g += c[1] * c[3]
                        b += c[2] * c[3]
                        a += c[3]
            n = SS * SS
            if a > 0:
                out += [round(255 * r / a), round(255 * g / a), round(255 * b / a), round(255 * a / n)]
            else:
                out += [0, 0, 0, 0]
    return out


def mix(c1, c2, t):
    t = max(0.0, min(1.0, t))
    return tuple(c1[i] + (c2[i] - c1[i]) * t for i in range(len(c1)))


def hero(x, y):
    # A round little creature: body, belly, eyes, feet.
    cx, cy = 32, 34
    d = math.hypot((x - cx) / 26, (y - cy) / 24)
    if y > 56 and (abs(x - 22) < 7 or abs(x - 42) < 7) and y < 62:
        return (0.85, 0.35, 0.1, 1)
    if d > 1:
        return None
    for ex in (24, 40):
        e = math.hypot(x - ex, y - 28)
        if e < 2.6:
            return (0.05, 0.05, 0.1, 1)
        if e < 3.6 and y < 27.3 and x < ex + 1:
            return (1, 1, 1, 1)
        if e < 6.5:
            return (1, 1, 1, 1)
    if math.hypot((x - cx) / 14, (y - 44) / 9) < 1:
        return (1.0, 0.88, 0.6, 1)
    if abs(x - 32) < 5 and abs(y - 37) < 1.2:
        return (0.6, 0.1, 0.15, 1)
    light = mix((1.0, 0.62, 0.2), (0.92, 0.38, 0.12), (y - 10) / 48)
    if d > 0.9:
        light = mix(light, (0.55, 0.2, 0.05), (d - 0.9) * 10)
    return light + (1,)


def coin(x, y):
    d = math.hypot(x - 16, y - 16)
    if d > 14:
        return None
    if d > 12:
        return (0.75, 0.5, 0.05, 1)
    c = mix((1.0, 0.93, 0.4), (0.95, 0.7, 0.1), (x + y) / 32)
    if abs(x - 16) < 2.2 and abs(y - 16) < 7:
        c = (0.85, 0.6, 0.05)
    if math.hypot(x - 11, y - 10) < 3:
        c = mix(c, (1, 1, 1), 0.7)
    return c + (1,)


def tile(x, y):
    if y < 9:
        wave = 9 - 2 * math.sin(x * 0.8)
        if y > wave - 2:
            return (0.25, 0.62, 0.2, 1)
        return (0.4, 0.8, 0.3, 1)
    c = mix((0.55, 0.36, 0.2), (0.42, 0.26, 0.14), (y - 9) / 23)
    if (int(x / 8) + int(y / 8)) % 3 == 0 and math.hypot(x % 8 - 4, y % 8 - 4) < 1.5:
        c = (0.35, 0.22, 0.12)
    return c + (1,)


def cloud(x, y):
    blobs = ((26, 30, 18), (48, 22, 20), (70, 30, 16), (48, 34, 18))
    for bx, by, r in blobs:
        if math.hypot(x - bx, y - by) < r:
            return mix((1, 1, 1), (0.86, 0.9, 0.97), (y - 8) / 40) + (0.95,)
    return None


def star(x, y):
    dx, dy = x - 16, y - 16
    r = math.hypot(dx, dy)
    ang = math.atan2(dy, dx)
    edge = 6 + 8 * (0.5 + 0.5 * math.cos(5 * ang + math.pi / 2)) ** 2
    if r > edge:
        return None
    return mix((1, 1, 0.85), (1, 0.8, 0.2), r / 14) + (1,)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, '..', 'img')
    os.makedirs(out, exist_ok=True)
    for name, w, h, fn in (('hero', 64, 64, hero), ('coin', 32, 32, coin), ('tile', 32, 32, tile),
                           ('cloud', 96, 56, cloud), ('star', 32, 32, star)):
        write_png(os.path.join(out, name + '.png'), w, h, render(w, h, fn))


if __name__ == '__main__':
    main()
