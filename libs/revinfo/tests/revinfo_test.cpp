// The About box's lines, languages and dialog on a fresh handset. The test program carries the
// library's texts and templates and the version 1.1.1914.3331.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "about_dialog.h"

namespace revinfo {
namespace {

HINSTANCE Self() {
    return GetModuleHandleW(nullptr);
}

void SetDword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD value) {
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, 0, nullptr, &opened, nullptr), ERROR_SUCCESS);
    RegSetValueExW(opened, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(opened);
}

void SetText(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, 0, nullptr, &opened, nullptr), ERROR_SUCCESS);
    RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(opened);
}

// Tests call this before they construct the box; the value outlives the test, so later ones start
// with it.
void SetLanguage(LANGID language) {
    SetDword(HKEY_CURRENT_USER, L"MUI", L"CurLang", language);
}

// Defined ahead of the tests that write the registry, so it sees the handset's own settings. The
// four-part version 1.1.1914.3331 splits into 1.1 for the version and 1914.3331 for the build.
TEST(RevInfo, NothingSetTakesTheProgramsVersion) {
    CAboutDialog box(Self());
    EXPECT_EQ(box.VersionLine(), L"Version 1.1 (Build 1914.3331)");
    EXPECT_EQ(box.NoticeLine(), L"Copyright \u00A9 2000 - 2009");
    EXPECT_EQ(box.PlatformLine(), L"for Pocket PC");
}

// A first year equal to the last collapses to one year. A first year after the last, or 0, is
// replaced by 2000: 2010 and 2009 give 2000 - 2009.
TEST(RevInfo, NoticeYears) {
    struct Case {
        int first, last;
        const wchar_t* years;
    };
    const Case cases[] = {{2007, 2009, L"2007 - 2009"},
                          {2009, 2009, L"2009"},
                          {2010, 2009, L"2000 - 2009"},
                          {0, 2005, L"2000 - 2005"}};
    for (const Case& c : cases) {
        CAboutDialog box(Self());
        box.SetNoticeYears(c.first, c.last);
        EXPECT_EQ(box.NoticeLine(), std::wstring(L"Copyright \u00A9 ") + c.years) << c.first << " " << c.last;
    }
}

// Numbers win over the version text unless both are 0: 3 and 2 beat 2.5b, though the text is set
// later, and 0 and 7 give 0.7. A null build text leaves the program's own 1914.3331.
TEST(RevInfo, VersionFromTheCaller) {
    struct Case {
        LANGID language;
        int major, minor;
        const wchar_t* versionText;
        const wchar_t* buildText;
        const wchar_t* line;
    };
    const Case cases[] = {
        {0, 0, 0, L"2.5b", nullptr, L"Version 2.5b (Build 1914.3331)"},
        {0, 3, 2, L"2.5b", L"77", L"Version 3.2 (Build 77)"},
        {1031, 0, 7, nullptr, nullptr, L"Version 0.7 (Build 1914.3331)"},
        // Hungarian puts the number first.
        {1038, 0, 0, L"2.5b", nullptr, L"2.5b verzi\u00F3 (build 1914.3331)"},
    };
    for (const Case& c : cases) {
        SetLanguage(c.language);
        CAboutDialog box(Self());
        box.SetVersion(c.major, c.minor);
        box.SetVersionText(c.versionText);
        box.SetBuildText(c.buildText);
        EXPECT_EQ(box.VersionLine(), c.line) << c.language;
    }
}

// 1034 is 0x040A and 3082 is 0x0C0A: they share the primary language in the low ten bits and
// differ only in the sublanguage, so both must land on one block.
TEST(RevInfo, LanguagesPickTheirBlock) {
    EXPECT_EQ(LanguageOffset(1034), 23000);
    EXPECT_EQ(LanguageOffset(3082), 23000);
    EXPECT_EQ(LanguageOffset(1033), 0);
    SetLanguage(1031);
    EXPECT_EQ(CAboutDialog(Self()).PlatformLine(), L"f\u00FCr Pocket PC");
    SetLanguage(1034);
    const std::wstring spanish = CAboutDialog(Self()).PlatformLine();
    SetLanguage(3082);
    EXPECT_EQ(CAboutDialog(Self()).PlatformLine(), spanish);
    EXPECT_EQ(spanish, L"para Pocket PC");
    SetLanguage(0x0437);  // Georgian has no block: English
    EXPECT_EQ(CAboutDialog(Self()).PlatformLine(), L"for Pocket PC");
}

// Leaves the platform type behind in the registry; the tests defined after this one don't check
// the platform line.
TEST(RevInfo, SmartphoneIsToldByThePlatformType) {
    SetText(HKEY_LOCAL_MACHINE, L"Software\\Handset", L"PlatformType", L"SmartPhone");
    CAboutDialog box(Self());
    EXPECT_TRUE(box.IsSmartphone());
    EXPECT_EQ(box.PlatformLine(), L"for Smartphone");
}

// A screen and its turned form share a class, as 480x640 and 640x480 do. Both sides have to match:
// 240x400 has the width of 240x320 and still gives -1.
TEST(RevInfo, ScreenClasses) {
    struct Case {
        int width, height, screenClass;
    };
    const Case cases[] = {{176, 220, 0}, {240, 320, 1}, {320, 240, 1},  {480, 640, 2}, {640, 480, 2},
                          {480, 800, 3}, {800, 480, 3}, {240, 400, -1}, {0, 0, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(ScreenClass(c.width, c.height), c.screenClass) << c.width << "x" << c.height;
}

TEST(RevInfo, DescriptionDropsLineFeedsAndKeeps259) {
    CAboutDialog box(Self());
    box.SetDescription(L"Home\nscreen");
    EXPECT_EQ(box.Description(), L"Homescreen");
    std::wstring longText(300, L'x');
    // Two feeds go in near the front of 300 letters. If they counted towards the limit, 257
    // letters would remain; 259 are expected.
    longText.insert(10, L"\n\n");
    box.SetDescription(longText.c_str());
    EXPECT_EQ(box.Description(), std::wstring(259, L'x'));
    box.SetAppName(std::wstring(400, L'n').c_str());  // cut within its buffer, not past it
}

// The dialog, run modal over a window that ends it the way a person would.
struct Ending {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    INT_PTR result;
};
Ending g_ending;
constexpr UINT kEnd = WM_APP + 7;

// Looks for the window owned by the test's window: TRUE goes on to the next candidate, FALSE stops
// once the message is sent.
BOOL CALLBACK EndOwned(HWND candidate, LPARAM owner) {
    if (GetWindow(candidate, GW_OWNER) != reinterpret_cast<HWND>(owner)) return TRUE;
    UpdateWindow(candidate);
    SendMessageW(candidate, g_ending.message, g_ending.wParam, g_ending.lParam);
    return FALSE;
}

// DoModal blocks the test, so the ending is driven from here. The owner is disabled before the
// dialog exists, so WM_ENABLE only posts kEnd; the dialog's message loop delivers it once there is
// a window to find.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ENABLE && !wParam) PostMessageW(window, kEnd, 0, 0);
    if (message == kEnd) EnumWindows(&EndOwned, reinterpret_cast<LPARAM>(window));
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(RevInfo, TheDialogEndsByDoneOkCancelOrBack) {
    WNDCLASSW type{};
    type.lpfnWndProc = OwnerProc;
    type.hInstance = Self();
    type.lpszClassName = L"AboutOwner";
    RegisterClassW(&type);
    HWND owner =
        CreateWindowW(L"AboutOwner", L"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, Self(), nullptr);
    // Commands 1 and 2 are IDOK and IDCANCEL, and both return 2. The back key arrives as a hotkey
    // with the modifiers in the low word and the key in the high word, and returns 1.
    const Ending endings[] = {
        {WM_COMMAND, 1, 0, 2},
        {WM_COMMAND, 2, 0, 2},
        {WM_HOTKEY, 0, MAKELPARAM(MOD_KEYUP, VK_TBACK), 1},
    };
    for (const Ending& ending : endings) {
        g_ending = ending;
        CAboutDialog box(Self());
        box.SetAppName(L"Pelara2D");
        EXPECT_EQ(box.DoModal(owner), ending.result) << ending.message;
        EXPECT_GT(box.ContentHeight(), 0) << "the box was laid out";
    }
    DestroyWindow(owner);
}

}  // namespace
}  // namespace revinfo
