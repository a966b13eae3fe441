// The shell library's file calls: special folders, shortcut files, file icons, and opening a
// shortcut's target.
#include <fstream>
#include <string>

#include "handset/host/root.h"
#include "handset/shell_files.h"
#include "user_test_support.h"

namespace {

// Writes small shortcut files byte for byte and checks how the shell library reads them: as a
// parsed target, as an icon, and as a program to start. The tests go through the real file system
// under \Windows, and CREATE_ALWAYS lets one name be written again with new contents. Failures are
// told apart by GetLastError, which is read straight after the failing call.
void WriteFile(const wchar_t* path, const std::string& bytes) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // The helper hides the platform function of the same name, so the call needs the leading "::".
    ASSERT_TRUE(::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr));
    CloseHandle(file);
}

TEST(ShellFiles, SpecialFoldersAreTheStartMenuAndItsPrograms) {
    wchar_t path[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_STARTMENU, FALSE));
    EXPECT_STREQ(path, L"\\Windows\\Start Menu");
    ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_PROGRAMS, FALSE));
    EXPECT_STREQ(path, L"\\Windows\\Start Menu\\Programs");
    EXPECT_FALSE(SHGetSpecialFolderPath(nullptr, path, 0x7777, FALSE));

    // fCreate makes every missing level.
    ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_PERSONAL, FALSE));
    // Naming a folder does not require it to exist, so path stays usable after the removal; the
    // next call with TRUE has to bring the folder back.
    RemoveDirectoryW(path);
    ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_PERSONAL, TRUE));
    EXPECT_NE(GetFileAttributesW(path) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

// A shortcut is a decimal count, "#" and a command line. The line end is cut off, while quotes and
// parameters stay as written. A missing count, a stray letter before it, no "#", or a target that
// is blank or just empty quotes is refused.
TEST(ShellFiles, AShortcutNamesItsTargetAndParametersOrIsRefused) {
    struct Case {
        const char* bytes;
        const wchar_t* target;  // null: refused
    };
    const Case cases[] = {
        {"17#\\Windows\\calc.exe", L"\\Windows\\calc.exe"},
        {"22#\\Windows\\calc.exe -x 1\r\n", L"\\Windows\\calc.exe -x 1"},
        {"30#\"\\Windows\\My Tools\\a b.exe\" /q", L"\"\\Windows\\My Tools\\a b.exe\" /q"},
        // The count is what the writer thought; the line is what counts.
        {"3#\\Windows\\calc.exe", L"\\Windows\\calc.exe"},
        {"#\\Windows\\calc.exe", nullptr},
        {"x7#\\Windows\\calc.exe", nullptr},
        {"17\\Windows\\calc.exe", nullptr},
        {"4#   ", nullptr},
        {"4#\"\"", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        WriteFile(L"\\Windows\\case.lnk", c.bytes);
        // Zeroed for each case, so that no text from an earlier case can pass for this one's
        // target.
        wchar_t target[MAX_PATH] = {};
        const BOOL ok = SHGetShortcutTarget(L"\\Windows\\case.lnk", target, MAX_PATH);
        if (c.target) {
            EXPECT_TRUE(ok) << c.bytes;
            EXPECT_STREQ(target, c.target) << c.bytes;
        } else {
            EXPECT_FALSE(ok) << c.bytes;
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA)) << c.bytes;
        }
    }
    // The size is in characters: the target has 17 and needs 18 with its terminator, so 8 are too
    // few.
    wchar_t small[8];
    WriteFile(L"\\Windows\\case.lnk", "17#\\Windows\\calc.exe");
    EXPECT_FALSE(SHGetShortcutTarget(L"\\Windows\\case.lnk", small, 8));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // The buffer is just as small here, but the missing file is what gets reported.
    EXPECT_FALSE(SHGetShortcutTarget(L"\\Windows\\none.lnk", small, 8));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(ShellFiles, FileInfoGivesAnIconOfTheShellsSizeForWhatExists) {
    // The target does not exist, yet an icon is still expected: only the shortcut itself has to be
    // there.
    WriteFile(L"\\Windows\\nowhere.lnk", "20#\\Windows\\nowhere.exe");
    for (UINT size : {SHGFI_LARGEICON, SHGFI_SMALLICON}) {
        SHFILEINFO info{};
        ASSERT_NE(SHGetFileInfo(L"\\Windows\\nowhere.lnk", 0, &info, sizeof info, SHGFI_ICON | size), 0u);
        ASSERT_NE(info.hIcon, nullptr);
        ICONINFO icon{};
        ASSERT_TRUE(GetIconInfo(info.hIcon, &icon));
        BITMAP bitmap{};
        GetObjectW(icon.hbmColor, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(size == SHGFI_SMALLICON ? SM_CXSMICON : SM_CXICON));
        // GetIconInfo makes new bitmaps for the caller, and the icon is the caller's too, so all
        // three are released on each pass.
        DeleteObject(icon.hbmColor);
        DeleteObject(icon.hbmMask);
        DestroyIcon(info.hIcon);
    }
    SHFILEINFO info{};
    EXPECT_EQ(SHGetFileInfo(L"\\Windows\\missing.lnk", 0, &info, sizeof info, SHGFI_ICON), 0u);
    EXPECT_EQ(info.hIcon, nullptr);
    // The file exists, but a structure size of 4 is too small for SHFILEINFO and is refused.
    EXPECT_EQ(SHGetFileInfo(L"\\Windows\\nowhere.lnk", 0, &info, 4, SHGFI_ICON), 0u);
}

TEST(ShellFiles, ExecutingAShortcutStartsItsTargetWithBothParameters) {
    WriteFile(L"\\Windows\\Calculator.lnk", "20#\\Windows\\calc.exe -s");
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"open";
    info.lpFile = L"\\Windows\\Calculator.lnk";
    // The shortcut's own "-s" comes first and the caller's "7" after it, which gives "-s 7" in the
    // log.
    info.lpParameters = L"7";
    info.nShow = SW_SHOWNORMAL;
    ASSERT_TRUE(ShellExecuteEx(&info));
    // The log is read only after the program has ended, so its line is complete.
    ASSERT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
    CloseHandle(info.hProcess);
    std::ifstream log(hs::RootPath("standins/calc.log"));
    std::string line;
    std::getline(log, line);
    EXPECT_EQ(line, "start\t-s 7");

    // A shortcut to nothing, and a file that is no shortcut, open nothing.
    WriteFile(L"\\Windows\\Gone.lnk", "20#\\Windows\\nothing.exe");
    // The two failures differ: a well-formed shortcut whose target is missing gives
    // ERROR_FILE_NOT_FOUND, and text without the shortcut form gives ERROR_INVALID_DATA.
    info.lpFile = L"\\Windows\\Gone.lnk";
    info.lpParameters = nullptr;
    EXPECT_FALSE(ShellExecuteEx(&info));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    WriteFile(L"\\Windows\\Text.lnk", "hello");
    info.lpFile = L"\\Windows\\Text.lnk";
    EXPECT_FALSE(ShellExecuteEx(&info));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
}

}  // namespace
