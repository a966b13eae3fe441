"""The UI framework's own dialogs, per screen class: the message box skin "qorMsgBox.xml" with its
panel and button pictures. Skins are UTF-16 with a byte-order mark; their scenes carry no texts (the
framework sets title, message and button captions), only geometry, fonts, colours and pictures.

A screen class of 240 pixels gets half-size pictures under the same names; the skins hold the VGA
scenes and their "_QVGA" twins, so one file serves every class.
"""

import pictures as p
from uiframework import ACCENT, ACCENT_DARK
TITLE_TOP = (64, 72, 88)
TITLE_BOTTOM = (36, 42, 54)
BODY = (246, 247, 249)
BORDER = (120, 126, 136)

VISIBLE = 0x10000000
LABEL_CENTRED = VISIBLE | 0x201       # centred, word-wrapped, vertically centred
LABEL_MESSAGE = VISIBLE | 0x1         # centred, word-wrapped
LABEL_PLAIN = VISIBLE
PUSH_BUTTON = VISIBLE | 0x1F00        # push button, caption centred both ways


def _panel(scale):
    """The box's frame: rounded, a dark title band, a light body; nine-grid below the band."""
    w, h = 48 * scale, 64 * scale
    band = 28 * scale
    r = 7 * scale
    img = p.new(w, h)
    box = (2 * scale // 2, 0, w - 2 * scale // 2, h - 2 * scale // 2)
    p.shadow(img, p.rounded_mask(w, h, box, r), offset=(0, scale), blur=scale, alpha=120)
    p.rounded_rect(img, box, r, BORDER)
    inner = (box[0] + 1, box[1] + 1, box[2] - 1, box[3] - 1)
    p.rounded_rect(img, inner, r - 1, BODY)
    title = p.new(w, h)
    p.rounded_rect(title, inner, r - 1, p.gradient(w, band, [(0, TITLE_TOP), (1, TITLE_BOTTOM)]))
    cut = p.new(w, h)
    cut.paste(title.crop((0, 0, w, band)), (0, 0))
    img.alpha_composite(cut)
    p.paint(img, p.rounded_mask(w, h, (inner[0], band - 1, inner[2], band), 0), (24, 28, 36))
    grid = (8 * scale, band + 4 * scale, w - 8 * scale, h - 8 * scale)
    return img, grid


def _button(scale, state):
    w, h = 20 * scale, 28 * scale
    r = 5 * scale
    top, bottom = {
        "idle": ((70, 150, 235), ACCENT),
        "pushed": (ACCENT_DARK, (40, 112, 210)),
        "disabled": ((196, 200, 206), (176, 180, 186)),
        "focused": ((255, 186, 70), (236, 140, 20)),
    }[state]
    img = p.new(w, h)
    box = (1, 1, w - 1, h - 1 - scale)
    p.shadow(img, p.rounded_mask(w, h, box, r), offset=(0, scale), blur=1, alpha=70)
    p.rounded_rect(img, box, r, p.gradient(w, h, [(0, top), (1, bottom)]))
    if state != "pushed":
        p.gloss(img, box, r, strength=60)
    return img


def _button_strip(scale):
    img = p.strip([_button(scale, s) for s in ("idle", "pushed", "disabled", "focused")])
    w, h = 20 * scale, 28 * scale
    return img, (6 * scale, 6 * scale, w - 6 * scale, h - 6 * scale)


def _rect(r):
    return "%d,%d,%d,%d" % tuple(r)


def _skin(globals_xml, scenes):
    return ('<?xml version="1.0" encoding="utf-16"?>\n<UI version="1.0">\n' + globals_xml +
            "".join(scenes) + "</UI>\n").encode("utf-16")


def _globals(fonts, colours):
    out = ['  <Global ResFilePath="" CountryCode="0409">\n    <FontList FontSizeUnit="Pixel">\n']
    for fid, size, bold in fonts:
        out.append('      <Font Id="%d" FontName="" FontSize="%d" FontStyle="%d" FontWeight="%d"/>\n'
                   % (fid, size, 1 if bold else 0, 700 if bold else 400))
    out.append("    </FontList>\n    <ColorList>\n")
    for cid, rgb in colours:
        out.append('      <Color Id="%d" ColorValue="%d,%d,%d"/>\n' % (cid, *rgb))
    out.append("    </ColorList>\n  </Global>\n")
    return "".join(out)


def _control(kind, cid, style, pos, extra=""):
    return '    <%s Id="%d" Style="%d" Pos="%s"%s/>\n' % (kind, cid, style, _rect(pos), extra)


# ---- message box ------------------------------------------------------------------------------
MSGBOX_FONTS = [(1, 26, True), (2, 22, False), (3, 24, False), (4, 13, True), (5, 11, False), (6, 12, False)]
MSGBOX_COLOURS = [(1, (255, 255, 255)), (2, (40, 44, 52)), (3, (160, 164, 170))]


def _msgbox_scene(name, screen, panel_size, two_buttons, q):
    """One scene: the panel is laid out at the top left; the box centres it and grows it for the text."""
    sw, sh = screen
    pw, ph = panel_size
    band = 28 * q
    pad = 10 * q
    fonts = (4, 5, 6) if q == 1 else (1, 2, 3)
    grid = (8 * q, band + 4 * q, 48 * q - 8 * q, 64 * q - 8 * q)
    out = ['  <Scene name="%s" Pos="0,0,%d,%d" BgColorId="3">\n' % (name, sw, sh)]
    out.append(_control("Static", 1000, LABEL_PLAIN, (0, 0, pw, ph),
                        ' BgImage="qormsgbox_panel.png" BgImgBlock="1" BgImgOpCode="33" BgImgGrid="%s"' % _rect(grid)))
    out.append(_control("Static", 1001, LABEL_CENTRED, (pad, 0, pw - pad, band),
                        ' FontId="%d" TextColorId="1"' % fonts[0]))
    msg_top = band + 8 * q
    line = 12 * q
    out.append(_control("Static", 1002, LABEL_MESSAGE, (pad + 2 * q, msg_top, pw - pad - 2 * q, msg_top + line),
                        ' FontId="%d" TextColorId="2" FriendlyName="Message"' % fonts[1]))
    by = ph - 8 * q - 26 * q
    bh = 26 * q
    button = (' FontId="%d" TextColorId="1,1,3,1" BgImage="qormsgbox_button.png" BgImgBlock="4"'
              ' BgImgOpCode="33" BgImgGrid="%s"') % (fonts[2], _rect((6 * q, 6 * q, 14 * q, 22 * q)))
    if two_buttons:
        bw = (pw - 2 * pad - 8 * q) // 2
        out.append(_control("Button", 1, PUSH_BUTTON, (pad, by, pad + bw, by + bh), button))
        out.append(_control("Button", 2, PUSH_BUTTON, (pw - pad - bw, by, pw - pad, by + bh), button))
    else:
        bw = pw * 2 // 5
        out.append(_control("Button", 1, PUSH_BUTTON, ((pw - bw) // 2, by, (pw + bw) // 2, by + bh), button))
    out.append("  </Scene>\n")
    return "".join(out)


def msgbox_skin():
    scenes = []
    for suffix, q in (("", 2), ("_QVGA", 1)):
        portrait = (240 * q, 320 * q)
        landscape = (320 * q, 240 * q)
        for base, two in (("MsgBoxOK", False), ("MsgBox", True)):
            scenes.append(_msgbox_scene(base + "_P" + suffix, portrait, (220 * q, 96 * q), two, q))
            scenes.append(_msgbox_scene(base + "_L" + suffix, landscape, (280 * q, 92 * q), two, q))
    return _skin(_globals(MSGBOX_FONTS, MSGBOX_COLOURS), scenes)


def generate(out):
    skin = msgbox_skin()
    for screen, (_, _, scale) in p.SCREENS.items():
        out.write_bytes("\\Windows\\qorMsgBox.xml", skin, screen)
        panel, _ = _panel(scale)
        out.write("\\Windows\\qormsgbox_panel.png", panel, screen)
        buttons, _ = _button_strip(scale)
        out.write("\\Windows\\qormsgbox_button.png", buttons, screen)
