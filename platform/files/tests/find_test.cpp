// FindFirstFileW and FindNextFileW: the platform's wildcards, without case.
#include <unistd.h>

#include <string>
#include <vector>

#include "files_fixture.h"
#include "handset/host/text.h"

namespace files_test {
namespace {

// Fills a folder with names in mixed case, with no dot, one dot and several, plus a subfolder.
// Each file's content is its own name, so its size is the length of the name.
class Find : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        for (const char* name : {"a.png", "B.PNG", "d.Png", "c.png.bak", "readme", "notes.txt", "x.tar.gz"}) {
            WriteHost(std::string("FindMe/") + name, name);
        }
        ASSERT_TRUE(CreateDirectoryW(L"\\FindMe\\sub", nullptr));
    }

    // Names found, in the order found; or the error.
    static std::vector<std::string> Found(const wchar_t* pattern) {
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW(pattern, &data);
        // An error becomes a list with one entry such as "error 2", so a table row can expect
        // names or a failure in the same field.
        if (h == INVALID_HANDLE_VALUE) return {"error " + std::to_string(GetLastError())};
        std::vector<std::string> names;
        // FindFirstFileW has already delivered the first entry, so it is stored before the next
        // one is asked for.
        do names.push_back(hs::ToUtf8(data.cFileName));
        while (FindNextFileW(h, &data));
        // Tells the normal end of the list from a failure; checked before FindClose can change the
        // last error.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
        EXPECT_TRUE(FindClose(h));
        return names;
    }
};

using V = std::vector<std::string>;

TEST_F(Find, WildcardsMatchAsThePlatformDoes) {
    // Sorted without case: B.PNG stands between a.png and c.png.bak, where a plain byte order
    // would put it first.
    const V all = {"a.png", "B.PNG", "c.png.bak", "d.Png", "notes.txt", "readme", "sub", "x.tar.gz"};
    struct Case {
        const wchar_t* pattern;
        V names;
    };
    const Case kCases[] = {
        {L"\\FindMe\\*", all},
        {L"\\FindMe\\*.*", all},
        {L"/findme/*.png", {"a.png", "B.PNG", "d.Png"}},
        {L"\\FindMe\\?.PNG", {"a.png", "B.PNG", "d.Png"}},
        {L"\\FindMe\\??.png", {"error 2"}},
        {L"\\FindMe\\*.png.*", {"c.png.bak"}},
        {L"\\FindMe\\readme.*", {"readme"}},
        {L"\\FindMe\\*.", {"readme", "sub"}},
        {L"\\FindMe\\*.gz", {"x.tar.gz"}},
        {L"\\FindMe\\n*s.t?t", {"notes.txt"}},
        {L"\\FindMe\\*a*", {"a.png", "c.png.bak", "readme", "x.tar.gz"}},
        {L"\\FindMe\\A.PNG", {"a.png"}},
        {L"\\FindMe\\A.PNG.", {"a.png"}},
        {L"\\FINDME\\SUB", {"sub"}},
        {L"\\FindMe\\none.txt", {"error 2"}},
        {L"\\FindMe\\*.jpg", {"error 2"}},
        {L"\\Missing\\*", {"error 3"}},
        {L"\\FindMe\\readme\\*", {"error 3"}},
        {L"\\Find*\\a.png", {"error 123"}},
        {L"\\FindMe\\", {"error 2"}},
        {L"\\", {"error 2"}},
    };
    for (const Case& c : kCases) EXPECT_EQ(Found(c.pattern), c.names) << hs::ToUtf8(c.pattern);
}

TEST_F(Find, RecordsDescribeTheEntries) {
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(L"\\FindMe\\s*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, L"sub");
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    FindClose(h);
    h = FindFirstFileW(L"\\FindMe\\notes.txt", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    // The content is the name "notes.txt", nine bytes.
    EXPECT_EQ(data.nFileSizeLow, 9u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    WIN32_FILE_ATTRIBUTE_DATA info;
    ASSERT_TRUE(GetFileAttributesExW(L"\\FindMe\\notes.txt", GetFileExInfoStandard, &info));
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, info.ftLastWriteTime.dwLowDateTime);
    // A name without wildcards gives one record, and the next call reports the end.
    EXPECT_FALSE(FindNextFileW(h, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(FindFirstFileW(L"\\FindMe\\*", nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Find, AFindKeepsWhatItFoundWhenTheFolderChanges) {
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(L"\\FindMe\\*.png", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Both changes come after the first record was returned. The deleted d.Png is still listed and
    // the new e.png is not, so the list is fixed when the find starts.
    ASSERT_TRUE(DeleteFileW(L"\\FindMe\\d.Png"));
    WriteHost("FindMe/e.png", "e");
    std::vector<std::wstring> names{data.cFileName};
    while (FindNextFileW(h, &data)) names.push_back(data.cFileName);
    FindClose(h);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a.png", L"B.PNG", L"d.Png"}));
}

}  // namespace
}  // namespace files_test
