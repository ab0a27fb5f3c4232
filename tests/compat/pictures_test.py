#!/usr/bin/python3
"""The picture comparison's rule on pictures changed as a game would be
hurt by, and as the two rasterisers differ: run by CTest (compat.pictures)."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
import pictures  # noqa: E402

SHAPES = os.path.join(HERE, "answers", "draw2d", "shapes.png")
BACKGROUND = (0x20, 0x30, 0x40, 255)


class Canvas:
    """A copy of a picture to paint on."""

    def __init__(self, picture):
        self.width, self.height = picture.width, picture.height
        self.rgba = bytearray(picture.rgba)

    def pixel(self, x, y):
        i = (y * self.width + x) * 4
        return tuple(self.rgba[i:i + 4])

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            i = (y * self.width + x) * 4
            self.rgba[i:i + 4] = bytes(colour)

    def fill(self, x0, y0, w, h, colour):
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                self.put(x, y, colour)

    def picture(self):
        return pictures.Picture(self.width, self.height, bytes(self.rgba))


class PictureRuleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.shapes = pictures.read_png(SHAPES)

    def differs(self, changed):
        return pictures.compare(self.shapes, changed.picture()) is not None

    def test_the_same_picture_matches(self):
        self.assertIsNone(pictures.compare(self.shapes, self.shapes))

    def test_a_missing_tile_differs(self):
        c = Canvas(self.shapes)
        c.fill(140, 20, 32, 32, BACKGROUND)  # the fourth tile
        self.assertTrue(self.differs(c))

    def test_a_tile_in_another_colour_differs(self):
        c = Canvas(self.shapes)
        c.fill(220, 20, 32, 32, (0x40, 0x60, 0xe0, 255))  # a green tile drawn blue
        self.assertTrue(self.differs(c))

    def test_a_small_sprite_differs(self):
        c = Canvas(self.shapes)
        c.fill(400, 200, 12, 12, (255, 255, 255, 255))
        self.assertTrue(self.differs(c))

    def test_a_sprite_only_in_alpha_differs(self):
        c = Canvas(self.shapes)
        for y in range(200, 212):
            for x in range(400, 412):
                r, g, b, _ = c.pixel(x, y)
                c.put(x, y, (r, g, b, 100))
        self.assertTrue(self.differs(c))

    def test_tiles_moved_three_pixels_differ(self):
        c = Canvas(self.shapes)
        c.fill(0, 18, 480, 36, BACKGROUND)
        colours = [(0xe0, 0x40, 0x40, 255), (0x40, 0xc0, 0x40, 255), (0x40, 0x60, 0xe0, 255), (0xe0, 0xc0, 0x20, 255)]
        for i in range(8):
            c.fill(23 + i * 40, 20, 32, 32, colours[i % 4])
        self.assertTrue(self.differs(c))

    def test_a_ring_drawn_thinner_differs(self):
        c = Canvas(self.shapes)
        # The ring (radius 60 around (120, 170), 12 wide) loses 3 pixels
        # on each side.
        for y in range(100, 241):
            for x in range(50, 191):
                d = ((x + 0.5 - 120) ** 2 + (y + 0.5 - 170) ** 2) ** 0.5
                if 54 <= d < 57 or 63 <= d < 66:
                    c.put(x, y, BACKGROUND)
        self.assertTrue(self.differs(c))

    def test_edges_drawn_a_pixel_off_match(self):
        # Every shape's edge one pixel further right: what anti-aliasing
        # and rounding differences do.
        c = Canvas(self.shapes)
        for y in range(self.shapes.height):
            for x in range(self.shapes.width - 1, 0, -1):
                c.put(x, y, c.pixel(x - 1, y))
        self.assertIsNone(pictures.compare(self.shapes, c.picture()))

    def test_speckles_like_text_rasterisation_match(self):
        # Scattered single pixels and one-pixel strokes (glyph outlines
        # drawn by another rasteriser), dense but never a patch.
        c = Canvas(self.shapes)
        for y in range(60, 120, 2):
            for x in range(300, 460, 3):
                c.put(x, y, (255, 255, 255, 255))
        self.assertIsNone(pictures.compare(self.shapes, c.picture()))

    def test_the_report_names_the_square(self):
        c = Canvas(self.shapes)
        c.fill(400, 200, 16, 16, (255, 255, 255, 255))
        text, marks = pictures.compare(self.shapes, c.picture())
        self.assertIn("16x16 square at (400,200)", text)
        self.assertEqual((marks.width, marks.height), (480, 320))


if __name__ == "__main__":
    unittest.main()
