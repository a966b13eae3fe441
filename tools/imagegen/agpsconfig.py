"""The assisted-GPS settings program's pictures and skins, per screen class: "CAGPSDialog.xml" (the
settings scene, upright and lying) and "CSelfTestDialogMsg.xml" (the self-test's panel), the dotted
line "CAGPSDialog_Dotline.bmp" between permission rows, and the icons of the program (101) and of its
control-panel applet (104), which the resource scripts take from device/icons/.

Skins are UTF-16 with a byte-order mark. Every control the program uses is named in them; the
program sets their vertical positions, the skin gives kinds, texts, extents and heights.
"""

import struct

import dialogs
import pictures as p
from dialogs import _control, _rect

VISIBLE = 0x10000000
TEXT = VISIBLE | 0x200            # left, vertically centred, one line
WRAPPED = VISIBLE                 # left, word-wrapped
CENTRED = VISIBLE | 0x201
CHECK_BOX = VISIBLE | 0x2
COMBO = VISIBLE
ACCENT = (38, 120, 214)
COLOURS = [(1, (255, 255, 255)), (2, (40, 44, 52)), (3, (112, 118, 128)), (4, (38, 120, 214)),
           (5, (160, 164, 170)), (6, (232, 238, 246))]


def _globals(q):
    fonts = [(1, 11 * q, False), (2, 12 * q, True), (3, 9 * q, False), (4, 13 * q, True)]
    return dialogs._globals(fonts, COLOURS)


def _text(cid, pos, font, colour, style=TEXT):
    return _control("Static", cid, style, pos, ' TextId="%d" FontId="%d" TextColorId="%d"' % (cid, font, colour))


def _settings_scene(name, w, h, q):
    m = 8 * q if q == 1 else 15
    cw, ch = (22, 22) if q == 1 else (43, 37)
    row = 20 * q
    box_x = w - cw - m
    out = ['  <Scene name="%s" Pos="0,0,%d,%d" BgColorId="1">\n' % (name, w, h)]
    heading = ' BgImage="CAGPSDialog_Heading.png" BgImgBlock="1"'
    out.append(_control("Static", 2025, TEXT, (0, 0, w, 24 * q),
                        ' TextId="2025" FontId="4" TextColorId="1"' + heading))
    out.append(_control("Button", 2001, CHECK_BOX, (box_x, 0, box_x + cw, ch)))
    out.append(_text(2023, (box_x - 40 * q, 0, box_x - 4 * q, ch), 3, 3, VISIBLE | 0x202))
    out.append(_text(2022, (0, 0, box_x - 40 * q, row), 1, 2))
    out.append(_text(2117, (0, 0, w - m, 14 * q), 3, 4))
    out.append(_text(2026, (m, 0, w - m, 12 * q), 3, 3, WRAPPED))
    out.append(_text(2005, (m, 0, w - m, 14 * q), 1, 2))
    out.append(_control("Combobox", 2006, COMBO, (m, 0, w - m, 26 * q),
                        ' FontId="1" TextColorId="2,2,5,2" TextPos="%s"' % _rect((6 * q, 0, w - 2 * m - 24 * q, 26 * q))))
    out.append(_text(2027, (m, 0, w - m, 12 * q), 3, 3, WRAPPED))
    out.append(_control("Static", 2100, TEXT, (0, 0, w, 24 * q),
                        ' TextId="2100" FontId="4" TextColorId="1"' + heading))
    out.append(_control("Button", 2104, CHECK_BOX, (box_x, 0, box_x + cw, ch)))
    out.append(_text(2105, (box_x - 40 * q, 0, box_x - 4 * q, ch), 3, 3, VISIBLE | 0x202))
    out.append(_text(2102, (m, 0, box_x - 44 * q, 12 * q), 3, 3, WRAPPED))
    out.append(_text(2111, (0, 0, w, 18 * q), 2, 2))
    out.append(_control("Static", 2110, VISIBLE, (0, 0, w, 1),
                        ' BgImage="CAGPSDialog_Dotline.bmp" BgImgBlock="1"'))
    out.append(_control("Button", 2107, CHECK_BOX, (m, 0, m + cw, ch)))
    out.append(_text(2108, (m + cw + 6 * q, 0, w - m, 12 * q), 3, 2, WRAPPED))
    out.append(_control("Static", 2115, VISIBLE, (0, 0, 0, 0)))
    out.append("  </Scene>\n")
    return "".join(out)


def _selftest_scene(name, w, h, q):
    # The client area lies between the task bar and the menu bar (26 units each).
    client = h - 52 * q
    pw, ph = min(220 * q, w - 20 * q), 64 * q
    x, y = (w - pw) // 2, (client - ph) // 2
    grid = (8 * q, 32 * q, 40 * q, 56 * q)
    out = ['  <Scene name="%s" Pos="0,0,%d,%d" BgColorId="2">\n' % (name, w, client)]
    out.append(_control("Static", 1000, VISIBLE, (x, y, x + pw, y + ph),
                        ' BgImage="qormsgbox_panel.png" BgImgBlock="1" BgImgOpCode="33" BgImgGrid="%s"' % _rect(grid)))
    out.append(_control("Static", 2008, CENTRED, (x + 8 * q, y, x + pw - 8 * q, y + 28 * q),
                        ' TextId="2008" FontId="4" TextColorId="1"'))
    out.append(_control("Static", 2014, VISIBLE | 0x200, (x + 16 * q, y + 32 * q, x + pw - 8 * q, y + ph - 8 * q),
                        ' FontId="1" TextColorId="2"'))
    out.append("  </Scene>\n")
    return "".join(out)


def _skin(q, scenes):
    return dialogs._skin(_globals(q), scenes)


def _heading(w, h):
    return p.gradient(w, h, [(0, (70, 150, 235)), (1, ACCENT)])


def _dotline(w, q):
    img = p.new(w, 1, (255, 255, 255, 255))
    px = img.load()
    for x in range(0, w, 3 * q):
        for d in range(q):
            if x + d < w:
                px[x + d, 0] = (150, 156, 164, 255)
    return img


def _icon_picture(size, applet):
    """A satellite dish over a location pin; the applet's carries a gear."""
    img = p.new(size, size)
    s = size
    p.rounded_rect(img, (0, 0, s, s), s // 5, p.gradient(s, s, [(0, (70, 150, 235)), (1, (22, 84, 166))]))
    p.ellipse(img, (s * 0.30, s * 0.18, s * 0.70, s * 0.58), (255, 255, 255))
    p.ellipse(img, (s * 0.41, s * 0.29, s * 0.59, s * 0.47), (38, 120, 214))
    p.polygon(img, [(s * 0.34, s * 0.46), (s * 0.66, s * 0.46), (s * 0.5, s * 0.84)], (255, 255, 255))
    if applet:
        p.ellipse(img, (s * 0.62, s * 0.62, s * 0.94, s * 0.94), (255, 186, 70))
        p.ellipse(img, (s * 0.72, s * 0.72, s * 0.84, s * 0.84), (22, 84, 166))
    return img


def ico_bytes(pictures):
    """An icon file of 32-bit images (BGRA rows bottom-up, then the AND mask)."""
    entries, blobs = [], []
    offset = 6 + 16 * len(pictures)
    for img in pictures:
        w, h = img.size
        px = img.load()
        header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        rows = bytearray()
        for y in range(h - 1, -1, -1):
            for x in range(w):
                r, g, b, a = px[x, y]
                rows += bytes((b, g, r, a))
        stride = ((w + 31) // 32) * 4
        mask = bytearray()
        for y in range(h - 1, -1, -1):
            bits = bytearray(stride)
            for x in range(w):
                if px[x, y][3] < 128:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        blob = header + bytes(rows) + bytes(mask)
        entries.append(struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(pictures)) + b"".join(entries) + b"".join(blobs)


def generate(out):
    for screen, (w, h, q) in p.SCREENS.items():
        settings = _skin(q, [_settings_scene("CAGPSDialog_P", w, h, q), _settings_scene("CAGPSDialog_L", h, w, q)])
        out.write_bytes("\\Windows\\CAGPSDialog.xml", settings, screen)
        selftest = _skin(q, [_selftest_scene("CSelfTestDialogMsg_P", w, h, q),
                             _selftest_scene("CSelfTestDialogMsg_L", h, w, q)])
        out.write_bytes("\\Windows\\CSelfTestDialogMsg.xml", selftest, screen)
        out.write("\\Windows\\CAGPSDialog_Dotline.bmp", _dotline(max(w, h), q), screen, bits=16)
        out.write("\\Windows\\CAGPSDialog_Heading.png", _heading(max(w, h), 24 * q), screen)
    for name, applet in (("ZuzuConfig_101.ico", False), ("ZuzuConfigCPL_104.ico", True)):
        out.write_image_file("icons/" + name, ico_bytes([_icon_picture(n, applet) for n in (16, 32, 48)]))
