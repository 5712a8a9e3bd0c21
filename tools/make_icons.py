#!/usr/bin/env python3
"""Draws the application icon and writes the package's icon files into icons/.

The artwork is the mark of the local page: a padlock on an orange rounded square, drawn on the
same 120-unit square. icon.ico holds six 32-bit uncompressed DIB images (16, 24, 32, 48, 64 and
256 pixels); the PNG and ICNS files serve other platforms' packages.

Usage: make_icons.py [OUTPUT_DIR]   (default: the icons/ folder beside tools/)
"""

import math
import os
import struct
import sys
import zlib

ORANGE = (0xF9, 0x73, 0x16)
DARK = (0x0A, 0x0A, 0x0A)
SAMPLES = 4  # per axis, for anti-aliased edges

ICO_SIZES = (16, 24, 32, 48, 64, 256)


def in_rounded_rect(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def colour_at(x, y):
    """The artwork's colour at a point of the 120-unit square, or None where it is transparent."""
    if not in_rounded_rect(x, y, 6, 6, 114, 114, 28):
        return None
    # The keyhole, then the lock's body, then its shackle, from the front.
    if (x - 60) ** 2 + (y - 70) ** 2 <= 49 or in_rounded_rect(x, y, 56.5, 72, 63.5, 86, 3):
        return ORANGE
    if in_rounded_rect(x, y, 28, 52, 92, 98, 10):
        return DARK
    if y <= 42 and abs(math.hypot(x - 60, y - 42) - 22) <= 5:
        return DARK
    if 42 < y <= 56 and (abs(x - 38) <= 5 or abs(x - 82) <= 5):
        return DARK
    return ORANGE


def render(size):
    """Rows from the top, four bytes a pixel: red, green, blue, alpha (straight alpha)."""
    scale = 120.0 / size
    step = 1.0 / SAMPLES
    pixels = bytearray()
    for row in range(size):
        for col in range(size):
            red = green = blue = covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour = colour_at((col + (sx + 0.5) * step) * scale,
                                       (row + (sy + 0.5) * step) * scale)
                    if colour is not None:
                        red += colour[0]
                        green += colour[1]
                        blue += colour[2]
                        covered += 1
            if covered == 0:
                pixels += b"\0\0\0\0"
            else:
                pixels += bytes((round(red / covered), round(green / covered),
                                 round(blue / covered), round(255 * covered / SAMPLES ** 2)))
    return bytes(pixels)


def png(size, rgba):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    rows = b"".join(b"\0" + rgba[r * size * 4:(r + 1) * size * 4] for r in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def dib(size, rgba):
    """A 32-bit BI_RGB icon image: header, bottom-up BGRA rows, then the 1-bit AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, size * size * 4, 0, 0, 0, 0)
    colour = bytearray()
    mask = bytearray()
    mask_stride = (size + 31) // 32 * 4
    for row in reversed(range(size)):
        line = rgba[row * size * 4:(row + 1) * size * 4]
        bits = bytearray(mask_stride)
        for col in range(size):
            r, g, b, a = line[col * 4:col * 4 + 4]
            colour += bytes((b, g, r, a))
            if a == 0:
                bits[col // 8] |= 0x80 >> (col % 8)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def ico(images):
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    data = b""
    for size, image in images:
        side = 0 if size == 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
        data += image
    return directory + entries + data


def icns(entries):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "icons")
    os.makedirs(out, exist_ok=True)
    rendered = {size: render(size) for size in sorted(set(ICO_SIZES + (128,)))}

    def write(name, data):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)

    write("icon.ico", ico([(size, dib(size, rendered[size])) for size in ICO_SIZES]))
    write("32x32.png", png(32, rendered[32]))
    write("128x128.png", png(128, rendered[128]))
    write("128x128@2x.png", png(256, rendered[256]))
    write("icon.icns", icns([
        (b"icp4", png(16, rendered[16])),
        (b"icp5", png(32, rendered[32])),
        (b"ic11", png(32, rendered[32])),
        (b"ic12", png(64, rendered[64])),
        (b"ic07", png(128, rendered[128])),
        (b"ic08", png(256, rendered[256])),
        (b"ic13", png(256, rendered[256])),
    ]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
