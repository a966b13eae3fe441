#!/usr/bin/env python3
"""Draws the resource pictures of the drawing tests into the given folder.

palette8.bmp  3 x 2, 8 bits, bottom-up: top row palette entries red, green, blue; bottom row white, grey, black.
rgb565.bmp    2 x 2, 16 bits 5-6-5, top-down: 0xF800 0x07E0 / 0x001F 0xFFFF.
mono.bmp      10 x 1, 1 bit, palette black and yellow: bits 1010000001.
icons.ico     16 x 16 of 24 bits with a mask (left half clear), 32 x 32 of 32 bits with alpha
              (alpha 0x80 everywhere, colour 0x204060), 48 x 48 PNG (opaque blue).
"""
import os
import struct
import sys
import zlib


def info(width, height, bits, compression=0, colors=0, size=0):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, size, 0, 0, colors, 0)


def file_of(dib, offset):
    return struct.pack("<2sIHHI", b"BM", 14 + len(dib), 0, 0, 14 + offset) + dib


def palette8():
    palette = [(0, 0, 0xFF), (0, 0xFF, 0), (0xFF, 0, 0), (0xFF, 0xFF, 0xFF), (0x80, 0x80, 0x80), (0, 0, 0)]  # B, G, R
    table = b"".join(bytes((b, g, r, 0)) for b, g, r in palette)
    rows = bytes((3, 4, 5, 0)) + bytes((0, 1, 2, 0))  # bottom row first, rows padded to 4 bytes
    header = info(3, 2, 8, colors=len(palette), size=len(rows))
    return file_of(header + table + rows, len(header) + len(table))


def rgb565():
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    rows = struct.pack("<HH", 0xF800, 0x07E0) + struct.pack("<HH", 0x001F, 0xFFFF)
    header = info(2, -2, 16, compression=3, size=len(rows))
    return file_of(header + masks + rows, len(header) + len(masks))


def mono():
    table = bytes((0, 0, 0, 0, 0, 0xFF, 0xFF, 0))
    rows = bytes((0b10100000, 0b01000000, 0, 0))
    header = info(10, 1, 1, colors=2, size=len(rows))
    return file_of(header + table + rows, len(header) + len(table))


def icon_masked():
    side = 16
    stride = side * 3
    pixels = bytes((0x00, 0x00, 0xFF)) * (side * side)  # red
    mask_stride = 4
    mask_row = bytes((0xFF, 0x00, 0, 0))  # the left 8 pixels transparent
    mask = mask_row * side
    return info(side, side * 2, 24, size=len(pixels) + len(mask)) + pixels + mask


def icon_alpha():
    side = 32
    pixels = bytes((0x60, 0x40, 0x20, 0x80)) * (side * side)
    mask = bytes(4 * side)
    return info(side, side * 2, 32, size=len(pixels) + len(mask)) + pixels + mask


def icon_png():
    side = 48
    raw = b"".join(b"\0" + bytes((0, 0, 0xFF, 0xFF)) * side for _ in range(side))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def icons():
    images = [(16, 24, icon_masked()), (32, 32, icon_alpha()), (48, 32, icon_png())]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for side, bits, data in images:
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, bits, len(data), offset + len(body))
        body += data
    return out + body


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
    for name, data in (("palette8.bmp", palette8()), ("rgb565.bmp", rgb565()), ("mono.bmp", mono()),
                       ("icons.ico", icons())):
        write_if_changed(os.path.join(folder, name), data)


if __name__ == "__main__":
    main()
