"""GpsShield's icon 101, shown in its privacy bubbles' title: a shield with a location pin, at 16
and 32 pixels (the bubble draws it at 16 times the screen's scale). Compiled into GpsShield.dll
from device/icons/GpsShield.ico."""

import pictures as p

SHIELD = (30, 110, 200)
SHIELD_DARK = (16, 64, 140)
PIN = (255, 255, 255)


def icon(side):
    img = p.new(side, side)
    u = side / 32.0
    outline = [(16 * u, 1 * u), (29 * u, 6 * u), (28 * u, 17 * u), (16 * u, 31 * u), (4 * u, 17 * u),
               (3 * u, 6 * u)]
    p.polygon(img, outline, SHIELD_DARK)
    inner = [(16 * u, 3.5 * u), (26.5 * u, 7.5 * u), (25.8 * u, 16.5 * u), (16 * u, 28 * u), (6.2 * u, 16.5 * u),
             (5.5 * u, 7.5 * u)]
    p.polygon(img, inner, p.gradient(side, side, [(0, (70, 150, 235)), (1, SHIELD)]))
    # The pin: a round head over a point, with a hole.
    p.ellipse(img, (10.5 * u, 7 * u, 21.5 * u, 18 * u), PIN)
    p.polygon(img, [(11.4 * u, 15 * u), (20.6 * u, 15 * u), (16 * u, 24.5 * u)], PIN)
    p.ellipse(img, (13.8 * u, 9.8 * u, 18.2 * u, 14.2 * u), SHIELD)
    return img


def generate(out):
    out.write_image_file("icons/GpsShield.ico", p.ico_bytes([icon(16), icon(32)]))
