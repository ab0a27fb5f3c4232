#!/usr/bin/env python3
"""Draws the publisher SDK's pictures (placeholders, tab icons, pay icons,
buttons, row backgrounds) as PNG files into PVSDK.bundle/ beside this
script, under the names the SDK's screens load them by.

The pictures are committed; run this again only to change them. Plain
Python: each picture is a stack of flat shapes (signed distances), sampled
3x3 per pixel for smooth edges; the PNG writer needs nothing but zlib. One
palette for all: the SDK's purple, the tab bar's grey and blue, a gold.
"""
import math
import os
import struct
import zlib

SS = 3
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "PVSDK.bundle")

PURPLE = (0x61, 0x37, 0xE7)
PURPLE_LIGHT = (0xED, 0xE8, 0xFC)
GREY = (0x99, 0x99, 0x99)
GREY_LIGHT = (0xE6, 0xE6, 0xEB)
GREY_MID = (0xB8, 0xB8, 0xC4)
BLUE = (0x49, 0x88, 0xFD)
GOLD = (0xF2, 0xB1, 0x3B)
GOLD_DARK = (0xD9, 0x8E, 0x1F)
RED = (0xF0, 0x4B, 0x4B)
GREEN = (0x09, 0xBB, 0x62)
ALIPAY = (0x16, 0x77, 0xFF)
WHITE = (0xFF, 0xFF, 0xFF)
DARK = (0x33, 0x33, 0x33)


def write_png(path, w, h, rgba):
    rows = [b"\x00" + bytes(rgba[y * w * 4:(y + 1) * w * 4]) for y in range(h)]

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(b"".join(rows), 9)))
        f.write(chunk(b"IEND", b""))


# Shapes: functions (x, y) -> signed distance (< 0 inside), in units of the
# picture's own size (0..1 across its width).
def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2


def rounded(x0, y0, x1, y1, r):
    cx, cy, hw, hh = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def d(x, y):
        qx, qy = abs(x - cx) - hw, abs(y - cy) - hh
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return d


def outline(shape, width):
    return lambda x, y: abs(shape(x, y)) - width / 2


def segment(x0, y0, x1, y1, width):
    def d(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - x0 - t * dx, y - y0 - t * dy) - width / 2
    return d


def polyline(points, width):
    parts = [segment(*points[i], *points[i + 1], width) for i in range(len(points) - 1)]
    return lambda x, y: min(p(x, y) for p in parts)


def polygon(points):
    # Convex, in either winding.
    area = sum(points[i][0] * points[(i + 1) % len(points)][1] - points[(i + 1) % len(points)][0] * points[i][1]
               for i in range(len(points)))
    sign = -1 if area > 0 else 1

    def d(x, y):
        worst = -1e9
        for i in range(len(points)):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % len(points)]
            nx, ny = (ay - by) * sign, (bx - ax) * sign
            n = math.hypot(nx, ny)
            worst = max(worst, ((x - ax) * nx + (y - ay) * ny) / n)
        return worst
    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def star(cx, cy, r):
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        rr = r if i % 2 == 0 else r * 0.45
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    tris = [polygon([(cx, cy), pts[i], pts[(i + 1) % 10]]) for i in range(10)]
    return lambda x, y: min(t(x, y) for t in tris)


def draw(name, w, h, layers):
    """layers: [(shape, colour or colour(x, y))], drawn in order."""
    out = bytearray()
    for py in range(h):
        for pxl in range(w):
            r = g = b = a = 0.0
            for sy in range(SS):
                for sx in range(SS):
                    x = (pxl + (sx + 0.5) / SS) / w
                    y = (py + (sy + 0.5) / SS) / w
                    cr = cg = cb = ca = 0.0
                    for shape, colour in layers:
                        if shape(x, y) < 0:
                            c = colour(x, y) if callable(colour) else colour
                            alpha = c[3] / 255 if len(c) > 3 else 1.0
                            cr = cr * (1 - alpha) + c[0] * alpha
                            cg = cg * (1 - alpha) + c[1] * alpha
                            cb = cb * (1 - alpha) + c[2] * alpha
                            ca = ca + (1 - ca) * alpha
                    r += cr * ca
                    g += cg * ca
                    b += cb * ca
                    a += ca
            if a > 0:
                out += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / (SS * SS))))
            else:
                out += b"\x00\x00\x00\x00"
    write_png(os.path.join(OUT, name), w, h, out)


def everything(x, y):
    return -1


# ---- the pictures

def person(c):
    return [(circle(0.5, 0.36, 0.16), c), (minus(circle(0.5, 0.98, 0.34), rounded(0, 0.98, 1, 2, 0)), c)]


def tab_icons():
    icons = {
        "one": lambda c: [(outline(circle(0.5, 0.34, 0.15), 0.07), c),
                          (outline(minus(circle(0.5, 0.98, 0.32), rounded(0, 0.92, 1, 2, 0)), 0.07), c)],
        "two": lambda c: [(outline(rounded(0.2, 0.42, 0.8, 0.86, 0.05), 0.07), c),
                          (rounded(0.14, 0.3, 0.86, 0.44, 0.04), c),
                          (rounded(0.465, 0.3, 0.535, 0.86, 0.0), c),
                          (outline(circle(0.4, 0.22, 0.08), 0.06), c), (outline(circle(0.6, 0.22, 0.08), 0.06), c)],
        "three": lambda c: [(outline(rounded(0.2, 0.14, 0.8, 0.88, 0.07), 0.07), c),
                            (polyline([(0.32, 0.5), (0.45, 0.63), (0.68, 0.38)], 0.08), c)],
        "four": lambda c: [(outline(rounded(0.12, 0.2, 0.5, 0.82, 0.04), 0.07), c),
                           (outline(rounded(0.5, 0.2, 0.88, 0.82, 0.04), 0.07), c),
                           (segment(0.22, 0.38, 0.4, 0.38, 0.05), c), (segment(0.6, 0.38, 0.78, 0.38, 0.05), c),
                           (segment(0.22, 0.52, 0.4, 0.52, 0.05), c), (segment(0.6, 0.52, 0.78, 0.52, 0.05), c)],
        "five": lambda c: [(outline(rounded(0.14, 0.18, 0.86, 0.7, 0.12), 0.07), c),
                           (polygon([(0.3, 0.66), (0.46, 0.69), (0.3, 0.86)]), c),
                           (circle(0.35, 0.44, 0.045), c), (circle(0.5, 0.44, 0.045), c), (circle(0.65, 0.44, 0.045), c)],
    }
    for name, layers in icons.items():
        draw("pv_tabbar_%s0.png" % name, 50, 50, layers(GREY))
        draw("pv_tabbar_%s1.png" % name, 50, 50, layers(BLUE))


def main():
    os.makedirs(OUT, exist_ok=True)
    # Placeholders: an avatar, an empty list, a game picture.
    draw("pv_noPic.png", 120, 120, [(circle(0.5, 0.5, 0.5), GREY_LIGHT)] +
         [(minus(s, minus(everything, circle(0.5, 0.5, 0.5))), GREY_MID) for s, _ in person(GREY_MID)])
    draw("pv_tab_noPic.png", 240, 190, [
        (rounded(0.2, 0.3, 0.8, 0.72, 0.04), GREY_LIGHT),
        (polygon([(0.2, 0.3), (0.8, 0.3), (0.7, 0.16), (0.3, 0.16)]), GREY_MID),
        (segment(0.38, 0.5, 0.62, 0.5, 0.03), GREY_MID)])
    draw("pv_tab_gamePlace.png", 120, 120, [
        (rounded(0, 0, 1, 1, 0.18), PURPLE_LIGHT),
        (rounded(0.18, 0.36, 0.82, 0.68, 0.16), (0xB9, 0xAB, 0xF2)),
        (segment(0.3, 0.52, 0.42, 0.52, 0.05), WHITE), (segment(0.36, 0.46, 0.36, 0.58, 0.05), WHITE),
        (circle(0.64, 0.48, 0.035), WHITE), (circle(0.7, 0.56, 0.035), WHITE)])
    tab_icons()
    draw("pv_tabbar_xin.png", 50, 50, [(star(0.5, 0.53, 0.42), GOLD)])
    # The pay ways.
    draw("melbix_pay_ptbIcon.png", 50, 50, [(circle(0.5, 0.5, 0.46), GOLD), (ring(0.5, 0.5, 0.32, 0.06), GOLD_DARK),
                                          (star(0.5, 0.52, 0.17), WHITE)])
    draw("melbix_pay_djqIcon.png", 50, 50, [
        (minus(rounded(0.06, 0.22, 0.94, 0.78, 0.08), union(circle(0.06, 0.5, 0.09), circle(0.94, 0.5, 0.09))),
         (0xFF, 0x8A, 0x3D)),
        (segment(0.36, 0.4, 0.64, 0.4, 0.06), WHITE), (segment(0.36, 0.6, 0.64, 0.6, 0.06), WHITE)])
    draw("melbix_pay_alipayIcon.png", 50, 50, [(rounded(0.04, 0.04, 0.96, 0.96, 0.22), ALIPAY),
                                             (segment(0.26, 0.36, 0.74, 0.36, 0.07), WHITE),
                                             (polyline([(0.5, 0.22), (0.5, 0.36), (0.36, 0.72)], 0.07), WHITE),
                                             (polyline([(0.44, 0.5), (0.76, 0.76)], 0.07), WHITE)])
    draw("melbix_pay_wxIcon.png", 50, 50, [(circle(0.5, 0.5, 0.46), GREEN),
                                         (circle(0.42, 0.44, 0.2), WHITE), (circle(0.6, 0.6, 0.16), (0xE3, 0xF7, 0xEB)),
                                         (circle(0.36, 0.42, 0.03), GREEN), (circle(0.48, 0.42, 0.03), GREEN)])
    draw("melbix_pay_titleIcon.png", 40, 40, [(rounded(0.1, 0.24, 0.9, 0.84, 0.1), PURPLE),
                                            (rounded(0.56, 0.44, 0.9, 0.64, 0.06), WHITE),
                                            (circle(0.68, 0.54, 0.04), PURPLE)])
    draw("melbix_pay_btnSelectedBg.png", 40, 40, [(circle(0.5, 0.5, 0.44), PURPLE),
                                                (polyline([(0.3, 0.5), (0.45, 0.65), (0.7, 0.38)], 0.09), WHITE)])
    draw("melbix_pay_btnNormalBg.png", 40, 40, [(ring(0.5, 0.5, 0.4, 0.07), GREY_MID)])
    # Navigation and small controls.
    draw("PV_nav_back.png", 50, 50, [(polyline([(0.6, 0.24), (0.34, 0.5), (0.6, 0.76)], 0.08), DARK)])
    draw("pv_tab_webMore.png", 50, 50, [(circle(0.26, 0.5, 0.06), DARK), (circle(0.5, 0.5, 0.06), DARK),
                                      (circle(0.74, 0.5, 0.06), DARK)])
    draw("pv_tab_autoArrow.png", 30, 30, [(polygon([(0.22, 0.36), (0.78, 0.36), (0.5, 0.68)]), GREY)])
    # Points right; a sub-account row turns it down (90 degrees) when it opens.
    draw("pv_login_subArrow.png", 30, 30, [(polyline([(0.38, 0.26), (0.62, 0.5), (0.38, 0.74)], 0.1), PURPLE)])
    heart = union(circle(0.36, 0.4, 0.17), circle(0.64, 0.4, 0.17),
                  polygon([(0.2, 0.48), (0.8, 0.48), (0.5, 0.84)]))
    draw("pv_tab_ping_good0.png", 40, 40, [(outline(heart, 0.07), GREY)])
    draw("pv_tab_ping_good1.png", 40, 40, [(heart, RED)])
    draw("pv_tab_emoji0.png", 50, 50, [(ring(0.5, 0.5, 0.38, 0.07), GREY), (circle(0.37, 0.42, 0.05), GREY),
                                     (circle(0.63, 0.42, 0.05), GREY),
                                     (minus(ring(0.5, 0.5, 0.22, 0.06), rounded(0, 0, 1, 0.55, 0)), GREY)])
    draw("pv_tab_emoji1.png", 50, 50, [(outline(rounded(0.1, 0.26, 0.9, 0.74, 0.08), 0.06), GREY)] +
         [(rounded(0.2 + 0.16 * i, 0.38, 0.3 + 0.16 * i, 0.46, 0.02), GREY) for i in range(4)] +
         [(rounded(0.3, 0.56, 0.7, 0.63, 0.02), GREY)])
    # The reward ribbons of reviews, by level: a light band edged in the
    # level's colour, which the reward's text is written in.
    for level, colour, light in ((1, PURPLE, PURPLE_LIGHT), (2, GOLD, (0xFD, 0xF0, 0xD8))):
        band = minus(rounded(0.0, 0.0, 1.0, 0.375, 0.0), polygon([(1.0, 0.0), (1.0, 0.375), (0.9, 0.1875)]))
        draw("pv_tab_ping_gold%d.png" % level, 80, 30, [
            (band, colour), (minus(rounded(0.0, 0.03, 1.0, 0.345, 0.0), polygon([(1.0, 0.0), (1.0, 0.375), (0.87, 0.1875)])),
                             light)])
    # Banners and row backgrounds.
    draw("pv_tab_ping_topPic.png", 375, 100, [
        (rounded(0, 0, 1, 100 / 375, 0), lambda x, y: tuple(round(PURPLE[i] + (BLUE[i] - PURPLE[i]) * x) for i in range(3))),
        (circle(0.85, 0.05, 0.16), (255, 255, 255, 40)), (circle(0.1, 0.26, 0.12), (255, 255, 255, 30))])
    stub = 0.26
    # Coupon rows are stretched between fixed ends, so only the white between
    # the ends may hold nothing but white: the coupon centre's keeps its left
    # 36 and right 179 pixels (its stub on the right), my coupons' their left
    # 226 and right 18 (the stub on the left). My coupons: "...Bg1" for the
    # usable ones, "...Bg0" for used and unusable.
    for name, colour, ground, cut in (("pv_su_couponCellBg.png", PURPLE, WHITE, 1 - stub),
                                      ("pv_tab_myCouponBg1.png", PURPLE, WHITE, stub),
                                      ("pv_tab_myCouponBg0.png", GREY_MID, (0xF4, 0xF4, 0xF6), stub)):
        h = 90 / 345
        body = minus(rounded(0, 0, 1, h, 0.02), union(circle(cut, 0, 0.025), circle(cut, h, 0.025)))
        rest = rounded(cut, 0, 1, h, 0) if cut < 0.5 else rounded(0, 0, cut, h, 0)
        line = cut + 0.02 if cut < 0.5 else cut - 0.02
        draw(name, 345, 90, [(body, ground), (minus(body, rest), colour),
                             (segment(line, 0.03, line, h - 0.03, 0.004), GREY_LIGHT)])
    # The floating button: docked right, docked left, dragged.
    for name, dx in (("pv_suIcon_right.png", -0.12), ("pv_suIcon_left.png", 0.12), ("pv_suIcon_center.png", 0.0)):
        draw(name, 120, 120, [(circle(0.5, 0.5, 0.46), PURPLE), (ring(0.5, 0.5, 0.34, 0.05), WHITE),
                              (star(0.5 + dx * 0.3, 0.52, 0.17), WHITE)])


if __name__ == "__main__":
    main()
