"""Pixel canvas and image writers for the theme generator.

Everything is drawn pixel by pixel with hard edges: the window manager shapes
its windows with one-bit masks, so a soft edge would only turn into a ragged
one. A pixel is an (r, g, b) tuple, or None where the image is transparent.
"""

import os
import struct
import subprocess
import tempfile
import zlib


def hexrgb(text):
    text = text.lstrip("#")
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16))


def mix(c0, c1, t):
    """Colour between c0 (t = 0) and c1 (t = 1), rounded to whole steps."""
    t = max(0.0, min(1.0, t))
    return tuple(int(round(a + (b - a) * t)) for a, b in zip(c0, c1))


class Canvas:
    def __init__(self, w, h, fill=None):
        self.w = w
        self.h = h
        self.px = [[fill] * w for _ in range(h)]

    def get(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.px[y][x]
        return None

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def paint(self, x, y, c):
        """Sets a pixel only where the image is already opaque."""
        if self.get(x, y) is not None:
            self.px[y][x] = c

    def rect(self, x0, y0, w, h, c):
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                self.set(x, y, c)

    def frame(self, x0, y0, w, h, c):
        for x in range(x0, x0 + w):
            self.set(x, y0, c)
            self.set(x, y0 + h - 1, c)
        for y in range(y0, y0 + h):
            self.set(x0, y, c)
            self.set(x0 + w - 1, y, c)

    def vgrad(self, x0, y0, w, h, c0, c1, only_opaque=False):
        for y in range(y0, y0 + h):
            c = mix(c0, c1, (y - y0) / max(1, h - 1))
            for x in range(x0, x0 + w):
                if only_opaque:
                    self.paint(x, y, c)
                else:
                    self.set(x, y, c)

    def blit(self, src, x0, y0):
        for y in range(src.h):
            for x in range(src.w):
                c = src.px[y][x]
                if c is not None:
                    self.set(x0 + x, y0 + y, c)

    def mirrored(self):
        out = Canvas(self.w, self.h)
        out.px = [list(reversed(row)) for row in self.px]
        return out

    def copy(self):
        out = Canvas(self.w, self.h)
        out.px = [list(row) for row in self.px]
        return out

    def colours(self):
        seen = []
        index = {}
        for row in self.px:
            for c in row:
                if c not in index:
                    index[c] = len(seen)
                    seen.append(c)
        return seen


def disc(cx, cy, r):
    """Membership test for a crisp disc centred on (cx, cy) in pixel units."""
    r2 = r * r
    return lambda x, y: (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r2


def round_rect(x0, y0, w, h, r, corners="tl tr bl br"):
    """Membership test for a rectangle with crisp rounded corners."""
    want = set(corners.split())

    def inside(x, y):
        if not (x0 <= x < x0 + w and y0 <= y < y0 + h):
            return False
        for name, cx, cy in (("tl", x0 + r, y0 + r), ("tr", x0 + w - r, y0 + r),
                             ("bl", x0 + r, y0 + h - r), ("br", x0 + w - r, y0 + h - r)):
            if name not in want:
                continue
            px, py = x + 0.5, y + 0.5
            if ((name[1] == "l" and px < cx) or (name[1] == "r" and px > cx)) and \
               ((name[0] == "t" and py < cy) or (name[0] == "b" and py > cy)):
                if (px - cx) ** 2 + (py - cy) ** 2 > r * r:
                    return False
        return True
    return inside


def shape(w, h, inside, c=(0, 0, 0)):
    cv = Canvas(w, h)
    for y in range(h):
        for x in range(w):
            if inside(x, y):
                cv.px[y][x] = c
    return cv


def edge_pixels(cv, sides="ltrb"):
    """Opaque pixels with a transparent (or off-image) neighbour on a named side."""
    out = []
    for y in range(cv.h):
        for x in range(cv.w):
            if cv.px[y][x] is None:
                continue
            for side, dx, dy in (("l", -1, 0), ("t", 0, -1), ("r", 1, 0), ("b", 0, 1)):
                if side in sides and cv.get(x + dx, y + dy) is None:
                    out.append((x, y, side))
                    break
    return out


# --- tiny bitmap font: 5 by 7 cells, drawn at an integer scale ------------

_GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    "J": ["00111", "00010", "00010", "00010", "00010", "10010", "01100"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11111", "00010", "00100", "00010", "00001", "10001", "01110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    "?": ["01110", "10001", "00001", "00110", "00100", "00000", "00100"],
    ":": ["00000", "00100", "00100", "00000", "00100", "00100", "00000"],
    "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
    " ": ["00000"] * 7,
}


def text_width(text, scale=1, gap=1):
    return len(text) * (5 + gap) * scale - gap * scale if text else 0


def draw_text(cv, text, x, y, c, scale=1, gap=1):
    for ch in text:
        rows = _GLYPHS[ch]
        for gy, row in enumerate(rows):
            for gx, bit in enumerate(row):
                if bit == "1":
                    cv.rect(x + gx * scale, y + gy * scale, scale, scale, c)
        x += (5 + gap) * scale


# --- writers --------------------------------------------------------------

# '"' and '\\' cannot stand in a C string; '/' and '*' could open a comment
_XPM_CHARS = (".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
              "0123456789+@$%&=-;:>,<()[]{}|~^!_")
assert len(set(_XPM_CHARS)) == len(_XPM_CHARS)


def write_xpm(path, cv):
    """XPM 3 with one or two characters per pixel; None becomes 'None'."""
    cols = cv.colours()
    cols.sort(key=lambda c: (c is not None, c or (0, 0, 0)))
    pool = " " + _XPM_CHARS
    if len(cols) <= len(pool):
        codes = [pool[i] for i in range(len(cols))]
    else:
        codes = [a + b for a in pool for b in pool][:len(cols)]
    code = dict(zip(cols, codes))
    name = os.path.splitext(os.path.basename(path))[0].replace("-", "_").replace(".", "_")
    lines = ["/* XPM */", "static char *%s[] = {" % name,
             '"%d %d %d %d",' % (cv.w, cv.h, len(cols), len(codes[0]))]
    for c in cols:
        value = "None" if c is None else "#%02x%02x%02x" % c
        lines.append('"%s c %s",' % (code[c], value))
    for i, row in enumerate(cv.px):
        end = "," if i < cv.h - 1 else ""
        lines.append('"%s"%s' % ("".join(code[c] for c in row), end))
    lines.append("};")
    _write(path, ("\n".join(lines) + "\n").encode("ascii"))


def write_png(path, cv):
    """8-bit RGBA PNG without time or text chunks, so output is reproducible."""
    raw = bytearray()
    for row in cv.px:
        raw.append(0)
        for c in row:
            raw.extend((0, 0, 0, 0) if c is None else (c[0], c[1], c[2], 255))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", cv.w, cv.h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    data += chunk(b"IEND", b"")
    _write(path, data)


def _ppm(cv, backdrop=(0, 0, 0)):
    body = bytearray()
    for row in cv.px:
        for c in row:
            body.extend(backdrop if c is None else c)
    return b"P6\n%d %d\n255\n" % (cv.w, cv.h) + bytes(body)


def write_via_convert(path, cv, *options):
    """JPEG and GIF go through ImageMagick, fed a PPM with no metadata."""
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.ppm")
        with open(src, "wb") as f:
            f.write(_ppm(cv))
        subprocess.run(["convert", src, *options, path], check=True)


def _write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
