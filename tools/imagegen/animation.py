"""The start-up and shut-down animations of QorAnimation, per screen class: GIFs written by the
small encoder below (a global palette, a transparent colour, every disposal method, one interlaced
frame, under 6.5 s of frame delays), the WAVs beside them, synthesised, and the first boot's
welcome head ("\\Windows\\welcomehead.<dpi>.png", keyed 0x563412 where the animation shows)."""

import io
import math
import struct
import wave

import pictures as p
from PIL import Image, ImageDraw

KEY = (0x12, 0x34, 0x56)
TRANSPARENT = 255


def _palette():
    colours = [(0, 0, 0)]
    for i in range(1, 128):  # black to the accent blue
        t = i / 127
        colours.append((int(20 * t), int(110 * t + 20 * t * t), int(230 * t)))
    for i in range(128, 255):  # warm gold to white
        t = (i - 128) / 126
        colours.append((255, int(170 + 85 * t), int(40 + 215 * t)))
    colours.append((255, 0, 255))  # the transparent index: never shown
    return colours


PALETTE = _palette()


def _lzw(indices, min_code=8):
    """GIF LZW codes, least significant bit first, in sub-blocks."""
    clear, end = 1 << min_code, (1 << min_code) + 1
    out, acc, nbits = bytearray(), 0, 0
    width, next_code, table = min_code + 1, end + 1, {}

    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    emit(clear)
    w = indices[0]
    for k in indices[1:]:
        if (w, k) in table:
            w = table[(w, k)]
            continue
        emit(w)
        if next_code < 4096:
            table[(w, k)] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear)
            table, width, next_code = {}, min_code + 1, end + 1
        w = k
    emit(w)
    emit(end)
    if nbits:
        out.append(acc & 0xFF)
    blocks = bytearray()
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b"\x00")


def _gif(width, height, frames):
    """frames: (left, top, P-image, disposal, delay in 1/100 s, interlaced)."""
    data = bytearray(b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0))
    for colour in PALETTE:
        data += bytes(colour)
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x01\x00\x00"  # played once
    for left, top, img, disposal, delay, interlaced in frames:
        data += struct.pack("<BBBBHBB", 0x21, 0xF9, 4, (disposal << 2) | 1, delay, TRANSPARENT, 0)
        w, h = img.size
        data += struct.pack("<BHHHHB", 0x2C, left, top, w, h, 0x40 if interlaced else 0)
        rows = [list(img.crop((0, y, w, y + 1)).getdata()) for y in range(h)]
        if interlaced:
            order = [y for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for y in range(start, h, step)]
            rows = [rows[y] for y in order]
        data += bytes([8]) + _lzw([i for row in rows for i in row])
    return bytes(data + b"\x3B")


def _indexed(size, draw_fn):
    img = Image.new("P", size, TRANSPARENT)
    draw_fn(ImageDraw.Draw(img))
    return img


def _gold(t):
    return 128 + int(max(0.0, min(1.0, t)) * 126)


def _blue(t):
    return 1 + int(max(0.0, min(1.0, t)) * 126)


def _animation(width, height, scale, shutdown):
    cx, cy = width // 2, height // 2
    frames = []
    # The backdrop: a dark blue wash, kept (disposal 1).
    backdrop = _indexed((width, height), lambda d: [d.line([(0, y), (width, y)], fill=_blue(0.05 + 0.25 * y / height))
                                                    for y in range(height)])
    frames.append((0, 0, backdrop, 1, 10, False))
    # Rings that grow out of the centre: each restores the backdrop after it (disposal 2 would
    # show the background colour, so the rings use 3, "previous"), with a transparent surround.
    steps = 10
    for i in range(steps):
        t = (steps - 1 - i) / (steps - 1) if shutdown else i / (steps - 1)
        r = int((12 + 60 * t) * scale)
        box = 2 * r + 4
        ring = _indexed((box, box), lambda d, r=r, t=t: (
            d.ellipse((2, 2, box - 3, box - 3), outline=_gold(0.3 + 0.7 * t), width=max(2, 3 * scale)),
            d.ellipse((box // 2 - 3 * scale, box // 2 - 3 * scale, box // 2 + 3 * scale, box // 2 + 3 * scale),
                      fill=_gold(1.0))))
        frames.append((cx - box // 2, cy - box // 2, ring, 3, 12, False))
    # The name, interlaced, left where it is (disposal 0), then a spark that clears to the
    # background colour (disposal 2).
    name = "Goodbye" if shutdown else "Pelara2D"
    size = 22 * scale
    font = p.font(size, bold=True)
    text_w = int(font.getlength(name)) + 8
    text_h = size + 8 * scale
    label = _indexed((text_w, text_h), lambda d: d.text((4, 2), name, font=font, fill=_gold(1.0)))
    frames.append((cx - text_w // 2, cy + 80 * scale, label, 0, 60, True))
    spark_r = 6 * scale
    spark = _indexed((2 * spark_r, 2 * spark_r), lambda d: d.ellipse((0, 0, 2 * spark_r - 1, 2 * spark_r - 1),
                                                                   fill=254))
    frames.append((cx - spark_r, cy - spark_r, spark, 2, 40, False))
    total = sum(f[4] for f in frames)
    assert total * 10 < 6500, total
    return _gif(width, height, frames)


def _wav(notes, rate=22050):
    """notes: (start s, frequency Hz, length s); a sine with a soft attack and a decay."""
    length = max(start + dur for start, _, dur in notes) + 0.1
    samples = [0.0] * int(length * rate)
    for start, freq, dur in notes:
        first = int(start * rate)
        for n in range(int(dur * rate)):
            t = n / rate
            env = min(1.0, t / 0.01) * math.exp(-3.0 * t / dur)
            samples[first + n] += 0.3 * env * (math.sin(2 * math.pi * freq * t) + 0.3 * math.sin(4 * math.pi * freq * t))
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))
    return out.getvalue()


def _welcome_head(side, scale):
    img = Image.new("RGBA", (side, side), KEY + (255,))
    draw = ImageDraw.Draw(img)
    top = side * 5 // 8
    draw.rectangle((0, top, side, top + 40 * scale), fill=(16, 28, 48, 255))
    font = p.font(16 * scale, bold=True)
    draw.text((side // 2 if side < 2 * top else side // 2, top + 20 * scale), "Welcome", font=font,
              fill=(236, 242, 250, 255), anchor="mm")
    return img


def generate(out):
    out.write_bytes("\\Windows\\QorAnimationStartup.wav",
                    _wav([(0.0, 523.25, 1.2), (0.25, 659.25, 1.2), (0.5, 783.99, 1.6)]))
    out.write_bytes("\\Windows\\QorAnimationShutdown.wav",
                    _wav([(0.0, 783.99, 1.0), (0.25, 659.25, 1.0), (0.5, 523.25, 1.4)]))
    for screen, (width, height, scale) in p.SCREENS.items():
        out.write_bytes("\\Windows\\QorAnimationStartup.gif", _animation(width, height, scale, False), screen)
        out.write_bytes("\\Windows\\QorAnimationShutdown.gif", _animation(width, height, scale, True), screen)
        head = _welcome_head(max(width, height), scale)
        for dpi in (96, 192):
            out.write("\\Windows\\welcomehead.%d.png" % dpi, head, screen)
