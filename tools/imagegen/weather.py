"""The weather tab's pictures, per screen class: the condition pictures "QH_WEATHER_%02d.png" (today's
tile) and "QH_WEATHER_%02dsmall.png" (the four small tiles) for every icon code, the 23 rain frames
"QH_rainbrush_NN.brn" with their masks in the shell's raw 16-bit format, the location area's bezels,
the tab's icons, the divider lines, the no-data picture and the arrows; and the tab's layout
properties (`properties`) that fit them."""

import struct

import home
import pictures as p
from PIL import Image, ImageFilter

FOLDER = "\\Windows\\Pelara2D"

BIG = 64     # today's condition picture, 240-wide units
SMALL = 32   # a small tile's condition picture
RAIN_FRAMES = 23
RAIN_HEIGHT = 100  # the rain falls over the upper part of the page
ARROW = (16, 10)
LINE = (232, 2)
HALF_LINE = (150, 1)


def raw_bitmap(img):
    """The shell's raw picture: {int32 width, int32 height, uint16 planes 1, uint16 bits 16}, then the
    rows top first in 5-6-5, each padded to four bytes."""
    rgb = img.convert("RGB")
    w, h = rgb.size
    pad = b"\0" * (((w * 2 + 3) & ~3) - w * 2)
    out = bytearray(struct.pack("<iiHH", w, h, 1, 16))
    px = rgb.load()
    for y in range(h):
        for x in range(w):
            r, g, b = px[x, y]
            out += struct.pack("<H", ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
        out += pad
    return bytes(out)


def rain_drops(width, height, s):
    """Fixed drops (x, start y, length, speed, weight) from a small linear congruential sequence."""
    seed = 2626
    drops = []
    for _ in range(60):
        values = []
        for _ in range(5):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            values.append(seed)
        x = values[0] % width
        y0 = -int(values[1] % (height * 2))
        length = (10 + values[2] % 14) * s
        speed = (9 + values[3] % 6) * s
        weight = 1 + values[4] % 2
        drops.append((x, y0, length, speed, weight))
    return drops


def rain_frame(i, width, height, s):
    """Frame i of the rain: slanted streaks falling, thickest in the middle frames, thinning out at
    the end. Returns the picture and its opacity."""
    img = p.new(width, height)
    strength = min(1.0, (i + 1) / 4.0) * (1.0 if i < 17 else max(0.15, (RAIN_FRAMES - i) / 6.0))
    for x, y0, length, speed, weight in rain_drops(width, height, s):
        y = y0 + speed * (i + 6)
        y %= height * 2
        y -= height // 2
        dx = length * 0.25
        a = int(200 * strength)
        w = weight * max(1, s) * 0.6
        p.polygon(img, [(x, y), (x + w, y), (x + w - dx, y + length), (x - dx, y + length)], (200, 225, 255, a))
    img = img.filter(ImageFilter.GaussianBlur(0.3 * s))
    return p.over(img, (0, 0, 0)), p.alpha_mask(img)


def line(w, h, colour):
    img = p.new(w, h)
    band = p.gradient(w, h, [(0, colour + (0,)), (0.2, colour + (200,)), (0.8, colour + (200,)), (1, colour + (0,))],
                      vertical=False)
    img.alpha_composite(band)
    return img


def no_data(size):
    """A cloud with a question mark: no forecast for this city yet."""
    img = p.new(size, size)
    u = size / 48.0
    home.cloud(img, 4 * u, 10 * u, 40 * u, u, (150, 158, 172))
    p.text(img, (24 * u, 28 * u), "?", int(18 * u), (40, 48, 64), bold=True)
    return img


def arrow(w, h, up, pressed):
    img = p.new(w, h)
    colour = (120, 200, 255) if pressed else (220, 228, 240)
    pts = [(w / 2, 1), (w - 1, h - 1), (1, h - 1)] if up else [(1, 1), (w - 1, 1), (w / 2, h - 1)]
    p.polygon(img, pts, colour)
    return img


def bezel(w, h, lit):
    img = p.new(w, h)
    p.rounded_rect(img, (0, 0, w, h), 5, (255, 255, 255, 70 if lit else 36), outline=(255, 255, 255, 90))
    return img


def pictures_for(s):
    """The tab's pictures of the layout's image list, by file name."""
    files = {}
    files["weather_line.png"] = line(LINE[0] * s, LINE[1] * s, (200, 214, 236))
    files["weather_half_line.png"] = line(HALF_LINE[0] * s, max(1, HALF_LINE[1] * s), (200, 214, 236))
    files["weather_nodata.png"] = no_data(48 * s)
    aw, ah = ARROW[0] * s, ARROW[1] * s
    files["weather_up.png"] = arrow(aw, ah, True, False)
    files["weather_up_pressed.png"] = arrow(aw, ah, True, True)
    files["weather_down.png"] = arrow(aw, ah, False, False)
    files["weather_down_pressed.png"] = arrow(aw, ah, False, True)
    return files


def picture_names():
    """The names pictures_for gives, in its order, without drawing them."""
    return ["weather_line.png", "weather_half_line.png", "weather_nodata.png", "weather_up.png",
            "weather_up_pressed.png", "weather_down.png", "weather_down_pressed.png"]


def pair(s, portrait, landscape=None):
    """A rectangle or position pair: the portrait values, then the landscape ones, scaled."""
    values = list(portrait) + list(landscape if landscape is not None else portrait)
    return ",".join(str(v * s) for v in values)


def properties(s, index):
    """(id, value) of the weather tab's layout entry, in 240-wide units; index(name) is a picture's
    image-list index. The page lies below the 28-unit title band."""
    aw, ah = ARROW
    return [
        (2, pair(s, (8, 30, 224, 22))),                  # location touch area: the city line
        (3, pair(s, (16, 112, 208, 40))),                # second hint
        (4, pair(s, (24, 30, 192, 22))),                 # city title
        (5, pair(s, (8, 114, 110, 14))),                 # last update and progress
        (6, pair(s, (16, 64, 208, 44))),                 # first hint
        (8, pair(s, (84, 50, 80, 44))),                  # current temperature
        (9, str(index("weather_down.png"))),
        (10, str(index("weather_down_pressed.png"))),
        (14, pair(s, (4, 96), (4, 96))),                 # down arrow
        (15, pair(s, (4, 58 - ah - 15), (4, 58 - ah - 15))),  # up arrow: its picture lies below its touch area
        (17, pair(s, (14, 52))),                         # today's picture
        (19, pair(s, (168, 56, 64, 18))),                # today's high label and value
        (20, pair(s, (168, 76, 64, 18))),                # today's low label and value
        (27, pair(s, (0, 2, 60, 14))),                   # small tile: day text offset and height
        (29, pair(s, (0, 0, 30, 16))),                   # small tile: temperature texts
        (31, pair(s, (45, 111))),                        # half divider line
        (32, pair(s, (4, 130))),                         # divider line; the small tiles below it
        (33, pair(s, (0, 200, 240, 14))),                # page indicator
        (34, pair(s, (0, 0, 60, 68))),                   # small tile height
        (35, pair(s, (122, 114, 110, 14))),              # status text
        (36, str(index("weather_half_line.png"))),
        (37, str(index("weather_line.png"))),
        (38, pair(s, (84, 94, 150, 16))),                # condition text
        (39, str(index("weather_up.png"))),
        (40, str(index("weather_up_pressed.png"))),
        (41, str(index("weather_nodata.png"))),
        (42, pair(s, (96, 52))),                         # no-data picture
        (43, pair(s, (16, 96, 208, 16))),                # no-data text
        (44, pair(s, (0, 10))),                          # its shift when it needs two lines
    ]


def generate(out):
    for screen, (width, _, s) in p.SCREENS.items():
        for n in home.WEATHER_ICONS:
            out.write("\\Windows\\QH_WEATHER_%02d.png" % n, home.weather_icon(n, BIG * s), screen=screen)
            out.write("\\Windows\\QH_WEATHER_%02dsmall.png" % n, home.weather_icon(n, SMALL * s), screen=screen)
        for name, img in pictures_for(s).items():
            out.write(FOLDER + "\\" + name, img, screen=screen)
        for i in range(RAIN_FRAMES):
            picture, mask = rain_frame(i, width, RAIN_HEIGHT * s, s)
            out.write_bytes("\\Windows\\QH_rainbrush_%02d.brn" % i, raw_bitmap(picture), screen=screen)
            out.write_bytes("\\Windows\\QH_rainbrush_%02d_mask.brn" % i, raw_bitmap(mask), screen=screen)
        import frame  # the frame's layout draws on this module's names

        size = 32 * s
        out.write("\\Windows\\QH_FW_iconweather.png",
                  frame.icon("weather", size, (200, 208, 220), (120, 130, 148)), screen=screen)
        out.write("\\Windows\\QH_FW_iconweatherselected.png",
                  frame.icon("weather", size, (255, 255, 255), (200, 230, 255), glow=True), screen=screen)
    # The location area's bezels keep the sizes their names give.
    out.write("\\Windows\\QH_grand_Location_232x23.png", bezel(232, 23, False))
    out.write("\\Windows\\QH_grand_Location_312x23.png", bezel(312, 23, True))
