"""The project's one picture generator: drawing helpers over Pillow.

Every picture of the default image is drawn here, never taken from elsewhere. A script beside this
module (one per part of the system, e.g. frame.py) defines generate(out) and draws through these
helpers; `run` calls every script and writes the files into device/. Drawing is deterministic, so a
second run writes the same bytes.
"""

import io
import os
import struct

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

# Screen classes of `handset init`: (width, height) in portrait and the scale of a 240-wide design.
SCREENS = {
    "240x320": (240, 320, 1),
    "480x640": (480, 640, 2),
    "480x800": (480, 800, 2),
}

# Drawn larger, then reduced: the edges come out antialiased.
SUPERSAMPLE = 4

_FONT_FILES = {
    ("sans", False): "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    ("sans", True): "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    ("condensed", False): "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
    ("condensed", True): "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
    ("liberation", False): "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    ("liberation", True): "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
}


def rgba(color, alpha=255):
    """(r, g, b) or (r, g, b, a) or 0xRRGGBB as an RGBA tuple."""
    if isinstance(color, int):
        return ((color >> 16) & 255, (color >> 8) & 255, color & 255, alpha)
    if len(color) == 3:
        return (color[0], color[1], color[2], alpha)
    return tuple(color)


def new(width, height, color=(0, 0, 0, 0)):
    """A transparent (or filled) RGBA picture."""
    return Image.new("RGBA", (width, height), rgba(color))


def font(size, bold=False, face="sans"):
    return ImageFont.truetype(_FONT_FILES[(face, bold)], size)


def mix(a, b, t):
    """Colour between a (t = 0) and b (t = 1)."""
    a, b = rgba(a), rgba(b)
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(4))


def gradient(width, height, stops, vertical=True):
    """A picture filled with a linear gradient through stops [(position 0..1, colour), ...]."""
    stops = [(p, rgba(c)) for p, c in stops]
    length = height if vertical else width
    line = []
    for i in range(length):
        t = i / max(1, length - 1)
        for k in range(len(stops) - 1):
            p0, c0 = stops[k]
            p1, c1 = stops[k + 1]
            if t <= p1 or k == len(stops) - 2:
                u = 0 if p1 == p0 else min(1, max(0, (t - p0) / (p1 - p0)))
                line.append(mix(c0, c1, u))
                break
    # One line of the gradient, stretched across without filtering.
    line_img = new(1, length) if vertical else new(length, 1)
    line_img.putdata(line)
    img = line_img.resize((width, height), Image.NEAREST)
    return img


def _shape(width, height, draw_fn):
    """Coverage mask of a shape drawn at SUPERSAMPLE times the size, reduced with a box filter."""
    s = SUPERSAMPLE
    mask = Image.new("L", (width * s, height * s), 0)
    draw_fn(ImageDraw.Draw(mask), s)
    return mask.resize((width, height), Image.BOX)


def rounded_mask(width, height, box, radius):
    x0, y0, x1, y1 = box
    return _shape(width, height, lambda d, s: d.rounded_rectangle(
        (x0 * s, y0 * s, x1 * s - 1, y1 * s - 1), radius=radius * s, fill=255))


def ellipse_mask(width, height, box):
    x0, y0, x1, y1 = box
    return _shape(width, height, lambda d, s: d.ellipse((x0 * s, y0 * s, x1 * s - 1, y1 * s - 1), fill=255))


def polygon_mask(width, height, points):
    return _shape(width, height, lambda d, s: d.polygon([(x * s, y * s) for x, y in points], fill=255))


def paint(img, mask, fill):
    """Composites fill (a colour or a picture of img's size) over img where mask covers."""
    layer = fill if isinstance(fill, Image.Image) else new(img.width, img.height, fill)
    coverage = Image.new("L", img.size, 0)
    coverage.paste(mask, (0, 0))
    if layer.mode == "RGBA":
        # The layer's own alpha multiplies the mask.
        coverage = _multiply(coverage, layer.getchannel("A"))
    src = layer.copy()
    src.putalpha(coverage)
    img.alpha_composite(src)
    return img


def _multiply(a, b):
    return ImageChops.multiply(a, b)


def rounded_rect(img, box, radius, fill, outline=None, width=1):
    """An antialiased rounded rectangle; fill is a colour or a picture of img's size."""
    paint(img, rounded_mask(img.width, img.height, box, radius), fill)
    if outline is not None:
        x0, y0, x1, y1 = box
        outer = rounded_mask(img.width, img.height, box, radius)
        inner = rounded_mask(img.width, img.height, (x0 + width, y0 + width, x1 - width, y1 - width),
                             max(0, radius - width))
        ring = ImageChops.subtract(outer, inner)
        paint(img, ring, outline)
    return img


def ellipse(img, box, fill):
    return paint(img, ellipse_mask(img.width, img.height, box), fill)


def polygon(img, points, fill):
    return paint(img, polygon_mask(img.width, img.height, points), fill)


def text(img, xy, string, size, color, bold=False, face="sans", anchor="mm"):
    """Text at xy; anchor as Pillow's ("mm" centres it)."""
    layer = new(img.width, img.height)
    ImageDraw.Draw(layer).text(xy, string, font=font(size, bold, face), fill=rgba(color), anchor=anchor)
    img.alpha_composite(layer)
    return img


def shadow(img, mask, offset=(0, 1), blur=2, alpha=110):
    """A soft shadow of mask under what is drawn next."""
    m = Image.new("L", img.size, 0)
    m.paste(mask, offset)
    m = m.filter(ImageFilter.GaussianBlur(blur))
    m = m.point(lambda v: v * alpha // 255)
    return paint(img, m, (0, 0, 0, 255))


def gloss(img, box, radius, strength=90):
    """The light band over the upper half of a glossy button."""
    x0, y0, x1, y1 = box
    mid = y0 + (y1 - y0) // 2
    band = gradient(img.width, img.height, [(0, (255, 255, 255, strength)), (1, (255, 255, 255, 10))])
    mask = rounded_mask(img.width, img.height, (x0 + 1, y0 + 1, x1 - 1, mid), max(0, radius - 1))
    return paint(img, mask, band)


def alpha_mask(img):
    """The picture's alpha as an opaque grey picture (white covers), for masked blits."""
    a = img.getchannel("A")
    return Image.merge("RGB", (a, a, a))


def over(img, background):
    """img composited over an opaque background colour: an RGB picture."""
    base = new(img.width, img.height, rgba(background))
    base.alpha_composite(img)
    return base.convert("RGB")


def strip(pictures):
    """Pictures of one size side by side (the blocks of a multi-state image)."""
    w, h = pictures[0].size
    out = new(w * len(pictures), h)
    for i, p in enumerate(pictures):
        out.paste(p, (i * w, 0))
    return out


def stack(pictures):
    """Pictures of one size one below the other."""
    w, h = pictures[0].size
    out = new(w, h * len(pictures))
    for i, p in enumerate(pictures):
        out.paste(p, (0, i * h))
    return out


def png_bytes(img):
    buf = io.BytesIO()
    img.save(buf, "PNG", optimize=True)
    return buf.getvalue()


def bmp_bytes(img, bits=24):
    """A bottom-up BMP of 24 bits, or of 16 bits in 5-6-5 with bit-field masks."""
    rgb = img.convert("RGB")
    w, h = rgb.size
    if bits == 24:
        buf = io.BytesIO()
        rgb.save(buf, "BMP")
        return buf.getvalue()
    if bits != 16:
        raise ValueError("bits must be 16 or 24")
    stride = (w * 2 + 3) & ~3
    rows = []
    px = rgb.load()
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            r, g, b = px[x, y]
            row += struct.pack("<H", ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 16, 3, len(data), 2835, 2835, 0, 0)
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    offset = 14 + len(header) + len(masks)
    return struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset) + header + masks + data


def ico_bytes(images):
    """An icon file of 32-bit entries (alpha kept, an AND mask clear where the picture is)."""
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for img in images:
        rgba_img = img.convert("RGBA")
        w, h = rgba_img.size
        px = rgba_img.load()
        pixels = bytearray()
        mask_stride = (w + 31) // 32 * 4
        mask = bytearray()
        for y in range(h - 1, -1, -1):
            row_mask = bytearray(mask_stride)
            for x in range(w):
                r, g, b, a = px[x, y]
                pixels += bytes((b, g, r, a))
                if a == 0:
                    row_mask[x // 8] |= 0x80 >> (x % 8)
            mask += row_mask
        info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
        blob = info + bytes(pixels) + bytes(mask)
        entries.append(struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(blobs)


class Output:
    """Where a script's pictures go: device/ paths below the image, per screen class or shared."""

    def __init__(self, device_dir):
        self.device_dir = device_dir
        self.written = []

    def _path(self, screen, ce_path):
        rel = ce_path.lstrip("\\").replace("\\", "/")
        base = self.device_dir if screen is None else os.path.join(self.device_dir, "screens", screen)
        return os.path.join(base, "fs", rel)

    def write_bytes(self, ce_path, data, screen=None):
        """Writes a file that belongs with the pictures (a layout naming them) at the CE path."""
        path = self._path(screen, ce_path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        self.written.append(path)

    def write_image_file(self, rel_path, data):
        """Writes a file of the image outside the phone's file system (e.g. "standins/forecast.txt")."""
        path = os.path.join(self.device_dir, rel_path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        self.written.append(path)

    def write(self, ce_path, img, screen=None, kind=None, bits=24):
        """Writes img at the CE path (e.g. "\\Windows\\tab_home.png"), for one screen class or all."""
        kind = kind or os.path.splitext(ce_path)[1].lstrip(".").lower()
        data = png_bytes(img) if kind == "png" else bmp_bytes(img, bits)
        path = self._path(screen, ce_path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        self.written.append(path)
