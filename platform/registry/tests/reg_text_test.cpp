// .reg text: import in both encodings, malformed files, and lossless export.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "handset/errors.h"
#include "handset/host/registry.h"
#include "handset/host/text.h"
#include "handset/registry.h"
#include "handset/testing/handset_test.h"

namespace {

// Drives the registry's text import and export and checks the results as raw stored bytes, error
// messages and exported text. The small helpers wrap the calls so that each test can import a
// text, read single values back and export a key, by default the one below HKEY_LOCAL_MACHINE that
// most tests work under. Steps inside a test build on each other: a snapshot or a deletion comes
// before the import it is meant to judge. Stored text is compared as UTF-16LE bytes, so
// terminators and odd lengths count.
std::string Export(const wchar_t* key = L"SOFTWARE\\Test") {
    std::string text, error;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // stand in a function that returns a string. After a failure the caller still gets whatever
    // the text holds.
    EXPECT_TRUE(hs::registry::ExportRegText(HKEY_LOCAL_MACHINE, key, nullptr, &text, &error)) << error;
    return text;
}

// Everything, to see that a failed import changed nothing.
std::string ExportAll() {
    std::string all;
    // The empty path exports each root whole. The roots are always taken in this order, so two
    // snapshots can be compared as plain strings.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT}) {
        std::string text, error;
        EXPECT_TRUE(hs::registry::ExportRegText(root, L"", nullptr, &text, &error)) << error;
        all += text;
    }
    return all;
}

bool Import(const std::string& text, std::string* error = nullptr) {
    // The importer always gets a string to write its reason to, even when the caller wants none. A
    // caller's string is overwritten on success too, so no message of an earlier import stays in
    // it.
    std::string why;
    bool ok = hs::registry::ImportRegText(text, &why);
    if (error) *error = why;
    return ok;
}

std::string Stored(const wchar_t* path, const wchar_t* name, DWORD* type = nullptr) {
    std::string data;
    DWORD t = 0;
    LONG rc = hs::registry::QueryStoredValue(HKEY_LOCAL_MACHINE, path, name, &t, &data);
    if (type) *type = t;
    // Any error reads as "<missing>", not just an absent value. A value that exists with no data
    // gives the empty string instead, so the two cases stay apart.
    return rc == ERROR_SUCCESS ? data : "<missing>";
}

// Adds no terminator: L"a" gives the two bytes 61 00. Callers append L'\0' themselves where the
// stored value is expected to hold one.
std::string U16(const std::wstring& text) {
    return hs::ToUtf16LeBytes(text);
}

std::string Repeat(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

const char kHeader[] = "Windows Registry Editor Version 5.00\n\n";

TEST(RegText, ImportReadsEveryForm) {
    // Order matters in this text: "Gone" is set before it is deleted, and the Doomed key is
    // created through its subkey before it is removed. Backslashes are escaped twice, once for C++
    // and once for .reg: four in this source are two in the text and one in the stored value.
    std::string text = std::string(kHeader) +
                       "; a comment\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Forms]\n"
                       "@=\"default\"\n"
                       "\"Text\"=\"say \\\"hi\\\" to C:\\\\Windows\"\n"
                       "\"Num\"=dword:0000002a\n"
                       "\"Short\"=dword:a\n"
                       "\"Bin\"=hex:00,01,\\\n"
                       "  ff\n"
                       "\"Expand\"=hex(2):25,00,54,00,25,00,00,00\n"
                       "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
                       "\"Custom\"=hex(80000001):01,02\n"
                       "\"None\"=hex(0):\n"
                       "\"Gone\"=dword:1\n"
                       "\"Gone\"=-\n"
                       "\"Later\"=dword:1\n"
                       "\"LATER\"=dword:2\n"
                       "  \"Spaced\" = dword:3\n"
                       "[HKLM\\SOFTWARE\\Test\\Forms\\Doomed\\Deep]\n"
                       "\"x\"=dword:1\n"
                       "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Forms\\Doomed]\n";
    std::string error;
    ASSERT_TRUE(Import(text, &error)) << error;
    const wchar_t* key = L"SOFTWARE\\Test\\Forms";
    DWORD type = 0;
    // The empty name addresses the value written as @. Quoted text is stored with a terminator, so
    // the 7 letters become 8 UTF-16 units, 16 bytes.
    EXPECT_EQ(Stored(key, L"", &type), U16(std::wstring(L"default") + L'\0'));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(Stored(key, L"Text"), U16(std::wstring(L"say \"hi\" to C:\\Windows") + L'\0'));
    // Numbers are stored little-endian, 0x2a as 2a 00 00 00. The explicit length is needed because
    // a string built from the bare literal would end at the first zero byte.
    EXPECT_EQ(Stored(key, L"Num", &type), std::string("\x2a\0\0\0", 4));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(Stored(key, L"Short"), std::string("\x0a\0\0\0", 4));
    // The backslash at the end of the line joins it with the next one, so 00,01 and the indented
    // ff form one value of three bytes.
    EXPECT_EQ(Stored(key, L"Bin", &type), std::string("\0\1\xff", 3));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(Stored(key, L"Expand", &type), U16(std::wstring(L"%T%\0", 4)));
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(Stored(key, L"Multi", &type), U16(std::wstring(L"a\0b\0\0", 5)));
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_EQ(Stored(key, L"Custom", &type), "\1\2");
    // The number in hex(N) is itself hexadecimal and may use all 32 bits; a type the platform does
    // not define is kept as it is.
    EXPECT_EQ(type, 0x80000001u);
    EXPECT_EQ(Stored(key, L"None", &type), "");
    EXPECT_EQ(type, static_cast<DWORD>(REG_NONE));
    EXPECT_EQ(Stored(key, L"Gone"), "<missing>");
    // Value names differing only in case are one value, so the second line replaces the 1 with 2.
    EXPECT_EQ(Stored(key, L"Later"), std::string("\2\0\0\0", 4));
    EXPECT_EQ(Stored(key, L"Spaced"), std::string("\3\0\0\0", 4));
    HKEY h = nullptr;
    // Deleting a key takes its subkeys along: Doomed still had Deep below it when its deletion
    // line was reached.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\Forms\\Doomed", 0, 0, &h),
              ERROR_FILE_NOT_FOUND);
}

TEST(RegText, ImportReadsUtf16AndUtf8) {
    std::wstring text =
        L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Enc]\r\n"
        L"\"Name\"=\"gr\u00FC\u00DFe \U0001F600\"\r\n";
    // The last character lies outside the 16-bit range, so it is a surrogate pair in UTF-16 and
    // four bytes in UTF-8. A reader that handles single units only would fail on it.
    std::wstring wanted = std::wstring(L"gr\u00FC\u00DFe \U0001F600") + L'\0';
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string le = U16(text), be = le;
    // Swaps the two bytes of each unit, turning '[' from 5B 00 into 00 5B.
    for (size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
    const Case cases[] = {
        {"UTF-16LE with mark", "\xFF\xFE" + le},
        {"UTF-16LE without mark", le},
        {"UTF-16BE with mark", "\xFE\xFF" + be},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + hs::ToUtf8(text)},
        {"UTF-8", hs::ToUtf8(text)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this a later encoding could pass on the value left by an earlier one. The result
        // is ignored because the key may not exist on the first round; the check after it proves
        // the value is gone.
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test");
        ASSERT_EQ(Stored(L"SOFTWARE\\Test\\Enc", L"Name"), "<missing>");
        std::string error;
        ASSERT_TRUE(Import(c.bytes, &error)) << error;
        // Asks for "name" although the file wrote "Name", so the lookup has to ignore case.
        EXPECT_EQ(Stored(L"SOFTWARE\\Test\\Enc", L"name"), U16(wanted));
    }
    // From a file, as the handset's creation imports them.
    std::string path = hs::testing::TestRoot() + "/utf16.reg";
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the import reads it. Binary mode keeps the UTF-16 bytes as they are.
    std::ofstream(path, std::ios::binary)
        << "\xFF\xFE" + U16(L"Windows Registry Editor Version 5.00\r\n\r\n"
                            L"[HKEY_CURRENT_USER\\FromFile]\r\n\"V\"=dword:00000005\r\n");
    std::string error;
    ASSERT_TRUE(hs::registry::ImportRegFile(path, &error)) << error;
    std::string data;
    EXPECT_EQ(hs::registry::QueryStoredValue(HKEY_CURRENT_USER, L"FromFile", L"V", nullptr, &data),
              ERROR_SUCCESS);
    EXPECT_EQ(data, std::string("\5\0\0\0", 4));
    EXPECT_FALSE(hs::registry::ImportRegFile(path + ".missing", &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST(RegText, MalformedFilesChangeNothing) {
    ASSERT_TRUE(Import(std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Kept]\n\"V\"=dword:1\n"));
    // Taken while V is 1. The good lines set it to 2, add New, then delete and recreate the key
    // empty, so applying any part of them would show in a later comparison.
    const std::string before = ExportAll();
    // Each file first makes a change that must not survive the bad line after it.
    const std::string good =
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Kept]\n\"V\"=dword:2\n\"New\"=\"x\"\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Kept]\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Kept]\n";
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    const std::string h = kHeader;  // lines 1 and 2; `good` is lines 3 to 7
    const Case cases[] = {
        {"no header", good, "line 1: the file does not start with"},
        {"other header", "REGEDIT4\n\n" + good, "line 1: the file does not start with"},
        {"empty file", "", "line 1: the file does not start with"},
        {"unknown root", h + good + "[HKEY_NOWHERE\\X]\n", "line 8: unknown root key \"HKEY_NOWHERE\""},
        {"open key line", h + good + "[HKEY_LOCAL_MACHINE\\X\n", "line 8: a key line ends with ']'"},
        {"deleting a root", h + good + "[-HKEY_CURRENT_USER]\n", "line 8: a root key cannot be deleted"},
        {"long key name", h + good + "[HKLM\\" + std::string(256, 'k') + "]\n",
         "line 8: a key name is longer"},
        {"value first", h + "\"V\"=dword:1\n" + good, "line 3: a value comes before any [key] line"},
        {"value of a deleted key", h + good + "[-HKLM\\SOFTWARE\\Test\\Kept]\n\"V\"=dword:1\n",
         "line 9: a value under a key that is being deleted"},
        {"stray text", h + good + "V=1\n", "line 8: expected a [key] line"},
        {"open name", h + good + "\"V=dword:1\n", "line 8: value name: the closing quote is missing"},
        {"no '='", h + good + "\"V\" dword:1\n", "line 8: '=' expected after the value name"},
        {"bad escape", h + good + "\"V\"=\"C:\\Windows\"\n", "line 8: unknown escape \\W"},
        {"open text", h + good + "\"V\"=\"abc\n", "line 8: the closing quote is missing"},
        {"text after text", h + good + "\"V\"=\"a\" b\n", "line 8: text after the closing quote"},
        {"dword too long", h + good + "\"V\"=dword:123456789\n", "line 8: dword: takes 1 to 8 hex digits"},
        {"dword not hex", h + good + "\"V\"=dword:12g4\n", "line 8: dword: takes 1 to 8 hex digits"},
        {"empty dword", h + good + "\"V\"=dword:\n", "line 8: dword: takes 1 to 8 hex digits"},
        {"bad byte", h + good + "\"V\"=hex:01,zz\n", "line 8: 'z' is not a hex byte"},
        {"long byte", h + good + "\"V\"=hex:012\n", "line 8: a hex byte has at most 2 digits"},
        {"missing comma", h + good + "\"V\"=hex:01 02\n", "line 8: ',' expected between hex bytes"},
        {"trailing comma", h + good + "\"V\"=hex:01,\n", "line 8: a byte is missing"},
        {"bad type", h + good + "\"V\"=hex(x):01\n", "line 8: hex(N): needs a type"},
        {"no colon", h + good + "\"V\"=hex(2)01\n", "line 8: ':' expected after hex"},
        {"short dword", h + good + "\"V\"=hex(4):01,02\n", "line 8: a REG_DWORD holds 4 bytes, not 2"},
        {"unknown data", h + good + "\"V\"=qword:1\n", "line 8: unknown value data"},
        {"continued past the end", h + good + "\"V\"=hex:01,\\\n", "line 8: the value goes on past the end"},
        {"bad continuation", h + good + "\"V\"=hex:01,\\\n  zz\n", "line 8: 'z' is not a hex byte"},
        {"not UTF-8", h + good + "\"V\"=\"\xC3\x28\"\n", "line 8: the text is neither UTF-8 nor UTF-16"},
        {"half a UTF-16 unit", "\xFF\xFE" + U16(hs::FromUtf8(h + good)) + "x",
         "the UTF-16 text ends in half a character"},
        {"lone surrogate",
         "\xFF\xFE" + U16(hs::FromUtf8(h + good + "\"V\"=\"")) + std::string("\x00\xD8", 2) + U16(L"\"\n"),
         "line 8: a lone UTF-16 surrogate"},
        {"NUL in a key name", h + good + "[HKLM\\A" + std::string(1, '\0') + "B]\n",
         "line 8: a key name holds a line break or a NUL character"},
        {"NUL in a value name", h + good + "\"V" + std::string(1, '\0') + "W\"=dword:1\n",
         "line 8: a value name holds a line break or a NUL character"},
        {"2,000 levels", h + good + "[HKLM" + Repeat("\\k", 2000) + "]\n",
         "line 8: the key is more than 999 levels deep"},
        {"2 MiB of text", h + good + "\"V\"=\"" + std::string(size_t(1) << 20, 't') + "\"\n",
         "line 8: the value is larger than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(Import(c.text, &error));
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix. The message may go on after the expected part.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "error: " << error;
        EXPECT_EQ(ExportAll(), before);
    }
}

TEST(RegText, ExportIsExactAndLossless) {
    // Written exactly as the exporter would: the default value first, eight digits for a dword, an
    // empty line after each key. Import followed by export must then give back the same bytes.
    std::string text = std::string(kHeader) +
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\n"
                       "@=\"top\"\n"
                       "\"a \\\"quoted\\\" \\\\ name\"=\"C:\\\\Windows\"\n"
                       "\"z\"=dword:ffffffff\n"
                       "\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Sub]\n"
                       "\"empty\"=hex:\n"
                       "\n";
    ASSERT_TRUE(Import(text));
    EXPECT_EQ(Export(), text);

    // Every kind of data, through the platform's own calls.
    HKEY key = nullptr;
    // The ']' inside the name is deliberate: it is exported unescaped, so reading it back works
    // only if the key line ends at its last bracket.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\Sub\\All]Kinds", 0, nullptr, 0, 0,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size counts just what the string holds, so a terminator is stored only where the caller
    // put one. A failing ASSERT leaves this lambda, not the whole test.
    auto set = [&](const wchar_t* name, DWORD type, const std::wstring& value) {
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(value.data()),
                                 static_cast<DWORD>(value.size() * sizeof(WCHAR))),
                  ERROR_SUCCESS);
    };
    set(L"bare", REG_SZ, L"no terminator");
    set(L"nuls", REG_SZ, std::wstring(L"a\0b\0", 4));
    set(L"lines", REG_SZ, std::wstring(L"one\r\ntwo\0", 9));
    set(L"wide", REG_SZ, std::wstring(L"\U0001F600 \u00E9\0", 4));
    set(L"expand", REG_EXPAND_SZ, std::wstring(L"%Root%\\x\0", 9));
    set(L"multi", REG_MULTI_SZ, std::wstring(L"one\0two\0\0", 9));
    std::string bytes;
    // The values wrap at 256, as 37 * 7 = 259 becomes 3, and cover bytes on both sides of 0x80. A
    // hundred of them need 299 characters as hex pairs with commas, enough to force continuation
    // lines.
    for (int i = 0; i < 100; ++i) bytes += static_cast<char>(i * 7);
    ASSERT_EQ(RegSetValueExW(key, L"binary", 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()), 100),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"none", 0, REG_NONE, nullptr, 0), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"odd:name/x", 0, 0x1234, reinterpret_cast<const BYTE*>("\0\1"), 2),
              ERROR_SUCCESS);
    // Three bytes are one and a half UTF-16 units, which the lambda above cannot produce because
    // it passes whole characters. The value is therefore written directly in its stored form.
    ASSERT_EQ(hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\Sub\\All]Kinds", L"half",
                                           REG_SZ, std::string("a\0b", 3)),
              ERROR_SUCCESS);
    RegCloseKey(key);

    const std::string first = Export();
    EXPECT_NE(first.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Sub\\All]Kinds]\n"), std::string::npos)
        << first;
    // Quoted text gains a terminator when imported, so a string stored without one has to be
    // exported as bytes to survive. The comment line above it keeps it readable.
    EXPECT_NE(first.find("; text: no terminator\n\"bare\"=hex(1):6e,00,6f,00,"), std::string::npos) << first;
    EXPECT_NE(first.find("\"expand\"=hex(2):"), std::string::npos) << first;
    EXPECT_NE(first.find("; text: one\\0two\\0\\0\n\"multi\"=hex(7):"), std::string::npos) << first;
    EXPECT_NE(first.find("\"wide\"=\"\U0001F600 \u00E9\"\n"), std::string::npos) << first;
    EXPECT_NE(first.find("\"odd:name/x\"=hex(1234):00,01\n"), std::string::npos) << first;
    EXPECT_NE(first.find("\"none\"=hex(0):\n"), std::string::npos) << first;
    // Walks the text line by line, stopping when no newline is left. Only continuation lines and
    // the first line of "binary" are held to 80 characters, newline not counted; long names or
    // comments may exceed it.
    for (size_t start = 0, end; (end = first.find('\n', start)) != std::string::npos; start = end + 1) {
        if (first.compare(start, 2, "  ") == 0 || first.compare(start, 9, "\"binary\"=") == 0) {
            EXPECT_LE(end - start, 80u) << first.substr(start, end - start);
        }
    }

    // Back in from nothing: the same data and the same text.
    std::map<std::wstring, std::string> data;
    for (const wchar_t* name : {L"bare", L"nuls", L"lines", L"wide", L"expand", L"multi", L"binary", L"none",
                                L"odd:name/x", L"half"}) {
        data[name] = Stored(L"SOFTWARE\\Test\\Sub\\All]Kinds", name);
    }
    // The import must start from nothing, or a value it failed to restore would still be found
    // from before.
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test"), ERROR_SUCCESS);
    std::string error;
    ASSERT_TRUE(Import(first, &error)) << error;
    EXPECT_EQ(Export(), first);
    for (const auto& [name, bytesOf] : data) {
        // Compares the bytes saved before the deletion. Types are covered by the text comparison
        // above, since the exported form shows them.
        EXPECT_EQ(Stored(L"SOFTWARE\\Test\\Sub\\All]Kinds", name.c_str()), bytesOf) << hs::ToUtf8(name);
    }

    // One value alone, under its key line.
    std::string one;
    std::wstring name = L"Z";
    ASSERT_TRUE(hs::registry::ExportRegText(HKEY_LOCAL_MACHINE, L"software\\test", &name, &one, &error))
        << error;
    // Path and value name were given in another case, yet the output shows them as stored. The
    // default value and the subkeys are left out.
    EXPECT_EQ(one, std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\n\"z\"=dword:ffffffff\n\n");
    name = L"missing";
    EXPECT_FALSE(hs::registry::ExportRegText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test", &name, &one, &error));
    EXPECT_EQ(error, "no such value");
    EXPECT_FALSE(
        hs::registry::ExportRegText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Nothing", nullptr, &one, &error));
    EXPECT_EQ(error, "no such key");
}

}  // namespace
