"""The Start menu the program list shows and its pictures: the shortcuts below
"\\Windows\\Start Menu\\Programs" (with the "Games" and "Qor Debug Tools" folders and an "icon.lnk"), the
Start-menu icon entries "36-startmenu.reg", the icon sources "<base>.png", the 32-pixel pictures
"<base>_32.png" and "<folder>_<base>_32.png" per screen class, the list's row button
"ProgramList_Button.png" (two nine-grid blocks: normal, pressed), the caption
"ProgramList_Caption.png", the dialog's skin "ProgramDialog.xml", and the picture
"\\Windows\\beach.jpg" to try the wallpaper with. The dotted divider "bg_common_divider_dot.png" is
the settings pages' (soundsettings.py)."""

import io
import math

import pictures as p
from PIL import Image, ImageDraw, ImageFilter

PROGRAMS = "\\Windows\\Start Menu\\Programs"

# (folder or "", shortcut name, target, icon: None (no entry), ("source", colour, glyph) for an entry
# whose 32-pixel picture is missing, ("picture", colour, glyph) for one that has it).
SHORTCUTS = [
    ("", "Calculator", "\\Windows\\calc.exe", ("picture", 0x6D7A8C, "+")),
    ("", "Calendar", "\\Windows\\calendar.exe", ("picture", 0xD9534F, "31")),
    ("", "Camera", "\\Windows\\camera.exe", ("picture", 0x3F4A5A, "o")),
    ("", "Contacts", "\\Windows\\poutlook.exe", ("picture", 0x2F8FD8, "@")),
    ("", "File Explorer", "\\Windows\\fexplore.exe", ("picture", 0xE0A030, "F")),
    ("", "Folder View", "\\Windows\\QorShelfView.exe", None),
    ("", "Internet Explorer", "\\Windows\\iexplore.exe", ("picture", 0x2A6FC9, "e")),
    ("", "Messaging", "\\Windows\\tmail.exe", ("picture", 0x4CAF50, "M")),
    ("", "Notes", "\\Windows\\notes.exe", ("source", 0xF2C94C, "N")),
    ("", "Opera Browser", "\\Windows\\OperaL.exe", ("picture", 0xCC1F2F, "O")),
    ("", "Phone", "\\Windows\\cprog.exe", ("picture", 0x27AE60, "P")),
    ("", "Pictures & Videos", "\\Windows\\pimg.exe", ("picture", 0x8E44AD, "Pi")),
    ("", "Settings", "\\Windows\\ctlpnl.exe", ("picture", 0x5D6D7E, "S")),
    ("", "Sounds", "\\Windows\\QorSoundSettings.exe", ("picture", 0xE67E22, "Sn")),
    ("", "Tasks", "\\Windows\\tasks.exe", ("source", 0x16A085, "T")),
    ("", "Wallpaper", "\\Windows\\QorSetWallpaper.exe \\Windows\\beach.jpg", ("picture", 0x1ABC9C, "W")),
    ("", "Windows Media", "\\Windows\\wmplayer.exe", ("picture", 0xF39C12, "\u25b6")),
    ("", "World Clock", "\\Windows\\Meridel.exe", ("picture", 0x34495E, "C")),
    ("Games", "Bubble Breaker", "\\Windows\\bubblebreaker.exe", ("picture", 0xC0392B, "B")),
    ("Games", "Solitaire", "\\Windows\\solitare.exe", ("picture", 0x1E8449, "\u2660")),
    ("Qor Debug Tools", "Registry Editor", "\\Windows\\regedit.exe", None),
]

# The rows' look, as the skin gives it to the program.
CAPTION_INK = (255, 255, 255)
ROW_INK = (30, 34, 42)
ROW_PRESSED_INK = (255, 255, 255)


def shortcut_bytes(target):
    """A shortcut file: the length of what follows the '#', then the target line."""
    return ("%d#%s" % (len(target), target)).encode("utf-8")


def icon_base(name):
    return name.lower().replace(" & ", "").replace(" ", "")


def icon_source_path(folder, name):
    base = icon_base(name)
    return "\\Windows\\%s\\%s.png" % (folder, base) if folder else "\\Windows\\%s.png" % base


def draw_icon(side, colour, glyph):
    """A program icon: a rounded glossy tile of the colour with the glyph in white."""
    img = p.new(side, side)
    r = side // 5
    inset = max(1, side // 16)
    box = (inset, inset, side - inset, side - inset)
    p.shadow(img, p.rounded_mask(side, side, box, r), offset=(0, max(1, side // 32)), blur=max(1, side // 24), alpha=90)
    top = p.mix(colour, 0xFFFFFF, 0.25)
    body = p.gradient(side, side, [(0, top), (1, p.mix(colour, 0x000000, 0.15))])
    p.rounded_rect(img, box, r, body)
    p.gloss(img, box, r, strength=70)
    size = int(side * (0.5 if len(glyph) == 1 else 0.36))
    p.text(img, (side / 2, side / 2 + side / 40), glyph, size, (255, 255, 255), bold=True)
    return img


def row_button(scale):
    """Two blocks of one row's face: normal (clear, the list's grey shows) and pressed (a blue band)."""
    w, h = 24 * scale, 42 * scale
    normal = p.new(w, h)
    pressed = p.new(w, h)
    band = p.gradient(w, h, [(0, (86, 156, 230)), (1, (38, 104, 186))])
    p.rounded_rect(pressed, (scale, scale, w - scale, h - scale), 4 * scale, band)
    return p.strip([normal, pressed])


def caption(width, scale):
    h = 25 * scale
    img = p.gradient(width, h, [(0, (70, 84, 104)), (1, (38, 48, 62))])
    line = p.new(width, 1, (20, 26, 36))
    img.alpha_composite(line, (0, h - 1))
    return img


def _rect(r):
    return ",".join(str(v) for v in r)


def skin(screen_w, screen_h, scale):
    """The dialog's skin: a caption over the list the program makes; colour 2 the pressed row's
    text, 3 a row's text, font 2 the rows'."""
    fonts = ('    <FontList FontSizeUnit="Pixel">\n'
             '      <Font Id="1" FontName="" FontSize="%d" FontStyle="1" FontWeight="700"/>\n'
             '      <Font Id="2" FontName="" FontSize="%d" FontStyle="0" FontWeight="400"/>\n'
             '    </FontList>\n') % (14 * scale, 13 * scale)
    colours = ('    <ColorList>\n'
               '      <Color Id="1" ColorValue="234,234,234"/>\n'
               '      <Color Id="2" ColorValue="%s"/>\n'
               '      <Color Id="3" ColorValue="%s"/>\n'
               '      <Color Id="4" ColorValue="%s"/>\n'
               '    </ColorList>\n') % (_rect(ROW_PRESSED_INK), _rect(ROW_INK), _rect(CAPTION_INK))
    scenes = []
    for name, (w, h) in (("AttendeeDialog_P", (screen_w, screen_h)), ("AttendeeDialog_L", (screen_h, screen_w))):
        scenes.append(
            '  <Scene name="%s" Pos="0,0,%d,%d" BgColorId="1">\n'
            '    <SceneCaption Id="1" Style="268435969" BgImage="ProgramList_Caption.png" BgImgBlock="1"'
            ' FontId="1" TextColorId="4"/>\n'
            '  </Scene>\n' % (name, w, h))
    text = ('<?xml version="1.0" encoding="utf-16"?>\n<UI version="1.0">\n'
            '  <Global ResFilePath="" CountryCode="0409">\n' + fonts + colours + '  </Global>\n' +
            "".join(scenes) + "</UI>\n")
    return text.encode("utf-16")


def beach(width, height):
    """A beach at noon: sky, sea with a horizon haze, sand and the sun."""
    img = p.gradient(width, height, [(0, (64, 132, 206)), (0.45, (150, 200, 236)), (0.55, (30, 120, 170)),
                                     (0.7, (70, 170, 190)), (0.72, (236, 220, 180)), (1, (214, 186, 136))])
    draw = ImageDraw.Draw(img)
    sx, sy, sr = width * 0.72, height * 0.18, height * 0.07
    glow = Image.new("L", (width, height), 0)
    ImageDraw.Draw(glow).ellipse((sx - sr * 2, sy - sr * 2, sx + sr * 2, sy + sr * 2), fill=120)
    p.paint(img, glow.filter(ImageFilter.GaussianBlur(sr)), (255, 250, 220))
    draw = ImageDraw.Draw(img)
    draw.ellipse((sx - sr, sy - sr, sx + sr, sy + sr), fill=(255, 248, 214, 255))
    # The waves' white lines where sea meets sand.
    for i in range(6):
        y = height * (0.715 - i * 0.018)
        points = [(x, y + math.sin(x / width * 18 + i) * height * 0.004) for x in range(0, width + 8, 8)]
        draw.line(points, fill=(255, 255, 255, 150 - i * 20), width=max(1, height // 300))
    buf = io.BytesIO()
    img.convert("RGB").save(buf, "JPEG", quality=88, optimize=True)
    return buf.getvalue()


def startmenu_reg():
    lines = ["Windows Registry Editor Version 5.00", "",
             "; The Start menu's icon entries: each names an icon source; the program list shows",
             "; \\Windows\\<base>_32.png (or \\Windows\\<folder>_<base>_32.png) when there is one.", ""]
    for folder, name, _, icon in SHORTCUTS:
        if icon is None:
            continue
        rel = (folder + "\\" if folder else "") + name + ".lnk"
        lines.append("[HKEY_LOCAL_MACHINE\\Security\\Shell\\StartInfo\\Start\\%s]" % rel)
        lines.append('"Icon"="%s"' % icon_source_path(folder, name).replace("\\", "\\\\"))
        lines.append("")
    return ("\n".join(lines)).encode("ascii")


def generate(out):
    for folder, name, target, icon in SHORTCUTS:
        where = PROGRAMS + ("\\" + folder if folder else "")
        out.write_bytes("%s\\%s.lnk" % (where, name), shortcut_bytes(target))
        if icon is None:
            continue
        _, colour, glyph = icon
        out.write(icon_source_path(folder, name), draw_icon(64, colour, glyph))
    # A shortcut the list never shows, whatever it names.
    out.write_bytes(PROGRAMS + "\\icon.lnk", shortcut_bytes("\\Windows\\fexplore.exe"))
    out.write_image_file("registry/36-startmenu.reg", startmenu_reg())
    out.write_bytes("\\Windows\\beach.jpg", beach(1024, 768))

    for screen, (w, h, scale) in p.SCREENS.items():
        for folder, name, _, icon in SHORTCUTS:
            if icon is None or icon[0] != "picture":
                continue
            base = icon_base(name)
            picture = "\\Windows\\%s_%s_32.png" % (folder, base) if folder else "\\Windows\\%s_32.png" % base
            out.write(picture, draw_icon(32 * scale, icon[1], icon[2]), screen)
        out.write("\\Windows\\ProgramList_Button.png", row_button(scale), screen)
        out.write("\\Windows\\ProgramList_Caption.png", caption(max(w, h), scale), screen)
        out.write_bytes("\\Windows\\ProgramDialog.xml", skin(w, h, scale), screen)
