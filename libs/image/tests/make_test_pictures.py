#!/usr/bin/env python3
"""Draws the resource pictures of the qorImage tests into the given folder.

pattern.bmp  3 x 2, 24 bits: top row red, green, blue; bottom row white, grey 0x808080, black.
badge.ico    one 20 x 20 entry of 32 bits, B, G, R, A = 0x10, 0x20, 0x30, 0xFF, with a clear mask.
"""
import os
import struct
import sys

PATTERN_TOP = [(0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0x00, 0x00, 0xFF)]
PATTERN_BOTTOM = [(0xFF, 0xFF, 0xFF), (0x80, 0x80, 0x80), (0x00, 0x00, 0x00)]


def bmp():
    width, height = 3, 2
    stride = (width * 3 + 3) // 4 * 4
    rows = b""
    for row in (PATTERN_BOTTOM, PATTERN_TOP):  # bottom-up
        line = b"".join(bytes((b, g, r)) for r, g, b in row)
        rows += line + b"\0" * (stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    return header + info + rows


def ico():
    side = 20
    pixels = bytes((0x10, 0x20, 0x30, 0xFF)) * (side * side)
    mask_stride = (side + 31) // 32 * 4
    mask = b"\0" * (mask_stride * side)
    info = struct.pack("<IiiHHIIiiII", 40, side, side * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = info + pixels + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    write_if_changed(os.path.join(folder, "pattern.bmp"), bmp())
    write_if_changed(os.path.join(folder, "badge.ico"), ico())


if __name__ == "__main__":
    main()
