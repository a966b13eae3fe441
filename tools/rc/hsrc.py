#!/usr/bin/env python3
"""The handset's resource compiler.

    hsrc.py resources FILE.rc -o OUT.cpp [-I DIR]... [-D NAME[=VALUE]]... [--depfile OUT.d]
    hsrc.py exports FILE.def -o OUT.cpp [--platform]

`resources` compiles a resource script (a subset of the platform's .rc language) into a C++ source
holding the module's resource blob in the section ".handset.rsrc"; the layer finds it there both in a
loaded module and in a module file (platform/modules/resource_blob.h describes the layout).

Supported: #include/#define/#undef/#if/#ifdef/#ifndef/#elif/#else/#endif, LANGUAGE, STRINGTABLE,
VERSIONINFO, BITMAP, ICON, RCDATA, HTML, DIALOG and DIALOGEX with their control statements, MENU,
ACCELERATORS, SHMENUBAR (a menu bar's record, stored as RCDATA) and user-defined types (a file or a BEGIN ... END data block).
A new statement is one more entry in RESOURCE_TYPES (or TOP_LEVEL).

`exports` compiles a .def file ("name @ordinal [NONAME]" lines under EXPORTS) into the module's ordinal
table. With --platform, each LIBRARY line names a platform library (such as aygshell.dll) whose
ordinals the module serves; otherwise LIBRARY is the module's own name and is not needed.
"""

import argparse
import os
import re
import struct
import sys

# ---------------------------------------------------------------------------------------------------
# Errors and source positions


class RcError(Exception):
    def __init__(self, where, message):
        super().__init__(f"{where}: error: {message}" if where else f"error: {message}")


class Where:
    def __init__(self, path, line):
        self.path = path
        self.line = line

    def __str__(self):
        return f"{self.path}:{self.line}"


# ---------------------------------------------------------------------------------------------------
# Constants the scripts use by name

RT = {
    "CURSOR": 1, "BITMAP": 2, "ICON": 3, "MENU": 4, "DIALOG": 5, "STRING": 6, "FONTDIR": 7, "FONT": 8,
    "ACCELERATOR": 9, "RCDATA": 10, "MESSAGETABLE": 11, "GROUP_CURSOR": 12, "GROUP_ICON": 14,
    "VERSION": 16, "HTML": 23,
}

LANGUAGES = {
    "LANG_NEUTRAL": 0x00, "LANG_ARABIC": 0x01, "LANG_BULGARIAN": 0x02, "LANG_CATALAN": 0x03,
    "LANG_CHINESE": 0x04, "LANG_CZECH": 0x05, "LANG_DANISH": 0x06, "LANG_GERMAN": 0x07, "LANG_GREEK": 0x08,
    "LANG_ENGLISH": 0x09, "LANG_SPANISH": 0x0A, "LANG_FINNISH": 0x0B, "LANG_FRENCH": 0x0C,
    "LANG_HEBREW": 0x0D, "LANG_HUNGARIAN": 0x0E, "LANG_ICELANDIC": 0x0F, "LANG_ITALIAN": 0x10,
    "LANG_JAPANESE": 0x11, "LANG_KOREAN": 0x12, "LANG_DUTCH": 0x13, "LANG_NORWEGIAN": 0x14,
    "LANG_POLISH": 0x15, "LANG_PORTUGUESE": 0x16, "LANG_ROMANIAN": 0x18, "LANG_RUSSIAN": 0x19,
    "LANG_CROATIAN": 0x1A, "LANG_SLOVAK": 0x1B, "LANG_SWEDISH": 0x1D, "LANG_THAI": 0x1E,
    "LANG_TURKISH": 0x1F, "LANG_INDONESIAN": 0x21, "LANG_UKRAINIAN": 0x22, "LANG_SLOVENIAN": 0x24,
    "LANG_ESTONIAN": 0x25, "LANG_LATVIAN": 0x26, "LANG_LITHUANIAN": 0x27, "LANG_VIETNAMESE": 0x2A,
    "SUBLANG_NEUTRAL": 0x00, "SUBLANG_DEFAULT": 0x01, "SUBLANG_SYS_DEFAULT": 0x02,
    "SUBLANG_ENGLISH_US": 0x01, "SUBLANG_ENGLISH_UK": 0x02, "SUBLANG_ENGLISH_AUS": 0x03,
    "SUBLANG_ENGLISH_CAN": 0x04, "SUBLANG_GERMAN": 0x01, "SUBLANG_FRENCH": 0x01, "SUBLANG_ITALIAN": 0x01,
    "SUBLANG_SPANISH": 0x01, "SUBLANG_SPANISH_MODERN": 0x03, "SUBLANG_DUTCH": 0x01,
    "SUBLANG_PORTUGUESE": 0x02, "SUBLANG_PORTUGUESE_BRAZILIAN": 0x01, "SUBLANG_CHINESE_TRADITIONAL": 0x01,
    "SUBLANG_CHINESE_SIMPLIFIED": 0x02, "SUBLANG_CHINESE_HONGKONG": 0x03, "SUBLANG_KOREAN": 0x01,
    "SUBLANG_NORWEGIAN_BOKMAL": 0x01, "SUBLANG_SWEDISH": 0x01,
}

VERSION_CONSTANTS = {
    "VS_VERSION_INFO": 1, "VS_FFI_FILEFLAGSMASK": 0x3F, "VS_FF_DEBUG": 0x1, "VS_FF_PRERELEASE": 0x2,
    "VS_FF_PATCHED": 0x4, "VS_FF_PRIVATEBUILD": 0x8, "VS_FF_INFOINFERRED": 0x10, "VS_FF_SPECIALBUILD": 0x20,
    "VOS_UNKNOWN": 0x0, "VOS_NT": 0x40000, "VOS_WINCE": 0x50000, "VOS__WINDOWS32": 0x4,
    "VOS_NT_WINDOWS32": 0x40004, "VFT_UNKNOWN": 0x0, "VFT_APP": 0x1, "VFT_DLL": 0x2, "VFT_DRV": 0x3,
    "VFT_FONT": 0x4, "VFT_STATIC_LIB": 0x7, "VFT2_UNKNOWN": 0x0,
}

# The window, dialog, control, tool-bar and key names that dialogs, menu bars and accelerator
# tables use, with the handset's values (platform/include/handset/user.h, dialogs.h, aygshell.h).
WINDOW_CONSTANTS = {
    "WS_OVERLAPPED": 0x0, "WS_POPUP": 0x80000000, "WS_CHILD": 0x40000000, "WS_VISIBLE": 0x10000000,
    "WS_DISABLED": 0x08000000, "WS_CLIPSIBLINGS": 0x04000000, "WS_CLIPCHILDREN": 0x02000000,
    "WS_CAPTION": 0x00C00000, "WS_BORDER": 0x00800000, "WS_DLGFRAME": 0x00400000, "WS_VSCROLL": 0x00200000,
    "WS_HSCROLL": 0x00100000, "WS_SYSMENU": 0x00080000, "WS_THICKFRAME": 0x00040000, "WS_GROUP": 0x00020000,
    "WS_TABSTOP": 0x00010000, "WS_EX_DLGMODALFRAME": 0x1, "WS_EX_TOPMOST": 0x8, "WS_EX_WINDOWEDGE": 0x100,
    "WS_EX_CLIENTEDGE": 0x200, "WS_EX_STATICEDGE": 0x20000, "WS_EX_CONTEXTHELP": 0x400,
    "WS_EX_NOANIMATION": 0x04000000, "WS_EX_NODRAG": 0x40000000, "WS_EX_CAPTIONOKBTN": 0x80000000,
    "DS_ABSALIGN": 0x1, "DS_SYSMODAL": 0x2, "DS_LOCALEDIT": 0x20, "DS_SETFONT": 0x40, "DS_MODALFRAME": 0x80,
    "DS_SETFOREGROUND": 0x200, "DS_CONTROL": 0x400, "DS_CENTER": 0x800,
    "BS_PUSHBUTTON": 0x0, "BS_DEFPUSHBUTTON": 0x1, "BS_CHECKBOX": 0x2, "BS_AUTOCHECKBOX": 0x3,
    "BS_RADIOBUTTON": 0x4, "BS_3STATE": 0x5, "BS_AUTO3STATE": 0x6, "BS_GROUPBOX": 0x7,
    "BS_AUTORADIOBUTTON": 0x9, "BS_OWNERDRAW": 0xB, "BS_LEFTTEXT": 0x20, "BS_LEFT": 0x100, "BS_RIGHT": 0x200,
    "BS_CENTER": 0x300, "BS_TOP": 0x400, "BS_BOTTOM": 0x800, "BS_VCENTER": 0xC00, "BS_PUSHLIKE": 0x1000,
    "BS_MULTILINE": 0x2000, "BS_NOTIFY": 0x4000, "BS_FLAT": 0x8000,
    "SS_LEFT": 0x0, "SS_CENTER": 0x1, "SS_RIGHT": 0x2, "SS_ICON": 0x3, "SS_BITMAP": 0xE,
    "SS_LEFTNOWORDWRAP": 0xC, "SS_NOPREFIX": 0x80, "SS_NOTIFY": 0x100, "SS_CENTERIMAGE": 0x200,
    "ES_LEFT": 0x0, "ES_CENTER": 0x1, "ES_RIGHT": 0x2, "ES_MULTILINE": 0x4, "ES_UPPERCASE": 0x8,
    "ES_LOWERCASE": 0x10, "ES_PASSWORD": 0x20, "ES_AUTOVSCROLL": 0x40, "ES_AUTOHSCROLL": 0x80,
    "ES_NOHIDESEL": 0x100, "ES_READONLY": 0x800, "ES_WANTRETURN": 0x1000, "ES_NUMBER": 0x2000,
    "LBS_NOTIFY": 0x1, "LBS_SORT": 0x2, "CBS_DROPDOWN": 0x2, "CBS_DROPDOWNLIST": 0x3,
    "IDOK": 1, "IDCANCEL": 2, "IDABORT": 3, "IDRETRY": 4, "IDIGNORE": 5, "IDYES": 6, "IDNO": 7,
    "IDC_STATIC": 0xFFFF,
    "TBSTATE_CHECKED": 0x1, "TBSTATE_PRESSED": 0x2, "TBSTATE_ENABLED": 0x4, "TBSTATE_HIDDEN": 0x8,
    "TBSTYLE_BUTTON": 0x0, "TBSTYLE_SEP": 0x1, "TBSTYLE_CHECK": 0x2, "TBSTYLE_GROUP": 0x4,
    "TBSTYLE_DROPDOWN": 0x8, "TBSTYLE_AUTOSIZE": 0x10, "I_IMAGENONE": 0xFFFE, "NOMENU": 0xFFFF,
    "VK_BACK": 0x08, "VK_TAB": 0x09, "VK_RETURN": 0x0D, "VK_ESCAPE": 0x1B, "VK_SPACE": 0x20, "VK_PRIOR": 0x21,
    "VK_NEXT": 0x22, "VK_END": 0x23, "VK_HOME": 0x24, "VK_LEFT": 0x25, "VK_UP": 0x26, "VK_RIGHT": 0x27,
    "VK_DOWN": 0x28, "VK_INSERT": 0x2D, "VK_DELETE": 0x2E, "VK_LWIN": 0x5B,
    **{f"VK_F{n}": 0x6F + n for n in range(1, 25)},
    "VK_TSOFT1": 0x70, "VK_TSOFT2": 0x71, "VK_TTALK": 0x72, "VK_TEND": 0x73, "VK_THOME": 0x5B,
    "VK_TBACK": 0x1B, "VK_TACTION": 0x0D, "VK_TUP": 0x26, "VK_TDOWN": 0x28, "VK_TLEFT": 0x25, "VK_TRIGHT": 0x27,
}

BUILTIN = {**LANGUAGES, **VERSION_CONSTANTS, **WINDOW_CONSTANTS}

DEFAULT_LANGUAGE = 0x0409  # as the platform's compiler assumes without a LANGUAGE statement

MEMORY_OPTIONS = {"PRELOAD", "LOADONCALL", "MOVEABLE", "FIXED", "DISCARDABLE", "PURE", "IMPURE", "SHARED",
                  "NONSHARED"}

# ---------------------------------------------------------------------------------------------------
# Preprocessor: directives, comments, line joins. Produces (text, Where) lines.


def strip_comments(text, state):
    """Removes // and /* */ comments outside strings; state["block"] carries an open /* across lines."""
    out = []
    i = 0
    in_string = False
    while i < len(text):
        if state["block"]:
            end = text.find("*/", i)
            if end < 0:
                return "".join(out)
            state["block"] = False
            i = end + 2
            out.append(" ")
            continue
        c = text[i]
        if in_string:
            out.append(c)
            if c == '"':
                if text[i + 1:i + 2] == '"':
                    out.append('"')
                    i += 1
                else:
                    in_string = False
            elif c == "\\" and i + 1 < len(text):
                out.append(text[i + 1])
                i += 1
            i += 1
            continue
        if c == '"':
            in_string = True
        elif text.startswith("//", i):
            break
        elif text.startswith("/*", i):
            state["block"] = True
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


class Preprocessor:
    def __init__(self, include_dirs, defines):
        self.include_dirs = include_dirs
        self.defines = dict(defines)  # name -> (replacement text, Where)
        self.dependencies = []

    def find_include(self, name, from_dir, where):
        for d in [from_dir] + self.include_dirs:
            path = os.path.join(d, name)
            if os.path.isfile(path):
                return os.path.abspath(path)
        raise RcError(where, f'cannot find include file "{name}"')

    def run(self, path, depth=0):
        if depth > 32:
            raise RcError(None, f"includes nested too deeply at {path}")
        self.dependencies.append(os.path.abspath(path))
        with open(path, encoding="utf-8-sig") as f:
            raw = f.read().split("\n")
        lines = []
        stack = []  # per #if: [this branch active, some branch taken, parent active]
        state = {"block": False}
        n = 0
        while n < len(raw):
            start = n
            text = raw[n].rstrip("\r")
            while text.endswith("\\") and n + 1 < len(raw):
                n += 1
                text = text[:-1] + raw[n].rstrip("\r")
            n += 1
            where = Where(path, start + 1)
            text = strip_comments(text, state)
            active = all(level[0] for level in stack)
            stripped = text.strip()
            if stripped.startswith("#"):
                self.directive(stripped[1:].strip(), where, stack, active, path, lines, depth)
                continue
            if active and stripped:
                lines.append((text, where))
        if stack:
            raise RcError(Where(path, len(raw)), "#if without #endif")
        return lines

    def directive(self, text, where, stack, active, path, lines, depth):
        m = re.match(r"(\w+)\s*(.*)", text)
        if not m:
            return
        name, rest = m.group(1), m.group(2).strip()
        if name in ("if", "ifdef", "ifndef"):
            if not active:
                stack.append([False, True, False])
                return
            if name == "ifdef":
                value = rest.split()[0] in self.defines if rest else False
            elif name == "ifndef":
                value = rest.split()[0] not in self.defines if rest else True
            else:
                value = self.condition(rest, where)
            stack.append([value, value, True])
        elif name == "elif":
            if not stack:
                raise RcError(where, "#elif without #if")
            level = stack[-1]
            if level[1] or not level[2]:
                level[0] = False
            else:
                level[0] = self.condition(rest, where)
                level[1] = level[0]
        elif name == "else":
            if not stack:
                raise RcError(where, "#else without #if")
            level = stack[-1]
            level[0] = level[2] and not level[1]
            level[1] = True
        elif name == "endif":
            if not stack:
                raise RcError(where, "#endif without #if")
            stack.pop()
        elif not active:
            return
        elif name == "include":
            m = re.match(r'["<]([^">]+)[">]', rest)
            if not m:
                raise RcError(where, "#include needs a file name")
            found = self.find_include(m.group(1), os.path.dirname(path), where)
            if found.endswith((".h", ".hpp", ".hh")):
                # Headers count for their #defines only, as the platform's compiler takes them.
                self.run_header(found, depth + 1)
            else:
                lines.extend(self.run(found, depth + 1))
        elif name == "define":
            m = re.match(r"([A-Za-z_]\w*)(\(?)\s*(.*)", rest)
            if not m:
                raise RcError(where, "#define needs a name")
            if m.group(2):
                return  # function-like macros are for the C side of a shared header
            self.defines[m.group(1)] = (m.group(3).strip(), where)
        elif name == "undef":
            self.defines.pop(rest.split()[0] if rest else "", None)
        elif name in ("pragma", "error", "line"):
            if name == "error":
                raise RcError(where, f"#error {rest}")
        else:
            raise RcError(where, f"unknown directive #{name}")

    def symbol(self, name, where, seen=frozenset()):
        """The numeric value of a #defined name or a built-in constant; None when it has none."""
        if name in self.defines and name not in seen:
            text, at = self.defines[name]
            if not text:
                return None
            parser = ExprParser(tokenize(text, at), lambda n, w: self.symbol(n, w, seen | {name}), at)
            try:
                value = parser.expression()
            except RcError:
                return None
            return value if parser.at_end() else None
        return BUILTIN.get(name)

    def run_header(self, path, depth):
        for _text, _where in self.run(path, depth):
            pass  # declarations of C code; only the #defines matter

    def condition(self, text, where):
        text = re.sub(r"defined\s*\(\s*(\w+)\s*\)|defined\s+(\w+)",
                      lambda m: "1" if (m.group(1) or m.group(2)) in self.defines else "0", text)
        tokens = tokenize(text, where)
        parser = ExprParser(tokens, self.symbol, where, undefined_is_zero=True)
        value = parser.expression()
        if not parser.at_end():
            raise RcError(where, f"cannot read the condition '{text}'")
        return value != 0


# ---------------------------------------------------------------------------------------------------
# Tokens

TOKEN_RE = re.compile(r"""
    (?P<space>\s+)
  | (?P<string>L?"(?:[^"\\]|\\.|"")*")
  | (?P<number>(?:0[xX][0-9A-Fa-f]+|\d+)[LlUu]*)
  | (?P<ident>[A-Za-z_][A-Za-z0-9_.]*)
  | (?P<op><<|>>|<=|>=|==|!=|&&|\|\||[,{}()|&^~+\-*/%!<>])
""", re.VERBOSE)


class Token:
    def __init__(self, kind, text, where, value=None, long=False, wide=False):
        self.kind = kind
        self.text = text
        self.where = where
        self.value = value
        self.long = long
        self.wide = wide

    def __repr__(self):
        return f"Token({self.kind}, {self.text!r})"


def unescape(body, where):
    out = []
    i = 0
    simple = {"n": "\n", "t": "\t", "r": "\r", "a": "\a", "b": "\b", "f": "\f", "v": "\v", "\\": "\\",
              '"': '"', "'": "'", "0": "\0"}
    while i < len(body):
        c = body[i]
        if c == '"' and body[i + 1:i + 2] == '"':
            out.append('"')
            i += 2
            continue
        if c != "\\":
            out.append(c)
            i += 1
            continue
        i += 1
        if i >= len(body):
            raise RcError(where, "a string ends in a backslash")
        e = body[i]
        if e in "xX":
            m = re.match(r"[0-9A-Fa-f]{1,4}", body[i + 1:])
            if not m:
                raise RcError(where, "\\x needs hex digits")
            out.append(chr(int(m.group(0), 16)))
            i += 1 + len(m.group(0))
        elif e in "01234567" and re.match(r"[0-7]{1,3}", body[i:]).group(0) != "0":
            digits = re.match(r"[0-7]{1,3}", body[i:]).group(0)
            out.append(chr(int(digits, 8)))
            i += len(digits)
        elif e in simple:
            out.append(simple[e])
            i += 1
        else:
            out.append(e)  # an unknown escape stands for its character
            i += 1
    return "".join(out)


def tokenize(text, where):
    tokens = []
    pos = 0
    while pos < len(text):
        m = TOKEN_RE.match(text, pos)
        if not m:
            raise RcError(where, f"unexpected character '{text[pos]}'")
        pos = m.end()
        kind = m.lastgroup
        t = m.group(kind)
        if kind == "space":
            continue
        if kind == "string":
            wide = t.startswith("L")
            body = t[2:-1] if wide else t[1:-1]
            tokens.append(Token("string", t, where, unescape(body, where), wide=wide))
        elif kind == "number":
            digits = t.rstrip("LlUu")
            value = int(digits, 16) if digits[:2].lower() == "0x" else int(digits, 10)
            tokens.append(Token("number", t, where, value, long="l" in t.lower()[len(digits):]))
        elif kind == "ident":
            upper = t.upper()
            if upper == "BEGIN":
                tokens.append(Token("op", "{", where))
            elif upper == "END":
                tokens.append(Token("op", "}", where))
            else:
                tokens.append(Token("ident", t, where))
        else:
            tokens.append(Token("op", t, where))
    return tokens


# ---------------------------------------------------------------------------------------------------
# Expressions: numbers, #defined names and the platform's constants, with C operators.


class ExprParser:
    BINARY = [("||",), ("&&",), ("|",), ("^",), ("&",), ("==", "!="), ("<", ">", "<=", ">="), ("<<", ">>"),
              ("+", "-"), ("*", "/", "%")]
    OPERATIONS = {
        "||": lambda a, b: int(bool(a) or bool(b)), "&&": lambda a, b: int(bool(a) and bool(b)),
        "|": lambda a, b: a | b, "^": lambda a, b: a ^ b, "&": lambda a, b: a & b,
        "==": lambda a, b: int(a == b), "!=": lambda a, b: int(a != b), "<": lambda a, b: int(a < b),
        ">": lambda a, b: int(a > b), "<=": lambda a, b: int(a <= b), ">=": lambda a, b: int(a >= b),
        "<<": lambda a, b: a << b, ">>": lambda a, b: a >> b, "+": lambda a, b: a + b, "-": lambda a, b: a - b,
        "*": lambda a, b: a * b, "/": lambda a, b: a // b, "%": lambda a, b: a % b,
    }

    def __init__(self, tokens, lookup, where, undefined_is_zero=False, pos=0):
        self.tokens = tokens
        self.pos = pos
        self.lookup = lookup
        self.where = where
        self.undefined_is_zero = undefined_is_zero
        self.long = False

    def at_end(self):
        return self.pos >= len(self.tokens)

    def peek(self):
        return self.tokens[self.pos] if self.pos < len(self.tokens) else None

    def take(self):
        t = self.peek()
        if t is None:
            raise RcError(self.where, "an expression ends too early")
        self.pos += 1
        return t

    def expression(self, level=0):
        if level == len(self.BINARY):
            return self.unary()
        value = self.expression(level + 1)
        while True:
            t = self.peek()
            if t is None or t.kind != "op" or t.text not in self.BINARY[level]:
                return value
            self.pos += 1
            right = self.expression(level + 1)
            op = t.text
            if op in ("/", "%") and right == 0:
                raise RcError(t.where, "division by zero")
            value = self.OPERATIONS[op](value, right) & 0xFFFFFFFF

    def unary(self):
        t = self.take()
        if t.kind == "op" and t.text == "(":
            value = self.expression()
            close = self.take()
            if close.text != ")":
                raise RcError(close.where, "')' expected")
            return value
        if t.kind == "op" and t.text in ("-", "~", "!", "+"):
            v = self.unary()
            return {"-": (-v) & 0xFFFFFFFF, "~": (~v) & 0xFFFFFFFF, "!": int(v == 0), "+": v}[t.text]
        if t.kind == "number":
            self.long = self.long or t.long
            return t.value & 0xFFFFFFFF
        if t.kind == "ident":
            value = self.lookup(t.text, t.where)
            if value is None:
                if self.undefined_is_zero:
                    return 0
                raise RcError(t.where, f"'{t.text}' is not defined")
            return value
        raise RcError(t.where, f"a number was expected, not '{t.text}'")


# ---------------------------------------------------------------------------------------------------
# The script


class Resource:
    def __init__(self, rtype, name, language, data, where):
        self.type = rtype  # int or upper-case str
        self.name = name
        self.language = language
        self.data = data
        self.where = where


class Script:
    """Reads the statements of a preprocessed script into resources."""

    def __init__(self, lines, pre, base_dir):
        self.pre = pre
        self.base_dir = base_dir
        self.tokens = []
        for text, where in lines:
            self.tokens.extend(tokenize(text, where))
        self.pos = 0
        self.language = DEFAULT_LANGUAGE
        self.resources = []
        self.strings = {}  # (language, id) -> (text, Where)
        self.next_icon_id = 1

    # Token helpers
    def peek(self, offset=0):
        i = self.pos + offset
        return self.tokens[i] if i < len(self.tokens) else None

    def take(self):
        t = self.peek()
        if t is None:
            last = self.tokens[-1].where if self.tokens else None
            raise RcError(last, "the script ends in the middle of a statement")
        self.pos += 1
        return t

    def expect(self, text):
        t = self.take()
        if t.text != text:
            raise RcError(t.where, f"'{text}' expected, not '{t.text}'")
        return t

    def is_op(self, text, offset=0):
        t = self.peek(offset)
        return t is not None and t.kind == "op" and t.text == text

    def skip_comma(self):
        if self.is_op(","):
            self.pos += 1

    def number(self):
        at = self.peek().where if self.peek() else None
        parser = ExprParser(self.tokens, self.pre.symbol, at, pos=self.pos)
        value = parser.expression()
        self.pos = parser.pos
        return value, parser.long

    def string(self):
        t = self.take()
        if t.kind != "string":
            raise RcError(t.where, f"a string was expected, not '{t.text}'")
        text = t.value
        while self.peek() is not None and self.peek().kind == "string":  # adjacent strings join
            text += self.take().value
        return text

    def file_path(self, where):
        t = self.take()
        if t.kind == "string":
            name = t.value
        elif t.kind == "ident":
            name = t.text
        else:
            raise RcError(t.where, "a file name was expected")
        for d in [self.base_dir] + self.pre.include_dirs:
            path = os.path.join(d, name)
            if os.path.isfile(path):
                path = os.path.abspath(path)
                self.pre.dependencies.append(path)
                return path, t.where
        raise RcError(t.where, f'cannot find the file "{name}"')

    def read_file(self, where):
        path, at = self.file_path(where)
        with open(path, "rb") as f:
            return f.read(), path, at

    # Names: a number, a #defined name, or a name of its own (upper-case, as the platform keeps them)
    def resource_id(self):
        t = self.peek()
        if t.kind == "string":
            self.pos += 1
            return t.value.upper()
        if t.kind == "ident":
            value = self.pre.symbol(t.text, t.where)
            if value is None:
                self.pos += 1
                return t.text.upper()
        value, _ = self.number()
        if not 0 < value < 0x10000:
            raise RcError(t.where, f"resource id {value} is out of range (1 to 65535)")
        return value

    def add(self, rtype, name, language, data, where):
        for r in self.resources:
            if r.type == rtype and r.name == name and r.language == language:
                raise RcError(where, f"resource {name} of type {rtype} is defined twice (first at {r.where})")
        self.resources.append(Resource(rtype, name, language, bytes(data), where))

    # Statements
    def parse(self):
        while self.peek() is not None:
            t = self.peek()
            keyword = t.text.upper() if t.kind == "ident" else None
            if keyword in TOP_LEVEL:
                self.pos += 1
                TOP_LEVEL[keyword](self, t)
                continue
            self.resource_statement()
        self.finish_strings()
        return self.resources

    def resource_statement(self):
        first = self.peek()
        name = self.resource_id()
        t = self.take()
        keyword = t.text.upper() if t.kind == "ident" else None
        if keyword in RESOURCE_TYPES:
            RESOURCE_TYPES[keyword](self, name, t)
            return
        if keyword in UNSUPPORTED:
            raise RcError(t.where, f"{keyword} resources are not supported yet")
        # A type of the module's own: a number, a #defined name, or a name.
        if t.kind == "string":
            rtype = t.value.upper()
        elif t.kind == "ident":
            value = self.pre.symbol(t.text, t.where)
            rtype = value if value is not None else t.text.upper()
        elif t.kind == "number":
            rtype = t.value
        else:
            raise RcError(t.where, f"a resource type was expected after {first.text}")
        self.raw_resource(name, rtype, t)

    def options(self):
        """Memory options and the optional statements before BEGIN; returns the resource's language."""
        language = self.language
        while True:
            t = self.peek()
            if t is None or t.kind != "ident":
                return language
            word = t.text.upper()
            if word in MEMORY_OPTIONS:
                self.pos += 1
            elif word == "LANGUAGE":
                self.pos += 1
                language = self.language_value()
            elif word in ("CHARACTERISTICS", "VERSION"):
                self.pos += 1
                self.number()
            else:
                return language

    def language_value(self):
        primary, _ = self.number()
        self.expect(",")
        sub, _ = self.number()
        if primary > 0x3FF or sub > 0x3F:
            raise RcError(self.peek(-1).where, "language out of range")
        return (sub << 10) | primary

    def data_block(self):
        """BEGIN items END: strings (narrow as UTF-8, L"" wide) and numbers (WORD, or DWORD with L)."""
        self.expect("{")
        out = bytearray()
        while not self.is_op("}"):
            t = self.peek()
            if t.kind == "string":
                self.pos += 1
                out += wide(t.value) if t.wide else t.value.encode("utf-8")
            else:
                value, is_long = self.number()
                out += struct.pack("<I" if is_long else "<H", value & (0xFFFFFFFF if is_long else 0xFFFF))
            self.skip_comma()
        self.expect("}")
        return out

    def raw_resource(self, name, rtype, at):
        language = self.options()
        if self.is_op("{"):
            data = self.data_block()
        else:
            data, _path, _ = self.read_file(at)
        self.add(rtype, name, language, data, at.where)

    def finish_strings(self):
        blocks = {}
        for (language, sid), (text, where) in self.strings.items():
            blocks.setdefault((language, (sid >> 4) + 1), {})[sid & 15] = text
        for (language, block), texts in sorted(blocks.items()):
            data = bytearray()
            for i in range(16):
                text = texts.get(i, "")
                data += struct.pack("<I", len(text)) + wide(text + "\0")
            self.resources.append(Resource(RT["STRING"], block, language, bytes(data), None))


def wide(text):
    """Text as the layer's wchar_t (32-bit code points)."""
    return b"".join(struct.pack("<I", ord(c)) for c in text)


def top_language(script, t):
    script.language = script.language_value()


def top_stringtable(script, t):
    language = script.options()
    script.expect("{")
    while not script.is_op("}"):
        at = script.peek().where
        sid, _ = script.number()
        if not 0 <= sid < 0x10000:
            raise RcError(at, f"string id {sid} is out of range")
        script.skip_comma()
        text = script.string()
        key = (language, sid)
        if key in script.strings:
            raise RcError(at, f"string {sid} is defined twice (first at {script.strings[key][1]})")
        script.strings[key] = (text, at)
    script.expect("}")


TOP_LEVEL = {"LANGUAGE": top_language, "STRINGTABLE": top_stringtable}

# ---------------------------------------------------------------------------------------------------
# Resource types


def type_bitmap(script, name, t):
    language = script.options()
    data, path, at = script.read_file(t)
    if len(data) < 14 + 12 or data[:2] != b"BM":
        raise RcError(at, f"{path} is no BMP file")
    script.add(RT["BITMAP"], name, language, data[14:], t.where)  # stored without its file header


def type_icon(script, name, t):
    language = script.options()
    data, path, at = script.read_file(t)
    if len(data) < 6:
        raise RcError(at, f"{path} is no icon file")
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1 or count == 0 or len(data) < 6 + 16 * count:
        raise RcError(at, f"{path} is no icon file")
    group = bytearray(struct.pack("<HHH", 0, 1, count))
    for i in range(count):
        w, h, colors, res, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        if offset + size > len(data) or size == 0:
            raise RcError(at, f"{path}: image {i + 1} lies outside the file")
        icon_id = script.next_icon_id
        script.next_icon_id += 1
        script.add(RT["ICON"], icon_id, language, data[offset:offset + size], t.where)
        group += struct.pack("<BBBBHHIH", w, h, colors, res, planes, bits, size, icon_id)
    script.add(RT["GROUP_ICON"], name, language, group, t.where)


def type_file_or_block(rt):
    def handler(script, name, t):
        script.raw_resource(name, rt, t)
    return handler


def type_versioninfo(script, name, t):
    fixed = {"FILEVERSION": (0, 0, 0, 0), "PRODUCTVERSION": (0, 0, 0, 0), "FILEFLAGSMASK": 0, "FILEFLAGS": 0,
             "FILEOS": 0, "FILETYPE": 0, "FILESUBTYPE": 0}
    language = script.language
    while not script.is_op("{"):
        s = script.take()
        word = s.text.upper()
        if word in ("FILEVERSION", "PRODUCTVERSION"):
            parts = []
            while True:
                value, _ = script.number()
                if value > 0xFFFF:
                    raise RcError(s.where, f"{word} parts must be 0 to 65535")
                parts.append(value)
                if not script.is_op(","):
                    break
                script.pos += 1
            if len(parts) > 4:
                raise RcError(s.where, f"{word} has at most four parts")
            fixed[word] = tuple(parts + [0] * (4 - len(parts)))
        elif word in fixed:
            fixed[word], _ = script.number()
        elif word == "LANGUAGE":
            language = script.language_value()
        else:
            raise RcError(s.where, f"unknown VERSIONINFO statement '{s.text}'")
    fv, pv = fixed["FILEVERSION"], fixed["PRODUCTVERSION"]
    info = struct.pack("<13I", 0xFEEF04BD, 0x00010000, (fv[0] << 16) | fv[1], (fv[2] << 16) | fv[3],
                       (pv[0] << 16) | pv[1], (pv[2] << 16) | pv[3], fixed["FILEFLAGSMASK"], fixed["FILEFLAGS"],
                       fixed["FILEOS"], fixed["FILETYPE"], fixed["FILESUBTYPE"], 0, 0)
    children = version_children(script)
    script.add(RT["VERSION"], name, language, version_node("VS_VERSION_INFO", info, 0, children), t.where)


def version_children(script):
    script.expect("{")
    nodes = []
    while not script.is_op("}"):
        s = script.take()
        word = s.text.upper()
        if word == "BLOCK":
            key = script.string()
            nodes.append(version_node(key, b"", 1, version_children(script)))
        elif word == "VALUE":
            key = script.string()
            texts, numbers = [], bytearray()
            while script.is_op(","):
                script.pos += 1
                if script.peek().kind == "string":
                    texts.append(script.string())
                else:
                    value, is_long = script.number()
                    numbers += struct.pack("<I" if is_long else "<H", value & (0xFFFFFFFF if is_long else 0xFFFF))
            if texts and numbers:
                raise RcError(s.where, f'VALUE "{key}" mixes text and numbers')
            if texts:
                nodes.append(version_node(key, wide("".join(texts) + "\0"), 1, []))
            else:
                nodes.append(version_node(key, bytes(numbers), 0, []))
        else:
            raise RcError(s.where, f"BLOCK or VALUE expected, not '{s.text}'")
    script.expect("}")
    return nodes


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def version_node(key, value, kind, children):
    """length, value length, type, key length, key + 0, value (padded), children; all 4-byte aligned."""
    body = wide(key + "\0") + pad4(value) + b"".join(children)
    header = struct.pack("<IIII", 16 + len(body), len(value), kind, len(key))
    return header + body



# ---------------------------------------------------------------------------------------------------
# Dialogs, menus, accelerator tables and menu bars, in the platform's byte layout: 16-bit words and
# UTF-16 texts (what DialogBoxIndirectParam, LoadMenu and LoadAccelerators read).


def utf16z(text):
    return text.encode("utf-16-le") + b"\0\0"


def name_or_ordinal(value):
    if value is None or value == "":
        return b"\0\0"
    if isinstance(value, int):
        return struct.pack("<HH", 0xFFFF, value)
    return utf16z(value)


CONTROL_CLASSES = {"BUTTON": 0x80, "EDIT": 0x81, "STATIC": 0x82, "LISTBOX": 0x83, "SCROLLBAR": 0x84,
                   "COMBOBOX": 0x85}
WS_CHILD, WS_VISIBLE, WS_TABSTOP, WS_GROUP, WS_BORDER = 0x40000000, 0x10000000, 0x10000, 0x20000, 0x800000
WS_VSCROLL = 0x200000
# Keyword: (class, default style, takes a text)
CONTROL_KEYWORDS = {
    "LTEXT": ("STATIC", 0x0 | WS_GROUP, True), "RTEXT": ("STATIC", 0x2 | WS_GROUP, True),
    "CTEXT": ("STATIC", 0x1 | WS_GROUP, True), "PUSHBUTTON": ("BUTTON", 0x0 | WS_TABSTOP, True),
    "DEFPUSHBUTTON": ("BUTTON", 0x1 | WS_TABSTOP, True), "CHECKBOX": ("BUTTON", 0x2 | WS_TABSTOP, True),
    "AUTOCHECKBOX": ("BUTTON", 0x3 | WS_TABSTOP, True), "RADIOBUTTON": ("BUTTON", 0x4, True),
    "AUTORADIOBUTTON": ("BUTTON", 0x9, True), "STATE3": ("BUTTON", 0x5 | WS_TABSTOP, True),
    "AUTO3STATE": ("BUTTON", 0x6 | WS_TABSTOP, True), "GROUPBOX": ("BUTTON", 0x7, True),
    "PUSHBOX": ("BUTTON", 0xA | WS_TABSTOP, True), "ICON": ("STATIC", 0x3, True),
    "EDITTEXT": ("EDIT", WS_BORDER | WS_TABSTOP, False), "LISTBOX": ("LISTBOX", 0x1 | WS_BORDER, False),
    "COMBOBOX": ("COMBOBOX", 0x0, False), "SCROLLBAR": ("SCROLLBAR", 0x0, False),
}


def style_value(script, value):
    """A style: terms joined by '|', each taken away when NOT precedes it; starts from `value`."""
    while True:
        t = script.peek()
        negate = t is not None and t.kind == "ident" and t.text.upper() == "NOT"
        if negate:
            script.pos += 1
        at = script.peek().where if script.peek() else None
        parser = ExprParser(script.tokens, script.pre.symbol, at, pos=script.pos)
        term = parser.expression(3)  # below '|', which joins the terms here
        script.pos = parser.pos
        value = (value & ~term) if negate else (value | term)
        if not script.is_op("|"):
            return value & 0xFFFFFFFF
        script.pos += 1


def text_or_ordinal(script):
    t = script.peek()
    if t is not None and t.kind == "string":
        return script.string()
    if t is not None and t.kind == "ident" and script.pre.symbol(t.text, t.where) is None:
        script.pos += 1
        return t.text
    value, _ = script.number()
    return value & 0xFFFF


def control_statement(script, keyword, t, extended):
    """One control of a dialog: (class, text, id, style, exstyle, x, y, cx, cy, help id)."""
    text = ""
    if keyword == "CONTROL":
        text = text_or_ordinal(script)
        script.expect(",")
        cid, _ = script.number()
        script.expect(",")
        ct = script.take()
        if ct.kind == "string":
            cls = ct.value.upper()
        elif ct.kind == "ident":
            cls = ct.text.upper()
        else:
            raise RcError(ct.where, "a control class was expected")
        script.expect(",")
        style = style_value(script, WS_CHILD | WS_VISIBLE)
        script.expect(",")
        box = []
        for i in range(4):
            v, _ = script.number()
            box.append(v)
            if i < 3:
                script.expect(",")
        exstyle = 0
        if script.is_op(","):
            script.pos += 1
            exstyle = style_value(script, 0)
    else:
        cls, default, takes_text = CONTROL_KEYWORDS[keyword]
        if takes_text:
            text = text_or_ordinal(script)
            script.expect(",")
        cid, _ = script.number()
        script.expect(",")
        box = []
        for i in range(4 if keyword != "ICON" else 2):
            v, _ = script.number()
            box.append(v)
            if i < (3 if keyword != "ICON" else 1):
                script.expect(",")
        if keyword == "ICON":
            box += [0, 0]
            if script.is_op(","):
                script.pos += 1
                box[2], _ = script.number()
                script.expect(",")
                box[3], _ = script.number()
        style = WS_CHILD | WS_VISIBLE | default
        exstyle = 0
        if script.is_op(","):
            script.pos += 1
            style = style_value(script, style)
            if script.is_op(","):
                script.pos += 1
                exstyle = style_value(script, 0)
    help_id = 0
    if extended and script.is_op(","):
        script.pos += 1
        help_id, _ = script.number()
    for v in box:
        if not -32768 <= (v if v < 0x80000000 else v - 0x100000000) <= 32767:
            raise RcError(t.where, f"{keyword}: a position or size is out of range")
    box = [v - 0x100000000 if v >= 0x80000000 else v for v in box]
    return {"class": cls, "text": text, "id": cid & 0xFFFFFFFF, "style": style, "exstyle": exstyle, "box": box,
            "help": help_id}


def type_dialog(extended):
    def handler(script, name, t):
        language = script.options()
        box = []
        for i in range(4):
            v, _ = script.number()
            box.append(v - 0x100000000 if v >= 0x80000000 else v)
            if i < 3:
                script.expect(",")
        help_id = 0
        if extended and script.is_op(","):
            script.pos += 1
            help_id, _ = script.number()
        style, exstyle = 0x80880000, 0  # WS_POPUP | WS_BORDER | WS_SYSMENU unless STYLE says
        caption, menu, cls, font = "", None, None, None
        style_given = False
        while not script.is_op("{"):
            s_ = script.take()
            word = s_.text.upper() if s_.kind == "ident" else None
            if word == "STYLE":
                style = style_value(script, 0)
                style_given = True
            elif word == "EXSTYLE":
                exstyle = style_value(script, 0)
            elif word == "CAPTION":
                caption = script.string()
                if not style_given:
                    style |= 0x00C00000
            elif word == "MENU":
                menu = script.resource_id()
            elif word == "CLASS":
                ct = script.take()
                cls = ct.value if ct.kind == "string" else ct.text
            elif word == "FONT":
                size, _ = script.number()
                script.expect(",")
                face = script.string()
                weight, italic, charset = 0, 0, 1
                if script.is_op(","):
                    script.pos += 1
                    weight, _ = script.number()
                    if script.is_op(","):
                        script.pos += 1
                        italic, _ = script.number()
                        if script.is_op(","):
                            script.pos += 1
                            charset, _ = script.number()
                font = (size, face, weight, italic, charset)
            elif word == "LANGUAGE":
                language = script.language_value()
            elif word in ("CHARACTERISTICS", "VERSION"):
                script.number()
            else:
                raise RcError(s_.where, f"unknown dialog statement '{s_.text}'")
        if font:
            style |= 0x40  # DS_SETFONT
        script.expect("{")
        controls = []
        while not script.is_op("}"):
            ct = script.take()
            keyword = ct.text.upper() if ct.kind == "ident" else None
            if keyword != "CONTROL" and keyword not in CONTROL_KEYWORDS:
                raise RcError(ct.where, f"a control statement was expected, not '{ct.text}'")
            controls.append(control_statement(script, keyword, ct, extended))
        script.expect("}")
        if len(controls) > 0xFFFF:
            raise RcError(t.where, "too many controls")
        x, y, cx, cy = box
        if extended:
            data = bytearray(struct.pack("<HHIIIHhhhh", 1, 0xFFFF, help_id, exstyle, style, len(controls),
                                         x, y, cx, cy))
        else:
            data = bytearray(struct.pack("<IIHhhhh", style, exstyle, len(controls), x, y, cx, cy))
        data += name_or_ordinal(menu) + name_or_ordinal(cls) + utf16z(caption)
        if font:
            size, face, weight, italic, charset = font
            data += struct.pack("<H", size)
            if extended:
                data += struct.pack("<HBB", weight, italic, charset)
            data += utf16z(face)
        for c in controls:
            data += b"\0" * (-len(data) % 4)
            cx_, cy_, w_, h_ = c["box"]
            if extended:
                data += struct.pack("<IIIhhhhI", c["help"], c["exstyle"], c["style"], cx_, cy_, w_, h_, c["id"])
            else:
                data += struct.pack("<IIhhhhH", c["style"], c["exstyle"], cx_, cy_, w_, h_, c["id"] & 0xFFFF)
            data += name_or_ordinal(CONTROL_CLASSES.get(c["class"], c["class"]))
            data += name_or_ordinal(c["text"])
            data += struct.pack("<H", 0)
        script.add(RT["DIALOG"], name, language, bytes(data), t.where)
    return handler


MENU_OPTIONS = {"CHECKED": 0x8, "GRAYED": 0x1, "INACTIVE": 0x2, "MENUBARBREAK": 0x20, "MENUBREAK": 0x40,
                "HELP": 0x4000}


def option_flags(script, table, what):
    """", NAME" options after a statement's values, as the bits the table gives them."""
    flags = 0
    while script.is_op(","):
        script.pos += 1
        o = script.take()
        if o.kind != "ident" or o.text.upper() not in table:
            raise RcError(o.where, f"unknown {what} '{o.text}'")
        flags |= table[o.text.upper()]
    return flags


def menu_items(script, depth):
    if depth > 16:
        raise RcError(script.peek().where, "menus nested too deeply")
    script.expect("{")
    items = []
    while not script.is_op("}"):
        t = script.take()
        word = t.text.upper() if t.kind == "ident" else None
        if word == "MENUITEM":
            nt = script.peek()
            if nt is not None and nt.kind == "ident" and nt.text.upper() == "SEPARATOR":
                script.pos += 1
                items.append((0, 0, "", None))
                continue
            text = script.string()
            script.expect(",")
            mid, _ = script.number()
            flags = option_flags(script, MENU_OPTIONS, "menu item option")
            items.append((flags, mid & 0xFFFF, text, None))
        elif word == "POPUP":
            text = script.string()
            flags = 0x10 | option_flags(script, MENU_OPTIONS, "menu option")  # MF_POPUP
            items.append((flags, 0, text, menu_items(script, depth + 1)))
        else:
            raise RcError(t.where, f"MENUITEM or POPUP expected, not '{t.text}'")
    script.expect("}")
    if not items:
        raise RcError(script.peek(-1).where, "a menu needs at least one item")
    return items


def menu_bytes(items):
    out = bytearray()
    for i, (flags, mid, text, sub) in enumerate(items):
        if i == len(items) - 1:
            flags |= 0x80  # MF_END
        if sub is not None:
            out += struct.pack("<H", flags) + utf16z(text) + menu_bytes(sub)
        else:
            out += struct.pack("<HH", flags, mid) + utf16z(text)
    return bytes(out)


def type_menu(script, name, t):
    language = script.options()
    items = menu_items(script, 0)
    script.add(RT["MENU"], name, language, struct.pack("<HH", 0, 0) + menu_bytes(items), t.where)


ACCEL_OPTIONS = {"VIRTKEY": 0x01, "NOINVERT": 0x02, "SHIFT": 0x04, "CONTROL": 0x08, "ALT": 0x10, "ASCII": 0}


def type_accelerators(script, name, t):
    language = script.options()
    script.expect("{")
    entries = []
    while not script.is_op("}"):
        at = script.peek()
        if at.kind == "string":
            script.pos += 1
            text = at.value
            if len(text) == 2 and text[0] == "^":
                key = ord(text[1].upper()) - 0x40
                if not 0 < key < 0x20:
                    raise RcError(at.where, f'"{text}" names no control character')
            elif len(text) == 1:
                key = ord(text)
            else:
                raise RcError(at.where, f'an accelerator key is one character or "^X", not "{text}"')
            from_string = True
        else:
            key, _ = script.number()
            from_string = False
        script.expect(",")
        cmd, _ = script.number()
        flags = option_flags(script, ACCEL_OPTIONS, "accelerator option")
        if (flags & 0x01) and from_string and 0x61 <= key <= 0x7A:
            key -= 0x20  # virtual keys of letters are upper case
        if not (flags & 0x01) and flags & (0x04 | 0x08 | 0x10):
            raise RcError(at.where, "SHIFT, CONTROL and ALT need VIRTKEY")
        entries.append((flags, key & 0xFFFF, cmd & 0xFFFF))
    script.expect("}")
    if not entries:
        raise RcError(t.where, "an accelerator table needs at least one entry")
    data = bytearray()
    for i, (flags, key, cmd) in enumerate(entries):
        data += struct.pack("<HHHH", flags | (0x80 if i == len(entries) - 1 else 0), key, cmd, 0)
    script.add(RT["ACCELERATOR"], name, language, bytes(data), t.where)

RESOURCE_TYPES = {
    "VERSIONINFO": type_versioninfo,
    "BITMAP": type_bitmap,
    "ICON": type_icon,
    "RCDATA": type_file_or_block(RT["RCDATA"]),
    "HTML": type_file_or_block(RT["HTML"]),
    "DIALOG": type_dialog(False),
    "DIALOGEX": type_dialog(True),
    "MENU": type_menu,
    "ACCELERATORS": type_accelerators,
    # A menu bar's record is RCDATA of the WORDs it lists, as the platform's scripts declare it.
    "SHMENUBAR": type_file_or_block(RT["RCDATA"]),
}
UNSUPPORTED = {"MENUEX", "CURSOR", "FONT", "MESSAGETABLE",
               "TEXTINCLUDE", "DESIGNINFO", "TOOLBAR", "DLGINIT"}

# ---------------------------------------------------------------------------------------------------
# The blob


def align(n, to=16):
    return (n + to - 1) // to * to


def build_blob(resources):
    def key(r):
        return (isinstance(r.type, str), r.type if isinstance(r.type, str) else f"{r.type:05d}",
                isinstance(r.name, str), r.name if isinstance(r.name, str) else f"{r.name:05d}", r.language)

    resources = sorted(resources, key=key)
    names = {}
    name_area = bytearray()
    names_start = 16 + 24 * len(resources)
    for r in resources:
        for n in (r.type, r.name):
            if isinstance(n, str) and n not in names:
                names[n] = names_start + len(name_area)
                name_area += struct.pack("<I", len(n)) + wide(n + "\0")

    def field(n):
        return (0x80000000 | names[n]) if isinstance(n, str) else n

    offset = align(names_start + len(name_area))
    entries = bytearray()
    data_area = bytearray()
    for r in resources:
        entries += struct.pack("<6I", field(r.type), field(r.name), r.language, offset + len(data_area),
                               len(r.data), 0)
        data_area += r.data + b"\0" * (align(len(r.data)) - len(r.data))
    total = offset + len(data_area)
    header = struct.pack("<4sIII", b"HSRC", 1, total, len(resources))
    blob = header + entries + name_area
    blob += b"\0" * (offset - len(blob)) + data_area
    assert len(blob) == total
    return bytes(blob)


def compile_script(path, include_dirs=(), defines=()):
    """The blob of a script, and the files it was made of."""
    pre = Preprocessor([os.path.abspath(d) for d in include_dirs], defines)
    lines = pre.run(os.path.abspath(path))
    resources = Script(lines, pre, os.path.dirname(os.path.abspath(path))).parse()
    return build_blob(resources), pre.dependencies


# ---------------------------------------------------------------------------------------------------
# The .def file


def parse_def(path, platform):
    """(library or None, [(ordinal, noname, name)]) sections of a .def file."""
    sections = [[None, []]]
    in_exports = False
    seen = {}
    with open(path, encoding="utf-8-sig") as f:
        for number, raw in enumerate(f, 1):
            where = Where(path, number)
            line = raw.split(";", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            head = words[0].upper()
            if head == "LIBRARY":
                in_exports = False
                if platform:
                    if len(words) < 2:
                        raise RcError(where, "LIBRARY needs the platform library's name")
                    name = words[1].strip('"')
                    if "." not in name:
                        name += ".dll"
                    sections.append([name, []])
                    seen = {}
                continue
            if head == "EXPORTS":
                in_exports = True
                words = words[1:]
                if not words:
                    continue
            elif head in ("DESCRIPTION", "VERSION", "HEAPSIZE", "STACKSIZE", "SECTIONS"):
                in_exports = False
                continue
            if not in_exports:
                raise RcError(where, f"'{words[0]}' outside EXPORTS")
            m = re.match(r"^([A-Za-z_]\w*)\s*(?:@\s*(\d+))?((?:\s+(?:NONAME|DATA|PRIVATE))*)\s*$", " ".join(words))
            if not m:
                raise RcError(where, f"cannot read the export '{line}' (name @ordinal [NONAME])")
            name, ordinal, flags = m.group(1), m.group(2), m.group(3).split()
            if platform and sections[-1][0] is None:
                raise RcError(where, "a platform export needs a LIBRARY line first")
            if ordinal is None:
                if "NONAME" in flags:
                    raise RcError(where, f"{name}: NONAME needs an ordinal")
                continue  # found by name anyway
            ordinal = int(ordinal)
            if not 0 < ordinal < 0x10000:
                raise RcError(where, f"ordinal {ordinal} is out of range (1 to 65535)")
            if ordinal in seen:
                raise RcError(where, f"ordinal {ordinal} is given twice (first at line {seen[ordinal]})")
            seen[ordinal] = number
            sections[-1][1].append((ordinal, "NONAME" in flags, name))
    return [s for s in sections if s[1]]


# ---------------------------------------------------------------------------------------------------
# Output


def cpp_bytes(data):
    lines = []
    for i in range(0, len(data), 20):
        lines.append("    " + ",".join(f"0x{b:02x}" for b in data[i:i + 20]) + ",")
    return "\n".join(lines)


def resources_cpp(blob, source):
    return f"""// Generated by tools/rc/hsrc.py from {os.path.basename(source)}; do not edit.
#include "handset/host/modules.h"

namespace {{
alignas(16) __attribute__((section(".handset.rsrc"), used)) const unsigned char kResources[{len(blob)}] = {{
{cpp_bytes(blob)}
}};
__attribute__((constructor(101))) void RegisterResources() {{
    HandsetRegisterResources(kResources, kResources, sizeof kResources);
}}
}}  // namespace
"""


def exports_cpp(sections, source):
    tables = []
    calls = []
    for i, (library, exports) in enumerate(sections):
        rows = "\n".join(f'    {{{o}, {1 if noname else 0}, "{name}"}},' for o, noname, name in exports)
        tables.append(f"const HandsetExport kExports{i}[] = {{\n{rows}\n}};")
        lib = f'"{library}"' if library else "nullptr"
        calls.append(f"    HandsetRegisterExports(kExports{i}, {lib}, kExports{i}, {len(exports)});")
    body = "\n".join(tables)
    register = "\n".join(calls)
    return f"""// Generated by tools/rc/hsrc.py from {os.path.basename(source)}; do not edit.
#include "handset/host/modules.h"

namespace {{
{body}
__attribute__((constructor(101))) void RegisterExports() {{
{register}
}}
}}  // namespace
"""


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def depfile_path(p):
    return p.replace("\\", "\\\\").replace(" ", "\\ ").replace("#", "\\#").replace("$", "$$")


def main(argv):
    parser = argparse.ArgumentParser(description="The handset's resource compiler.")
    sub = parser.add_subparsers(dest="command", required=True)
    r = sub.add_parser("resources")
    r.add_argument("script")
    r.add_argument("-o", "--output", required=True)
    r.add_argument("-I", dest="include_dirs", action="append", default=[])
    r.add_argument("-D", dest="defines", action="append", default=[])
    r.add_argument("--depfile")
    e = sub.add_parser("exports")
    e.add_argument("deffile")
    e.add_argument("-o", "--output", required=True)
    e.add_argument("--platform", action="store_true")
    args = parser.parse_args(argv)
    try:
        if args.command == "resources":
            defines = {}
            for d in args.defines:
                name, _, value = d.partition("=")
                defines[name] = (value or "1", Where("<command line>", 0))
            blob, deps = compile_script(args.script, args.include_dirs, defines)
            write_if_changed(args.output, resources_cpp(blob, args.script))
            if args.depfile:
                with open(args.depfile, "w", encoding="utf-8") as f:
                    f.write(depfile_path(os.path.abspath(args.output)) + ": " +
                            " ".join(depfile_path(d) for d in sorted(set(deps))) + "\n")
        else:
            write_if_changed(args.output, exports_cpp(parse_def(args.deffile, args.platform), args.deffile))
    except RcError as err:
        print(err, file=sys.stderr)
        return 1
    except OSError as err:
        print(f"error: {err}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
