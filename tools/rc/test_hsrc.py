"""Tests of the resource compiler: what it makes of scripts and .def files, and how it refuses bad ones."""

import os
import struct
import tempfile
import unittest

import hsrc


def read_blob(blob):
    """{(type, name, language): bytes} of a compiled blob, with the checks the layer makes."""
    magic, version, size, count = struct.unpack_from("<4sIII", blob, 0)
    assert magic == b"HSRC" and version == 1 and size == len(blob) and size % 16 == 0

    def ident(field):
        if field & 0x80000000:
            offset = field & 0x7FFFFFFF
            (length,) = struct.unpack_from("<I", blob, offset)
            chars = struct.unpack_from(f"<{length + 1}I", blob, offset + 4)
            assert chars[-1] == 0
            return "".join(map(chr, chars[:-1]))
        return field

    out = {}
    for i in range(count):
        rtype, name, language, offset, length, _ = struct.unpack_from("<6I", blob, 16 + 24 * i)
        assert offset % 16 == 0 and offset + length <= size
        out[(ident(rtype), ident(name), language)] = blob[offset:offset + length]
    return out


def strings_of(block):
    """The 16 texts of a string-table block."""
    texts, pos = [], 0
    for _ in range(16):
        (n,) = struct.unpack_from("<I", block, pos)
        chars = struct.unpack_from(f"<{n + 1}I", block, pos + 4)
        assert chars[-1] == 0
        texts.append("".join(map(chr, chars[:-1])))
        pos += 4 + 4 * (n + 1)
    assert pos == len(block)
    return texts


def version_tree(data):
    """(key, type, value bytes, [children]) of a version node."""
    length, value_length, kind, key_length = struct.unpack_from("<IIII", data, 0)
    key = "".join(map(chr, struct.unpack_from(f"<{key_length}I", data, 16)))
    value_at = 16 + 4 * (key_length + 1)
    value = data[value_at:value_at + value_length]
    pos = value_at + (value_length + 3) // 4 * 4
    children = []
    while pos < length:
        child = data[pos:]
        (child_length,) = struct.unpack_from("<I", child, 0)
        children.append(version_tree(child[:child_length]))
        pos += child_length
    assert pos == length
    return key, kind, value, children


class Compile(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def write(self, name, text, mode="w"):
        path = os.path.join(self.dir.name, name)
        with open(path, mode) as f:
            f.write(text)
        return path

    def compile(self, script, **files):
        for name, content in files.items():
            self.write(name, content, "wb" if isinstance(content, bytes) else "w")
        blob, _deps = hsrc.compile_script(self.write("test.rc", script))
        return read_blob(blob)

    def assertRefused(self, script, message, line=None, **files):
        with self.assertRaises(hsrc.RcError) as caught:
            self.compile(script, **files)
        self.assertIn(message, str(caught.exception))
        if line is not None:
            self.assertIn(f"test.rc:{line}:", str(caught.exception))

    def test_string_tables_by_block_and_language(self):
        res = self.compile("""
            #define IDS_BASE 16
            STRINGTABLE BEGIN 1, "one" IDS_BASE + 1 "seven" "teen" END
            LANGUAGE LANG_GERMAN, SUBLANG_GERMAN
            STRINGTABLE { 1 "eins" 2 L"zwei\\tdrei ""q"" \\x263A" }
        """)
        self.assertEqual(strings_of(res[(6, 1, 0x0409)])[1], "one")
        self.assertEqual(strings_of(res[(6, 2, 0x0409)])[1], "seventeen")
        german = strings_of(res[(6, 1, 0x0407)])
        self.assertEqual(german[1:3], ["eins", 'zwei\tdrei "q" \u263a'])
        self.assertEqual(german[0], "")

    def test_preprocessor(self):
        res = self.compile("""
            #include "ids.h"
            #if defined(BIG) || VALUE > 2
            1 RCDATA { "yes" }
            #elif 1
            1 RCDATA { "no" }
            #else
            1 RCDATA { "never" }
            #endif
            #ifndef VALUE
            2 RCDATA { "undefined" }
            #endif
            /* a comment
               over lines */ NAMED MYTYPE { 0x4241, 1L }   // named type and name
        """, **{"ids.h": "#pragma once\n#define VALUE (1 + \\\n 2)\nint declarations_are_skipped(void);\n"})
        self.assertEqual(res[(10, 1, 0x0409)], b"yes")
        self.assertNotIn((10, 2, 0x0409), res)
        self.assertEqual(res[("MYTYPE", "NAMED", 0x0409)], b"AB\x01\x00\x00\x00")

    def test_version_information(self):
        res = self.compile("""
            VS_VERSION_INFO VERSIONINFO
             FILEVERSION 2,5,1234,7
             PRODUCTVERSION 2,5
             FILEFLAGSMASK VS_FFI_FILEFLAGSMASK
             FILEOS VOS_WINCE
             FILETYPE VFT_APP
            BEGIN
              BLOCK "StringFileInfo" BEGIN
                BLOCK "040904B0" BEGIN VALUE "FileVersion", "2.5.1234.7" END
              END
              BLOCK "VarFileInfo" BEGIN VALUE "Translation", 0x409, 1200 END
            END
        """)
        key, kind, value, children = version_tree(res[(16, 1, 0x0409)])
        self.assertEqual(key, "VS_VERSION_INFO")
        fixed = struct.unpack("<13I", value)
        self.assertEqual(fixed[:6], (0xFEEF04BD, 0x10000, 0x20005, (1234 << 16) | 7, 0x20005, 0))
        self.assertEqual(fixed[6], 0x3F)
        self.assertEqual(fixed[8:10], (0x50000, 1))
        string_info, var_info = children
        block = string_info[3][0]
        self.assertEqual(block[0], "040904B0")
        name, kind, text, _ = block[3][0]
        self.assertEqual((name, kind), ("FileVersion", 1))
        self.assertEqual(text, b"".join(struct.pack("<I", ord(c)) for c in "2.5.1234.7\0"))
        self.assertEqual(var_info[3][0][2], struct.pack("<HH", 0x409, 1200))

    def test_files(self):
        bmp = b"BM" + struct.pack("<IHHI", 70, 0, 0, 54) + b"\x28" + b"\0" * 55
        image1, image2 = b"A" * 40, b"B" * 24
        ico = struct.pack("<HHH", 0, 1, 2)
        ico += struct.pack("<BBBBHHII", 16, 16, 0, 0, 1, 32, len(image1), 6 + 32)
        ico += struct.pack("<BBBBHHII", 32, 32, 0, 0, 1, 32, len(image2), 6 + 32 + len(image1))
        ico += image1 + image2
        res = self.compile('5 BITMAP "pic.bmp"\nAPP ICON "app.ico"\n7 HTML page.html\n',
                           **{"pic.bmp": bmp, "app.ico": ico, "page.html": "<p>"})
        self.assertEqual(res[(2, 5, 0x0409)], bmp[14:])
        self.assertEqual(res[(3, 1, 0x0409)], image1)
        self.assertEqual(res[(3, 2, 0x0409)], image2)
        group = res[(14, "APP", 0x0409)]
        self.assertEqual(struct.unpack_from("<HHH", group, 0), (0, 1, 2))
        self.assertEqual(struct.unpack_from("<BBBBHHIH", group, 6 + 14), (32, 32, 0, 0, 1, 32, len(image2), 2))
        self.assertEqual(res[(23, 7, 0x0409)], b"<p>")

    def test_refused_scripts(self):
        self.assertRefused("STRINGTABLE BEGIN\n1 \"a\"\n1 \"b\"\nEND\n", "defined twice", line=3)
        self.assertRefused('1 BITMAP "missing.bmp"', "cannot find the file")
        self.assertRefused('1 BITMAP "x.txt"', "no BMP file", **{"x.txt": "text"})
        self.assertRefused("1 MENUEX BEGIN END", "not supported yet")
        self.assertRefused("1 DIALOG 0, 0, 10, 10 BEGIN BOGUS 1, 2 END", "control statement was expected")
        self.assertRefused("1 DIALOG 0, 0, 10, 10 STYLE WS_POPUP COLOR 3 BEGIN END", "unknown dialog statement")
        self.assertRefused("1 MENU BEGIN END", "at least one item")
        self.assertRefused('1 MENU BEGIN MENUITEM "a", 1, BOLD END', "unknown menu item option")
        self.assertRefused('1 ACCELERATORS BEGIN "ab", 1 END', "one character")
        self.assertRefused('1 ACCELERATORS BEGIN "a", 1, CONTROL END', "need VIRTKEY")
        self.assertRefused("#if 1\n1 RCDATA { 1 }\n", "#if without #endif")
        self.assertRefused("1 VERSIONINFO FILEVERSION 70000,0,0,0 BEGIN END", "0 to 65535")
        self.assertRefused('1 RCDATA { 1 }\n1 RCDATA { 2 }', "defined twice", line=2)
        self.assertRefused("STRINGTABLE BEGIN 1 \"unterminated END", "unexpected character")
        self.assertRefused("#bogus\n", "unknown directive")

    def test_dialogs_in_the_platforms_layout(self):
        res = self.compile("""
            #define IDC_NAME 100
            7 DIALOG 10, 20, 120, 80
            STYLE WS_POPUP | WS_CAPTION | DS_CENTER
            CAPTION "Setup"
            FONT 8, "Tahoma"
            BEGIN
                LTEXT "Name:", -1, 4, 4, 40, 10
                EDITTEXT IDC_NAME, 4, 16, 100, 12, ES_AUTOHSCROLL | NOT WS_BORDER
                CONTROL "Go", 3, "QorButton", WS_TABSTOP, 1, 2, 3, 4, WS_EX_STATICEDGE
                DEFPUSHBUTTON "OK", IDOK, 60, 40, 50, 14
            END
            8 DIALOGEX 0, 0, 60, 30, 77
            EXSTYLE WS_EX_CAPTIONOKBTN
            FONT 9, "Tahoma", 700, 1, 1
            BEGIN
                AUTOCHECKBOX "Pick", 5, 2, 2, 50, 10, WS_TABSTOP, 0, 55
            END
        """)
        data = res[(5, 7, 0x0409)]
        style, exstyle, count, x, y, cx, cy = struct.unpack_from("<IIHhhhh", data, 0)
        self.assertEqual((style, exstyle, count, x, y, cx, cy), (0x80C00840, 0, 4, 10, 20, 120, 80))
        pos = 18
        self.assertEqual(data[pos:pos + 4], b"\0\0\0\0")  # no menu, the default class
        pos += 4

        def text(at):
            end = at
            while data[end:end + 2] != b"\0\0":
                end += 2
            return data[at:end].decode("utf-16-le"), end + 2

        title, pos = text(pos)
        self.assertEqual(title, "Setup")
        self.assertEqual(struct.unpack_from("<H", data, pos)[0], 8)
        face, pos = text(pos + 2)
        self.assertEqual(face, "Tahoma")
        items = []
        for _ in range(count):
            pos += -pos % 4
            st, ex, ix, iy, icx, icy, iid = struct.unpack_from("<IIhhhhH", data, pos)
            pos += 18
            if struct.unpack_from("<H", data, pos)[0] == 0xFFFF:
                cls = struct.unpack_from("<H", data, pos + 2)[0]
                pos += 4
            else:
                cls, pos = text(pos)
            label, pos = text(pos)
            self.assertEqual(struct.unpack_from("<H", data, pos)[0], 0)
            pos += 2
            items.append((cls, label, iid, st, ex, (ix, iy, icx, icy)))
        self.assertEqual(pos, len(data))
        self.assertEqual(items, [
            (0x82, "Name:", 0xFFFF, 0x50020000, 0, (4, 4, 40, 10)),
            (0x81, "", 100, 0x50010080, 0, (4, 16, 100, 12)),
            ("QORBUTTON", "Go", 3, 0x50010000, 0x20000, (1, 2, 3, 4)),
            (0x80, "OK", 1, 0x50010001, 0, (60, 40, 50, 14)),
        ])
        ex = res[(5, 8, 0x0409)]
        self.assertEqual(struct.unpack_from("<HHIIIHhhhh", ex, 0), (1, 0xFFFF, 77, 0x80000000, 0x80880040, 1, 0, 0, 60, 30))
        self.assertEqual(struct.unpack_from("<HHBB", ex, 26 + 4 + 2), (9, 700, 1, 1))
        item_at = ex.index("Pick".encode("utf-16-le")) - 4 - 24
        self.assertEqual(struct.unpack_from("<IIIhhhhIHH", ex, item_at), (55, 0, 0x50010003, 2, 2, 50, 10, 5, 0xFFFF, 0x80))

    def test_menus_accelerators_and_menu_bars(self):
        res = self.compile("""
            1 MENU
            BEGIN
                POPUP "&File"
                BEGIN
                    MENUITEM "&Open", 10
                    MENUITEM SEPARATOR
                    MENUITEM "Save", 11, CHECKED, GRAYED
                END
                MENUITEM "Quit", 12
            END
            2 ACCELERATORS
            BEGIN
                "^S", 11
                "q", 12
                "a", 13, VIRTKEY, CONTROL, SHIFT
                VK_F5, 10, VIRTKEY
            END
            3 SHMENUBAR
            BEGIN
                1, 1,
                I_IMAGENONE, 12, TBSTATE_ENABLED, TBSTYLE_DROPDOWN | TBSTYLE_AUTOSIZE, 4, 0, NOMENU,
            END
        """)
        def u(t):
            return t.encode("utf-16-le") + b"\0\0"
        menu = (struct.pack("<HH", 0, 0) + struct.pack("<H", 0x10) + u("&File") + struct.pack("<HH", 0, 10) + u("&Open")
                + struct.pack("<HH", 0, 0) + u("") + struct.pack("<HH", 0x80 | 0x8 | 0x1, 11) + u("Save")
                + struct.pack("<HH", 0x80, 12) + u("Quit"))
        self.assertEqual(res[(4, 1, 0x0409)], menu)
        accel = res[(9, 2, 0x0409)]
        self.assertEqual([struct.unpack_from("<HHHH", accel, 8 * i) for i in range(4)],
                         [(0, 0x13, 11, 0), (0, ord("q"), 12, 0), (0x0D, ord("A"), 13, 0), (0x81, 0x74, 10, 0)])
        self.assertEqual(res[(10, 3, 0x0409)], struct.pack("<9H", 1, 1, 0xFFFE, 12, 4, 0x18, 4, 0, 0xFFFF))

    def test_blob_is_sorted_and_aligned(self):
        blob, _ = hsrc.compile_script(self.write("a.rc", 'B T { "x" }\n2 RCDATA { "yy" }\n1 RCDATA { "z" }\n'))
        res = read_blob(blob)
        self.assertEqual(list(res), [(10, 1, 0x0409), (10, 2, 0x0409), ("T", "B", 0x0409)])


class Exports(unittest.TestCase):
    def parse(self, text, platform=False):
        with tempfile.NamedTemporaryFile("w", suffix=".def", delete=False) as f:
            f.write(text)
        self.addCleanup(os.unlink, f.name)
        return hsrc.parse_def(f.name, platform)

    def test_module_ordinals(self):
        sections = self.parse("LIBRARY qorImage\nEXPORTS\n  Load @1\n  Hidden @240 NONAME ; comment\n  ByName\n")
        self.assertEqual(sections, [[None, [(1, False, "Load"), (240, True, "Hidden")]]])

    def test_platform_libraries(self):
        sections = self.parse("LIBRARY aygshell\nEXPORTS\n RegistryGetDWORD @335\nLIBRARY cellcore.dll\nEXPORTS\n"
                              " ConnMgrConnectionStatus @121\n", platform=True)
        self.assertEqual([s[0] for s in sections], ["aygshell.dll", "cellcore.dll"])
        self.assertEqual(sections[0][1], [(335, False, "RegistryGetDWORD")])

    def test_refused(self):
        for text, message in [("EXPORTS\n a @1\n b @1\n", "given twice"), ("EXPORTS\n a @0\n", "out of range"),
                              ("EXPORTS\n a @x\n", "cannot read"), ("a @1\n", "outside EXPORTS"),
                              ("EXPORTS\n a NONAME\n", "needs an ordinal")]:
            with self.subTest(text=text), self.assertRaises(hsrc.RcError) as caught:
                self.parse(text)
            self.assertIn(message, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
