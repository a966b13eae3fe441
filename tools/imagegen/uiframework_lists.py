"""The UI framework's list pictures, per screen class: the list box's rows and arrow bars, the corner
pieces of its indicator mode, and the combo box's frame with its drop-down arrow. Block orders
follow the button states the controls draw:

  list row (4):   idle, pushed, disabled, focused
  arrow bar (3):  idle, pushed, disabled
  combo (4):      idle, pushed, disabled, focused

The rows and arrow bars carry no nine-grid (the list stretches them to its width), so they are drawn
at the width of a list that spans the screen inside 16-pixel margins (8 on QVGA). The combo's
nine-grid is the input frame's; its arrow lies right of the grid.
"""

import pictures as p
from uiframework import ACCENT, ACCENT_DARK, FRAME, FRAME_DISABLED

ROW_LINE = (214, 218, 224)
ARROW_INK = (88, 94, 104)
CORNER_FRAME = (160, 160, 160)


def _row(width, height, state):
    if state == "pushed":
        img = p.gradient(width, height, [(0, ACCENT), (1, ACCENT_DARK)])
    elif state == "disabled":
        img = p.new(width, height, (241, 242, 244, 255))
    elif state == "focused":
        img = p.gradient(width, height, [(0, (232, 241, 252)), (1, (214, 229, 248))])
        bar = max(2, width // 120)
        p.paint(img, p.rounded_mask(width, height, (0, 0, bar, height), 0), ACCENT)
    else:
        img = p.new(width, height, (255, 255, 255, 255))
    return img


def _row_strip(width, height):
    return p.strip([_row(width, height, s) for s in ("idle", "pushed", "disabled", "focused")])


def _chevron(img, up, color, size):
    w, h = img.size
    cx, cy = w / 2, h / 2
    half = size
    rise = size * 0.55
    thick = max(1.5, size * 0.32)
    d = -1 if up else 1
    # A chevron of two strokes meeting at the tip.
    tip = (cx, cy + d * rise / 2)
    left = (cx - half, cy - d * rise / 2)
    right = (cx + half, cy - d * rise / 2)
    pts = [left, tip, right, (right[0], right[1] + d * thick), (tip[0], tip[1] + d * thick),
           (left[0], left[1] + d * thick)]
    p.polygon(img, pts, color)


def _arrow(width, height, up, state):
    if state == "pushed":
        img = p.new(width, height, (222, 222, 222, 255))
        ink = ACCENT
    elif state == "disabled":
        img = p.new(width, height, (247, 247, 247, 255))
        ink = FRAME_DISABLED
    else:
        img = p.new(width, height, (239, 239, 239, 255))
        ink = ARROW_INK
    line = p.new(width, height)
    y = height - 1 if up else 0
    p.paint(line, p.rounded_mask(width, height, (0, y, width, y + 1), 0), ROW_LINE)
    img.alpha_composite(line)
    _chevron(img, up, ink, height * 0.24)
    return img


def _arrow_strip(width, height, up):
    return p.strip([_arrow(width, height, up, s) for s in ("idle", "pushed", "disabled")])


def _corner(right):
    """The rounded bottom corner of the drop-down's frame: a quarter of a rounded square."""
    size = 10
    big = p.new(2 * size, 2 * size)
    p.rounded_rect(big, (0, 0, 2 * size, 2 * size), 8, CORNER_FRAME)
    p.rounded_rect(big, (1, 1, 2 * size - 1, 2 * size - 1), 7, (255, 255, 255))
    return big.crop((size, size, 2 * size, 2 * size) if right else (0, size, size, 2 * size))


def _combo(block, height, grid_right, radius, state):
    img = p.new(block, height)
    disabled = state == "disabled"
    focused = state == "focused"
    border = FRAME_DISABLED if disabled else (ACCENT if focused else FRAME)
    p.rounded_rect(img, (0, 0, block, height), radius, border)
    line = 2 if focused and height > 30 else 1
    if state == "pushed":
        face = p.gradient(block, height, [(0, (232, 241, 252)), (1, (214, 229, 248))])
    elif disabled:
        face = (236, 237, 239)
    else:
        face = p.gradient(block, height, [(0, (255, 255, 255)), (1, (242, 244, 247))])
    p.rounded_rect(img, (line, line, block - line, height - line), max(0, radius - line), face)
    # The arrow's field right of the grid, set off by a thin line.
    sep = grid_right
    p.paint(img, p.rounded_mask(block, height, (sep, height // 5, sep + 1, height - height // 5), 0),
            FRAME_DISABLED if disabled else (200, 204, 210))
    cx = (sep + block) / 2
    tri = height * 0.16
    ink = FRAME_DISABLED if disabled else (ACCENT if state in ("pushed", "focused") else ARROW_INK)
    p.polygon(img, [(cx - tri * 1.4, height / 2 - tri * 0.6), (cx + tri * 1.4, height / 2 - tri * 0.6),
                    (cx, height / 2 + tri * 0.9)], ink)
    return img


def _combo_strip(block, height, grid_right, radius):
    return p.strip([_combo(block, height, grid_right, radius, s) for s in ("idle", "pushed", "disabled", "focused")])


# Greys are whole steps of the 5-6-5 screen (247, 239, 222...), so that they show no tint.

# Per screen class: the row and arrow sizes upright and lying, the combo's blocks (grid right + the
# arrow's field) and heights.
SIZES = {
    "240x320": dict(row=(224, 40), l_row=(304, 40), arrow=(224, 22), combo=(245, 26, 219), l_combo=(245, 26, 219),
                    radius=4),
    "480x640": dict(row=(448, 72), l_row=(608, 72), arrow=(448, 50), combo=(494, 49, 444), l_combo=(814, 49, 764),
                    radius=6),
    "480x800": dict(row=(448, 72), l_row=(768, 72), arrow=(448, 50), combo=(494, 49, 444), l_combo=(814, 49, 764),
                    radius=6),
}


def generate(out):
    for screen, s in SIZES.items():
        out.write("\\Windows\\btn_common_listitem_middle.png", _row_strip(*s["row"]), screen)
        out.write("\\Windows\\l_btn_common_listitem_middle.png", _row_strip(*s["l_row"]), screen)
        out.write("\\Windows\\btn_common_uparrow.png", _arrow_strip(*s["arrow"], True), screen)
        out.write("\\Windows\\btn_common_downarrow.png", _arrow_strip(*s["arrow"], False), screen)
        block, height, grid_right = s["combo"]
        out.write("\\Windows\\btn_common_combo_down.png", _combo_strip(block, height, grid_right, s["radius"]), screen)
        block, height, grid_right = s["l_combo"]
        out.write("\\Windows\\l_btn_common_combo_down.png", _combo_strip(block, height, grid_right, s["radius"]),
                  screen)
    out.write("\\Windows\\bg_common_droplist_right_trans.png", _corner(True))
    out.write("\\Windows\\bg_common_droplist_left_trans.png", _corner(False))
