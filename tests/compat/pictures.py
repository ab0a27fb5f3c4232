"""PNG pictures as RGBA bytes, and the comparison with a tolerance for edge
anti-aliasing. The standard library only (zlib), so CI needs nothing more."""
import struct
import zlib

# A pixel differs when one of its channels (alpha too) differs by more
# than this. Edge anti-aliasing and text rasterisation differ between the
# runtime's GL and Chromium's rasteriser in lines of pixels one or two wide;
# what a game author would be hurt by is a patch or a band:
CHANNEL_TOLERANCE = 48
# - a sprite: at least SPRITE_PIXELS differing pixels in any AREA x AREA
#   square (a 12x12 sprite missing, in the wrong colour, or drawn elsewhere);
AREA = 16
SPRITE_PIXELS = 144
# - a band at least 2 pixels wide: at least BAND_CORES differing pixels
#   whose right, lower and lower-right neighbours differ too, in any AREA x
#   AREA square (a shape moved by 3 pixels, a line or ring drawn thinner or
#   thicker). Not by the share of the whole picture: a thousand pixels of
#   edges spread over it are no fault, a 12x12 sprite is.
BAND_CORES = 16


class Picture:
    def __init__(self, width, height, rgba):
        self.width = width
        self.height = height
        self.rgba = rgba  # bytes, 4 per pixel, rows top to bottom


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    """Reads an 8-bit grey, grey+alpha, RGB or RGBA PNG (not interlaced)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, header = 8, [], None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    if not header:
        raise ValueError(f"{path}: no header")
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 4: 2, 2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        raise ValueError(f"{path}: PNG form not read (depth {depth}, colour {colour}, interlace {interlace})")
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(channels, stride):
                row[i] = (row[i] + row[i - channels]) & 255
        elif kind == 2:
            for i in range(stride):
                row[i] = (row[i] + prev[i]) & 255
        elif kind == 3:
            for i in range(stride):
                left = row[i - channels] if i >= channels else 0
                row[i] = (row[i] + ((left + prev[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                left = row[i - channels] if i >= channels else 0
                up_left = prev[i - channels] if i >= channels else 0
                row[i] = (row[i] + _paeth(left, prev[i], up_left)) & 255
        rows.append(bytes(row))
        prev = row
    pixels = b"".join(rows)
    if channels == 4:
        return Picture(width, height, pixels)
    out = bytearray(width * height * 4)
    for i in range(width * height):
        px = pixels[i * channels:(i + 1) * channels]
        if channels == 1:
            out[i * 4:i * 4 + 4] = bytes((px[0], px[0], px[0], 255))
        elif channels == 2:
            out[i * 4:i * 4 + 4] = bytes((px[0], px[0], px[0], px[1]))
        else:
            out[i * 4:i * 4 + 4] = bytes((px[0], px[1], px[2], 255))
    return Picture(width, height, bytes(out))


def write_png(path, picture):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    stride = picture.width * 4
    raw = b"".join(b"\0" + picture.rgba[y * stride:(y + 1) * stride] for y in range(picture.height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", picture.width, picture.height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def _summed(mask, width, height):
    """The summed-area table of a 0/1 mask (rows of width + 1, height + 1)."""
    table = [0] * ((width + 1) * (height + 1))
    for y in range(height):
        running, above, here = 0, y * (width + 1), (y + 1) * (width + 1)
        for x in range(width):
            running += mask[y * width + x]
            table[here + x + 1] = table[above + x + 1] + running
    return table


def _densest_square(table, width, height, side):
    """(count, x, y) of the side x side square holding most of the mask."""
    best = (0, 0, 0)
    stride = width + 1
    for y in range(0, max(1, height - side + 1)):
        y1 = min(height, y + side)
        top, bottom = y * stride, y1 * stride
        for x in range(0, max(1, width - side + 1)):
            x1 = min(width, x + side)
            n = table[bottom + x1] - table[top + x1] - table[bottom + x] + table[top + x]
            if n > best[0]:
                best = (n, x, y)
    return best


def _cores(mask, width, height):
    """1 where a differing pixel's right, lower and lower-right neighbours
    differ too: the pixels inside a band two or more wide."""
    out = bytearray(width * height)
    for y in range(height - 1):
        row = y * width
        below = row + width
        for x in range(width - 1):
            if mask[row + x] and mask[row + x + 1] and mask[below + x] and mask[below + x + 1]:
                out[row + x] = 1
    return out


def _differing(expected, actual, want_marks):
    """(mask of differing pixels, their count, largest channel difference,
    index of the first, a picture marking them in red or None)."""
    width, height = expected.width, expected.height
    a, b = expected.rgba, actual.rgba
    mask = bytearray(width * height)
    marks = bytearray(len(a)) if want_marks else None
    differing, worst, first = 0, 0, None
    for p in range(width * height):
        i = p * 4
        d = max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2]), abs(a[i + 3] - b[i + 3]))
        if d > CHANNEL_TOLERANCE:
            mask[p] = 1
            differing += 1
            worst = max(worst, d)
            if first is None:
                first = p
            if want_marks:
                marks[i:i + 4] = b"\xff\x00\x00\xff"
        elif want_marks:
            grey = (a[i] + a[i + 1] + a[i + 2]) // 12 + 160
            marks[i:i + 4] = bytes((grey, grey, grey, 255))
    return mask, differing, worst, first, (Picture(width, height, bytes(marks)) if want_marks else None)


def _squares(mask, width, height):
    """((count, x, y) of the square with most differing pixels, the same
    for the pixels inside a band)."""
    return (_densest_square(_summed(mask, width, height), width, height, AREA),
            _densest_square(_summed(_cores(mask, width, height), width, height), width, height, AREA))


def compare(expected, actual):
    """None when the pictures match within the tolerance, else (text saying
    how they differ, a picture marking the differing pixels in red)."""
    if (expected.width, expected.height) != (actual.width, actual.height):
        return (f"size {actual.width}x{actual.height}, expected {expected.width}x{expected.height}", None)
    width, height = expected.width, expected.height
    mask, differing, worst, first, marks = _differing(expected, actual, True)
    if not differing:
        return None
    found = []
    (count, x, y), (cores, cx, cy) = _squares(mask, width, height)
    if count >= SPRITE_PIXELS:
        found.append(f"{count} differing pixels in the {AREA}x{AREA} square at ({x},{y}) "
                     f"(a sprite's worth: {SPRITE_PIXELS})")
    elif cores >= BAND_CORES:
        found.append(f"a band of differing pixels 2 or more wide in the {AREA}x{AREA} square at ({cx},{cy}) "
                     f"({cores} pixels inside it, at most {BAND_CORES - 1} may be)")
    if not found:
        return None
    fx, fy = first % width, first // width
    ea, aa = expected.rgba[first * 4:first * 4 + 4], actual.rgba[first * 4:first * 4 + 4]
    text = (f"{'; '.join(found)}; {differing} of {width * height} pixels differ in all, largest channel difference {worst}; "
            f"first at ({fx},{fy}): rgba{tuple(aa)} where rgba{tuple(ea)} was expected")
    return (text, marks)


def measure(expected, actual):
    """(differing pixels, most in one square, most band pixels in one
    square): what compare() weighs, for tuning its rule."""
    mask, differing, _, _, _ = _differing(expected, actual, False)
    (count, _, _), (cores, _, _) = _squares(mask, expected.width, expected.height)
    return differing, count, cores
