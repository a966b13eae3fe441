"""The UI framework's own dialogs, per screen class: the message box skin "qorMsgBox.xml" with its
panel and button pictures, and the pickers' skins "QfwXmlDatePicker.xml", "QfwXmlDatePickerEx.xml",
"QfwXmlTimePicker.xml" and "QfwXmlTimePickerEx.xml" with their frames, cells, wheel and step pictures. Skins are UTF-16 with a byte-order mark; their scenes carry no texts (the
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


# ---- pickers ----------------------------------------------------------------------------------
# Scenes are laid out in 240-wide units (x q) and centred in the dialog's client area: the screen
# less the task bar and the menu bar (26 units each).
BAR = 26
INVISIBLE = 0
CHECK_BOX = VISIBLE | 0xA42
PICKER_COLOURS = [(1, (40, 44, 52)), (2, (255, 255, 255)), (3, (204, 208, 214)), (4, (160, 164, 170)),
                  (5, (255, 255, 255)), (6, (46, 50, 60))]


def _frame(w, h, band, q, strip=None):
    """A picker's frame: the message box's panel at the frame's size, drawn whole (no nine-grid)."""
    img = p.new(w, h)
    r = 7 * q
    box = (q, 0, w - q, h - q)
    p.shadow(img, p.rounded_mask(w, h, box, r), offset=(0, q), blur=q, alpha=120)
    p.rounded_rect(img, box, r, BORDER)
    inner = (box[0] + 1, box[1] + 1, box[2] - 1, box[3] - 1)
    p.rounded_rect(img, inner, r - 1, BODY)
    title = p.new(w, h)
    p.rounded_rect(title, inner, r - 1, p.gradient(w, band, [(0, TITLE_TOP), (1, TITLE_BOTTOM)]))
    cut = p.new(w, h)
    cut.paste(title.crop((0, 0, w, band)), (0, 0))
    img.alpha_composite(cut)
    p.paint(img, p.rounded_mask(w, h, (inner[0], band - 1, inner[2], band), 0), (24, 28, 36))
    return img


def _cell(w, h, kind, q):
    img = p.new(w, h, (255, 255, 255, 255) if kind == "day" else (238, 240, 243, 255))
    if kind == "sel":
        p.rounded_rect(img, (2 * q, 2 * q, w - 2 * q, h - 2 * q), 4 * q,
                       p.gradient(w, h, [(0, (70, 150, 235)), (1, ACCENT)]))
    return img


def _arrow_button(w, h, q, direction):
    """Four blocks (idle, pushed, disabled, focused) of a round button with an arrow."""
    blocks = []
    for state in ("idle", "pushed", "disabled", "focused"):
        img = p.new(w, h)
        fill = {"idle": (255, 255, 255, 60), "pushed": (255, 255, 255, 130), "disabled": (255, 255, 255, 20),
                "focused": (255, 186, 70, 160)}[state]
        p.rounded_rect(img, (q, q, w - q, h - q), 5 * q, fill)
        cx, cy, a = w / 2, h / 2, min(w, h) * 0.22
        pts = {"left": [(cx + a * 0.6, cy - a), (cx - a * 0.7, cy), (cx + a * 0.6, cy + a)],
               "right": [(cx - a * 0.6, cy - a), (cx + a * 0.7, cy), (cx - a * 0.6, cy + a)],
               "up": [(cx - a, cy + a * 0.6), (cx, cy - a * 0.7), (cx + a, cy + a * 0.6)],
               "down": [(cx - a, cy - a * 0.6), (cx, cy + a * 0.7), (cx + a, cy - a * 0.6)]}[direction]
        p.polygon(img, pts, (255, 255, 255, 120 if state == "disabled" else 255))
        blocks.append(img)
    return p.strip(blocks)


def _step_button(w, h, q, direction):
    """The time picker's step buttons: blue, an arrow, four blocks."""
    blocks = []
    for state in ("idle", "pushed", "disabled", "focused"):
        img = _button(q, state).resize((w, h))
        cx, cy, a = w / 2, h / 2, min(w, h) * 0.25
        pts = ([(cx - a, cy + a * 0.5), (cx, cy - a * 0.6), (cx + a, cy + a * 0.5)] if direction == "up"
               else [(cx - a, cy - a * 0.5), (cx, cy + a * 0.6), (cx + a, cy - a * 0.5)])
        p.polygon(img, pts, (255, 255, 255, 255))
        blocks.append(img)
    return p.strip(blocks)


def _field(w, h, q):
    img = p.new(w, h)
    p.rounded_rect(img, (0, 0, w, h), 5 * q, (150, 156, 164))
    p.rounded_rect(img, (q, q, w - q, h - q), 5 * q - 1, p.gradient(w, h, [(0, (255, 255, 255)), (1, (232, 235, 240))]))
    return img


def _ampm_strip(w, h, q):
    img = p.new(w, h)
    p.rounded_rect(img, (0, 0, w, h), 6 * q, p.gradient(w, h, [(0, (132, 138, 148)), (1, (100, 106, 116))]))
    return img


def _wheel_bg(w, h, q):
    """Under the rows: a grey column with the selected middle row lit; margins of 6 units left."""
    img = p.new(w, h)
    p.rounded_rect(img, (0, 0, w, h), 5 * q, (120, 126, 136))
    p.rounded_rect(img, (q, q, w - q, h - q), 5 * q - 1,
                   p.gradient(w, h, [(0, (190, 194, 200)), (0.5, (214, 217, 222)), (1, (190, 194, 200))]))
    third = (h - 12 * q) // 3
    top = 6 * q + third
    p.paint(img, p.rounded_mask(w, h, (2 * q, top, w - 2 * q, top + third), 2 * q), (236, 240, 246))
    p.paint(img, p.rounded_mask(w, h, (2 * q, top, w - 2 * q, top + q), 0), (38, 120, 214, 200))
    p.paint(img, p.rounded_mask(w, h, (2 * q, top + third - q, w - 2 * q, top + third), 0), (38, 120, 214, 200))
    return img


def _wheel_shadow(w, h, q):
    img = p.new(w, h)
    edge = (h - 12 * q) // 3
    for y in range(h):
        t = 0.0
        if y < 6 * q + edge:
            t = 1 - y / (6 * q + edge)
        elif y > h - 6 * q - edge:
            t = (y - (h - 6 * q - edge)) / (6 * q + edge)
        a = int(150 * t * t)
        for x in range(w):
            img.putpixel((x, y), (60, 64, 72, a))
    return img


def _place(w, h, screen_w, screen_h, q):
    """Offsets that centre a w x h design (units) in the client area of the screen."""
    cw, ch = screen_w // q, screen_h // q - 2 * BAR
    return max(0, (cw - w) // 2), max(0, (ch - h) // 2), cw, ch


def _offset(r, dx, dy, q):
    return ((r[0] + dx) * q, (r[1] + dy) * q, (r[2] + dx) * q, (r[3] + dy) * q)


class _Scene:
    def __init__(self, name, cw, ch, dx, dy, q):
        self.q, self.dx, self.dy = q, dx, dy
        self.lines = ['  <Scene name="%s" Pos="0,0,%d,%d" BgColorId="6">\n' % (name, cw * q, ch * q)]

    def add(self, kind, cid, style, r, extra=""):
        self.lines.append(_control(kind, cid, style, _offset(r, self.dx, self.dy, self.q), extra))

    def text(self):
        return "".join(self.lines) + "  </Scene>\n"


def _buttons(sc, ids, y, left, right, q, fonts):
    mid = (left + right) // 2
    button = (' FontId="%d" TextColorId="2,2,4,2" BgImage="qormsgbox_button.png" BgImgBlock="4"'
              ' BgImgOpCode="33" BgImgGrid="%s"') % (fonts, _rect((6 * q, 6 * q, 14 * q, 22 * q)))
    sc.add("Button", ids[0], PUSH_BUTTON, (left, y, mid - 4, y + 26), button)
    sc.add("Button", ids[1], PUSH_BUTTON, (mid + 4, y, right, y + 26), button)


def _picker_fonts(q):
    base = [(1, 13, True), (2, 10, True), (3, 11, False), (4, 12, False), (5, 17, True), (6, 24, True),
            (7, 12, True)]
    return [(i, size * q, bold) for i, size, bold in base]


def wheel_skin(prefix, screen, q, time_picker):
    sw, sh = screen
    scenes = []
    for orient, (w, h) in (("_P", (232, 212)), ("_L", (300, 184))):
        W, H = (sw, sh) if orient == "_P" else (sh, sw)
        dx, dy, cw, ch = _place(w, h, W, H, q)
        sc = _Scene(prefix + orient, cw, ch, dx, dy, q)
        grid = (8 * q, 32 * q, 40 * q, 56 * q)
        sc.add("Static", 1000, LABEL_PLAIN, (0, 0, w, h),
               ' BgImage="qormsgbox_panel.png" BgImgBlock="1" BgImgOpCode="33" BgImgGrid="%s"' % _rect(grid))
        sc.add("Static", 1001, LABEL_CENTRED, (8, 0, w - 8, 28), ' FontId="1" TextColorId="2"')
        cols = 2 if time_picker else 3
        inner_l, inner_r = 12, w - 12
        col_w = 64 if orient == "_P" else 84
        gap = (inner_r - inner_l - 3 * col_w) // 4
        wheel_h = 120 if orient == "_P" else 96
        cap_y = 32
        top = 50
        for i in range(3):
            x = inner_l + gap + i * (col_w + gap)
            if time_picker and i == 2:
                pass
            sc.add("Static", 1002 + i if not (time_picker and i == 2) else 1010, LABEL_CENTRED,
                   (x, cap_y, x + col_w, cap_y + 16), ' FontId="3" TextColorId="1"')
            # The placeholder: the wheel's rectangle (three rows) and its font; never drawn.
            sc.add("Static", 2001 + i, INVISIBLE, (x, top, x + col_w, top + wheel_h - 12),
                   ' FontId="%d" HitTExpan="0,8,0,8"' % (7 if (time_picker and i == 2) else 5))
        del cols
        _buttons(sc, (1, 2), h - 34, 12, w - 12, q, 4)
        scenes.append(sc.text())
    return _skin(_globals(_picker_fonts(q), PICKER_COLOURS), scenes)


def calendar_skin(screen, q):
    sw, sh = screen
    scenes = []
    for orient, (w, h) in (("_P", (232, 262)), ("_L", (312, 184))):
        W, H = (sw, sh) if orient == "_P" else (sh, sw)
        dx, dy, cw, ch = _place(w, h, W, H, q)
        sc = _Scene("DatePicker" + orient, cw, ch, dx, dy, q)
        sc.add("Static", 1000, INVISIBLE, (0, 0, w, h))
        arrow = ' BgImage="%s" BgImgBlock="4" BgImgOpCode="33"'
        sc.add("Button", 1003, PUSH_BUTTON, (6, 2, 32, 26), arrow % "qorcal_prev.png")
        sc.add("Static", 2000, LABEL_CENTRED, (34, 0, (w if orient == "_P" else 228) - 34, 28), ' FontId="1" TextColorId="2"')
        sc.add("Button", 1004, PUSH_BUTTON, ((w if orient == "_P" else 228) - 32, 2, (w if orient == "_P" else 228) - 6, 26),
               arrow % "qorcal_next.png")
        cell_w = 31
        cell_h = 26 if orient == "_P" else 22
        left = 8
        heads_top = 30
        sc.add("Static", 2005, INVISIBLE, (left, heads_top, left + 7 * cell_w, heads_top + 16))
        grid_top = heads_top + 16
        sc.add("Static", 2004, INVISIBLE, (left, grid_top, left + 7 * cell_w, grid_top + 6 * cell_h))
        sc.add("Static", 2001, INVISIBLE, (0, 0, cell_w, cell_h), ' BgImage="qorcal_day.png" BgImgBlock="1"')
        sc.add("Static", 2002, INVISIBLE, (0, 0, cell_w, cell_h), ' BgImage="qorcal_other.png" BgImgBlock="1"')
        sc.add("Static", 2003, INVISIBLE, (0, 0, cell_w, cell_h), ' BgImage="qorcal_sel.png" BgImgBlock="1" BgImgOpCode="32"')
        if orient == "_P":
            _buttons(sc, (1001, 1002), h - 32, 12, w - 12, q, 4)
        else:
            button = (' FontId="4" TextColorId="2,2,4,2" BgImage="qormsgbox_button.png" BgImgBlock="4"'
                      ' BgImgOpCode="33" BgImgGrid="%s"') % _rect((6 * q, 6 * q, 14 * q, 22 * q))
            sc.add("Button", 1001, PUSH_BUTTON, (236, 60, 306, 88), button)
            sc.add("Button", 1002, PUSH_BUTTON, (236, 100, 306, 128), button)
        scenes.append(sc.text())
    return _skin(_globals(_picker_fonts(q), PICKER_COLOURS), scenes)


def time_skin(screen, q):
    sw, sh = screen
    scenes = []
    for orient, (w, h) in (("_P", (232, 212)), ("_L", (300, 184))):
        W, H = (sw, sh) if orient == "_P" else (sh, sw)
        dx, dy, cw, ch = _place(w, h, W, H, q)
        sc = _Scene("TimePicker" + orient, cw, ch, dx, dy, q)
        sc.add("Static", 1000, INVISIBLE, (0, 0, w, h))
        sc.add("Static", 3006, LABEL_CENTRED, (8, 0, w - 8, 28), ' FontId="1" TextColorId="2"')
        tall = orient == "_P"
        up_y, field_y, down_y = (40, 80, 132) if tall else (31, 67, 111)
        field_h = 52 if tall else 44
        hx, mx = (22, 100) if tall else (56, 136)
        fw = 70
        step = ' BgImage="%s" BgImgBlock="4" BgImgOpCode="33"'
        for base, x in ((0, hx), (2, mx)):
            sc.add("Static", 2001 + base // 2, LABEL_PLAIN, (x, field_y, x + fw, field_y + field_h),
                   ' BgImage="qortime_field.png" BgImgBlock="1" BgImgOpCode="32"')
            sc.add("Button", 2003 + base, PUSH_BUTTON, (x, up_y, x + fw, up_y + 36), step % "qortime_up.png")
            sc.add("Button", 2004 + base, PUSH_BUTTON, (x, down_y, x + fw, down_y + 36), step % "qortime_down.png")
            sc.add("Static", 2007 + base // 2, LABEL_CENTRED, (x, field_y, x + fw, field_y + field_h),
                   ' FontId="6" TextColorId="1"')
        # 24 hours: the two groups move right by 1003's left and centre in the frame.
        ax = mx + fw + (w - mx - fw - 44) // 2
        shift = (w - (mx + fw - hx)) // 2 - hx
        sc.add("Static", 1003, INVISIBLE, (shift, 0, shift + 1, 1))
        sc.add("Static", 1001, LABEL_PLAIN, (ax, field_y - 14, ax + 44, field_y + field_h + 14),
               ' BgImage="qortime_ampm.png" BgImgBlock="1" BgImgOpCode="32"')
        sc.add("Static", 1002, LABEL_CENTRED, (hx + fw, field_y, mx, field_y + field_h), ' FontId="6" TextColorId="1"')
        sc.add("Static", 3002, LABEL_CENTRED, (ax, field_y - 12, ax + 44, field_y + 6), ' FontId="7" TextColorId="2"')
        sc.add("Button", 3001, CHECK_BOX, (ax + 10, field_y + 14, ax + 34, field_y + 38))
        sc.add("Static", 3003, LABEL_CENTRED, (ax, field_y + field_h - 6, ax + 44, field_y + field_h + 12),
               ' FontId="7" TextColorId="2"')
        _buttons(sc, (3004, 3005), h - 34, 12, w - 12, q, 4)
        scenes.append(sc.text())
    return _skin(_globals(_picker_fonts(q), PICKER_COLOURS), scenes)


def generate(out):
    skin = msgbox_skin()
    for screen, (_, _, scale) in p.SCREENS.items():
        out.write_bytes("\\Windows\\qorMsgBox.xml", skin, screen)
        panel, _ = _panel(scale)
        out.write("\\Windows\\qormsgbox_panel.png", panel, screen)
        buttons, _ = _button_strip(scale)
        out.write("\\Windows\\qormsgbox_button.png", buttons, screen)
        size = p.SCREENS[screen][:2]
        q = scale
        out.write_bytes("\\Windows\\QfwXmlDatePickerEx.xml", wheel_skin("DatePickerEx", size, q, False), screen)
        out.write_bytes("\\Windows\\QfwXmlTimePickerEx.xml", wheel_skin("TimePickerEx", size, q, True), screen)
        out.write_bytes("\\Windows\\QfwXmlDatePicker.xml", calendar_skin(size, q), screen)
        out.write_bytes("\\Windows\\QfwXmlTimePicker.xml", time_skin(size, q), screen)
        out.write("\\Windows\\qorbg_calendar.png", _frame(232 * q, 262 * q, 28 * q, q), screen)
        out.write("\\Windows\\qorbg_calendar_l.png", _frame(312 * q, 184 * q, 28 * q, q), screen)
        out.write("\\Windows\\qorbg_time.png", _frame(232 * q, 212 * q, 28 * q, q), screen)
        out.write("\\Windows\\qorbg_SetTime_l.png", _frame(300 * q, 184 * q, 28 * q, q), screen)
        for kind in ("day", "other", "sel"):
            out.write("\\Windows\\qorcal_%s.png" % kind, _cell(31 * q, 26 * q, kind, q), screen)
        out.write("\\Windows\\qorcal_prev.png", _arrow_button(26 * q, 24 * q, q, "left"), screen)
        out.write("\\Windows\\qorcal_next.png", _arrow_button(26 * q, 24 * q, q, "right"), screen)
        out.write("\\Windows\\qortime_up.png", _step_button(70 * q, 36 * q, q, "up"), screen)
        out.write("\\Windows\\qortime_down.png", _step_button(70 * q, 36 * q, q, "down"), screen)
        out.write("\\Windows\\qortime_field.png", _field(70 * q, 52 * q, q), screen)
        out.write("\\Windows\\qortime_ampm.png", _ampm_strip(44 * q, 80 * q, q), screen)
        out.write("\\Windows\\bg_datepicker.png", _wheel_bg(64 * q, 120 * q, q), screen)
        out.write("\\Windows\\img_datepicker_shadow.png", _wheel_shadow(64 * q, 120 * q, q), screen)
