"""The sound settings program's skin "QorSoundSetting.xml" per screen class, with its five scenes
(SoundDialog_P, SoundDialog_L, RingtoneDlg_P, RingTypeDlg_P, WeatherSettingDlg_P), and its pictures:
the automatic profile's icon "icon_Automatic.png" (30 x 30), the ringtone list's divider
"bg_common_divider_dot.png" and the highlight bar under a pressed row "bg_common_bottom_press.png".

Texts come from the program's string table (TextId); the program sets the changing ones (percents,
the current ringtone and ring type, the notification-sounds summary, the unit). Colours: 0 row
captions, 1 section headers, 2 a pressed row's texts, 3 the grey texts under captions, 4 the page,
5 the lines between rows.
"""

import pictures as p
from dialogs import _control, _globals, _rect, _skin
from uiframework import ACCENT, ACCENT_DARK

VISIBLE = 0x10000000
HEADER = VISIBLE | 0x200 | 0xC     # one line, vertically centred, left
LABEL = VISIBLE                    # word-wrapped, left, from the top
CURRENT = VISIBLE | 0x800C          # one line, cut with an ellipsis
PERCENT = VISIBLE | 0x2            # word-wrapped, right
RADIO = VISIBLE | 0x9D64           # radio, picture at the right, centred; pushed feedback
CHECK = VISIBLE | 0x9D62           # the same as a check box
CHECK_LEFT = VISIBLE | 0x1042       # check box, picture at the left, centred
PUSH = VISIBLE | 0x9D00            # a row that opens something
HIDDEN_BAR = 0x200                  # the highlight bar, shown while a row is pressed
LINE = VISIBLE | 0x40              # a line in the background colour

COLOURS = [(0, (28, 32, 38)), (1, (38, 120, 214)), (2, (255, 255, 255)), (3, (110, 116, 124)),
           (4, (255, 255, 255)), (5, (214, 218, 224)), (6, (240, 243, 247))]


class _Page:
    """One scene laid out top down: rows, section headers and the lines between rows."""

    def __init__(self, name, width, q):
        self.name, self.w, self.q = name, width, q
        self.y = 0
        self.lines = 27
        self.out = []
        self.margin = 8 * q

    def bar(self):
        self.out.append(_control("Static", 5000, HIDDEN_BAR, (0, 0, self.w, 36 * self.q),
                                 ' BgImage="bg_common_bottom_press.png" BgImgBlock="1"'))

    def header(self, cid, text_id):
        q = self.q
        self.out.append(_control("Static", cid, HEADER, (self.margin, self.y, self.w - self.margin, self.y + 22 * q),
                                 ' TextId="%d" FontId="1" TextColorId="1"' % text_id))
        self.y += 22 * q

    def line(self):
        cid = self.lines if self.lines <= 33 else 950 + self.lines
        self.lines += 1
        self.out.append(_control("Static", cid, LINE, (0, self.y, self.w, self.y + 1), ' BgColorId="5"'))
        self.y += 1

    def row(self, kind, cid, style, text_id, height=34, label=None, left=None, label_style=LABEL):
        """A button row; label = (id, text id or 0) of the grey text under its caption; left: where
        the caption begins (after an icon)."""
        q = self.q
        h = height * q
        top = self.y
        ch = (height if label is None else 22) * q
        right = self.w - self.margin - (30 * q if kind != "push" else 0)
        left = left or self.margin
        extra = (' TextId="%d"' % text_id if text_id else "") + ' FontId="2" TextColorId="0,0,3,3,2,2"'
        extra += ' TextPos="%s"' % _rect((left, 0, right, ch))
        self.out.append(_control("Button", cid, style, (0, top, self.w - self.margin, top + h), extra))
        if label:
            lid, ltext = label
            text = ' TextId="%d"' % ltext if ltext else ""
            self.out.append(_control("Static", lid, label_style, (left, top + ch, right, top + h - 2 * q),
                                     text + ' FontId="4" TextColorId="3"'))
        self.y += h
        self.line()
        return top

    def add(self, xml):
        self.out.append(xml)

    def xml(self, height):
        return ('  <Scene name="%s" Pos="0,0,%d,%d" BgColorId="4">\n' % (self.name, self.w, max(height, self.y)) +
                "".join(self.out) + '    <Viewport Pos="0,0,0,0"/>\n  </Scene>\n')


def _sound_scene(name, width, height, q):
    page = _Page(name, width, q)
    page.bar()
    page.header(25, 1001)
    page.row("radio", 101, RADIO, 1002)
    page.row("radio", 102, RADIO, 1003)
    page.row("radio", 103, RADIO, 1004)
    # The icon lies at 8 to 38 pixels whatever the screen; the caption begins after it.
    page.row("radio", 104, RADIO, 1005, height=44, label=(2, 1017), left=46)
    page.header(3, 1006)
    top = page.row("check", 105, CHECK, 1007, height=44, label=(4, 1018))
    # The texts of the single-volume switch, kept for the layout rules; the box shows the state.
    for cid, text_id in ((5, 1019), (6, 1020)):
        page.add(_control("Static", cid, 0x200, (width - 70 * q, top, width - 40 * q, top + 44 * q),
                          ' TextId="%d" FontId="4" TextColorId="3"' % text_id))
    m = page.margin
    for label_id, text_id, percent_id in ((7, 1008, 8), (9, 1009, 10)):
        y = page.y
        page.add(_control("Static", label_id, HEADER, (m, y, width - m, y + 20 * q),
                          ' TextId="%d" FontId="2" TextColorId="0"' % text_id))
        # The slider lies over the left of the percent text (the program makes it there).
        page.add(_control("Static", percent_id, PERCENT, (m, y + 22 * q, width - m, y + 38 * q),
                          ' FontId="4" TextColorId="3"'))
        page.y = y + 44 * q
        page.line()
    page.header(11, 1010)
    for cid, text_id, label in ((106, 1011, 12), (107, 1013, 13), (108, 1015, 14)):
        page.row("push", cid, PUSH, text_id, height=44, label=(label, 0), label_style=CURRENT)
    return page.xml(height)


def _ringtone_scene(width, height):
    # The program builds the rows from the sound files; the scene gives the page and its fonts.
    return ('  <Scene name="RingtoneDlg_P" Pos="0,0,%d,%d" BgColorId="4">\n' % (width, height) +
            '    <Viewport Pos="0,0,0,0"/>\n  </Scene>\n')


def _ring_type_scene(width, height, q):
    page = _Page("RingTypeDlg_P", width, q)
    page.bar()
    page.header(25, 1013)
    for cid, text_id in ((101, 5000), (102, 5001), (103, 5002), (104, 5003), (105, 5004), (106, 5005)):
        page.row("radio", cid, RADIO, text_id)
    return page.xml(height)


def _weather_scene(width, height, q):
    page = _Page("WeatherSettingDlg_P", width, q)
    page.bar()
    page.header(25, 7000)
    m = page.margin
    box = 30 * q
    for cid, label, text_id in ((101, 201, 7001), (102, 202, 7002)):
        y = page.y
        page.add(_control("Button", cid, CHECK_LEFT, (m, y, width - m, y + 40 * q), ""))
        page.add(_control("Static", label, HEADER, (m + box, y + 10 * q, width - m, y + 30 * q),
                          ' TextId="%d" FontId="2" TextColorId="0"' % text_id))
        page.y = y + 40 * q
        page.line()
    page.header(3, 7003)
    page.row("push", 103, PUSH, 7004)
    y = page.y
    page.add(_control("Button", 104, PUSH, (0, y, width, y + 34 * q), ' FontId="2"'))
    page.add(_control("Static", 4, HEADER, (m, y, width - m, y + 34 * q),
                      ' TextId="7006" FontId="2" TextColorId="1"'))
    page.y = y + 34 * q
    page.line()
    return page.xml(height)


def skin(portrait, landscape, q):
    fonts = [(1, 12 * q, True), (2, 13 * q, False), (3, 14 * q, False), (4, 10 * q, False)]
    pw, ph = portrait
    lw, lh = landscape
    return _skin(_globals(fonts, COLOURS), [
        _sound_scene("SoundDialog_P", pw, ph, q),
        _sound_scene("SoundDialog_L", lw, lh, q),
        _ringtone_scene(pw, ph),
        _ring_type_scene(pw, ph, q),
        _weather_scene(pw, ph, q),
    ])


def _automatic_icon():
    """A clock face with an "A": the profile that follows the calendar."""
    s = 30
    img = p.new(s, s)
    p.ellipse(img, (1, 1, s - 1, s - 1), ACCENT_DARK)
    p.ellipse(img, (3, 3, s - 3, s - 3), p.gradient(s, s, [(0, (96, 168, 240)), (1, ACCENT)]))
    p.text(img, (s / 2, s / 2 + 1), "A", 17, (255, 255, 255), bold=True)
    return img


def _press_bar(width, height):
    return p.gradient(width, height, [(0, (70, 150, 235)), (1, ACCENT_DARK)])


def _divider(width):
    img = p.new(width, 1, (255, 255, 255, 255))
    for x in range(0, width, 4):
        img.putpixel((x, 0), (170, 174, 180, 255))
        if x + 1 < width:
            img.putpixel((x + 1, 0), (170, 174, 180, 255))
    return img


SCREENS = {
    "240x320": ((240, 320), (320, 240), 1),
    "480x640": ((480, 640), (640, 480), 2),
    "480x800": ((480, 800), (800, 480), 2),
}


def generate(out):
    for screen, (portrait, landscape, q) in SCREENS.items():
        out.write_bytes("\\Windows\\QorSoundSetting.xml", skin(portrait, landscape, q), screen)
        out.write("\\Windows\\icon_Automatic.png", _automatic_icon(), screen)
        out.write("\\Windows\\bg_common_bottom_press.png", _press_bar(portrait[0], 21 * q * 2), screen)
        out.write("\\Windows\\bg_common_divider_dot.png", _divider(max(portrait[0], landscape[0])), screen)
