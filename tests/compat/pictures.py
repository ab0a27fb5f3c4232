"""PNG pictures as RGBA bytes, and the comparison with a tolerance for edge
anti-aliasing. The standard library only (zlib), so CI needs nothing more."""
import struct
import zlib

# A pixel differs when one of its channels differs by more than this...
CHANNEL_TOLERANCE = 48
# ...and two pictures differ when more than this share of pixels differ.
SHARE_TOLERANCE = 0.01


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


def compare(expected, actual):
    """None when the pictures match within the tolerance, else (text saying
    how they differ, a picture marking the differing pixels in red)."""
    if (expected.width, expected.height) != (actual.width, actual.height):
        return (f"size {actual.width}x{actual.height}, expected {expected.width}x{expected.height}", None)
    a, b = expected.rgba, actual.rgba
    marks = bytearray(len(a))
    differing, worst = 0, 0
    for i in range(0, len(a), 4):
        # Colour only: both runners show an opaque view.
        d = max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2]))
        if d > CHANNEL_TOLERANCE:
            differing += 1
            worst = max(worst, d)
            marks[i:i + 4] = b"\xff\x00\x00\xff"
        else:
            grey = (a[i] + a[i + 1] + a[i + 2]) // 12 + 160
            marks[i:i + 4] = bytes((grey, grey, grey, 255))
    total = expected.width * expected.height
    if differing <= total * SHARE_TOLERANCE:
        return None
    first = next(i // 4 for i in range(0, len(marks), 4) if marks[i:i + 4] == b"\xff\x00\x00\xff")
    x, y = first % expected.width, first // expected.width
    ea, aa = a[first * 4:first * 4 + 4], b[first * 4:first * 4 + 4]
    text = (f"{differing} of {total} pixels differ ({100.0 * differing / total:.2f} %, at most "
            f"{SHARE_TOLERANCE * 100:g} % may), largest channel difference {worst}; first at ({x},{y}): "
            f"rgba{tuple(aa)} where rgba{tuple(ea)} was expected")
    return (text, Picture(expected.width, expected.height, bytes(marks)))
