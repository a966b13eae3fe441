/*
 * Reads registry script text into a list of edits, and writes stored keys and values back as such
 * text. ParseRegText decodes the bytes, cuts them into lines and walks these with a little state
 * (header seen, current key, key being deleted), handing each value's right-hand side to
 * ParseValueData. FormatKeyLine and FormatValue go the other way and use the quoted form only
 * where reading it back gives the same bytes. Escapes, hex layout and line continuation have to
 * agree between the two directions, so a change to one side needs its match in the other.
 */
#include "reg_text.h"

#include <algorithm>

#include <cstdio>

#include "handset/host/registry.h"
#include "handset/host/text.h"
#include "handset/registry.h"
#include "key_path.h"

namespace hs::registry {

namespace {
constexpr size_t kHexLineWidth = 78;  // a wrapped hex line and its '\' stay within 80 columns

std::string Line(int line, const std::string& why) {
    return "line " + std::to_string(line) + ": " + why;
}

// Only space and tab count. Other Unicode blanks stay in the text and end up in names or in an
// error message.
bool IsSpace(wchar_t c) {
    return c == L' ' || c == L'\t';
}

// Also drops '\r': lines are cut at '\n' alone, so a file with CRLF line ends leaves one at the
// end of each line.
std::wstring_view TrimRight(std::wstring_view s) {
    while (!s.empty() && (IsSpace(s.back()) || s.back() == L'\r')) s.remove_suffix(1);
    return s;
}

std::wstring_view TrimLeft(std::wstring_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    return s;
}

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

bool StartsWithNoCase(std::wstring_view s, std::wstring_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// Where the first invalid UTF-8 sequence starts, or npos.
size_t InvalidUtf8At(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits tell how many bytes follow: 0xC3 >> 5 is 6, so one follows. A
        // stray continuation byte such as 0x80 fits no pattern and gives -1.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0 || (extra > 0 && i + extra >= s.size())) return i;
        // The mask keeps the lead byte's payload bits, 0x1F, 0x0F or 0x07 for 1, 2 or 3 following
        // bytes. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        uint32_t c = extra == 0 ? b : (b & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k) {
            auto cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) return i;
            c = (c << 6) | (cb & 0x3F);
        }
        // The smallest code point each length may carry. C0 80 decodes to 0, which is below 0x80,
        // so this overlong form is refused, as are surrogates and anything above 0x10FFFF.
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return i;
        i += extra + 1;
    }
    return std::string_view::npos;
}

// Both encodings are checked before they are converted, because only here can an encoding error
// still be tied to a line number. `text` is written only on success.
bool DecodeFile(std::string_view bytes, std::wstring* text, std::string* error) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    bool le = bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE;
    bool be = bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF;
    // Without a mark, a nonzero byte followed by a zero byte is taken for little-endian UTF-16:
    // the header's 'W' is stored as 57 00. Big-endian text is recognized only by its mark.
    if (le || be || (bytes.size() >= 2 && byte(0) != 0 && byte(1) == 0)) {  // UTF-16, with or without mark
        std::string_view body = (le || be) ? bytes.substr(2) : bytes;
        if (body.size() % 2) {
            *error = "the UTF-16 text ends in half a character";
            return false;
        }
        int line = 1;
        for (size_t i = 0; i + 1 < body.size(); i += 2) {
            auto unit = [&](size_t at) {
                unsigned first = static_cast<unsigned char>(body[at]);
                unsigned second = static_cast<unsigned char>(body[at + 1]);
                return be ? first << 8 | second : first | second << 8;
            };
            unsigned u = unit(i);
            if (u == '\n') ++line;
            if (u < 0xD800 || u > 0xDFFF) continue;
            // A high surrogate needs a whole low one after it: D83D DE00 passes, since DE00 & FC00
            // is DC00. A unit from DC00 up in first place is already lone.
            bool paired = u < 0xDC00 && i + 3 < body.size() && (unit(i + 2) & 0xFC00) == 0xDC00;
            if (!paired) {
                *error = Line(line, "a lone UTF-16 surrogate");
                return false;
            }
            i += 2;
        }
        if (be) {
            // The conversion takes little-endian bytes, so the halves are swapped in a copy;
            // `body` is only a view of the caller's bytes.
            std::string swapped(body);
            for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
            *text = FromUtf16LeBytes(swapped);
        } else {
            *text = FromUtf16LeBytes(body);
        }
        return true;
    }
    if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) bytes.remove_prefix(3);
    size_t bad = InvalidUtf8At(bytes);
    if (bad != std::string_view::npos) {
        int line = 1;
        for (size_t i = 0; i < bad; ++i) line += bytes[i] == '\n';
        *error = Line(line, "the text is neither UTF-8 nor UTF-16");
        return false;
    }
    *text = FromUtf8(bytes);
    return true;
}

// A quoted text starting at s[0] == '"', with the escapes \\ and \". `rest` is what follows it.
bool ParseQuoted(std::wstring_view s, std::wstring* out, std::wstring_view* rest, std::string* error) {
    // Starts at 1 because the caller has already seen the opening quote. For "a\"b"=1 the result
    // is a"b and `rest` is =1. After a failure `out` holds whatever was read so far.
    out->clear();
    for (size_t i = 1; i < s.size(); ++i) {
        wchar_t c = s[i];
        if (c == L'"') {
            *rest = s.substr(i + 1);
            return true;
        }
        if (c == L'\\') {
            if (i + 1 >= s.size()) break;
            wchar_t next = s[++i];
            if (next != L'\\' && next != L'"') {
                *error =
                    "unknown escape \\" + ToUtf8(std::wstring(1, next)) + " (only \\\\ and \\\" are known)";
                return false;
            }
            c = next;
        }
        *out += c;
    }
    *error = "the closing quote is missing";
    return false;
}

// An empty list is valid and means data of zero bytes. After a comma another byte must come, so
// "01," fails with a missing byte, while "1, 2,ff" gives 01 02 ff.
bool ParseHexBytes(std::wstring_view s, std::string* out, std::string* error) {
    out->clear();
    s = TrimLeft(TrimRight(s));
    if (s.empty()) return true;
    size_t i = 0;
    while (true) {
        while (i < s.size() && IsSpace(s[i])) ++i;
        int value = 0, digits = 0;
        // Reads up to three digits, one more than allowed, so that "123" is reported as too long
        // and not as a missing comma. The limit also keeps `value` small on a long run of digits.
        while (i < s.size() && HexDigit(s[i]) >= 0 && digits < 3) {
            value = value * 16 + HexDigit(s[i++]);
            ++digits;
        }
        if (digits == 0) {
            *error = i < s.size() ? "'" + ToUtf8(std::wstring(1, s[i])) + "' is not a hex byte"
                                  : "a byte is missing";
            return false;
        }
        if (digits > 2) {
            *error = "a hex byte has at most 2 digits";
            return false;
        }
        *out += static_cast<char>(value);
        while (i < s.size() && IsSpace(s[i])) ++i;
        if (i == s.size()) return true;
        if (s[i] != L',') {
            *error = "',' expected between hex bytes";
            return false;
        }
        ++i;
    }
}

void AppendHexByte(std::string* out, unsigned char b) {
    static const char kDigits[] = "0123456789abcdef";
    *out += kDigits[b >> 4];
    *out += kDigits[b & 15];
}

std::string Escape(std::wstring_view text) {
    // The reverse of ParseQuoted: C:\a becomes C:\\a. Line breaks pass through unchanged, so
    // callers have to rule them out first.
    std::wstring escaped;
    for (wchar_t c : text) {
        if (c == L'\\' || c == L'"') escaped += L'\\';
        escaped += c;
    }
    return ToUtf8(escaped);
}

bool HasLineBreak(std::wstring_view s) {
    return s.find_first_of(L"\r\n") != std::wstring_view::npos;
}

// UTF-16 units of stored text; false when the bytes are not whole, paired UTF-16.
bool StoredUnits(std::string_view data, std::u16string* units) {
    // Units are put together from the low byte up, whatever the host's byte order. Empty data
    // succeeds with no units, which is why QuotableText tests for that before it looks at the last
    // unit.
    if (data.size() % 2) return false;
    units->resize(data.size() / 2);
    for (size_t i = 0; i < units->size(); ++i) {
        (*units)[i] = static_cast<char16_t>(static_cast<unsigned char>(data[2 * i]) |
                                            (static_cast<unsigned char>(data[2 * i + 1]) << 8));
    }
    for (size_t i = 0; i < units->size(); ++i) {
        char16_t u = (*units)[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units->size() && (*units)[i + 1] >= 0xDC00 &&
            (*units)[i + 1] <= 0xDFFF) {
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// A REG_SZ that the quoted form gives back exactly: whole text, one terminating NUL, nothing that
// would break the line.
bool QuotableText(std::string_view data, std::wstring* text) {
    std::u16string units;
    // ParseValueData adds one NUL to quoted text. So 41 00 00 00 can be written as "A", but 41 00
    // alone has to go out as hex or it would come back two bytes longer.
    if (!StoredUnits(data, &units) || units.empty() || units.back() != 0) return false;
    units.pop_back();
    for (char16_t u : units) {
        // This also catches a NUL inside the text, since only the last one was removed above.
        if (u < 0x20) return false;
    }
    *text = FromUtf16(units);
    return true;
}

// The comment above text shown as hex: the text with NULs as \0.
bool TextComment(std::string_view data, std::string* out) {
    // Control characters turn into spaces because a line break in the data would end the comment
    // and leave the remainder on a line that ParseRegText tries to read.
    std::u16string units;
    if (!StoredUnits(data, &units)) return false;
    std::wstring shown;
    for (wchar_t c : FromUtf16(units)) {
        if (c == 0) {
            shown += L"\\0";
        } else if (c < 0x20) {
            shown += L' ';
        } else {
            shown += c;
        }
    }
    *out += "; text: " + ToUtf8(shown) + "\n";
    return true;
}
}  // namespace

// The first characters choose the form, and the whole text has to fit it. `text` must already be
// joined from its continuation lines. On failure `type` and `data` may have been changed, so
// callers must not use them.
bool ParseValueData(std::wstring_view text, DWORD* type, std::string* data, std::string* error) {
    text = TrimLeft(TrimRight(text));
    if (!text.empty() && text.front() == L'"') {
        std::wstring value;
        std::wstring_view rest;
        if (!ParseQuoted(text, &value, &rest, error)) return false;
        if (!TrimLeft(rest).empty()) {
            *error = "text after the closing quote";
            return false;
        }
        // The terminating NUL is part of the stored data and counts toward the size limit: "ab"
        // becomes 6 bytes.
        value += L'\0';
        *type = REG_SZ;
        *data = ToUtf16LeBytes(value);
        if (data->size() > kMaxValueBytes) {
            *error = "the value is larger than " + std::to_string(kMaxValueBytes) + " bytes";
            return false;
        }
        return true;
    }
    if (StartsWithNoCase(text, L"dword:")) {
        std::wstring_view digits = text.substr(6);
        // Eight hex digits are exactly 32 bits, so the loop below cannot overflow `value`.
        if (digits.empty() || digits.size() > 8) {
            *error = "dword: takes 1 to 8 hex digits";
            return false;
        }
        uint32_t value = 0;
        for (wchar_t c : digits) {
            if (HexDigit(c) < 0) {
                *error = "dword: takes 1 to 8 hex digits";
                return false;
            }
            value = value * 16 + HexDigit(c);
        }
        *type = REG_DWORD;
        data->assign(4, '\0');
        // Stored low byte first: dword:102 becomes 02 01 00 00.
        for (int i = 0; i < 4; ++i) (*data)[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        return true;
    }
    if (StartsWithNoCase(text, L"hex")) {
        std::wstring_view rest = text.substr(3);
        DWORD t = REG_BINARY;
        if (!rest.empty() && rest.front() == L'(') {
            size_t close = rest.find(L')');
            std::wstring_view digits =
                close == std::wstring_view::npos ? rest.substr(1) : rest.substr(1, close - 1);
            // With no ')' the digits run to the end of the text, but `ok` is already false and
            // only the error follows. `n` grows only while `ok` holds, thus by at most 8 digits.
            bool ok = close != std::wstring_view::npos && !digits.empty() && digits.size() <= 8;
            uint64_t n = 0;
            for (wchar_t c : digits) {
                ok = ok && HexDigit(c) >= 0;
                if (ok) n = n * 16 + HexDigit(c);
            }
            if (!ok) {
                *error = "hex(N): needs a type of 1 to 8 hex digits";
                return false;
            }
            t = static_cast<DWORD>(n);
            rest = rest.substr(close + 1);
        }
        if (rest.empty() || rest.front() != L':') {
            *error = "':' expected after hex";
            return false;
        }
        if (!ParseHexBytes(rest.substr(1), data, error)) return false;
        // Only REG_DWORD has its size checked. Text types given as hex keep their bytes as they
        // are, even without a terminating NUL or with an odd length.
        if (t == REG_DWORD && data->size() != 4) {
            *error = "a REG_DWORD holds 4 bytes, not " + std::to_string(data->size());
            return false;
        }
        if (data->size() > kMaxValueBytes) {
            *error = "the value is larger than " + std::to_string(kMaxValueBytes) + " bytes";
            return false;
        }
        *type = t;
        return true;
    }
    *error = "unknown value data (expected \"text\", dword:, hex: or hex(N):)";
    return false;
}

bool ParseRegText(std::string_view bytes, std::vector<Edit>* edits, std::vector<int>* lines,
                  std::string* error) {
    std::wstring text;
    if (!DecodeFile(bytes, &text, error)) return false;
    std::vector<std::wstring_view> physical;
    // Empty lines are kept so that index + 1 stays the line number: "a\n\nb" gives three entries.
    // The entries are views into `text`, which must not change while they are in use.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        physical.push_back(std::wstring_view(text).substr(start, end - start));
        start = end + 1;
    }
    // DecodeFile removes one leading mark; a U+FEFF still standing here would make the header
    // comparison fail.
    if (!physical.empty() && !physical[0].empty() && physical[0][0] == 0xFEFF) physical[0].remove_prefix(1);

    // The two vectors grow together, so (*lines)[i] belongs to (*edits)[i]. They are cleared only
    // once decoding has succeeded, and after a later error they hold the edits from before the bad
    // line.
    edits->clear();
    lines->clear();
    bool header = false;
    bool inKey = false, deleting = false;
    const RootKey* root = nullptr;
    std::vector<KeyPart> parts;
    for (size_t n = 0; n < physical.size(); ++n) {
        int lineNo = static_cast<int>(n + 1);
        std::wstring_view line = TrimLeft(TrimRight(physical[n]));
        // Comes before the header test, so blank lines and comments may stand above the header.
        if (line.empty() || line.front() == L';') continue;
        if (!header) {
            // Compared exactly, including case. The wide literal repeats kRegHeader and has to
            // change along with it.
            if (line != L"Windows Registry Editor Version 5.00") {
                *error = Line(lineNo, std::string("the file does not start with \"") + kRegHeader + "\"");
                return false;
            }
            header = true;
            continue;
        }
        if (line.front() == L'[') {
            // A lone "[" fails here too, since its last character is the '[' itself. That leaves
            // at least two characters for the size() - 2 below.
            if (line.back() != L']') {
                *error = Line(lineNo, "a key line ends with ']'");
                return false;
            }
            std::wstring_view name = line.substr(1, line.size() - 2);
            deleting = !name.empty() && name.front() == L'-';
            if (deleting) name.remove_prefix(1);
            size_t cut = name.find(L'\\');
            std::wstring_view rootName = name.substr(0, cut);
            root = FindRootByName(rootName);
            if (!root) {
                *error = Line(lineNo, "unknown root key \"" + ToUtf8(rootName) + "\"");
                return false;
            }
            if (!IsStorableName(name)) {
                *error = Line(lineNo, "a key name holds a line break or a NUL character");
                return false;
            }
            // The part after the root name is passed with its leading backslash, or as an empty
            // path when the line names just a root.
            if (SplitKeyPath(cut == std::wstring_view::npos ? std::wstring_view() : name.substr(cut),
                             &parts) != ERROR_SUCCESS) {
                // The split reports only that it failed, so the reason is worked out here: each
                // backslash is one level below the root, and if the depth is within bounds the
                // length of a name is to blame.
                bool deep = size_t(std::count(name.begin(), name.end(), L'\\')) > kMaxKeyDepth;
                *error = Line(
                    lineNo,
                    deep ? "the key is more than " + std::to_string(kMaxKeyDepth) + " levels deep"
                         : "a key name is longer than " + std::to_string(kMaxKeyNameChars) + " characters");
                return false;
            }
            if (deleting && parts.empty()) {
                *error = Line(lineNo, "a root key cannot be deleted");
                return false;
            }
            inKey = true;
            Edit e;
            e.kind = deleting ? Edit::Kind::kDeleteKey : Edit::Kind::kCreateKey;
            e.root = root;
            // Copied and not moved, because the value lines that follow use the same parts.
            e.parts = parts;
            edits->push_back(std::move(e));
            lines->push_back(lineNo);
            continue;
        }
        if (line.front() != L'"' && line.front() != L'@') {
            *error = Line(lineNo, "expected a [key] line, a \"name\"= or @= value line, or a ';' comment");
            return false;
        }
        if (!inKey) {
            *error = Line(lineNo, "a value comes before any [key] line");
            return false;
        }
        if (deleting) {
            *error = Line(lineNo, "a value under a key that is being deleted");
            return false;
        }
        std::wstring name;
        std::wstring_view rest;
        // '@' leaves `name` empty, which is how the default value is stored; a line starting with
        // ""= therefore makes the same edit.
        if (line.front() == L'@') {
            rest = line.substr(1);
        } else {
            std::string why;
            if (!ParseQuoted(line, &name, &rest, &why)) {
                *error = Line(lineNo, "value name: " + why);
                return false;
            }
        }
        if (!IsStorableName(name)) {
            *error = Line(lineNo, "a value name holds a line break or a NUL character");
            return false;
        }
        if (name.size() > kMaxValueNameChars) {
            *error = Line(
                lineNo, "a value name is longer than " + std::to_string(kMaxValueNameChars) + " characters");
            return false;
        }
        rest = TrimLeft(rest);
        if (rest.empty() || rest.front() != L'=') {
            *error = Line(lineNo, "'=' expected after the value name");
            return false;
        }
        rest = TrimLeft(rest.substr(1));
        Edit e;
        e.root = root;
        e.parts = parts;
        e.valueName = name;
        if (rest == L"-") {
            e.kind = Edit::Kind::kDeleteValue;
        } else {
            // Hex data may go on over lines that end in '\'.
            std::wstring joined(rest);
            // Quoted text never continues: a backslash at its end belongs to an escape, and
            // ParseQuoted reports the missing quote.
            if (!rest.empty() && rest.front() != L'"') {
                while (!joined.empty() && joined.back() == L'\\') {
                    joined.pop_back();
                    // Advances the outer loop's own counter, so lines joined here are not read
                    // again as lines of their own. `lineNo` stays at the first line, where errors
                    // are reported. "hex:01,\" followed by "  02" becomes "hex:01,02".
                    if (++n >= physical.size()) {
                        *error = Line(lineNo, "the value goes on past the end of the file");
                        return false;
                    }
                    joined += TrimLeft(TrimRight(physical[n]));
                }
            }
            std::string why;
            e.kind = Edit::Kind::kSetValue;
            if (!ParseValueData(joined, &e.type, &e.data, &why)) {
                *error = Line(lineNo, why);
                return false;
            }
        }
        edits->push_back(std::move(e));
        lines->push_back(lineNo);
    }
    if (!header) {
        *error = Line(1, std::string("the file does not start with \"") + kRegHeader + "\"");
        return false;
    }
    return true;
}

// `names` runs from the root down, the order in which Store::KeyNames delivers it. On failure
// nothing has been added to `out`.
bool FormatKeyLine(const std::vector<std::wstring>& names, std::string* out, std::string* error) {
    std::wstring full;
    for (const auto& name : names) {
        if (HasLineBreak(name)) {
            *error = "a key name holds a line break: " + ToUtf8(name);
            return false;
        }
        if (!full.empty()) full += L'\\';
        full += name;
    }
    *out += "[" + ToUtf8(full) + "]\n";
    return true;
}

// Tries quoted text, then dword, then hex, which can show any bytes. The line break test comes
// first, so a refused value leaves `out` as it was.
bool FormatValue(const StoredValue& value, std::string* out, std::string* error) {
    if (HasLineBreak(value.name)) {
        *error = "a value name holds a line break: " + ToUtf8(value.name);
        return false;
    }
    std::string prefix = value.name.empty() ? "@=" : "\"" + Escape(value.name) + "\"=";
    std::wstring text;
    if (value.type == REG_SZ && QuotableText(value.data, &text)) {
        *out += prefix + "\"" + Escape(text) + "\"\n";
        return true;
    }
    if (value.type == REG_DWORD && value.data.size() == 4) {
        uint32_t v = 0;
        // Goes from the last byte to the first to undo the little-endian storage: 02 01 00 00
        // gives 00000102.
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(value.data[i]);
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08x", v);
        *out += prefix + "dword:" + digits + "\n";
        return true;
    }
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ) {
        TextComment(value.data, out);
    }
    std::string line = prefix;
    if (value.type == REG_BINARY) {
        line += "hex:";
    } else {
        char type[24];
        std::snprintf(type, sizeof type, "hex(%x):", value.type);
        line += type;
    }
    // With no data the loop does not run and the line ends after the colon, which ParseHexBytes
    // reads as zero bytes.
    for (size_t i = 0; i < value.data.size(); ++i) {
        size_t width = i + 1 < value.data.size() ? 3 : 2;
        // Breaks before the byte that would pass the limit. A continuation line takes two spaces
        // and 25 bytes of three characters, 77 in all; one more would make 80. A long name can
        // pass the limit by itself, in which case the break comes right after the colon.
        if (line.size() + width > kHexLineWidth) {
            *out += line + "\\\n";
            line = "  ";
        }
        AppendHexByte(&line, static_cast<unsigned char>(value.data[i]));
        if (i + 1 < value.data.size()) line += ',';
    }
    *out += line + "\n";
    return true;
}

}  // namespace hs::registry
