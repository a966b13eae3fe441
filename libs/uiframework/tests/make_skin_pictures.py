"""Pictures of the test skins, drawn with the project's picture generator: caption bars and a
four-state push button (idle, pushed, disabled, focused), both 32-bit PNGs with alpha."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "imagegen"))

import pictures as p  # noqa: E402


def caption(width, height):
    img = p.gradient(width, height, [(0, (52, 58, 70)), (1, (30, 34, 42))])
    p.paint(img, p.rounded_mask(width, height, (0, height - 1, width, height), 0), (12, 14, 18))
    return img


def button(w, h, state):
    img = p.new(w, h)
    top, bottom = {
        "idle": ((70, 150, 235), (30, 100, 200)),
        "pushed": ((24, 80, 170), (40, 112, 210)),
        "disabled": ((196, 200, 206), (176, 180, 186)),
        "focused": ((255, 186, 70), (236, 140, 20)),
    }[state]
    box = (1, 1, w - 1, h - 3)
    p.shadow(img, p.rounded_mask(w, h, box, 10), offset=(0, 2), blur=1, alpha=70)
    p.rounded_rect(img, box, 10, p.gradient(w, h, [(0, top), (1, bottom)]))
    if state != "pushed":
        p.gloss(img, box, 10, strength=70)
    return img


def main(out):
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "qfw_caption.png"), "wb") as f:
        f.write(p.png_bytes(caption(640, 56)))
    with open(os.path.join(out, "qfw_caption_qvga.png"), "wb") as f:
        f.write(p.png_bytes(caption(320, 28)))
    # Resource 12 of the test resource library: a 24-bit bitmap of two 16 x 8 blocks.
    with open(os.path.join(out, "qfw_resource12.bmp"), "wb") as f:
        f.write(p.bmp_bytes(p.strip([p.new(16, 8, (200, 30, 30)), p.new(16, 8, (30, 200, 30))])))
    strip = p.strip([button(40, 48, s) for s in ("idle", "pushed", "disabled", "focused")])
    with open(os.path.join(out, "qfw_button.png"), "wb") as f:
        f.write(p.png_bytes(strip))


if __name__ == "__main__":
    main(sys.argv[1])
