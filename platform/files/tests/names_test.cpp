// Names match existing entries without case; new entries keep the caller's spelling; bad names
// change nothing.
#include <string>

#include "files_fixture.h"
#include "handset/host/files.h"
#include "handset/host/text.h"

namespace files_test {
namespace {

using Names = FilesTest;

// Failure comes back as text such as "<error 2>", so a mismatch in EXPECT_EQ shows the error code.
// At most 256 bytes are read, which the short contents used here stay under.
std::string ReadAll(const wchar_t* path) {
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<error " + std::to_string(GetLastError()) + ">";
    char buffer[256];
    DWORD got = 0;
    ReadFile(h, buffer, sizeof buffer, &got, nullptr);
    CloseHandle(h);
    return std::string(buffer, got);
}

TEST_F(Names, ExistingNamesMatchWithoutCaseWhateverTheSeparatorOrTrailingDots) {
    WriteHost("Windows/QorHomeSettings.xml", "<layout/>");
    // The spellings vary case, slash direction, a missing leading separator, doubled separators, a
    // . step and trailing dots or spaces, on the folder as well as on the file. Each must reach
    // the one host file written above.
    for (const wchar_t* path : {L"\\Windows\\QorHomeSettings.xml", L"\\WINDOWS\\qorhomesettings.XML",
                                L"/windows/QorHomeSettings.xml", L"windows\\QORHOMESETTINGS.xml",
                                L"\\Windows\\\\QorHomeSettings.xml", L"\\Windows\\.\\QorHomeSettings.xml",
                                L"\\Windows\\QorHomeSettings.xml.", L"\\Windows\\QorHomeSettings.xml . ",
                                L"\\Windows.\\QorHomeSettings.xml"}) {
        SCOPED_TRACE(hs::ToUtf8(path));
        EXPECT_EQ(ReadAll(path), "<layout/>");
        EXPECT_EQ(GetFileAttributesW(path), FILE_ATTRIBUTE_ARCHIVE);
    }
    // The host name holds Ä as the UTF-8 bytes C3 84 while the lookup passes U+00E4, so matching
    // must fold case beyond ASCII.
    WriteHost("Temp/\xc3\x84rger.txt", "umlaut");  // "Ärger.txt"
    EXPECT_EQ(ReadAll(L"\\TEMP\\\u00e4RGER.TXT"), "umlaut");
}

TEST_F(Names, NewEntriesKeepTheCallersSpellingInsideExistingFolders) {
    HANDLE h = CreateFileW(L"\\temp\\NewFile.TXT", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    ASSERT_TRUE(CreateDirectoryW(L"\\MY DOCUMENTS\\Sub Folder", nullptr));
    EXPECT_TRUE(HostExists("Temp/NewFile.TXT"));
    EXPECT_FALSE(HostExists("temp"));
    EXPECT_TRUE(HostExists("My Documents/Sub Folder"));

    // Opening or replacing it in another spelling finds the same file.
    SetLastError(0);
    h = CreateFileW(L"\\Temp\\newfile.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS succeeds on an existing file and still reports this code, which is why the
    // last error is cleared before the call.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(h);
    EXPECT_FALSE(CreateDirectoryW(L"\\my documents\\SUB FOLDER", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(HostList("Temp"), (std::vector<std::string>{"NewFile.TXT"}));

    // A move to another spelling of the same name changes the case only.
    ASSERT_TRUE(MoveFileW(L"\\Temp\\NEWFILE.txt", L"\\Temp\\newfile.txt"));
    // Both spellings resolve to one entry, so the target must not count as already taken, and the
    // list must hold the new spelling alone.
    EXPECT_EQ(HostList("Temp"), (std::vector<std::string>{"newfile.txt"}));
}

TEST_F(Names, NamesThatDifferOnlyInCaseResolveTheSameWayEachTime) {
    WriteHost("Temp/abc.txt", "lower");
    WriteHost("Temp/ABC.txt", "upper");
    WriteHost("Temp/Abc.txt", "mixed");
    // The exact spelling first, else the first host name by bytes.
    EXPECT_EQ(ReadAll(L"\\Temp\\abc.txt"), "lower");
    EXPECT_EQ(ReadAll(L"\\Temp\\Abc.txt"), "mixed");
    // No host name is spelled aBC.TXT, so byte order decides: B (0x42) sorts before b (0x62),
    // which puts ABC.txt ahead of Abc.txt and abc.txt. Repeating the open checks that the choice
    // is stable.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadAll(L"\\Temp\\aBC.TXT"), "upper");
    std::string host;
    DWORD error = 0;
    ASSERT_TRUE(hs::files::ToHostPath(L"\\temp\\aBC.TXT", &host, &error));
    EXPECT_EQ(host, Host("Temp/ABC.txt"));
}

TEST_F(Names, HostPathsForOtherPartsOfTheLayer) {
    WriteHost("Windows/QorHomeSettings.xml", "x");
    std::string host;
    // Starts nonzero so that the later check proves success writes ERROR_SUCCESS.
    DWORD error = 1;
    ASSERT_TRUE(hs::files::ToHostPath(L"\\windows\\qorhomesettings.xml", &host, &error));
    EXPECT_EQ(host, Host("Windows/QorHomeSettings.xml"));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
    // The last part may be missing: the folder takes the host's spelling and the new name keeps
    // the caller's. A missing folder before it fails, as NoSuch does below.
    ASSERT_TRUE(hs::files::ToHostPath(L"\\windows\\New.log", &host, &error));
    EXPECT_EQ(host, Host("Windows/New.log"));
    ASSERT_TRUE(hs::files::ToHostPath(L"\\", &host, &error));
    EXPECT_EQ(host, fs_);
    // The first .. climbs from Windows to the root and the second would leave it, so the path is
    // refused.
    EXPECT_FALSE(hs::files::ToHostPath(L"\\Windows\\..\\..\\registry.db", &host, &error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(hs::files::ToHostPath(L"\\NoSuch\\x.txt", &host, &error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // The explicit length carries the null after a into the string; building it from the pointer
    // alone would stop there.
    EXPECT_FALSE(hs::files::ToHostPath(std::wstring(L"\\Temp\\a\0b", 10), &host, &error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST_F(Names, BadNamesGetThePlatformsErrorAndChangeNothing) {
    WriteHost("Temp/victim.txt", "victim");
    // 6 + 260 = 266 characters, too long for MAX_PATH. The next path has just 257 characters, but
    // its single component of 256 is over the 255 limit.
    std::wstring longPath = L"\\Temp\\" + std::wstring(MAX_PATH, L'a');
    std::wstring longName = L"\\" + std::wstring(256, L'b');
    std::wstring almost = L"\\Temp\\" + std::wstring(MAX_PATH - 7, L'c');  // 259 characters: fits
    struct Case {
        const wchar_t* path;
        DWORD error;
    };
    const Case kCases[] = {
        {nullptr, ERROR_INVALID_PARAMETER},
        {L"", ERROR_PATH_NOT_FOUND},
        {longPath.c_str(), ERROR_FILENAME_EXCED_RANGE},
        {longName.c_str(), ERROR_FILENAME_EXCED_RANGE},
        {L"\\Temp\\a<b.txt", ERROR_INVALID_NAME},
        {L"\\Temp\\a>b.txt", ERROR_INVALID_NAME},
        {L"\\Temp\\a|b.txt", ERROR_INVALID_NAME},
        {L"\\Temp\\a\"b.txt", ERROR_INVALID_NAME},
        {L"\\Temp\\*.txt", ERROR_INVALID_NAME},
        {L"\\Temp\\a?.txt", ERROR_INVALID_NAME},
        {L"\\Temp\\tab\there", ERROR_INVALID_NAME},
        {L"\\Temp\\a:b", ERROR_INVALID_NAME},
        {L"\\Temp\\   ", ERROR_INVALID_NAME},
        {L"\\Temp\\\xD800x", ERROR_INVALID_NAME},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path ? hs::ToUtf8(c.path) : "NULL");
        // Cleared before each call, so a code left by the previous one cannot satisfy the check.
        SetLastError(0);
        EXPECT_EQ(CreateFileW(c.path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
        SetLastError(0);
        EXPECT_EQ(_wfopen(c.path, L"w"), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
        SetLastError(0);
        EXPECT_FALSE(CreateDirectoryW(c.path, nullptr));
        EXPECT_EQ(GetLastError(), c.error);
        SetLastError(0);
        EXPECT_FALSE(DeleteFileW(c.path));
        EXPECT_EQ(GetLastError(), c.error);
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesW(c.path), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), c.error);
        SetLastError(0);
        EXPECT_FALSE(MoveFileW(L"\\Temp\\victim.txt", c.path));
        EXPECT_EQ(GetLastError(), c.error);
        SetLastError(0);
        EXPECT_FALSE(CopyFileW(L"\\Temp\\victim.txt", c.path, FALSE));
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(HostList("Temp"), (std::vector<std::string>{"victim.txt"}));
    EXPECT_EQ(ReadHost("Temp/victim.txt"), "victim");

    // Comes after the listing check because it adds a file to Temp. With its terminator the path
    // fills MAX_PATH exactly: 6 + 253 + 1 = 260.
    HANDLE h = CreateFileW(almost.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

}  // namespace
}  // namespace files_test
