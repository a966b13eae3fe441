/*
 * Drives the control panel applet through its CPlApplet entry point, with the messages a control
 * panel would send, and checks its answers. The fixture loads the applet afresh for each test and
 * finds the entry point, and Send passes every message through it. Tests that need the item's
 * texts send CPL_INIT first, because the language module is held between CPL_INIT and CPL_EXIT.
 * The registry values for the shown part and the interface language steer the results, and one
 * test follows the settings program itself through its log, windows and process.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "handset/cpl.h"
#include "handset/host/root.h"
#include "log_watch.h"

namespace {

constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\Qor\\SUPL ZUZU";

// Creates the key when it is missing. The ASSERT leaves only this helper, so after a failure the
// calling test still runs on.
void SetDword(HKEY root, const wchar_t* path, const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

bool ReadDword(HKEY root, const wchar_t* path, const wchar_t* name, DWORD* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, 0, &key) != ERROR_SUCCESS) return false;
    DWORD size = sizeof(*value);
    LONG result = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

class ZuzuCplTest : public ::testing::Test {
protected:
    void SetUp() override {
        applet_ = LoadLibraryW(L"\\Windows\\ZuzuConfigCPL.cpl");
        ASSERT_NE(applet_, nullptr);
        proc_ = reinterpret_cast<APPLET_PROC>(GetProcAddressW(applet_, L"CPlApplet"));
        ASSERT_NE(proc_, nullptr);
    }
    void TearDown() override {
        // Null when loading failed in SetUp, after which TearDown still runs.
        if (applet_ != nullptr) FreeLibrary(applet_);
    }
    LONG Send(UINT message, LPARAM p1 = 0, LPARAM p2 = 0) { return proc_(nullptr, message, p1, p2); }
    std::wstring ItemName() {
        NEWCPLINFO info = {};
        // Each call asks the applet again, so a ShowPart written between two calls shows in the
        // next name. The structure starts zeroed, so the size and the 104 must come from the
        // applet.
        EXPECT_EQ(Send(CPL_NEWINQUIRE, 0, reinterpret_cast<LPARAM>(&info)), 0);
        EXPECT_EQ(info.dwSize, sizeof(NEWCPLINFO));
        EXPECT_EQ(info.lData, 104);
        EXPECT_EQ(info.szHelpFile[0], L'\0');
        return info.szName;
    }

    HMODULE applet_ = nullptr;
    APPLET_PROC proc_ = nullptr;
};

TEST_F(ZuzuCplTest, ItemNameFollowsShowPartAndAMissingValueIsWrittenAsZero) {
    ASSERT_EQ(Send(CPL_INIT), 1);
    EXPECT_EQ(Send(CPL_GETCOUNT), 1);
    EXPECT_EQ(ItemName(), L"Assisted GPS");
    // Starts at 9, so the 0 read back can only come from the registry, where the first inquiry put
    // it.
    DWORD stored = 9;
    ASSERT_TRUE(ReadDword(HKEY_LOCAL_MACHINE, kSettingsKey, L"ShowPart", &stored));
    EXPECT_EQ(stored, 0u);
    // Only 1 changes the name. 2 and the unknown 7 both give the full one.
    for (auto [showPart, name] :
         {std::pair<DWORD, const wchar_t*>{1, L"GPS"}, {2, L"Assisted GPS"}, {7, L"Assisted GPS"}}) {
        SetDword(HKEY_LOCAL_MACHINE, kSettingsKey, L"ShowPart", showPart);
        EXPECT_EQ(ItemName(), name) << showPart;
    }
    EXPECT_EQ(Send(CPL_EXIT), 0);
}

TEST_F(ZuzuCplTest, AnInterfaceLanguageWithoutItsModuleFallsBackToEnglish) {
    SetDword(HKEY_CURRENT_USER, L"MUI", L"CurLang", 0x0407);
    ASSERT_EQ(Send(CPL_INIT), 1);
    EXPECT_EQ(ItemName(), L"Assisted GPS");
    Send(CPL_EXIT);
}

TEST_F(ZuzuCplTest, TheLanguageModuleStaysWhileAnyInitIsOpen) {
    Send(CPL_INIT);
    Send(CPL_INIT);
    Send(CPL_EXIT);
    // GetModuleHandleW adds no reference, so this check does not itself keep the module loaded.
    // The second CPL_EXIT must release it.
    EXPECT_NE(GetModuleHandleW(L"ZuzuConfig.exe.0409.mui"), nullptr);
    EXPECT_EQ(ItemName(), L"Assisted GPS");
    Send(CPL_EXIT);
    EXPECT_EQ(GetModuleHandleW(L"ZuzuConfig.exe.0409.mui"), nullptr);
}

TEST_F(ZuzuCplTest, IdNameOnlyForTheFirstItem) {
    wchar_t name[32] = L"untouched";
    EXPECT_EQ(Send(CPL_IDNAME, 1, reinterpret_cast<LPARAM>(name)), 0);
    EXPECT_STREQ(name, L"untouched");
    // A null buffer for a valid item is also answered with 0. The return value is 0 in all three
    // cases, so only the buffer shows whether a name was given.
    EXPECT_EQ(Send(CPL_IDNAME, 0, 0), 0);
    EXPECT_EQ(Send(CPL_IDNAME, 0, reinterpret_cast<LPARAM>(name)), 0);
    EXPECT_STREQ(name, L"ZuzuConfigCPL");
    EXPECT_EQ(Send(42), 0);
}

TEST_F(ZuzuCplTest, OpeningTheItemStartsTheSettingsProgram) {
    // No German module: the program's title and texts come from the English one.
    SetDword(HKEY_CURRENT_USER, L"MUI", L"CurLang", 0x0407);
    // Created before the double click, so that the program's line cannot be written before the
    // watch begins.
    shell_test::LogWatch log;
    Send(CPL_INIT);
    // 104 is the lData that the inquiry returned for the item.
    EXPECT_EQ(Send(CPL_DBLCLK, 0, 104), 1);
    ASSERT_TRUE(log.Wait("CAGPSDialog CAGPSDialog_P shown"));
    // The program runs its dialog over its hidden window; Cancel ends it.
    HWND main = FindWindowW(L"AGPSCONFIG", L"Assisted GPS");
    ASSERT_NE(main, nullptr);
    HWND dialog = GetLastActivePopup(main);
    // GetLastActivePopup returns the window itself when it has no pop-up, so this makes sure a
    // dialog was found.
    ASSERT_NE(dialog, main);
    DWORD pid = 0;
    GetWindowThreadProcessId(main, &pid);
    // Opened while the program still runs, so its end can be awaited after the Cancel.
    HANDLE program = OpenProcess(SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(program, nullptr);
    // A second start brings the running one to the front and ends.
    SetForegroundWindow(GetDesktopWindow());
    STARTUPINFOW startup{};
    PROCESS_INFORMATION second{};
    // A writable array, because CreateProcessW may change the command line it is given.
    wchar_t line[] = L"";
    ASSERT_TRUE(CreateProcessW(L"\\Windows\\ZuzuConfig.exe", line, nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &second));
    EXPECT_EQ(WaitForSingleObject(second.hProcess, 20000), WAIT_OBJECT_0);
    CloseHandle(second.hProcess);
    CloseHandle(second.hThread);
    EXPECT_EQ(GetForegroundWindow(), dialog);
    PostMessageW(dialog, WM_COMMAND, 2121, 0);
    EXPECT_EQ(WaitForSingleObject(program, 20000), WAIT_OBJECT_0);
    CloseHandle(program);
    Send(CPL_EXIT);
}

TEST_F(ZuzuCplTest, TheItemCarriesTheAppletsIcon) {
    Send(CPL_INIT);
    NEWCPLINFO info = {};
    Send(CPL_NEWINQUIRE, 0, reinterpret_cast<LPARAM>(&info));
    ASSERT_NE(info.hIcon, nullptr);
    ICONINFO icon = {};
    ASSERT_TRUE(GetIconInfo(info.hIcon, &icon));
    BITMAP colour = {};
    GetObjectW(icon.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, 32);
    // GetIconInfo makes new bitmaps that the caller has to delete.
    DeleteObject(icon.hbmColor);
    DeleteObject(icon.hbmMask);
    Send(CPL_EXIT);
}

}  // namespace
