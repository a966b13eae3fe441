// Text styles: the registry's stored styles, the built-in defaults by style id and UI language,
// and the fall-backs between them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/control_font.h"
#include "base/font_style.h"
#include "base/text_mgr_factory.h"

namespace {

// The face names must match exactly what CFontStyle::GetFace returns, since ExpectStyle compares
// with case.
constexpr wchar_t kTahoma[] = L"Tahoma";
constexpr wchar_t kHelvetica[] = L"Helvetica Neue OTS";
constexpr wchar_t kThin[] = L"HelveticaNeue LT 35 Thin";
// The stored slot that GetStyle reads for style 1, index 1.
constexpr wchar_t kDateKey[] = L"\\SOFTWARE\\Qor\\Pelara2D\\FONT\\WIDGET\\HOME\\DATE\\1";

// RegCreateKeyExW opens the key or creates it, so tests can write to a path that does not exist
// yet. An existing value is replaced together with its type.
void SetDword(HKEY root, const wchar_t* path, const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// As the shell writes text: the characters without a terminating NUL.
void SetText(const wchar_t* path, const wchar_t* name, const wchar_t* text) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // The byte count leaves out the NUL, so a reader has to end the text itself: "1,2,3" is stored
    // as 10 bytes.
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             DWORD(wcslen(text) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// Needs both the key and the value to exist, so a test cannot pass by deleting something that was
// never there.
void DeleteValue(const wchar_t* path, const wchar_t* name) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, name), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Uses RegOpenKeyExW because a create call would make the key while asking for it.
bool KeyExists(const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The tests call this before they construct a table, so a new language goes with a new table.
void SetUiLanguage(DWORD language) {
    SetDword(HKEY_CURRENT_USER, L"MUI", L"CurLang", language);
}

void SetLanguageSetting(const wchar_t* name, DWORD value) {
    SetDword(HKEY_LOCAL_MACHINE, L"Software\\Qor\\Pelara2D", name, value);
}

// A complete stored style: Tahoma 20 pt, format 0x25, colour 1,2,3, bold, italic, rect 4,5,6,7.
void StoreStyle(const wchar_t* path) {
    SetText(path, L"Face", kTahoma);
    SetDword(HKEY_LOCAL_MACHINE, path, L"Size", 20);
    SetDword(HKEY_LOCAL_MACHINE, path, L"Fmt", 0x25);
    SetText(path, L"Clr", L"1,2,3");
    SetDword(HKEY_LOCAL_MACHINE, path, L"Bold", 1);
    SetDword(HKEY_LOCAL_MACHINE, path, L"Italic", 1);
    // The four numbers are x, y, width and height, not the four edges of a RECT.
    SetText(path, L"Rc", L"4,5,6,7");
}

struct Expected {
    const wchar_t* face;
    int size;
    UINT format;
};

// Uses EXPECT checks, so one run reports the face, the size and the format of a case together.
void ExpectStyle(const CFontStyle& style, const Expected& e, const std::string& what) {
    EXPECT_STREQ(style.GetFace(), e.face) << what;
    EXPECT_EQ(style.GetSize(), e.size) << what;
    EXPECT_EQ(style.GetFormat(), e.format) << what;
}

bool FaceReported(const wchar_t* face) {
    // A lambda converts to a plain callback pointer only if it captures nothing, so the face and
    // the result travel through the LPARAM.
    struct Search {
        const wchar_t* face;
        bool found;
    } search = {face, false};
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesW(
        screen, nullptr,
        [](const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM param) -> int {
            auto* s = reinterpret_cast<Search*>(param);
            // Keeps an earlier match, since later families would otherwise set found back to
            // false.
            s->found = s->found || wcscmp(lf->lfFaceName, s->face) == 0;
            // A zero here would end the enumeration at the first family.
            return 1;
        },
        LPARAM(&search));
    ReleaseDC(nullptr, screen);
    return search.found;
}

TEST(FontStyle, ConstructorValues) {
    CFontStyle style;
    EXPECT_STREQ(style.GetFace(), L"");
    // The starting size of 10 matters elsewhere: a style without a default row keeps it and has
    // the size increment added to it.
    EXPECT_EQ(style.GetSize(), 10);
    EXPECT_EQ(style.GetFormat(), 0u);
    EXPECT_EQ(style.GetColor(), RGB(255, 255, 255));
    EXPECT_FALSE(style.IsBold());
    EXPECT_FALSE(style.IsItalic());
    EXPECT_TRUE(style.GetNoClearType());
}

TEST(FontStyleTable, EnglishUsesBothHelveticaFacesWhenInstalled) {
    // The handset's fonts stand in for both faces; the choice follows what EnumFontFamilies reports.
    ASSERT_TRUE(FaceReported(kHelvetica));
    ASSERT_TRUE(FaceReported(kThin));
    // 1033 is the language id of US English.
    SetUiLanguage(1033);
    CFontStyleTable table;
    EXPECT_EQ(table.GetUILanguage(), 1033);
    EXPECT_EQ(table.GetCjk(), 0);
    CFontStyle style;
    // The arguments are the style id, the index within the style, the output and the large-view
    // flag.
    ASSERT_TRUE(table.GetStyle(0, 1, &style, 0));
    ExpectStyle(style, {kThin, 22, 0x11}, "0/1");
    EXPECT_FALSE(style.GetNoClearType());
    ASSERT_TRUE(table.GetStyle(0, 0, &style, 0));
    ExpectStyle(style, {kHelvetica, 12, 0x4}, "0/0");
    CPosRect rect;
    style.GetRect(&rect);
    EXPECT_EQ(rect.x, 9);
    EXPECT_EQ(rect.y, 7);
    EXPECT_EQ(rect.width, 150);
    EXPECT_EQ(rect.height, 15);
}

// 2052 is Simplified Chinese. Ids 0 to 101 must all succeed at index 0 with Tahoma and with
// ClearType left on.
TEST(FontStyleTable, SimplifiedChineseUsesTahomaEverywhere) {
    SetUiLanguage(2052);
    CFontStyleTable table;
    EXPECT_EQ(table.GetCjk(), 1);
    for (int id = 0; id <= 101; ++id) {
        CFontStyle style;
        ASSERT_TRUE(table.GetStyle(id, 0, &style, 0)) << id;
        EXPECT_STREQ(style.GetFace(), kTahoma) << id;
        EXPECT_FALSE(style.GetNoClearType()) << id;
    }
    CFontStyle style;
    table.GetStyle(82, 0, &style, 0);
    EXPECT_EQ(style.GetSize(), 17);
    table.GetStyle(0, 0, &style, 0);
    // Style 0 has size 13 here and 12 in English.
    EXPECT_EQ(style.GetSize(), 13);
}

TEST(FontStyleTable, ChineseLanguageSettingsApplyToEveryStyle) {
    SetUiLanguage(2052);
    SetLanguageSetting(L"ForceClearType", 0);
    // Added to each size: style 0 goes from 13 to 15, and the stored 20 read further down becomes
    // 22.
    SetLanguageSetting(L"ForceEnhanceFontSize", 2);
    CFontStyleTable table;
    EXPECT_FALSE(table.GetForceClearType());
    EXPECT_EQ(table.GetEnhanceFontSize(), 2);
    CFontStyle style;
    table.GetStyle(0, 0, &style, 0);
    EXPECT_EQ(style.GetSize(), 15);
    EXPECT_TRUE(style.GetNoClearType());
    StoreStyle(kDateKey);
    table.GetStyle(1, 1, &style, 0);
    EXPECT_EQ(style.GetSize(), 22);
    // The stored style follows ForceClearType as well, although StoreStyle writes nothing about
    // ClearType.
    EXPECT_TRUE(style.GetNoClearType());
}

// Writes the same two settings as the Chinese test, but under 1041 (Japanese) the table must keep
// ClearType forced and an increment of 0.
TEST(FontStyleTable, JapaneseAddsTheCjkPointButReadsNoSettings) {
    SetUiLanguage(1041);
    SetLanguageSetting(L"ForceClearType", 0);
    SetLanguageSetting(L"ForceEnhanceFontSize", 2);
    CFontStyleTable table;
    EXPECT_TRUE(table.GetForceClearType());
    EXPECT_EQ(table.GetEnhanceFontSize(), 0);
    CFontStyle style;
    table.GetStyle(13, 0, &style, 0);
    EXPECT_EQ(style.GetSize(), 10);
    EXPECT_FALSE(style.GetNoClearType());
    table.GetStyle(1, 0, &style, 0);
    EXPECT_EQ(style.GetSize(), 10);
}

TEST(FontStyleTable, DefaultsByLanguage) {
    // The languages are 1055 Turkish, 1033 English, 1028 Traditional Chinese, 1042 Korean, 2052
    // Simplified Chinese and 1041 Japanese. The same style can differ between them in more than
    // its face: style 98 has size 9 and format 0x4 in English, but 10 and 0x0 in Traditional
    // Chinese.
    const struct {
        DWORD language;
        int id;
        int index;
        int largeView;
        Expected expected;
    } cases[] = {
        {1055, 0, 0, 0, {kTahoma, 12, 0x4}},   // Turkish: regular faces are Tahoma
        {1055, 0, 1, 0, {kThin, 22, 0x11}},    // and thin ones stay thin
        {1033, 26, 0, 0, {kTahoma, 10, 0x0}},  // a dialog row without values: style 72
        {1033, 5, 0, 0, {kTahoma, 10, 0x0}},        {1033, 10, 4, 0, {kTahoma, 10, 0x0}},
        {1033, 18, 2, 0, {kTahoma, 10, 0x0}},       {1033, 101, 0, 0, {kTahoma, 10, 0x0}},
        {1033, 10, 3, 0, {kHelvetica, 11, 0x2}},    {1033, 18, 0, 0, {kHelvetica, 10, 0x5}},
        {1033, 18, 0, 1, {kHelvetica, 10, 0x0}},    {1033, 19, 1, 1, {kHelvetica, 10, 0x0}},
        {1033, 19, 1, 2, {kHelvetica, 10, 0x5}},  // only exactly 1 asks for the large view
        {1033, 17, 0, 1, {kHelvetica, 9, 0x1}},     {1033, 24, 0, 0, {kThin, 36, 0x0}},
        {1033, 2, 5, 0, {kThin, 13, 0x4}},          {1033, 98, 0, 0, {kHelvetica, 9, 0x4}},
        {1033, 75, 0, 0, {kHelvetica, 9, 0x800}},   {1028, 98, 0, 0, {kHelvetica, 10, 0x0}},
        {1028, 1, 0, 0, {kHelvetica, 11, 0x40004}}, {1028, 75, 0, 0, {kHelvetica, 11, 0x800}},
        {1028, 0, 0, 0, {kHelvetica, 13, 0x4}},     {1028, 82, 0, 0, {kHelvetica, 16, 0x8000}},
        {1042, 75, 0, 0, {kHelvetica, 10, 0x800}},  {1042, 1, 1, 0, {kHelvetica, 9, 0x40804}},
        {2052, 87, 0, 0, {kTahoma, 12, 0x8824}},    {2052, 91, 0, 0, {kTahoma, 9, 0x8020}},
        {2052, 25, 0, 0, {kTahoma, 9, 0x8805}},     {2052, 97, 0, 0, {kTahoma, 22, 0x4}},
        {1041, 88, 0, 0, {kHelvetica, 14, 0x8824}},
    };
    for (const auto& c : cases) {
        SetUiLanguage(c.language);
        // Made after the language is written and anew for each case, so no case sees the language
        // of the one before.
        CFontStyleTable table;
        CFontStyle style;
        std::string what = std::to_string(c.language) + " " + std::to_string(c.id) + "/" +
                           std::to_string(c.index) +
                           (c.largeView ? " large " + std::to_string(c.largeView) : "");
        ASSERT_TRUE(table.GetStyle(c.id, c.index, &style, c.largeView)) << what;
        ExpectStyle(style, c.expected, what);
    }
}

TEST(FontStyleTable, ColoursBoldAndRectanglesOfTheDefaults) {
    CFontStyleTable table;
    const struct {
        int id;
        COLORREF colour;
        bool bold;
        // Holds x, y, width and height. An empty one stands for a style without a rectangle, and
        // only x and height are compared below.
        CPosRect rect;
    } cases[] = {
        {12, RGB(255, 255, 255), true, {}},
        {11, RGB(117, 194, 204), false, {}},
        {3, RGB(255, 255, 255), false, {}},
        {93, RGB(211, 195, 185), false, {20, 185, 170, 35}},
        {24, RGB(255, 255, 255), false, {15, 60, 80, 40}},
        {70, RGB(51, 51, 51), false, {}},
    };
    for (const auto& c : cases) {
        CFontStyle style;
        ASSERT_TRUE(table.GetStyle(c.id, 0, &style, 0)) << c.id;
        EXPECT_EQ(style.GetColor(), c.colour) << c.id;
        EXPECT_EQ(style.IsBold(), c.bold) << c.id;
        EXPECT_FALSE(style.IsItalic()) << c.id;
        CPosRect rect;
        style.GetRect(&rect);
        EXPECT_EQ(rect.x, c.rect.x) << c.id;
        EXPECT_EQ(rect.height, c.rect.height) << c.id;
    }
    CFontStyle grey;
    // Index 1 of style 3 is grey while index 0, checked in the table above, is white.
    table.GetStyle(3, 1, &grey, 0);
    EXPECT_EQ(grey.GetColor(), RGB(165, 165, 165));
}

TEST(FontStyleTable, StylesBeyondTheirRowsKeepTheCallersValues) {
    SetUiLanguage(2052);
    SetLanguageSetting(L"ForceEnhanceFontSize", 3);
    CFontStyleTable table;
    // Style 0 has rows for the indexes 0 to 3, so 4 lies beyond them. GetStyle still returns true,
    // so a caller cannot tell from the result that no row was found.
    for (auto [id, index] : {std::pair{0, 4}, {1, 2}, {3, 2}}) {
        CFontStyle style;
        ASSERT_TRUE(table.GetStyle(id, index, &style, 0)) << id;
        ExpectStyle(style, {L"", 13, 0x0}, std::to_string(id));  // 10, then the global increment
    }
}

TEST(FontStyleTable, StoredStyleOverridesTheDefaultsUntilIncomplete) {
    CFontStyleTable table;
    StoreStyle(kDateKey);
    CFontStyle style;
    ASSERT_TRUE(table.GetStyle(1, 1, &style, 0));
    ExpectStyle(style, {kTahoma, 20, 0x25}, "stored");
    EXPECT_EQ(style.GetColor(), RGB(1, 2, 3));
    EXPECT_TRUE(style.IsBold());
    EXPECT_TRUE(style.IsItalic());
    CPosRect rect;
    style.GetRect(&rect);
    EXPECT_EQ(rect.x, 4);
    EXPECT_EQ(rect.y, 5);
    EXPECT_EQ(rect.width, 6);
    EXPECT_EQ(rect.height, 7);

    // Removing one of the seven values rejects the whole record: face, size, format and colour all
    // return to the defaults instead of mixing with what is still stored.
    DeleteValue(kDateKey, L"Italic");
    // A new object, so that nothing read from the complete record can remain in it.
    CFontStyle fallback;
    ASSERT_TRUE(table.GetStyle(1, 1, &fallback, 0));
    ExpectStyle(fallback, {kHelvetica, 9, 0x40804}, "without Italic");
    EXPECT_FALSE(fallback.IsItalic());
    EXPECT_EQ(fallback.GetColor(), RGB(255, 255, 255));
}

TEST(FontStyleTable, MalformedStoredValuesBringTheDefaultsBack) {
    const struct {
        const char* what;
        // Damages the record at the given path after StoreStyle has written it in full.
        void (*spoil)(const wchar_t* path);
        // True if the record must still be accepted after the damage.
        bool stored;
    } cases[] = {
        {"complete", [](const wchar_t*) {}, true},
        {"two colours", [](const wchar_t* p) { SetText(p, L"Clr", L"1,2"); }, false},
        {"colour text", [](const wchar_t* p) { SetText(p, L"Clr", L"red,green,blue"); }, false},
        {"three numbers in Rc", [](const wchar_t* p) { SetText(p, L"Rc", L"1,2,3"); }, false},
        {"Size as text", [](const wchar_t* p) { SetText(p, L"Size", L"20"); }, false},
        {"Fmt as text", [](const wchar_t* p) { SetText(p, L"Fmt", L"5"); }, false},
        {"Face as a number", [](const wchar_t* p) { SetDword(HKEY_LOCAL_MACHINE, p, L"Face", 1); }, false},
        {"no Face", [](const wchar_t* p) { DeleteValue(p, L"Face"); }, false},
        {"Bold 2 is not bold", [](const wchar_t* p) { SetDword(HKEY_LOCAL_MACHINE, p, L"Bold", 2); }, true},
        {"colour bytes", [](const wchar_t* p) { SetText(p, L"Clr", L"257, 2 ,3"); }, true},
        // Longer texts than the fields hold (512 bytes of face, 128 of numbers) are not cut.
        {"Face of 256", [](const wchar_t* p) { SetText(p, L"Face", std::wstring(256, L'a').c_str()); }, true},
        {"Face of 257", [](const wchar_t* p) { SetText(p, L"Face", std::wstring(257, L'a').c_str()); },
         false},
        {"Clr of 64",
         [](const wchar_t* p) { SetText(p, L"Clr", (L"1,2,3" + std::wstring(59, L' ')).c_str()); }, true},
        {"Rc of 65",
         [](const wchar_t* p) { SetText(p, L"Rc", (L"4,5,6,7" + std::wstring(58, L' ')).c_str()); }, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        // Style 0 has four stored slots; each case spoils its own copy.
        std::wstring path = L"\\SOFTWARE\\Qor\\Pelara2D\\FONT\\WIDGET\\" + std::to_wstring(index % 4);
        // There are more cases than slots, so the fifth case uses slot 0 again. StoreStyle writes
        // all seven values and their types anew, which repairs what an earlier case spoiled.
        StoreStyle(path.c_str());
        c.spoil(path.c_str());
        CFontStyleTable table;
        CFontStyle style;
        ASSERT_TRUE(table.GetStyle(0, index % 4, &style, 0)) << c.what;
        // Size 20 comes from StoreStyle, so it tells an accepted record from the defaults.
        EXPECT_EQ(style.GetSize() == 20, c.stored) << c.what;
        if (c.stored) {
            // The right side is true for each accepted case except the one that stores Bold as 2,
            // since only 1 means bold.
            EXPECT_EQ(style.IsBold(), std::string(c.what) != "Bold 2 is not bold") << c.what;
        }
        if (std::string(c.what) == "colour bytes") {
            // Each number is cut to a byte, so 257 becomes 1, and the blanks around 2 do no harm.
            EXPECT_EQ(style.GetColor(), RGB(1, 2, 3));
        }
        ++index;
    }
}

// With the large-view flag at 1 the key path ends in "LargeView" where the index would stand.
// Neither key may exist before the test, since the lookup itself creates the one it reads.
TEST(FontStyleTable, LargeViewReadsItsOwnKey) {
    const wchar_t kLarge[] =
        L"\\SOFTWARE\\Qor\\Pelara2D\\FONT\\WIDGET\\WEATHER\\FORECAST\\HIGHTEMPRATURE\\LargeView";
    CFontStyleTable table;
    CFontStyle style;
    ASSERT_TRUE(table.GetStyle(18, 0, &style, 1));
    EXPECT_EQ(style.GetFormat(), 0x0u);
    EXPECT_TRUE(KeyExists(kLarge));
    EXPECT_FALSE(KeyExists(L"\\SOFTWARE\\Qor\\Pelara2D\\FONT\\WIDGET\\WEATHER\\FORECAST\\HIGHTEMPRATURE\\0"));

    StoreStyle(kLarge);
    ASSERT_TRUE(table.GetStyle(18, 0, &style, 1));
    EXPECT_EQ(style.GetSize(), 20);
    CFontStyle small;
    ASSERT_TRUE(table.GetStyle(18, 0, &small, 0));
    // The stored large style must not reach the small view, which keeps its default size of 10.
    EXPECT_EQ(small.GetSize(), 10);
}

TEST(FontStyleTable, LookupsCreateTheirKeys) {
    CFontStyleTable table;
    const struct {
        int id;
        const wchar_t* key;
    } cases[] = {
        {0, L"\\SOFTWARE\\Qor\\Pelara2D\\FONT\\WIDGET\\0"},
        // The rows with a leading backslash and the empty one give doubled separators, which
        // the registry reads as one.
        {42, L"SOFTWARE\\Qor\\Pelara2D\\FONT\\DLG\\WEA\\SELCITY\\LIST1\\0"},
        {72, L"SOFTWARE\\Qor\\Pelara2D\\FONT\\0"},
    };
    for (const auto& c : cases) {
        // The lookup can be shown to create the key only if the key is absent here, so these paths
        // must not be stored earlier in the same registry.
        EXPECT_FALSE(KeyExists(c.key)) << c.id;
        CFontStyle style;
        ASSERT_TRUE(table.GetStyle(c.id, 0, &style, 0));
        EXPECT_TRUE(KeyExists(c.key)) << c.id;
    }
    // A stored style under the doubled path is found.
    StoreStyle(L"\\SOFTWARE\\Qor\\Pelara2D\\FONT\\\\0");
    CFontStyle style;
    table.GetStyle(72, 0, &style, 0);
    EXPECT_EQ(style.GetSize(), 20);
}

// GetDialogStyle has its own sizes and can fail, unlike GetStyle in these tests: style 26 in
// English is 14 here and 10 there. Style 47 is found for 2052 and 1042 but not for 1033.
TEST(FontStyleTable, DialogStyles) {
    const struct {
        DWORD language;
        int id;
        bool found;
        const wchar_t* face;
        int size;
        bool bold;
    } cases[] = {
        {1033, 26, true, kTahoma, 14, false}, {1033, 27, true, kHelvetica, 17, false},
        {1033, 28, true, kTahoma, 17, true},  {1033, 37, true, kTahoma, 12, false},
        {1033, 50, true, kTahoma, 12, true},  {2052, 26, true, kTahoma, 18, false},
        {2052, 49, true, kTahoma, 17, false}, {1041, 33, true, kTahoma, 13, true},
        {1033, 31, false, nullptr, 0, false}, {1033, 48, false, nullptr, 0, false},
        {1033, 47, false, nullptr, 0, false}, {2052, 47, true, kTahoma, 15, false},
        {1042, 47, true, kTahoma, 16, false}, {1033, 25, false, nullptr, 0, false},
    };
    for (const auto& c : cases) {
        SetUiLanguage(c.language);
        CFontStyleTable table;
        CFontStyle style;
        std::string what = std::to_string(c.language) + " " + std::to_string(c.id);
        ASSERT_EQ(table.GetDialogStyle(c.id, 0, &style), c.found) << what;
        // After a false result the contents of style are not examined, so the remaining columns of
        // such a row are placeholders.
        if (!c.found) continue;
        EXPECT_STREQ(style.GetFace(), c.face) << what;
        EXPECT_EQ(style.GetSize(), c.size) << what;
        EXPECT_EQ(style.IsBold(), c.bold) << what;
    }
}

TEST(TextMgrFactory, OneTableForTheProcess) {
    // The language goes in before the table is requested, because the factory hands out the same
    // table again and a later change would not come with a new one.
    SetUiLanguage(1041);
    CFontStyleTable* table = CTextMgrFactory::GetFontStyleTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table, CTextMgrFactory::GetFontStyleTable());
    EXPECT_EQ(table->GetUILanguage(), 1041);
}

// ---------------------------------------------------------------------------------------------
// Dialog controls

HFONT g_receivedFont = nullptr;
// ControlProc raises this for each WM_SETFONT, so a test can tell a repeated font from no message
// at all.
int g_fontMessages = 0;

LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Records the font and stops here; wParam carries the font handle. Other messages get the
    // default handling, which window creation needs.
    if (message == WM_SETFONT) {
        g_receivedFont = reinterpret_cast<HFONT>(wParam);
        ++g_fontMessages;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(ControlFont, SendsOneSharedFontPerFaceHeightAndWeight) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ControlProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"FontStyleTestControl";
    ASSERT_NE(RegisterClassW(&wc), 0);
    // The window has no parent and no visible style; it exists only to receive messages.
    HWND control = CreateWindowExW(0, L"FontStyleTestControl", L"", 0, 0, 0, 100, 20, nullptr, nullptr,
                                   wc.hInstance, nullptr);
    ASSERT_NE(control, nullptr);

    // Without a face no message may be sent.
    SetControlFont(control, nullptr, 20, false);
    EXPECT_EQ(g_fontMessages, 0);

    SetControlFont(control, kTahoma, 20, true);
    ASSERT_EQ(g_fontMessages, 1);
    HFONT first = g_receivedFont;
    LOGFONTW lf = {};
    ASSERT_EQ(GetObjectW(first, sizeof lf, &lf), int(sizeof lf));
    // The height is passed on as a positive number, which GDI takes as the cell height; a negative
    // one would mean the character height.
    EXPECT_EQ(lf.lfHeight, 20);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_STREQ(lf.lfFaceName, kTahoma);
    // The face is looked up without regard to case, so the same handle must come back instead of a
    // second font.
    SetControlFont(control, L"TAHOMA", 20, true);
    EXPECT_EQ(g_receivedFont, first);

    SetControlFontByStyle(control, 26, 0);
    // The third message: two came from the direct calls with a face and one from the style lookup.
    ASSERT_EQ(g_fontMessages, 3);
    ASSERT_EQ(GetObjectW(g_receivedFont, sizeof lf, &lf), int(sizeof lf));
    EXPECT_EQ(lf.lfHeight, 14);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    SetControlFontByStyle(control, 31, 0);  // no dialog style
    EXPECT_EQ(g_fontMessages, 3);
    DestroyWindow(control);
}

}  // namespace
