"""The shell frame's pictures and its layout file: the tab strip (strip tile, slider, badge,
overlay, backgrounds), the tab icons with their masks and the wallpaper, per screen class, and
"\\windows\\QorHomeSettings.xml" whose rectangles and image indices fit them."""

import math

import home
import pictures as p
import weather
from PIL import Image, ImageFilter

FOLDER = "\\Windows\\Pelara2D"
WALLPAPER = FOLDER + "\\wallpaper.png"

# Tabs of the layout in display order: (element name, glyph, enabled in the file).
TABS = [
    ("Home", "home", 1),
    ("People", "people", 1),
    ("Messaging", "message", 1),
    ("Email", "mail", 1),
    ("Weather", "weather", 1),
    ("Music", "music", 1),
    ("Photo", "photo", 1),
    ("Internet", "globe", 1),
    ("Settings", "gear", 1),
]

ACCENT = (64, 170, 255)
INK = (236, 242, 250)


# ---- Glyphs: drawn on a 64-unit square, white on transparent --------------------------------

def _glyph_shapes(name):
    """Polygons, ellipses and rounded boxes of a glyph as ("kind", data) in 64 units."""
    if name == "home":
        return [("poly", [(32, 8), (58, 30), (51, 30), (51, 56), (13, 56), (13, 30), (6, 30)]),
                ("cut", ("box", (26, 38, 38, 56, 2)))]
    if name == "people":
        return [("ellipse", (22, 8, 42, 28)),
                ("box", (12, 32, 52, 58, 14)),
                ("cut", ("box", (12, 52, 52, 62, 0)))]
    if name == "message":
        return [("box", (6, 10, 58, 44, 10)),
                ("poly", [(16, 40), (30, 40), (14, 56)]),
                ("cut", ("box", (16, 22, 48, 26, 2))),
                ("cut", ("box", (16, 30, 40, 34, 2)))]
    if name == "mail":
        return [("box", (6, 14, 58, 50, 5)),
                ("cut", ("poly", [(9, 18), (55, 18), (32, 36)])),
                ("cut", ("poly", [(9, 47), (25, 31), (32, 37), (39, 31), (55, 47)]))]
    if name == "weather":
        rays = []
        for k in range(8):
            a = k * math.pi / 4
            cx, cy = 24, 24
            rays.append(("poly", [(cx + 13 * math.cos(a - 0.18), cy + 13 * math.sin(a - 0.18)),
                                  (cx + 21 * math.cos(a), cy + 21 * math.sin(a)),
                                  (cx + 13 * math.cos(a + 0.18), cy + 13 * math.sin(a + 0.18))]))
        return rays + [("ellipse", (13, 13, 35, 35)),
                       ("ellipse", (26, 30, 46, 50)), ("ellipse", (38, 34, 58, 54)),
                       ("box", (22, 40, 58, 56, 8))]
    if name == "music":
        return [("ellipse", (8, 40, 26, 56)), ("ellipse", (36, 34, 54, 50)),
                ("box", (21, 12, 26, 50, 1)), ("box", (49, 6, 54, 44, 1)),
                ("poly", [(21, 12), (54, 6), (54, 16), (21, 22)])]
    if name == "photo":
        return [("box", (6, 16, 58, 54, 7)), ("box", (20, 9, 36, 18, 3)),
                ("cut", ("ellipse", (20, 23, 44, 47))), ("ellipse", (25, 28, 39, 42))]
    if name == "globe":
        return [("ellipse", (8, 8, 56, 56)),
                ("cut", ("ellipse", (12, 12, 52, 52))),
                ("ellipse", (22, 8, 42, 56)), ("cut", ("ellipse", (26, 12, 38, 52))),
                ("box", (30, 8, 34, 56, 0)), ("box", (8, 30, 56, 34, 0)),
                ("box", (12, 19, 52, 22, 0)), ("box", (12, 42, 52, 45, 0))]
    if name == "gear":
        teeth = []
        for k in range(8):
            a = k * math.pi / 4
            cx = cy = 32
            teeth.append(("poly", [(cx + 18 * math.cos(a - 0.3), cy + 18 * math.sin(a - 0.3)),
                                   (cx + 27 * math.cos(a - 0.2), cy + 27 * math.sin(a - 0.2)),
                                   (cx + 27 * math.cos(a + 0.2), cy + 27 * math.sin(a + 0.2)),
                                   (cx + 18 * math.cos(a + 0.3), cy + 18 * math.sin(a + 0.3))]))
        return teeth + [("ellipse", (11, 11, 53, 53)), ("cut", ("ellipse", (23, 23, 41, 41)))]
    raise ValueError(name)


def _shape_mask(size, kind, data):
    u = size / 64.0
    if kind == "poly":
        return p.polygon_mask(size, size, [(x * u, y * u) for x, y in data])
    if kind == "ellipse":
        x0, y0, x1, y1 = data
        return p.ellipse_mask(size, size, (x0 * u, y0 * u, x1 * u, y1 * u))
    if kind == "box":
        x0, y0, x1, y1, r = data
        return p.rounded_mask(size, size, (x0 * u, y0 * u, x1 * u, y1 * u), r * u)
    raise ValueError(kind)


def glyph_mask(name, size):
    """The glyph's coverage (L) at size x size pixels."""
    from PIL import ImageChops
    mask = Image.new("L", (size, size), 0)
    for kind, data in _glyph_shapes(name):
        if kind == "cut":
            mask = ImageChops.subtract(mask, _shape_mask(size, *data))
        else:
            mask = ImageChops.lighter(mask, _shape_mask(size, kind, data))
    return mask


def icon(name, size, top, bottom, glow=False):
    """A glyph filled with a vertical gradient, with a soft dark outline (and a glow when lit)."""
    mask = glyph_mask(name, size)
    img = p.new(size, size)
    halo = mask.filter(ImageFilter.GaussianBlur(max(1, size / 24)))
    p.paint(img, halo.point(lambda v: v * 150 // 255), (0, 20, 50) if not glow else (40, 150, 255))
    p.paint(img, mask, p.gradient(size, size, [(0, top), (1, bottom)]))
    return img


def masked(img, background=(0, 0, 0)):
    """The picture on black and its mask (white covers), the form the strip's blits take."""
    return p.over(img, background), p.alpha_mask(img)


# ---- The strip's pictures ------------------------------------------------------------------------

def strip_tile(pitch, height):
    """One tab cell of the icon strip: brushed dark metal with a thin groove at the cell's edge."""
    img = p.gradient(pitch, height, [(0, (58, 64, 74)), (0.08, (40, 45, 54)), (0.55, (22, 25, 31)),
                                     (1, (12, 14, 18))])
    groove = p.new(pitch, height)
    p.paint(groove, p.rounded_mask(pitch, height, (pitch - 1, height * 0.18, pitch, height * 0.82), 0),
            (0, 0, 0, 120))
    p.paint(groove, p.rounded_mask(pitch, height, (0, height * 0.18, 1, height * 0.82), 0), (255, 255, 255, 22))
    img.alpha_composite(groove)
    return img.convert("RGB")


def slider(width, height, s):
    """The highlight under the current tab: a lit glass pane."""
    img = p.new(width, height)
    box = (2 * s, 3 * s, width - 2 * s, height - 2 * s)
    glow = p.rounded_mask(width, height, box, 8 * s).filter(ImageFilter.GaussianBlur(2 * s))
    p.paint(img, glow, (60, 160, 255, 170))
    p.rounded_rect(img, box, 8 * s, p.gradient(width, height, [(0, (120, 200, 255)), (0.5, (30, 120, 220)),
                                                                 (1, (10, 60, 150))]),
                   outline=(190, 230, 255, 200), width=max(1, s))
    p.gloss(img, box, 8 * s, strength=110)
    return img


def badge(size, s):
    img = p.new(size, size)
    p.ellipse(img, (1, 1, size - 1, size - 1), (255, 255, 255))
    p.ellipse(img, (1 + 1.5 * s, 1 + 1.5 * s, size - 1 - 1.5 * s, size - 1 - 1.5 * s),
              p.gradient(size, size, [(0, (255, 110, 90)), (1, (200, 20, 20))]))
    return img


def overlay(width, height, title_height, s):
    """Drawn over every background: the title band's sheen and a fine line under it."""
    img = p.new(width, height)
    band = p.gradient(width, title_height, [(0, (255, 255, 255, 38)), (1, (255, 255, 255, 0))])
    img.paste(band, (0, 0))
    line = p.new(width, max(1, s), (255, 255, 255, 24))
    img.paste(line, (0, title_height - max(1, s)))
    return img


def background(width, height, title_height, pressed=False):
    """Behind every tab but Home: deep blue, lighter towards the top."""
    stops = [(0, (36, 62, 100)), (0.45, (18, 32, 58)), (1, (6, 10, 20))]
    if pressed:
        stops = [(0, (52, 92, 150)), (0.45, (28, 52, 92)), (1, (10, 18, 36))]
    img = p.gradient(width, height, stops)
    shine = p.new(width, height)
    p.ellipse(shine, (-width * 0.4, -height * 0.35, width * 1.1, height * 0.45), (120, 170, 255, 26))
    img.alpha_composite(shine)
    return img.convert("RGB")


def wallpaper(width, height):
    """The Home tab's default wallpaper: a night sky over soft hills."""
    img = p.gradient(width, height, [(0, (10, 24, 60)), (0.55, (40, 70, 130)), (0.8, (90, 110, 160)),
                                     (1, (30, 40, 70))])
    glow = p.new(width, height)
    p.ellipse(glow, (width * 0.1, height * 0.42, width * 0.9, height * 0.95), (150, 180, 255, 60))
    img.alpha_composite(glow.filter(ImageFilter.GaussianBlur(width / 12)))
    # Stars: fixed positions from a small linear congruential sequence, so every run is the same.
    seed = 12345
    stars = p.new(width, height)
    for _ in range(70):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        x = seed % width
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        y = seed % int(height * 0.55)
        r = 0.6 + (seed % 3) * 0.45 * width / 240
        p.ellipse(stars, (x - r, y - r, x + r, y + r), (255, 255, 255, 120 + seed % 120))
    img.alpha_composite(stars)
    hills = p.new(width, height)
    far = [(0, height * 0.78)]
    near = [(0, height * 0.9)]
    for i in range(0, 41):
        x = width * i / 40
        far.append((x, height * (0.74 + 0.04 * math.sin(i / 40 * 2 * math.pi * 1.3 + 0.8))))
        near.append((x, height * (0.86 + 0.05 * math.sin(i / 40 * 2 * math.pi * 0.9 + 2.1))))
    p.polygon(hills, far + [(width, height), (0, height)], (20, 34, 70, 235))
    p.polygon(hills, near + [(width, height), (0, height)], (8, 14, 32, 255))
    img.alpha_composite(hills)
    return img.convert("RGB")


# ---- The layout --------------------------------------------------------------------------------

# The platform's task bar above the shell's window, and the menu bar with the soft keys over the
# bottom of the window: the frame lies between them.
TASK_BAR = 26
MENU_BAR = 26


class Geometry:
    """Every rectangle of the strip for one screen class, portrait and landscape: the frame is the
    work area below the task bar, less the menu bar at its bottom."""

    def __init__(self, width, height, s):
        self.s = s
        bars = (TASK_BAR + MENU_BAR) * s
        self.sizes = [(width, height - bars), (height, width - bars)]
        self.bar_h = 52 * s
        self.strip_h = 50 * s
        self.title_h = 28 * s
        self.pitch = 48 * s
        self.slider = (60 * s, 50 * s)
        self.icon = 32 * s
        self.big = 96 * s
        self.badge = 20 * s

    def frame(self, o):
        w, h = self.sizes[o]
        return (0, 0, w, h)

    def widget_area(self, o):
        w, h = self.sizes[o]
        return (0, 0, w, h - self.bar_h)

    def title(self, o):
        w, _ = self.sizes[o]
        return (0, 0, w, self.title_h)

    def bar(self, o):
        w, h = self.sizes[o]
        return (0, h - self.bar_h, w, self.bar_h)


# Kept as PNG: the overlay (its alpha), the large backgrounds and the big icons (their size on disk).
PNG_PICTURES = ("overlay.png", "background.png", "background_land.png", "pressed.png", "pressed_land.png")


def stored(name):
    """The file a picture is kept in: the small opaque ones as BMP, which the shell reads fastest
    at start-up (the tab icons are decoded one by one before the first frame)."""
    return name if name in PNG_PICTURES or "_big" in name else name[:-4] + ".bmp"


def ints(*values):
    return ",".join(str(int(v)) for v in values)


def layout_xml(g, images, tab_images):
    s = g.s
    portrait, landscape = g.frame(0), g.frame(1)
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             '<QorHome portrait="%s" landscape="%s">' % (ints(*portrait), ints(*landscape)),
             '  <ImageList path="%s">' % FOLDER]
    for index, name in enumerate(images):
        lines.append('    <Image index="%d" name="%s"/>' % (index, stored(name)))
    # The home tab's pictures follow the frame's (home.py draws them).
    home_names = home.picture_names()
    for offset, name in enumerate(home_names):
        lines.append('    <Image index="%d" name="%s"/>' % (len(images) + offset, name))
    # Then the weather tab's (weather.py draws them).
    weather_base = len(images) + len(home_names)
    weather_names = weather.picture_names()
    for offset, name in enumerate(weather_names):
        lines.append('    <Image index="%d" name="%s"/>' % (weather_base + offset, name))
    lines.append("  </ImageList>")
    lines.append("  <Tabs>")
    for (name, _, enabled), base in zip(TABS, tab_images):
        lines.append('    <%s enable="%d" tab_bg_icon="%s" tab_icon="%s" big_icon="%s"/>' % (
            name, enabled, ints(base + 2, base + 3), ints(base, base + 1), ints(base + 4, base + 5)))
    lines.append("  </Tabs>")
    sw, sh = g.slider
    props = [
        (0, ints(*g.widget_area(0), *g.widget_area(1))),
        (1, ints(*g.title(0), *g.title(1))),
        (2, ints(*g.bar(0), *g.bar(1))),
        (3, ints(g.pitch, g.pitch)),
        (4, ints(images.index("strip_tile.png"))),
        (5, ints(images.index("slider.png"), images.index("slider_mask.png"),
                 images.index("slider.png"), images.index("slider_mask.png"))),
        (6, ints(0, 0, sw, g.bar_h, 0, 0, sw, g.bar_h)),
        (7, ints(images.index("overlay.png"))),
        (8, ints(g.widget_area(0)[3] // 2 - g.big // 2 - 10 * s, g.widget_area(1)[3] // 2 - g.big // 2 - 10 * s)),
        (9, ints(0, g.widget_area(0)[3] // 2 + g.big // 2, g.sizes[0][0], 30 * s,
                 0, g.widget_area(1)[3] // 2 + g.big // 2, g.sizes[1][0], 30 * s)),
        (10, ints(0, 0)),
        (11, ints(images.index("background.png"), images.index("background_land.png"))),
        (12, ints(images.index("badge.png"), images.index("badge_mask.png"))),
        (13, ints(g.pitch - g.badge - 2 * s, 3 * s, g.pitch - g.badge - 2 * s, 3 * s)),
        (14, ints(sw - g.badge - 2 * s, 2 * s, sw - g.badge - 2 * s, 2 * s)),
        (15, ints(g.pitch - g.badge - 2 * s, 3 * s, g.badge, g.badge,
                  g.pitch - g.badge - 2 * s, 3 * s, g.badge, g.badge)),
        (16, ints(sw - g.badge - 2 * s, 2 * s, g.badge, g.badge, sw - g.badge - 2 * s, 2 * s, g.badge, g.badge)),
        (17, ints(images.index("pressed.png"), images.index("pressed_land.png"))),
    ]
    lines.append("  <WidgetProperty>")
    lines.append("    <TabWidget>")
    for pid, value in props:
        lines.append('      <Property id="%d" value="%s"/>' % (pid, value))
    lines.append("    </TabWidget>")
    lines.append("    <Home>")
    for pid, value in home.properties(s, lambda name: len(images) + home_names.index(name)):
        lines.append('      <Property id="%d" value="%s"/>' % (pid, value))
    lines.append("    </Home>")
    lines.append("    <Weather>")
    for pid, value in weather.properties(s, lambda name: weather_base + weather_names.index(name)):
        lines.append('      <Property id="%d" value="%s"/>' % (pid, value))
    lines.append("    </Weather>")
    lines.append("  </WidgetProperty>")
    lines.append("</QorHome>")
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


def generate(out):
    for screen, (width, height, s) in p.SCREENS.items():
        g = Geometry(width, height, s)
        files = {}
        files["strip_tile.png"] = strip_tile(g.pitch, g.strip_h)
        sl = slider(*g.slider, s)
        files["slider.png"], files["slider_mask.png"] = masked(sl)
        files["overlay.png"] = overlay(g.sizes[0][0] if g.sizes[0][0] > g.sizes[1][0] else g.sizes[1][0],
                                       g.title_h, g.title_h, s)
        wa, wl = g.widget_area(0), g.widget_area(1)
        files["background.png"] = background(wa[2], wa[3], g.title_h)
        files["background_land.png"] = background(wl[2], wl[3], g.title_h)
        files["pressed.png"] = background(wa[2], wa[3], g.title_h, pressed=True)
        files["pressed_land.png"] = background(wl[2], wl[3], g.title_h, pressed=True)
        files["badge.png"], files["badge_mask.png"] = masked(badge(g.badge, s))
        images = list(files)
        tab_images = []
        for name, glyph, _ in TABS:
            base = len(images)
            tab_images.append(base)
            lit = icon(glyph, g.icon, (255, 255, 255), (200, 230, 255), glow=True)
            dim = icon(glyph, g.icon, (200, 208, 220), (120, 130, 148))
            big = icon(glyph, g.big, (255, 255, 255), (160, 210, 255), glow=True)
            for suffix, img in (("", lit), ("_strip", dim), ("_big", big)):
                picture, mask = masked(img)
                key = "tab_%s%s.png" % (glyph, suffix)
                files[key] = picture
                files[key.replace(".png", "_mask.png")] = mask
                images += [key, key.replace(".png", "_mask.png")]
        for key, img in files.items():
            out.write(FOLDER + "\\" + stored(key), img, screen=screen)
        out.write(WALLPAPER, wallpaper(*g.sizes[0]), screen=screen)
        out.write_bytes("\\Windows\\QorHomeSettings.xml", layout_xml(g, images, tab_images), screen=screen)
