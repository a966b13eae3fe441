// The item's registry work: the other Today items it switches off, the colours it copies, and the
// launch-time rules.
#include <gtest/gtest.h>

#include <string>

#include "today_settings.h"

namespace today {
namespace {

// Ends in a backslash, so that an item name can be appended directly.
constexpr wchar_t kItems[] = L"Software\\Microsoft\\Today\\Items\\";

// Creates the key if it is absent and opens it otherwise. A failing ASSERT leaves only this
// helper; the calling test records the failure and runs on.
void SetDword(const std::wstring& path, const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// Returns the marker 0xDEAD when the key or the value is absent, so a test can tell "never
// written" from a stored 0. The value type is not checked.
DWORD GetDword(const std::wstring& path, const wchar_t* name, DWORD missing = 0xDEAD) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return missing;
    DWORD value = missing;
    DWORD bytes = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes) !=
        ERROR_SUCCESS) {
        // A failed query may leave the buffer changed, for instance when the stored data is longer
        // than four bytes, so the marker is put back.
        value = missing;
    }
    RegCloseKey(key);
    return value;
}

// The size is in bytes and includes the terminating null: "Tasks" is stored as (5 + 1) * 2 = 12
// bytes.
void SetText(const wchar_t* path, const wchar_t* name, const std::wstring& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// A top-level window that counts the reload broadcasts it receives.
int g_reloads = 0;
// Checks wParam too, because WM_WININICHANGE also announces other setting changes that must not be
// counted.
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_WININICHANGE && wParam == kReloadItems) ++g_reloads;
    return DefWindowProcW(window, message, wParam, lParam);
}

// Handles what is waiting for the window and returns the running total. The counter is not reset,
// so callers expect 1, then 1 again, then 2, and not the number since the last call.
int DrainReloads(HWND window) {
    MSG msg;
    while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    return g_reloads;
}

// Sets up one item for each rule: Lumetra is the own item, Tasks the extra one, Calendar is
// neither, and Off is already 0. The window must exist before the first call, since a broadcast
// reaches only windows present at that time.
TEST(TodaySettingsTest, OthersGoOffButTheOwnAndTheExtraItemOnce) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = L"ReloadCounter";
    RegisterClassW(&wc);
    HWND counter =
        CreateWindowExW(0, L"ReloadCounter", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(counter, nullptr);

    const std::wstring items = kItems;
    SetDword(items + L"Lumetra", L"Enabled", 1);
    SetDword(items + L"Calendar", L"Enabled", 1);
    SetDword(items + L"Tasks", L"Enabled", 1);
    SetDword(items + L"Off", L"Enabled", 0);
    SetText(L"Software\\Qor\\Pelara2D\\Home", L"ExtraPlugin", L"Tasks");
    SetDword(L"Software\\Microsoft\\Today", L"Date", 1);

    // TRUE reports that something was switched off; the second call, with nothing left to do,
    // returns FALSE.
    EXPECT_TRUE(DisableTodayPlugins());
    EXPECT_EQ(GetDword(items + L"Lumetra", L"Enabled"), 1u);
    EXPECT_EQ(GetDword(items + L"Tasks", L"Enabled"), 1u);
    EXPECT_EQ(GetDword(items + L"Calendar", L"Enabled"), 0u);
    EXPECT_EQ(GetDword(items + L"Off", L"Enabled"), 0u);
    EXPECT_EQ(GetDword(L"Software\\Microsoft\\Today", L"Date"), 0u);
    // The test does not set this value beforehand; a missing one would read as 0xDEAD, so 0 means
    // it is there.
    EXPECT_EQ(GetDword(L"Software\\Microsoft\\Today\\Watermark", L"Transparency"), 0u);
    // Calendar and Date both went off, yet one broadcast covers them.
    EXPECT_EQ(DrainReloads(counter), 1);

    // Nothing left to switch off: no second broadcast.
    EXPECT_FALSE(DisableTodayPlugins());
    EXPECT_EQ(DrainReloads(counter), 1);

    // The extra name is compared case-sensitively.
    SetText(L"Software\\Qor\\Pelara2D\\Home", L"ExtraPlugin", L"tasks");
    EXPECT_TRUE(DisableTodayPlugins());
    EXPECT_EQ(GetDword(items + L"Tasks", L"Enabled"), 0u);
    EXPECT_EQ(DrainReloads(counter), 2);
    DestroyWindow(counter);
}

// The item and the extra name are the same 200 characters, so a name read in full would have kept
// the item on. Its ending at 0 shows that an overlong name counts as no extra name. 200 stays
// below the 255 characters a registry key name may have.
TEST(TodaySettingsTest, AnExtraNameTooLongForItsBufferKeepsNoItem) {
    const std::wstring items = kItems;
    const std::wstring longName(200, L'x');
    SetDword(items + longName, L"Enabled", 1);
    SetText(L"Software\\Qor\\Pelara2D\\Home", L"ExtraPlugin", longName);
    EXPECT_TRUE(DisableTodayPlugins());
    EXPECT_EQ(GetDword(items + longName, L"Enabled"), 0u);
}

// A Today screen stand-in that answers the colour request from a table.
COLORREF g_colors[3];
// The slots are highlight background, text and highlight text, in that order; a request for
// another colour gets 0.
LRESULT CALLBACK ColorHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kGetColor) {
        if (wParam == kColorHighlightBk) return g_colors[0];
        if (wParam == kColorText) return g_colors[1];
        if (wParam == kColorHighlightText) return g_colors[2];
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(TodaySettingsTest, ColoursAreWrittenOnlyWhenOneChanged) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ColorHostProc;
    wc.lpszClassName = L"ColorHost";
    RegisterClassW(&wc);
    HWND host = CreateWindowExW(0, L"ColorHost", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    const std::wstring key = L"Software\\Qor\\Pelara2D\\TodayItem";

    // Carries the colours from one call to the next. The comparison is with this record, not with
    // the registry, which the last step below relies on.
    TodayColors kept;
    g_colors[0] = g_colors[1] = g_colors[2] = 0;
    // TRUE does not mean that something was written: the calls that change nothing return it as
    // well.
    EXPECT_TRUE(SaveTodayColors(host, &kept));
    EXPECT_EQ(GetDword(key, L"TextColor"), 0xDEADu) << "all 0 at first: nothing written";

    // Three different values, so that two colours stored under each other's names would be
    // noticed.
    g_colors[0] = 0x112233;
    g_colors[1] = 0x445566;
    g_colors[2] = 0x778899;
    EXPECT_TRUE(SaveTodayColors(host, &kept));
    EXPECT_EQ(GetDword(key, L"HighLightBKColor"), 0x112233u);
    EXPECT_EQ(GetDword(key, L"TextColor"), 0x445566u);
    EXPECT_EQ(GetDword(key, L"HighLightTextColor"), 0x778899u);

    // 7 is a marker: a write would restore 0x445566, so finding 7 again proves that the registry
    // was left alone.
    SetDword(key, L"TextColor", 7);  // an unchanged theme writes nothing
    EXPECT_TRUE(SaveTodayColors(host, &kept));
    EXPECT_EQ(GetDword(key, L"TextColor"), 7u);
    DestroyWindow(host);
}

// Times are counted in units of which 10,000,000 make a second. Each limit is tested at the exact
// value and one unit above it, because both rules ask for strictly more.
TEST(TodaySettingsTest, LaunchTimeRules) {
    const ULONGLONG second = 10000000ULL;
    const ULONGLONG launch = 1000 * second;
    // A stored time of 0 stands for no earlier launch and does not hold back a start.
    EXPECT_TRUE(IsLaunchTimeValid(0, launch));
    EXPECT_FALSE(IsLaunchTimeValid(launch, launch + 300 * second));
    EXPECT_TRUE(IsLaunchTimeValid(launch, launch + 300 * second + 1));
    // With unsigned times, a plain difference would wrap to a huge number here and look like a
    // long wait; the expected answer is FALSE.
    EXPECT_FALSE(IsLaunchTimeValid(launch, launch - second));  // clock set back
    // The last argument is in minutes: 2 matches the 120 seconds, and exactly 120 is not yet more.
    EXPECT_FALSE(IsLaunchTimeMoreThan(launch, launch + 120 * second, 2));
    EXPECT_TRUE(IsLaunchTimeMoreThan(launch, launch + 120 * second + 1, 2));
    // Ten minutes backwards is not ten minutes passed, so the distance between the times without
    // its direction would give the wrong answer.
    EXPECT_FALSE(IsLaunchTimeMoreThan(launch, launch - 600 * second, 2));
}

}  // namespace
}  // namespace today
