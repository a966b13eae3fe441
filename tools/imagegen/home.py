"""The home tab's pictures, per screen class: the flip clock's cards, digits and the 170 flip frames
with their fixed names, the AM and PM marks, the clock backdrop, the alarm, calendar and missed-call
marks, the weather pictures "QH_WEATHER_HOME_%02d.png", the analog clock's hands, and the home
tab's layout properties (`properties`) that fit them."""

import math

import pictures as p
from PIL import Image, ImageChops, ImageFilter

FOLDER = "\\Windows\\Pelara2D"

# The 240-wide design; every length below is multiplied by the screen's scale.
CARD = (92, 80)
HOUR_CARD = (24, 26)
MINUTE_CARD = (120, 26)
DIGIT = (40, 64)
DIGIT_Y = 8          # digits' top inside the card
DIGIT_X = (6, 46)    # tens and units inside the card
CARD_TOP = (56, 60, 68)
CARD_BOTTOM = (30, 33, 40)
INK = (244, 246, 250)

# Weather icon numbers of the forecast service (1 to 44, some unused).
WEATHER_ICONS = [n for n in range(1, 45) if n not in (9, 10, 27, 28)]


def card_body(w, h, s, fold=1.0):
    """One card: dark rounded plastic with a hinge line across the middle. fold < 1 draws the upper
    flap folded down by that share of its height (the moving part of a flip)."""
    img = p.new(w, h)
    r = 7 * s
    shadow_mask = p.rounded_mask(w, h, (1, 2, w - 1, h), r)
    p.shadow(img, shadow_mask, offset=(0, s), blur=2 * s, alpha=120)
    body = p.gradient(w, h, [(0, CARD_TOP), (0.49, CARD_BOTTOM), (0.51, (22, 24, 30)), (1, (40, 43, 52))])
    p.rounded_rect(img, (1, 1, w - 1, h - 2), r, body, outline=(90, 96, 110, 200), width=max(1, s // 2 or 1))
    mid = h // 2
    hinge = p.new(w, max(1, s), (0, 0, 0, 200))
    img.alpha_composite(hinge, (0, mid))
    p.gloss(img, (1, 1, w - 1, mid), r, strength=40)
    if fold < 1.0:
        # The falling flap: the upper half squeezed towards the hinge, darker as it turns.
        flap_h = max(1, int(round(mid * fold)))
        upper = img.crop((0, 0, w, mid)).resize((w, flap_h), Image.BILINEAR)
        shade = p.new(w, flap_h, (0, 0, 0, int(120 * (1 - fold))))
        upper.alpha_composite(shade)
        img.paste(p.new(w, mid), (0, 0))
        img.alpha_composite(upper, (0, mid - flap_h))
    return img


def digit_picture(d, w, h, s):
    img = p.new(w, h)
    p.text(img, (w / 2, h / 2 + s), str(d), int(h * 0.92), INK, bold=True, face="condensed")
    return img


def flip_piece(d, s, f, leaving):
    """The leaving digit's picture in frame f (its upper half folds away over frames 1 to 7) or the
    arriving digit's (its upper half is uncovered from frame 3, its lower half falls into place), as a
    full-card-height picture of one digit column."""
    cw, ch = CARD[0] * s, CARD[1] * s
    dw, dh = DIGIT[0] * s, DIGIT[1] * s
    glyph = digit_picture(d, dw, dh, s)
    column = p.new(dw, ch)
    column.alpha_composite(glyph, (0, DIGIT_Y * s))
    mid = ch // 2
    out = p.new(dw, ch)
    upper = column.crop((0, 0, dw, mid))
    lower = column.crop((0, mid, dw, ch))
    if leaving:
        fold = max(0.0, 1 - f / 7.0)
        out.alpha_composite(lower, (0, mid))
        if fold > 0:
            fh = max(1, int(round(mid * fold)))
            out.alpha_composite(upper.resize((dw, fh), Image.BILINEAR), (0, mid - fh))
    else:
        out.alpha_composite(upper, (0, 0))
        unfold = min(1.0, max(0.0, (f - 3) / 6.0))
        if unfold > 0:
            fh = max(1, int(round((ch - mid) * unfold)))
            out.alpha_composite(lower.resize((dw, fh), Image.BILINEAR), (0, mid))
    return out


def ampm(text, s, f=0):
    w, h = 22 * s, 12 * s
    img = p.new(w, h)
    p.text(img, (w / 2, h / 2), text, 8 * s, (200, 206, 216), bold=True)
    return img


def ampm_frame(text, s, f):
    """The mark on the card's lower left corner, card-sized, for frame f."""
    img = p.new(CARD[0] * s, CARD[1] * s)
    mark = ampm(text, s)
    img.alpha_composite(mark, (4 * s, CARD[1] * s - 14 * s))
    return img


def bell(size, lit):
    img = p.new(size, size)
    c = (255, 214, 90) if lit else (150, 156, 166)
    u = size / 16.0
    p.polygon(img, [(8 * u, 1.5 * u), (12 * u, 4 * u), (12.5 * u, 10 * u), (14.5 * u, 12.5 * u),
                    (1.5 * u, 12.5 * u), (3.5 * u, 10 * u), (4 * u, 4 * u)], c)
    p.ellipse(img, (6.3 * u, 12 * u, 9.7 * u, 15.2 * u), c)
    if not lit:
        p.polygon(img, [(2 * u, 1 * u), (3.2 * u, 1 * u), (14.5 * u, 14.5 * u), (13.3 * u, 14.5 * u)], (220, 80, 70))
    return img


def calendar_icon(size):
    img = p.new(size, size)
    u = size / 32.0
    p.rounded_rect(img, (2 * u, 4 * u, 30 * u, 30 * u), 4 * u, (245, 245, 248))
    p.rounded_rect(img, (2 * u, 4 * u, 30 * u, 12 * u), 4 * u, (210, 60, 55))
    for i in range(3):
        for j in range(3):
            x, y = 7 * u + i * 7 * u, 15 * u + j * 5 * u
            p.rounded_rect(img, (x, y, x + 4 * u, y + 3 * u), u, (160, 166, 176))
    return img


def missed_call_icon(size):
    img = p.new(size, size)
    u = size / 32.0
    p.ellipse(img, (2 * u, 2 * u, 30 * u, 30 * u), (200, 40, 40))
    p.polygon(img, [(9 * u, 10 * u), (14 * u, 9 * u), (16 * u, 14 * u), (13 * u, 16 * u), (17 * u, 21 * u),
                    (20 * u, 19 * u), (24 * u, 22 * u), (22 * u, 25 * u), (16 * u, 24 * u), (9 * u, 16 * u)],
              (255, 255, 255))
    return img


def backdrop(s):
    """A soft dark pane behind the cards and the weather line."""
    w, h = 232 * s, 154 * s
    img = p.new(w, h)
    mask = p.rounded_mask(w, h, (0, 0, w, h), 14 * s).filter(ImageFilter.GaussianBlur(3 * s))
    p.paint(img, mask.point(lambda v: v * 96 // 255), (4, 8, 20))
    return img


def sun(img, cx, cy, r, u):
    for k in range(8):
        a = k * math.pi / 4
        p.polygon(img, [(cx + (r + 2 * u) * math.cos(a - 0.2), cy + (r + 2 * u) * math.sin(a - 0.2)),
                        (cx + (r + 7 * u) * math.cos(a), cy + (r + 7 * u) * math.sin(a)),
                        (cx + (r + 2 * u) * math.cos(a + 0.2), cy + (r + 2 * u) * math.sin(a + 0.2))],
                  (255, 200, 60))
    p.ellipse(img, (cx - r, cy - r, cx + r, cy + r), p.gradient(img.width, img.height,
                                                                [(0, (255, 236, 120)), (1, (255, 170, 30))]))


def moon(img, cx, cy, r):
    p.ellipse(img, (cx - r, cy - r, cx + r, cy + r), (235, 238, 250))
    p.ellipse(img, (cx - r * 0.4, cy - r * 1.1, cx + r * 1.4, cy + r * 0.7), (0, 0, 0, 0))
    # The bite: cut it out of what was drawn.
    cut = p.ellipse_mask(img.width, img.height, (cx - r * 0.4, cy - r * 1.1, cx + r * 1.4, cy + r * 0.7))
    a = ImageChops.subtract(img.getchannel("A"), cut)
    img.putalpha(a)


def cloud(img, x, y, w, u, colour):
    h = w * 0.55
    p.ellipse(img, (x + w * 0.1, y + h * 0.3, x + w * 0.5, y + h), colour)
    p.ellipse(img, (x + w * 0.3, y, x + w * 0.8, y + h * 0.85), colour)
    p.ellipse(img, (x + w * 0.55, y + h * 0.35, x + w, y + h), colour)
    p.rounded_rect(img, (x + w * 0.25, y + h * 0.55, x + w * 0.85, y + h), h * 0.2, colour)


def weather_icon(n, size):
    """A picture for the forecast service's icon number n."""
    img = p.new(size, size)
    u = size / 48.0
    night = n >= 33
    sunny = n in (1, 2, 3, 4, 5, 6, 13, 14, 16, 17, 20, 21, 23, 30, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
                  44)
    cloudy = n not in (1, 30, 31, 32, 33)
    if sunny or n in (30, 31, 32):
        if night:
            moon(img, 18 * u, 16 * u, 10 * u)
        else:
            sun(img, 18 * u, 17 * u, 9 * u, u)
    if cloudy:
        grey = (230, 234, 242) if n in (2, 3, 4, 5, 6, 34, 35, 36, 37, 38) else (170, 178, 192)
        cloud(img, 8 * u, 16 * u, 36 * u, u, grey)
    rain = n in (12, 13, 14, 18, 39, 40, 26, 29)
    snow = n in (19, 20, 21, 22, 23, 24, 29, 43, 44)
    storm = n in (15, 16, 17, 41, 42)
    if rain:
        for i in range(4):
            x = 14 * u + i * 6 * u
            p.polygon(img, [(x, 38 * u), (x + 2 * u, 38 * u), (x - 1 * u, 46 * u), (x - 3 * u, 46 * u)], (80, 160, 255))
    if snow:
        for i in range(3):
            x = 16 * u + i * 8 * u
            p.ellipse(img, (x - 2 * u, 39 * u, x + 2 * u, 43 * u), (255, 255, 255))
    if storm:
        p.polygon(img, [(24 * u, 34 * u), (30 * u, 34 * u), (26 * u, 40 * u), (31 * u, 40 * u), (21 * u, 48 * u),
                        (24 * u, 41 * u), (20 * u, 41 * u)], (255, 220, 40))
    if n in (7, 8, 11):
        for i in range(3):
            y = 38 * u + i * 3.5 * u
            p.rounded_rect(img, (10 * u, y, 40 * u, y + 1.8 * u), u, (200, 206, 216, 200))
    return img


def hand(width, length, colour):
    """A hand picture and its mask: upright, the tip in row 0, colour in 5-6-5 range."""
    img = p.new(width, length, colour)
    mask = Image.new("RGB", (width, length), (0, 0, 0))
    px = mask.load()
    for y in range(length):
        for x in range(width):
            edge = min(x, width - 1 - x)
            v = 255 if edge >= 1 or width <= 3 else 140
            if y < 3:
                v = v * (y + 1) // 4
            px[x, y] = (v, v, v)
    return img.convert("RGB"), mask


def cap(size, colour):
    img = p.new(size, size)
    p.ellipse(img, (0, 0, size, size), colour)
    return p.over(img, (0, 0, 0)), p.alpha_mask(img)


def rect(s, x, y, w, h):
    return ",".join(str(v * s) for v in (x, y, x + w, y + h))


def point(s, x, y):
    return "%d,%d" % (x * s, y * s)


def pictures_for(s):
    """The home tab's pictures of the layout's image list, by file name."""
    files = {}
    files["home_backdrop.png"] = backdrop(s)
    files["home_card.png"] = card_body(CARD[0] * s, CARD[1] * s, s)
    for d in range(10):
        files["home_digit_%d.png" % d] = digit_picture(d, DIGIT[0] * s, DIGIT[1] * s, s)
    files["home_am.png"] = ampm("AM", s)
    files["home_pm.png"] = ampm("PM", s)
    files["home_alarm_on.png"] = bell(12 * s, True)
    files["home_alarm_off.png"] = bell(12 * s, False)
    files["home_calendar.png"] = calendar_icon(24 * s)
    files["home_missed_call.png"] = missed_call_icon(24 * s)
    return files


def picture_names():
    """The names pictures_for gives, in its order, without drawing them."""
    return (["home_backdrop.png", "home_card.png"] + ["home_digit_%d.png" % d for d in range(10)] +
            ["home_am.png", "home_pm.png", "home_alarm_on.png", "home_alarm_off.png", "home_calendar.png",
             "home_missed_call.png"])


def properties(s, index):
    """(id, value) of the home tab's layout entry; index(name) is a picture's image-list index."""
    hc, mc = HOUR_CARD, MINUTE_CARD
    props = [
        (0, str(index("home_backdrop.png"))),
        (1, point(s, 4, 20)),
        (2, rect(s, hc[0], hc[1], mc[0] + CARD[0] - hc[0], CARD[1])),
        (3, point(s, hc[0] + DIGIT_X[0], hc[1] + DIGIT_Y)),
        (4, point(s, hc[0] + DIGIT_X[1], hc[1] + DIGIT_Y)),
        (6, point(s, mc[0] + DIGIT_X[0], mc[1] + DIGIT_Y)),
        (7, point(s, mc[0] + DIGIT_X[1], mc[1] + DIGIT_Y)),
        (8, point(s, 200, 115)),
        (9, point(s, hc[0] + 3, hc[1] + CARD[1] - 14)),
        (10, point(s, hc[0], hc[1])),
    ]
    props += [(11 + d, str(index("home_digit_%d.png" % d))) for d in range(10)]
    props += [
        (22, str(index("home_alarm_on.png"))),
        (23, str(index("home_alarm_off.png"))),
        (24, str(index("home_am.png"))),
        (25, str(index("home_pm.png"))),
        (220, "1"),
        (221, rect(s, 72, 130, 100, 16)),
        (222, rect(s, 72, 146, 150, 16)),
        (223, rect(s, 16, 128, 208, 46)),
        (224, rect(s, 168, 128, 56, 24)),
        (225, rect(s, 72, 160, 40, 14)),
        (226, rect(s, 120, 160, 40, 14)),
        (227, str(index("home_card.png"))),
        (229, rect(s, 16, 128, 208, 46)),
        (40, rect(s, 8, 176, 224, 40)),
        (41, str(index("home_calendar.png"))),
        (42, point(s, 14, 184)),
        (43, rect(s, 46, 178, 180, 36)),
        (44, rect(s, 14, 176, 212, 20)),
        (45, rect(s, 14, 196, 212, 20)),
        (90, ",".join(str(v * s) for v in (112, 108, 94, 18))),
        (91, str(index("home_alarm_on.png"))),
        (92, str(index("home_alarm_off.png"))),
        (104, rect(s, 16, 108, 120, 18)),
        (250, rect(s, 16, 108, 120, 18)),
    ]
    return props


def generate(out):
    for screen, (_, _, s) in p.SCREENS.items():
        cw, ch = CARD[0] * s, CARD[1] * s
        for f in range(10):
            fold = 1.0 if f == 0 else max(0.0, 1 - f / 7.0)
            out.write("\\Windows\\bg_clock_assets_000%d.png" % f, card_body(cw, ch, s, fold), screen=screen)
            out.write("\\Windows\\am_assets_000%d.png" % f, ampm_frame("AM", s, f), screen=screen)
            out.write("\\Windows\\pm_assets_000%d.png" % f, ampm_frame("PM", s, f), screen=screen)
        for d in range(10):
            for f in range(1, 8):
                out.write("\\Windows\\up_%d_assets_000%d.png" % (d, f), flip_piece(d, s, f, True), screen=screen)
            for f in range(3, 10):
                out.write("\\Windows\\under_%d_assets_000%d.png" % (d, f), flip_piece(d, s, f, False),
                          screen=screen)
        for name, img in pictures_for(s).items():
            out.write(FOLDER + "\\" + name, img, screen=screen)
        for n in WEATHER_ICONS:
            out.write("\\Windows\\QH_WEATHER_HOME_%02d.png" % n, weather_icon(n, 48 * s), screen=screen)
        out.write("\\Windows\\HomeZone_Icon.png", bell(12 * s, True), screen=screen)
        for i, (w, length) in enumerate([(3, 40), (5, 42), (5, 63), (7, 65), (5, 95), (7, 97)]):
            colour = (0, 0, 0) if i % 2 else ((220, 60, 50) if i == 0 else (240, 240, 245))
            img, mask = hand(w, length, colour)
            out.write(FOLDER + "\\home_hand_%d.png" % i, img, screen=screen)
            out.write(FOLDER + "\\home_hand_%d_mask.png" % i, mask, screen=screen)
        for i, (size, colour) in enumerate([(9, (230, 232, 240)), (11, (0, 0, 0))]):
            img, mask = cap(size, colour)
            out.write(FOLDER + "\\home_cap_%d.png" % i, img, screen=screen)
            out.write(FOLDER + "\\home_cap_%d_mask.png" % i, mask, screen=screen)
