"""The location terms dialog of QorGeoTOS: the skin "QorGeoTOS.xml" per screen class (the dialog's
scenes "QorGeoTOS_P" and "QorGeoTOS_L" with the heading, the check box and buttons 108 to 110; the
terms scene's "Scene_P" and "Scene_L" with texts 102, 103, 105, 106 and check box 107) and the
heading band's picture. The terms text itself is the library's string 106, laid out by the library;
the scenes' other texts are its strings too (TextId). The terms scene sits in the library's area 1
and its label in area 104, so the scene geometry follows those rectangles.
"""

import pictures as p
from dialogs import PUSH_BUTTON, LABEL_PLAIN, _control, _globals, _rect, _skin

VISIBLE = 0x10000000
HEADING = VISIBLE | 0x204           # vertically centred, left
WRAPPED = VISIBLE | 0x10            # word-wrapped
CHECK_BOX = VISIBLE | 0xC42

BAND_TOP = (52, 110, 180)
BAND_BOTTOM = (30, 76, 140)
PAGE = (246, 247, 249)

# Skin fonts: 1 heading, 2 terms title, 3 buttons, 4 body and terms text, 5 small print.
FONTS = {1: [(1, 15, True), (2, 14, True), (3, 13, True), (4, 11, False), (5, 9, False)],
         2: [(1, 28, True), (2, 26, True), (3, 24, True), (4, 20, False), (5, 16, False)]}
# 1 text, 2 heading and button text, 3 links, 4 page.
COLOURS = [(1, (40, 44, 52)), (2, (255, 255, 255)), (3, (38, 110, 204)), (4, PAGE)]


def _band(scale, width):
    h = 32 * scale if scale == 1 else 65
    img = p.gradient(width, h, [(0, BAND_TOP), (1, BAND_BOTTOM)])
    # A map pin at the left.
    r = h // 4
    cx, cy = h // 2, h // 2 - r // 3
    pin = p.new(width, h)
    p.ellipse(pin, (cx - r, cy - r, cx + r, cy + r), (236, 92, 64))
    p.polygon(pin, [(cx - r * 0.8, cy + r * 0.5), (cx + r * 0.8, cy + r * 0.5), (cx, cy + r * 2.1)], (236, 92, 64))
    p.ellipse(pin, (cx - r // 2.5, cy - r // 2.5, cx + r // 2.5, cy + r // 2.5), (255, 255, 255))
    img.alpha_composite(pin)
    return img


def _button_extra(q):
    return (' TextId="%%d" FontId="3" TextColorId="2,2,4,2" BgImage="qormsgbox_button.png" BgImgBlock="4"'
            ' BgImgOpCode="33" BgImgGrid="%s"') % _rect((6 * q, 6 * q, 14 * q, 22 * q))


def _dialog_scene(name, width, height, band, buttons_top, q, check=False):
    out = ['  <Scene name="%s" Pos="0,0,%d,%d" BgColorId="4">\n' % (name, width, height)]
    out.append(_control("Static", 101, HEADING, (0, 0, width, band),
                        ' BgImage="qorgeotos_band.png" BgImgBlock="1" TextId="101" FontId="1" TextColorId="2"'
                        ' Margin="%d,0,0,0"' % (band + 4 * q)))
    pad = 10 * q
    if check:
        box = 20 * q if q == 1 else 24 * q // 2 * 2
        top = band + 16 * q
        out.append(_control("Button", 107, CHECK_BOX, (pad, top, width - pad, top + box + 8 * q),
                            ' TextId="107" FontId="4" TextColorId="1,1,1,1"'))
    bh = 26 * q if q == 1 else 56
    gap = 10 * q
    bw = (width - 2 * pad - gap) // 2
    extra = _button_extra(q)
    out.append(_control("Button", 108, PUSH_BUTTON, (pad, buttons_top, pad + bw, buttons_top + bh), extra % 108))
    out.append(_control("Button", 109, PUSH_BUTTON, (width - pad - bw, buttons_top, width - pad, buttons_top + bh),
                        extra % 109))
    out.append(_control("Button", 110, PUSH_BUTTON, ((width - bw) // 2, buttons_top, (width + bw) // 2,
                                                    buttons_top + bh), extra % 110))
    out.append("  </Scene>\n")
    return "".join(out)


def _terms_scene(name, width, label, q):
    """Texts above and below the label (created by the library in area 104); the library stacks them."""
    left, right = label[0], label[2]
    line = 14 * q if q == 1 else 30
    box = 20 if q == 1 else 40
    out = ['  <Scene name="%s" Pos="0,0,%d,%d" BgColorId="4">\n' % (name, width, 4 * line)]
    out.append(_control("Static", 102, WRAPPED, (left, 10 * q, right, 10 * q + line), ' TextId="102" FontId="2" TextColorId="1"'))
    out.append(_control("Static", 103, WRAPPED, (left, 0, right, line), ' TextId="103" FontId="4" TextColorId="1"'))
    out.append(_control("Button", 107, CHECK_BOX, (left, 0, left + box, box), ""))
    out.append(_control("Static", 105, WRAPPED, (left + box + 6 * q, 0, right, line),
                        ' TextId="105" FontId="4" TextColorId="1"'))
    out.append(_control("Static", 106, WRAPPED, (left, 0, right, line), ' TextId="111" FontId="5" TextColorId="1"'))
    out.append("  </Scene>\n")
    return "".join(out)


# Per screen folder: (portrait size, screen-class scale, band, portrait buttons' top, area 104 in
# portrait, landscape size, landscape buttons' top and area 104 in landscape or None).
LAYOUTS = {
    "240x320": ((240, 320), 1, 32, 277, (8, 113, 232, 168), (320, 240), 196, None),
    "480x640": ((480, 640), 2, 65, 551, (30, 235, 450, 315), (640, 480), 404, None),
    "480x800": ((480, 800), 2, 65, 711, (30, 235, 450, 315), (800, 480), 391, (30, 180, 770, 250)),
}


def skin(screen):
    (pw, ph), q, band, ptop, plabel, (lw, lh), ltop, llabel = LAYOUTS[screen]
    scenes = [_dialog_scene("QorGeoTOS_P", pw, ph, band, ptop, q),
              # Without room for the terms scene the dialog carries its own check box.
              _dialog_scene("QorGeoTOS_L", lw, lh, band, ltop, q, check=llabel is None),
              _terms_scene("Scene_P", pw, plabel, q),
              _terms_scene("Scene_L", lw, llabel or (plabel[0], 0, lw - plabel[0], 0), q)]
    return _skin(_globals(FONTS[q], COLOURS), scenes)


def generate(out):
    for screen, (_, _, scale) in p.SCREENS.items():
        out.write_bytes("\\Windows\\QorGeoTOS.xml", skin(screen), screen)
        (pw, _), q, _, _, _, (lw, _), _, _ = LAYOUTS[screen]
        out.write("\\Windows\\qorgeotos_band.png", _band(q, max(pw, lw)), screen)
