"""The About box's logo "\\windows\\QORABOUTLOGO.bmp" per screen class: the project's mark and name
on black, as the box paints it (a 24-bit bitmap, no transparency). The box sets the logo's bottom
just below where its notice starts; the small screen's logo carries black rows below the mark so
the notice, drawn last, stays clear."""

import pictures as p

ACCENT = (255, 140, 26)
LIGHT = (235, 235, 235)


def logo(scale, padding):
    w, h = 68 * scale, 20 * scale
    img = p.new(w, h + padding, (0, 0, 0))
    s = scale
    # The mark: a rounded square with the shell's tab in it.
    p.rounded_rect(img, (2 * s, 2 * s, 18 * s, 18 * s), 4 * s,
                   p.gradient(w, h + padding, [(0, ACCENT), (1, (204, 92, 0))]))
    p.rounded_rect(img, (5 * s + s // 2, 5 * s + s // 2, 14 * s + s // 2, 14 * s + s // 2), 2 * s, (0, 0, 0))
    p.rounded_rect(img, (7 * s + s // 2, 7 * s + s // 2, 12 * s + s // 2, 12 * s + s // 2), s, LIGHT)
    p.text(img, (21 * s, 10 * s), "Pelara2D", 8 * s + s // 2, LIGHT, bold=True, anchor="lm")
    return p.over(img, (0, 0, 0))


def generate(out):
    out.write("\\Windows\\QORABOUTLOGO.bmp", logo(2, 0), kind="bmp")
    out.write("\\Windows\\QORABOUTLOGO.bmp", logo(1, 10), screen="240x320", kind="bmp")
