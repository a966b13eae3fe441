"""The UI framework's shared control pictures, per screen class: check box, radio button and switch
strips (one block per state), the nine-grid input frames, the slider track and thumb, and the
dotted divider. Block orders follow the controls' state tables:

  check box, radio (6): unchecked, checked, disabled, disabled checked, focused, focused checked
  switch (7):           the same six, then pushed
  input (2):            idle, editing
  slider (2):           empty track, filled track
"""

import pictures as p

ACCENT = (38, 120, 214)
ACCENT_DARK = (22, 84, 166)
FRAME = (150, 156, 164)
FRAME_DISABLED = (200, 203, 207)
FACE = (252, 252, 253)
FACE_DISABLED = (232, 233, 235)
FOCUS = (255, 170, 40)


def _box(size, radius, checked, disabled, focused, round_shape):
    s = p.SUPERSAMPLE
    img = p.new(size, size)
    inset = max(1, size // 12)
    box = (inset, inset, size - inset, size - inset)
    if focused:
        if round_shape:
            p.ellipse(img, (0, 0, size, size), (*FOCUS, 200))
        else:
            p.rounded_rect(img, (0, 0, size, size), radius + inset, (*FOCUS, 200))
    face = p.gradient(size, size, [(0, FACE_DISABLED if disabled else (255, 255, 255)),
                                   (1, FACE_DISABLED if disabled else (226, 230, 236))])
    border = FRAME_DISABLED if disabled else FRAME
    if round_shape:
        p.ellipse(img, box, border)
        p.ellipse(img, (box[0] + 1, box[1] + 1, box[2] - 1, box[3] - 1), face)
    else:
        p.rounded_rect(img, box, radius, border)
        p.rounded_rect(img, (box[0] + 1, box[1] + 1, box[2] - 1, box[3] - 1), max(0, radius - 1), face)
    if checked:
        mark = FRAME_DISABLED if disabled else ACCENT
        if round_shape:
            c = size / 2
            r = size * 0.22
            p.ellipse(img, (round(c - r), round(c - r), round(c + r), round(c + r)), mark)
        else:
            w = size
            tick = [(w * 0.24, w * 0.52), (w * 0.42, w * 0.70), (w * 0.78, w * 0.30), (w * 0.70, w * 0.22),
                    (w * 0.42, w * 0.56), (w * 0.32, w * 0.44)]
            p.polygon(img, tick, mark)
    del s
    return img


def _check_strip(size, round_shape):
    radius = max(2, size // 6)
    states = [(False, False, False), (True, False, False), (False, True, False), (True, True, False),
              (False, False, True), (True, False, True)]
    return p.strip([_box(size, radius, c, d, f, round_shape) for c, d, f in states])


def _switch(width, height, on, disabled, focused, pushed):
    img = p.new(width, height)
    r = height // 2
    if focused:
        p.rounded_rect(img, (0, 0, width, height), r, (*FOCUS, 200))
    inset = max(1, height // 14)
    track = (inset, inset, width - inset, height - inset)
    if on and not disabled:
        fill = p.gradient(width, height, [(0, ACCENT), (1, ACCENT_DARK)])
    else:
        fill = p.gradient(width, height, [(0, (214, 217, 222)), (1, (236, 238, 241))])
    p.rounded_rect(img, track, r - inset, FRAME_DISABLED if disabled else FRAME)
    p.rounded_rect(img, (track[0] + 1, track[1] + 1, track[2] - 1, track[3] - 1), r - inset - 1, fill)
    knob_d = height - 2 * inset - 2
    x0 = width - inset - 1 - knob_d if on else inset + 1
    y0 = inset + 1
    knob = (x0, y0, x0 + knob_d, y0 + knob_d)
    p.shadow(img, p.ellipse_mask(width, height, knob), offset=(0, 1), blur=1, alpha=90)
    p.ellipse(img, knob, FACE_DISABLED if disabled else ((236, 238, 242) if pushed else (255, 255, 255)))
    return img


def _switch_strip(width, height):
    states = [(False, False, False, False), (True, False, False, False), (False, True, False, False),
              (True, True, False, False), (False, False, True, False), (True, False, True, False),
              (False, False, False, True)]
    return p.strip([_switch(width, height, *state) for state in states])


def _input(width, height, radius, editing):
    img = p.new(width, height)
    border = ACCENT if editing else FRAME
    p.rounded_rect(img, (0, 0, width, height), radius, border)
    line = 2 if editing and height > 30 else 1
    p.rounded_rect(img, (line, line, width - line, height - line), max(0, radius - line), (255, 255, 255))
    return img


def _input_strip(width, height, radius):
    return p.strip([_input(width, height, radius, False), _input(width, height, radius, True)])


def _track(width, height, thickness, filled):
    img = p.new(width, height)
    y0 = (height - thickness) // 2
    box = (1, y0, width - 1, y0 + thickness)
    r = thickness // 2
    if filled:
        p.rounded_rect(img, box, r, p.gradient(width, height, [(0, ACCENT), (1, ACCENT_DARK)]))
    else:
        p.rounded_rect(img, box, r, (196, 200, 206))
        p.rounded_rect(img, (box[0] + 1, box[1] + 1, box[2] - 1, box[3] - 1), max(0, r - 1), (222, 225, 230))
    return img


def _thumb(size):
    img = p.new(size, size)
    box = (2, 1, size - 2, size - 3)
    p.shadow(img, p.ellipse_mask(size, size, box), offset=(0, 2), blur=2, alpha=110)
    p.ellipse(img, box, FRAME)
    p.ellipse(img, (box[0] + 1, box[1] + 1, box[2] - 1, box[3] - 1),
              p.gradient(size, size, [(0, (255, 255, 255)), (1, (224, 228, 234))]))
    return img


def _divider():
    img = p.new(4, 1, (255, 255, 255, 255))
    img.putpixel((0, 0), (170, 174, 180, 255))
    img.putpixel((1, 0), (170, 174, 180, 255))
    return img


# Sizes per screen class. The input and slider sizes follow the nine-grids the controls use:
# (6, 6, 444, 43) and (6, 6, 764, 43) upright and lying, (5, 5, 219, 21) on QVGA; the slider's
# (10, 10, 313, 22), on QVGA (5, 2, 156, 8).
SIZES = {
    "240x320": dict(check=20, switch=(60, 26), input=(224, 26), l_input=(224, 26), radius=4,
                    slider=(161, 10), track=4, thumb=18),
    "480x640": dict(check=24, switch=(104, 44), input=(450, 49), l_input=(770, 49), radius=8,
                    slider=(323, 32), track=8, thumb=36),
    "480x800": dict(check=24, switch=(104, 44), input=(450, 49), l_input=(770, 49), radius=8,
                    slider=(323, 32), track=8, thumb=36),
}


def generate(out):
    for screen, s in SIZES.items():
        out.write("\\Windows\\btn_common_checkbox.png", _check_strip(s["check"], False), screen)
        out.write("\\Windows\\btn_common_radio.png", _check_strip(s["check"], True), screen)
        out.write("\\Windows\\btn_common_switch.png", _switch_strip(*s["switch"]), screen)
        out.write("\\Windows\\btn_common_input.png", _input_strip(*s["input"], s["radius"]), screen)
        out.write("\\Windows\\l_btn_common_input.png", _input_strip(*s["l_input"], s["radius"]), screen)
        w, h = s["slider"]
        out.write("\\Windows\\btn_common_slider.png",
                  p.strip([_track(w, h, s["track"], False), _track(w, h, s["track"], True)]), screen)
        out.write("\\Windows\\btn_common_thumb.png", _thumb(s["thumb"]), screen)
        out.write("\\Windows\\bg_common_divider_dot.bmp", _divider(), screen, kind="bmp", bits=24)
