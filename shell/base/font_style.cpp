/*
 * Decides the face, size, DrawText flags, colour and rectangle of a text label from its style id,
 * an index and the user-interface language. GetStyle first builds a registry path and reads a
 * stored style; if that fails it picks the faces, finds a built-in row and applies it.
 * GetDialogStyle takes the same registry step but falls back on rules written in code instead of
 * on rows. Successful lookups of both end in Finish, which adds the settings read by the
 * constructor. After construction the table changes only when the faces are chosen, once, on the
 * first lookup that needs a default.
 */
#include "base/font_style.h"

#include <handset/state_notify.h>

#include <climits>

#include "base/reg_helper.h"

namespace {

// Whole language ids, sublanguage included, so a match is exact: Chinese as used in Hong Kong
// (3076) counts here neither as traditional nor as simplified Chinese and gets the plain sizes.
constexpr LANGID kTraditionalChinese = 1028;
constexpr LANGID kSimplifiedChinese = 2052;
constexpr LANGID kJapanese = 1041;
constexpr LANGID kKorean = 1042;
constexpr LANGID kTurkish = 1055;

constexpr wchar_t kFontRoot[] = L"\\SOFTWARE\\Qor\\Pelara2D\\FONT";
constexpr wchar_t kSettingsKey[] = L"Software\\Qor\\Pelara2D";
constexpr wchar_t kLargeView[] = L"LargeView";

constexpr wchar_t kTahoma[] = L"Tahoma";
constexpr wchar_t kHelvetica[] = L"Helvetica Neue OTS";
constexpr wchar_t kHelveticaThin[] = L"HelveticaNeue LT 35 Thin";
constexpr wchar_t kMingLiU[] = L"\u7d30\u660e\u9ad4";

// The id whose built-in row stands in for ids that have none. That row accepts every index, which
// is what lets the fall-back in GetStyle find it whatever index was asked for.
constexpr int kFallbackStyle = 72;

// Where the stored styles live. The repeated row and the rows with a leading backslash (a doubled
// separator in their paths) are where styles for these ids are stored, so they stay as they are.
struct StyleKey {
    int id;
    // Indexes 0 to count - 1 may have a stored style. For id 1, with a count of 2, indexes 0 and 1
    // are looked up in the registry, while index 2 goes straight to the defaults.
    unsigned short count;
    const wchar_t* subkey;
};

// An id without a row here, such as 3, 4 or 13, has no registry path, so GetStyle answers it from
// the built-in rows alone.
constexpr StyleKey kStyleKeys[] = {
    {0, 4, L"WIDGET"},
    {1, 2, L"WIDGET\\HOME\\DATE"},
    {2, 1, L"WIDGET\\HOME\\BUTTON"},
    {10, 4, L"WIDGET\\MUSIC\\INFO"},
    {11, 1, L"WIDGET\\MUSIC\\VOLUME"},
    {12, 1, L"WIDGET\\MUSIC\\LAUNCHPLAYER"},
    {17, 1, L"WIDGET\\WEATHER\\FORECAST\\DAY"},
    {17, 1, L"WIDGET\\WEATHER\\FORECAST\\DAY"},
    {18, 1, L"WIDGET\\WEATHER\\FORECAST\\HIGHTEMPRATURE"},
    {19, 1, L"WIDGET\\WEATHER\\FORECAST\\LOWTEMPRATURE"},
    {20, 1, L"WIDGET\\WEATHER\\STATUS"},
    {22, 1, L"WIDGET\\WEATHER\\LOCATION"},
    {24, 1, L"WIDGET\\WEATHER\\CURRENTTMP"},
    {26, 1, L"DLG\\CITY"},
    {27, 1, L"DLG\\LAUNCHER"},
    {28, 1, L"DLG\\WEATHER\\ABOUT"},
    {29, 1, L"DLG\\WEATHER\\TEMP"},
    {30, 1, L"DLG\\WEATHER\\DOWNLOAD"},
    {31, 1, L"WIDGET\\PROFILE\\RINGTON"},
    {32, 1, L"WIDGET\\OPERATOR\\SHORTCUT"},
    {33, 1, L"DLG\\WEA\\CITYSETUP\\TITLE"},
    {34, 1, L"DLG\\WEA\\CITYSETUP\\SEARCH"},
    {35, 1, L"DLG\\WEA\\CITYSETUP\\SUBTITLE_CITY"},
    {36, 1, L"DLG\\WEA\\CITYSETUP\\SUBTITLE_COUNTRY"},
    {37, 1, L"DLG\\WEA\\CITYSETUP\\SUBTITLE_ANNOTATE"},
    {38, 1, L"DLG\\WEA\\CITYSETUP\\SUBTITLE_EDIT"},
    {39, 1, L"DLG\\WEA\\CITYSETUP\\FIND"},
    {40, 1, L"DLG\\WEA\\SELCITY\\TITLE"},
    {41, 1, L"DLG\\WEA\\SELCITY\\FIND"},
    {42, 1, L"\\DLG\\WEA\\SELCITY\\LIST1"},
    {43, 1, L"\\DLG\\WEA\\SELCITY\\EDIT1"},
    {44, 1, L"DLG\\WEA\\SELCITY\\NOTFIND"},
    {45, 1, L"DLG\\WEA\\SELCOUNTRY\\TITLE"},
    {46, 1, L"DLG\\WEA\\SELCITY2\\TITLE"},
    {47, 1, L"DLG\\WEA\\CITYCOUNTRY\\EDIT"},
    {48, 1, L"DLG\\WEA\\CITYCOUNTRY\\FIND"},
    {49, 1, L"DLG\\WEA\\CITYCOUNTRY\\LIST"},
    {50, 1, L"DLG\\PEO\\PHONENUMBER\\LIST"},
    {51, 1, L"WIDGET\\PHOTO\\INDICATOR"},
    {72, 1, L""},
};

// Decimal numbers separated by commas (blanks allowed around them); stops at the first token
// that is not a number. Returns how many were stored.
int ParseNumbers(const wchar_t* text, int* values, int maxCount) {
    // "9, 7, x" stores 9 and 7 and returns 2. Entries past the returned count are left unset, so a
    // caller must check the count before it uses the array.
    int count = 0;
    const wchar_t* p = text;
    while (count < maxCount) {
        while (*p == L' ' || *p == L'\t') ++p;
        bool negative = *p == L'-';
        if (*p == L'-' || *p == L'+') ++p;
        // A sign with no digit after it ends the list here, and so does the empty place after a
        // trailing comma; neither stores a value.
        if (*p < L'0' || *p > L'9') break;
        long long number = 0;
        while (*p >= L'0' && *p <= L'9') {
            // Digits stop being added once the number reaches 2^31, so a long run cannot overflow
            // the 64-bit value, yet the rest are still skipped. "99999999999" stops at 9999999999
            // and is then clamped to INT_MAX.
            if (number < 0x80000000LL) number = number * 10 + (*p - L'0');
            ++p;
        }
        if (negative) number = -number;
        if (number > INT_MAX) number = INT_MAX;
        if (number < INT_MIN) number = INT_MIN;
        values[count++] = int(number);
        while (*p == L' ' || *p == L'\t') ++p;
        if (*p != L',') break;
        ++p;
    }
    return count;
}

// A REG_SZ of at most maxChars characters (its NUL counted when stored with one) into buffer, which
// holds maxChars + 1. A longer text does not fit the style's field, so the stored style is unusable.
bool QueryBoundedText(CRegHelper& key, const wchar_t* name, wchar_t* buffer, DWORD maxChars) {
    // Asked without a buffer, the registry reports just the type and the length in bytes, so a
    // wrong type or an overlong text is refused before anything is copied. A limit of 64
    // characters allows 128 bytes.
    DWORD type = REG_NONE;
    DWORD bytes = 0;
    if (RegQueryValueExW(key.GetKey(), name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        type != REG_SZ || bytes > maxChars * sizeof(wchar_t))
        return false;
    return key.QueryString(name, buffer, maxChars + 1);
}

// Called by EnumFontFamiliesW for the installed families; param points to the bit set that
// ChooseFaces reads afterwards, 1 for the regular face and 2 for the thin one. Names are compared
// without regard to case. The result must be nonzero, because zero would end the enumeration
// early.
int CALLBACK NoteInstalledFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM param) {
    unsigned* found = reinterpret_cast<unsigned*>(param);
    if (_wcsicmp(font->lfFaceName, kHelvetica) == 0)
        *found |= 1;
    else if (_wcsicmp(font->lfFaceName, kHelveticaThin) == 0)
        *found |= 2;
    return 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Built-in defaults

struct CFontStyleTable::DefaultStyle {
    int first;  // style ids first..last
    int last;
    int index;  // -1: every index
    FaceKind face;
    int size;
    // cjk_ is 1 for Chinese, Japanese and Korean and 0 otherwise, so a size of 9 becomes 10 in
    // those four languages.
    bool plusCjk = false;  // the cjk member is added
    // Zero means that the row has no size of its own for this language, and the ordinary size rule
    // applies.
    int zhTwSize = 0;      // the size in traditional Chinese, instead of any CJK adjustment
    int zhCnSize = 0;      // the same in simplified Chinese
    UINT format = 0;
    // -1 stands for "not given" because 0 is a real format: the rows for ids 18 and 19 switch from
    // 0x5 to 0x0 in large view.
    int largeViewFormat = -1;
    int zhTwFormat = -1;
    COLORREF colour = RGB(255, 255, 255);
    bool bold = false;
    CPosRect rect = {};
};

namespace {

constexpr int kAny = -1;
constexpr COLORREF kWhite = RGB(255, 255, 255);

}  // namespace

// clang-format off
const CFontStyleTable::DefaultStyle CFontStyleTable::kDefaults[] = {
    {.first = 0, .last = 0, .index = 0, .face = FaceKind::Regular, .size = 12, .plusCjk = true, .format = 0x4, .rect = {9, 7, 150, 15}},
    {.first = 0, .last = 0, .index = 1, .face = FaceKind::Thin, .size = 22, .plusCjk = true, .format = 0x11},
    {.first = 0, .last = 0, .index = 2, .face = FaceKind::Thin, .size = 17, .format = 0x5, .rect = {9, 7, 150, 15}},
    {.first = 0, .last = 0, .index = 3, .face = FaceKind::Regular, .size = 10, .format = 0x5},
    {.first = 1, .last = 1, .index = 0, .face = FaceKind::Regular, .size = 10, .zhTwSize = 11, .format = 0x40004},
    {.first = 1, .last = 1, .index = 1, .face = FaceKind::Regular, .size = 9, .zhTwSize = 11, .format = 0x40804},
    {.first = 2, .last = 2, .index = kAny, .face = FaceKind::Thin, .size = 13, .format = 0x4},
    {.first = 3, .last = 3, .index = 0, .face = FaceKind::Regular, .size = 10, .zhTwSize = 11, .format = 0x4},
    {.first = 3, .last = 3, .index = 1, .face = FaceKind::Regular, .size = 10, .zhTwSize = 11, .format = 0x4, .colour = RGB(165, 165, 165)},
    {.first = 4, .last = 4, .index = kAny, .face = FaceKind::Regular, .size = 11, .format = 0x40804},
    {.first = 10, .last = 10, .index = 0, .face = FaceKind::Regular, .size = 12, .format = 0x0},
    {.first = 10, .last = 10, .index = 1, .face = FaceKind::Regular, .size = 10, .format = 0x0},
    {.first = 10, .last = 10, .index = 2, .face = FaceKind::Regular, .size = 9, .plusCjk = true, .format = 0x0},
    {.first = 10, .last = 10, .index = 3, .face = FaceKind::Regular, .size = 11, .format = 0x2, .colour = RGB(117, 194, 204)},
    {.first = 11, .last = 11, .index = kAny, .face = FaceKind::Regular, .size = 13, .format = 0x2, .colour = RGB(117, 194, 204)},
    {.first = 12, .last = 12, .index = kAny, .face = FaceKind::Regular, .size = 13, .format = 0x5, .bold = true},
    {.first = 13, .last = 14, .index = kAny, .face = FaceKind::Regular, .size = 9, .plusCjk = true, .format = 0x2},
    {.first = 17, .last = 17, .index = kAny, .face = FaceKind::Regular, .size = 9, .plusCjk = true, .format = 0x1},
    {.first = 18, .last = 19, .index = 0, .face = FaceKind::Regular, .size = 10, .plusCjk = true, .format = 0x5, .largeViewFormat = 0x0},
    {.first = 18, .last = 19, .index = 1, .face = FaceKind::Regular, .size = 10, .plusCjk = true, .format = 0x5, .largeViewFormat = 0x0},
    {.first = 20, .last = 21, .index = kAny, .face = FaceKind::Regular, .size = 10, .format = 0x10},
    {.first = 22, .last = 22, .index = kAny, .face = FaceKind::Regular, .size = 12, .format = 0x8004},
    {.first = 23, .last = 23, .index = kAny, .face = FaceKind::Regular, .size = 10, .format = 0x8004, .colour = RGB(220, 220, 220)},
    {.first = 24, .last = 24, .index = kAny, .face = FaceKind::Thin, .size = 36, .format = 0x0, .rect = {15, 60, 80, 40}},
    {.first = 25, .last = 25, .index = kAny, .face = FaceKind::Regular, .size = 9, .zhTwSize = 10, .format = 0x8805, .rect = {9, 7, 300, 40}},
    {.first = 51, .last = 51, .index = kAny, .face = FaceKind::Regular, .size = 10, .format = 0x5},
    {.first = 52, .last = 52, .index = kAny, .face = FaceKind::Regular, .size = 12, .format = 0x5},
    {.first = 53, .last = 53, .index = kAny, .face = FaceKind::Regular, .size = 10, .format = 0x5, .colour = RGB(220, 220, 220)},
    {.first = 54, .last = 54, .index = kAny, .face = FaceKind::Regular, .size = 11, .format = 0x8804, .colour = RGB(0, 0, 0)},
    {.first = 55, .last = 55, .index = kAny, .face = FaceKind::Regular, .size = 10, .format = 0x8804, .colour = RGB(74, 74, 74)},
    {.first = 56, .last = 56, .index = kAny, .face = FaceKind::Regular, .size = 9, .format = 0x8006, .colour = RGB(74, 74, 74)},
    {.first = 57, .last = 57, .index = kAny, .face = FaceKind::Regular, .size = 10, .format = 0xA850, .colour = RGB(74, 74, 74)},
    {.first = 58, .last = 58, .index = kAny, .face = FaceKind::Regular, .size = 12, .format = 0x8000, .colour = RGB(0, 0, 0)},
    {.first = 59, .last = 59, .index = kAny, .face = FaceKind::Regular, .size = 12, .format = 0x11},
    {.first = 67, .last = 67, .index = kAny, .face = FaceKind::Regular, .size = 12, .format = 0x11},
    {.first = 60, .last = 60, .index = kAny, .face = FaceKind::Regular, .size = 8, .format = 0x5},
    {.first = 61, .last = 61, .index = kAny, .face = FaceKind::Regular, .size = 10, .format = 0x8806, .colour = RGB(0, 0, 0)},
    {.first = 62, .last = 62, .index = kAny, .face = FaceKind::Regular, .size = 10, .format = 0x6, .colour = RGB(0, 0, 0)},
    {.first = 63, .last = 63, .index = kAny, .face = FaceKind::Regular, .size = 12, .format = 0x8805},
    {.first = 64, .last = 64, .index = kAny, .face = FaceKind::Regular, .size = 10, .format = 0x8005},
    {.first = 65, .last = 65, .index = kAny, .face = FaceKind::Regular, .size = 10, .format = 0xA810},
    {.first = 66, .last = 66, .index = kAny, .face = FaceKind::Regular, .size = 10, .plusCjk = true, .format = 0x5},
    {.first = 68, .last = 69, .index = kAny, .face = FaceKind::Regular, .size = 10, .format = 0x0},
    {.first = 78, .last = 78, .index = kAny, .face = FaceKind::Regular, .size = 10, .format = 0x0},
    {.first = 81, .last = 81, .index = kAny, .face = FaceKind::Regular, .size = 10, .format = 0x0},
    {.first = 70, .last = 70, .index = kAny, .face = FaceKind::Regular, .size = 12, .format = 0x24, .colour = RGB(51, 51, 51)},
    {.first = 71, .last = 71, .index = kAny, .face = FaceKind::Regular, .size = 12, .format = 0x8824},
    {.first = 72, .last = 72, .index = kAny, .face = FaceKind::Tahoma, .size = 10, .format = 0x0},
    {.first = 73, .last = 74, .index = kAny, .face = FaceKind::Regular, .size = 12, .plusCjk = true, .format = 0x8800},
    {.first = 75, .last = 75, .index = kAny, .face = FaceKind::Regular, .size = 9, .plusCjk = true, .zhTwSize = 11, .format = 0x800},
    {.first = 76, .last = 76, .index = kAny, .face = FaceKind::Regular, .size = 9, .plusCjk = true, .format = 0x0, .colour = RGB(128, 128, 128)},
    {.first = 77, .last = 77, .index = kAny, .face = FaceKind::Regular, .size = 12, .format = 0x8000},
    {.first = 79, .last = 80, .index = kAny, .face = FaceKind::Regular, .size = 12, .format = 0x8000},
    {.first = 82, .last = 82, .index = kAny, .face = FaceKind::Regular, .size = 16, .zhCnSize = 17, .format = 0x8000},
    {.first = 83, .last = 83, .index = kAny, .face = FaceKind::Regular, .size = 10, .format = 0x8805},
    {.first = 87, .last = 87, .index = kAny, .face = FaceKind::Regular, .size = 10, .zhCnSize = 12, .format = 0x8824},
    {.first = 88, .last = 88, .index = kAny, .face = FaceKind::Regular, .size = 14, .zhCnSize = 16, .format = 0x8824},
    {.first = 89, .last = 89, .index = kAny, .face = FaceKind::Regular, .size = 9, .plusCjk = true, .format = 0x2},
    {.first = 90, .last = 90, .index = kAny, .face = FaceKind::Regular, .size = 15, .format = 0x8020, .colour = RGB(0, 0, 0)},
    {.first = 91, .last = 91, .index = kAny, .face = FaceKind::Regular, .size = 10, .zhCnSize = 9, .format = 0x8020, .colour = RGB(110, 110, 110)},
    {.first = 92, .last = 92, .index = kAny, .face = FaceKind::Regular, .size = 12, .format = 0x8, .rect = {20, 150, 170, 25}},
    {.first = 93, .last = 93, .index = kAny, .face = FaceKind::Regular, .size = 10, .format = 0x10, .colour = RGB(211, 195, 185), .rect = {20, 185, 170, 35}},
    {.first = 94, .last = 94, .index = kAny, .face = FaceKind::Regular, .size = 10, .format = 0x8015},
    {.first = 95, .last = 96, .index = kAny, .face = FaceKind::Regular, .size = 9, .zhTwSize = 10, .format = 0x0},
    {.first = 97, .last = 97, .index = kAny, .face = FaceKind::Thin, .size = 22, .format = 0x4},
    {.first = 98, .last = 99, .index = kAny, .face = FaceKind::Regular, .size = 9, .zhTwSize = 10, .format = 0x4, .zhTwFormat = 0x0},
    {.first = 100, .last = 100, .index = kAny, .face = FaceKind::Regular, .size = 10, .format = 0x5},
};
// clang-format on

const CFontStyleTable::DefaultStyle* CFontStyleTable::FindDefault(int styleId, int index) {
    // The first matching row wins, so a row for a single index must come before any row that takes
    // every index of the same id. The rows are not sorted by id (67 stands before 60), so the
    // search cannot stop early at a larger id. Id 18 with index 2 matches nothing and gives null.
    for (const DefaultStyle& row : kDefaults) {
        if (styleId >= row.first && styleId <= row.last && (row.index == kAny || row.index == index))
            return &row;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The table

CFontStyle::CFontStyle() {
    // The face is the one text member without an initializer in the class. Clearing all of it
    // keeps GetFace a valid empty string until a lookup fills it.
    for (wchar_t& c : face_) c = L'\0';
}

CFontStyleTable::CFontStyleTable() {
    uiLanguage_ = GetUserDefaultUILanguage();
    if (uiLanguage_ != kTraditionalChinese && uiLanguage_ != kSimplifiedChinese && uiLanguage_ != kJapanese &&
        uiLanguage_ != kKorean)
        return;
    // All four languages get the one-point increase, but only the two Chinese ones go on to read
    // the registry settings; the others keep ClearType forced on and no extra size.
    cjk_ = 1;
    if (uiLanguage_ != kTraditionalChinese && uiLanguage_ != kSimplifiedChinese) return;
    // A value that cannot be read leaves its member at the default, since each assignment depends
    // on its own read succeeding.
    DWORD value = 0;
    if (SUCCEEDED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, kSettingsKey, L"ForceClearType", &value)))
        forceClearType_ = value != 0;
    if (SUCCEEDED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, kSettingsKey, L"ForceEnhanceFontSize", &value)))
        enhanceFontSize_ = int(value);
}

bool CFontStyleTable::StylePath(int styleId, int index, bool largeView, wchar_t* path, size_t capacity) {
    for (const StyleKey& key : kStyleKeys) {
        // The index is checked for the large view as well, although it does not appear in that
        // path.
        if (key.id != styleId || index < 0 || index >= key.count) continue;
        // Id 0 with index 2 gives a path ending in FONT\WIDGET\2, and in large view one ending in
        // FONT\WIDGET\LargeView, which the indexes of an id share.
        HRESULT hr = largeView
                         ? StringCchPrintfW(path, capacity, L"%s\\%s\\%s", kFontRoot, key.subkey, kLargeView)
                         : StringCchPrintfW(path, capacity, L"%s\\%s\\%d", kFontRoot, key.subkey, index);
        // A path too long for the buffer is cut off and reported as a failure, so the caller turns
        // to the defaults instead of opening a wrong key.
        return SUCCEEDED(hr);
    }
    return false;
}

bool CFontStyleTable::ReadStored(const wchar_t* path, CFontStyle* style) {
    // A missing key is created empty, as every reader of the shell's settings does.
    CRegHelper key;
    if (!key.Open(HKEY_LOCAL_MACHINE, path)) return false;
    // Values are gathered in a local style and copied out only when all of them have been read. A
    // partly stored style therefore leaves the caller's object as it was, which matters for the
    // ids that may keep the caller's values.
    CFontStyle stored;
    DWORD size = 0;
    DWORD format = 0;
    DWORD bold = 0;
    DWORD italic = 0;
    // "Clr" and "Rc" are read into 128 bytes, "Face" into 512: 64 and 256 characters.
    constexpr DWORD kNumbersChars = 64;
    wchar_t colourText[kNumbersChars + 1];
    wchar_t rectText[kNumbersChars + 1];
    int colour[3];
    int rect[4];
    // Every value is required: one that is missing, mistyped or too long, or a colour with fewer
    // than three numbers or a rectangle with fewer than four, rejects the whole style. The numbers
    // are parsed only after their text was read, so the order within each pair must stay.
    if (!QueryBoundedText(key, L"Face", stored.face_, CFontStyle::kFilledFaceChars) ||
        !key.QueryDWORD(L"Size", &size) || !key.QueryDWORD(L"Fmt", &format) ||
        !QueryBoundedText(key, L"Clr", colourText, kNumbersChars) ||
        ParseNumbers(colourText, colour, 3) < 3 || !key.QueryDWORD(L"Bold", &bold) ||
        !key.QueryDWORD(L"Italic", &italic) || !QueryBoundedText(key, L"Rc", rectText, kNumbersChars) ||
        ParseNumbers(rectText, rect, 4) < 4)
        return false;
    stored.size_ = int(size);
    stored.format_ = format;
    // Each part keeps just its low eight bits, so 256 becomes 0 and -1 becomes 255.
    stored.colour_ = RGB(BYTE(colour[0]), BYTE(colour[1]), BYTE(colour[2]));
    // Only exactly 1 turns bold on, and likewise italic; any other number counts as off.
    stored.bold_ = bold == 1;
    stored.italic_ = italic == 1;
    stored.rect_.Set(rect[0], rect[1], rect[2], rect[3]);
    *style = stored;
    return true;
}

void CFontStyleTable::ChooseFaces() {
    // Lookups on two threads may get here together; the second waits until the first has set the
    // faces. The choice then holds for the life of the table, so a font installed later is not
    // noticed.
    std::call_once(facesChosen_, [this] {
        // Stays 0 when no screen context is available, which leads to Tahoma for both faces.
        unsigned installed = 0;
        HDC screen = GetDC(nullptr);
        if (screen != nullptr) {
            EnumFontFamiliesW(screen, nullptr, NoteInstalledFace, LPARAM(&installed));
            ReleaseDC(nullptr, screen);
        }
        bool helvetica = (installed & 1) != 0;
        bool thin = (installed & 2) != 0;
        // Simplified Chinese and Turkish take Tahoma even where the Helvetica face is installed.
        // Turkish is excepted for the regular face only and still gets the thin one if it is
        // present.
        if (uiLanguage_ == kSimplifiedChinese || uiLanguage_ == kTurkish)
            regularFace_ = kTahoma;
        else
            regularFace_ = helvetica ? kHelvetica : kTahoma;
        if (uiLanguage_ == kSimplifiedChinese)
            thinFace_ = kTahoma;
        else
            thinFace_ = thin ? kHelveticaThin : kTahoma;
        if (uiLanguage_ == kTraditionalChinese) traditionalChineseFace_ = kMingLiU;
    });
}

// Regular and Thin are null until ChooseFaces has run, so that call must come first. The pointers
// refer to constants and need no release.
const wchar_t* CFontStyleTable::Face(FaceKind kind) const {
    switch (kind) {
        case FaceKind::Regular:
            return regularFace_;
        case FaceKind::Thin:
            return thinFace_;
        case FaceKind::Tahoma:
            break;
    }
    return kTahoma;
}

void CFontStyleTable::ApplyDefault(const DefaultStyle& row, bool largeView, CFontStyle* style) const {
    // Copies at most 255 characters and the closing NUL.
    StringCchCopyW(style->face_, CFontStyle::kFilledFaceChars, Face(row.face));
    // A size given for the language replaces the sum below and is not increased by cjk_. Id 75 has
    // size 9, plusCjk and a traditional Chinese size of 11: it gives 11 there, 10 in Japanese and
    // 9 in English.
    if (uiLanguage_ == kTraditionalChinese && row.zhTwSize != 0)
        style->size_ = row.zhTwSize;
    else if (uiLanguage_ == kSimplifiedChinese && row.zhCnSize != 0)
        style->size_ = row.zhCnSize;
    else
        style->size_ = row.size + (row.plusCjk ? cjk_ : 0);
    // Large view takes precedence over the language. Id 98 has no large-view format, so in
    // traditional Chinese it gets 0x0 in either view, and 0x4 in other languages.
    if (largeView && row.largeViewFormat >= 0)
        style->format_ = UINT(row.largeViewFormat);
    else if (uiLanguage_ == kTraditionalChinese && row.zhTwFormat >= 0)
        style->format_ = UINT(row.zhTwFormat);
    else
        style->format_ = row.format;
    style->colour_ = row.colour;
    style->bold_ = row.bold;
    style->italic_ = false;
    style->rect_ = row.rect;
}

// Must run exactly once for each successful lookup, because the extra size is added to whatever
// size is there. It applies to stored and built-in styles alike and overwrites the ClearType flag
// whichever source was used.
void CFontStyleTable::Finish(CFontStyle* style) const {
    style->noClearType_ = !forceClearType_;
    style->size_ += enhanceFontSize_;
}

bool CFontStyleTable::GetStyle(int styleId, int index, CFontStyle* style, int largeView) {
    if (style == nullptr) return false;
    bool large = largeView == 1;
    wchar_t path[MAX_PATH];
    // A complete stored style wins over the built-in ones, and the font enumeration is then not
    // needed at all.
    if (StylePath(styleId, index, large, path, MAX_PATH) && ReadStored(path, style)) {
        Finish(style);
        return true;
    }
    // Has to come before ApplyDefault, which copies the chosen face names.
    ChooseFaces();
    const DefaultStyle* row = FindDefault(styleId, index);
    // Styles 0, 1 and 3 beyond their rows keep the caller's values and still count as found.
    bool keepsCallersValues = styleId == 0 || styleId == 1 || styleId == 3;
    // Id 5 has no row, so it takes the one for id 72: Tahoma, size 10, format 0. Only the built-in
    // row is used for this, not a style stored for id 72. Id 0 with index 4 has no row either, but
    // skips this step and keeps the caller's values.
    if (row == nullptr && !keepsCallersValues) {
        row = FindDefault(kFallbackStyle, index);
        if (row == nullptr) return false;
    }
    if (row != nullptr) ApplyDefault(*row, large, style);
    Finish(style);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Dialog styles

bool CFontStyleTable::ApplyDialogDefault(int styleId, CFontStyle* style) {
    // Handles ids 26 to 50 apart from 31, 32 and 48. A refusal leaves the style untouched, and
    // GetDialogStyle then returns false.
    if (styleId < 26 || styleId > 50 || styleId == 31 || styleId == 32 || styleId == 48) return false;
    int size = 12;
    // This id has a default in simplified Chinese and Korean only; the sizes are final and get no
    // further language increase.
    if (styleId == 47) {
        if (uiLanguage_ == kSimplifiedChinese)
            size = 15;
        else if (uiLanguage_ == kKorean)
            size = 16;
        else
            return false;
    } else {
        if (styleId == 26)
            size = 14;
        else if (styleId == 27 || styleId == 28 || styleId == 49)
            size = 17;
        // Id 26 starts at 14 and becomes 18 in Chinese and 15 in Japanese or Korean. Id 49 stays
        // at 17 in every language.
        if (styleId != 49) {
            if (uiLanguage_ == kTraditionalChinese || uiLanguage_ == kSimplifiedChinese)
                size += 4;
            else if (uiLanguage_ == kJapanese || uiLanguage_ == kKorean)
                size += 1;
        }
    }
    bool bold = (styleId >= 28 && styleId <= 30) || (styleId >= 33 && styleId <= 36) ||
                (styleId >= 39 && styleId <= 41) || (styleId >= 44 && styleId <= 46) || styleId == 50;
    // regularFace_ is null before this call, and ids 27 and 49 copy from it.
    ChooseFaces();
    const wchar_t* face = (styleId == 27 || styleId == 49) ? regularFace_ : kTahoma;
    // Only face, size and bold are set. Format, colour, italic and rectangle stay as the caller
    // passed them in, so a fresh CFontStyle gives white text with format 0.
    StringCchCopyW(style->face_, CFontStyle::kFilledFaceChars, face);
    style->size_ = size;
    style->bold_ = bold;
    return true;
}

bool CFontStyleTable::GetDialogStyle(int styleId, int index, CFontStyle* style) {
    if (style == nullptr) return false;
    wchar_t path[MAX_PATH];
    // The index matters only for the registry path; the dialog defaults go by id alone. The large
    // view is never asked for here.
    bool found = (StylePath(styleId, index, false, path, MAX_PATH) && ReadStored(path, style)) ||
                 ApplyDialogDefault(styleId, style);
    if (found) Finish(style);
    return found;
}
