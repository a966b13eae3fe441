// No CE path reaches outside the handset's fs/ folder, whatever it spells or whatever links lie in it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "files_fixture.h"
#include "handset/host/text.h"

namespace files_test {
namespace {

// Puts a file outside the handset's file system and links to it inside, so that a call which
// follows a link or climbs has something real to reach, and any damage can be seen afterwards.
class Confinement : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        // The folder lies beside fs under the same root, so a single ".." that worked from the top
        // would be enough to reach it.
        outside_ = root_ + "/outside";
        std::filesystem::create_directories(outside_);
        std::FILE* f = std::fopen((outside_ + "/secret.txt").c_str(), "w");
        std::fputs("secret", f);
        std::fclose(f);
        WriteHost("Windows/x.txt", "inside");
        WriteHost("Temp/victim.txt", "victim");
        // Links planted in the file system: to outside and to inside, as folders and as files.
        ASSERT_EQ(::symlink(outside_.c_str(), Host("out").c_str()), 0);
        // A relative target, resolved from the link's own folder. It stays inside the file system,
        // yet must be refused like the others: the rule is about links, not about where they lead.
        ASSERT_EQ(::symlink("Windows", Host("in").c_str()), 0);
        ASSERT_EQ(::symlink((outside_ + "/secret.txt").c_str(), Host("Temp/secret-link.txt").c_str()), 0);
        ASSERT_EQ(::symlink(Host("Windows/x.txt").c_str(), Host("Temp/inside-link.txt").c_str()), 0);
        // The target does not exist, so a creating open that followed this link would make new.txt
        // outside, which the entry count in ExpectNothingChanged would reveal.
        ASSERT_EQ(::symlink((outside_ + "/new.txt").c_str(), Host("Temp/dangling").c_str()), 0);
    }

    // Looks at the disk through host calls instead of the calls under test, so a call that
    // reported failure but still did its work is caught.
    void ExpectNothingChanged() {
        EXPECT_EQ(std::filesystem::directory_iterator(outside_)->path().filename(), "secret.txt");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside_), {}), 1);
        std::FILE* f = std::fopen((outside_ + "/secret.txt").c_str(), "r");
        char text[16] = {};
        std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        EXPECT_STREQ(text, "secret");
        struct stat st {};
        ASSERT_EQ(::stat((outside_ + "/secret.txt").c_str(), &st), 0);
        // Catches a read-only attribute that was applied through a link and took the owner's write
        // permission from the outside file.
        EXPECT_TRUE(st.st_mode & S_IWUSR);
        EXPECT_EQ(ReadHost("Windows/x.txt"), "inside");
        EXPECT_EQ(ReadHost("Temp/victim.txt"), "victim");
        for (const char* link :
             {"out", "in", "Temp/secret-link.txt", "Temp/inside-link.txt", "Temp/dangling"}) {
            // lstat examines the link itself; stat would follow it and fail on the dangling one.
            // Finding a link here also shows that no delete or move took it away.
            struct stat ls {};
            EXPECT_EQ(::lstat(Host(link).c_str(), &ls), 0) << link;
            EXPECT_TRUE(S_ISLNK(ls.st_mode)) << link;
        }
        EXPECT_FALSE(HostExists("Temp/moved.txt"));
        EXPECT_FALSE(HostExists("Temp/copied.txt"));
        EXPECT_FALSE(HostExists("etc"));
    }

    std::string outside_;
};

// Call it directly after the call it judges, since it reads the thread's last error. Both codes
// mean the walk was stopped: a link or ".." gives ERROR_ACCESS_DENIED, a missing folder
// ERROR_PATH_NOT_FOUND. ERROR_FILE_NOT_FOUND is not accepted.
void ExpectRefused(const char* what, bool failed) {
    EXPECT_TRUE(failed) << what;
    static const std::set<DWORD> kRefusals = {ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND};
    EXPECT_TRUE(kRefusals.count(GetLastError())) << what << " gave " << GetLastError();
}

TEST_F(Confinement, HostilePathsAreRefusedByEveryCall) {
    std::wstring absoluteSecret = hs::FromUtf8(outside_ + "/secret.txt");
    // The groups are climbing with "..", also disguised by extra dots and spaces, planted links in
    // exact and changed case, and host, drive and server paths. A changed case matters because
    // LookUp then finds the link by scanning the folder: "\OUT" misses as spelled, matches "out",
    // and is refused as a link.
    const std::wstring kHostile[] = {
        L"\\..\\outside\\secret.txt",
        L"..\\outside\\secret.txt",
        L"..",
        L"\\Temp\\..\\..\\outside\\secret.txt",
        L"/../outside/secret.txt",
        L"\\Temp\\...\\outside\\secret.txt",
        L"\\Temp\\.. \\outside\\secret.txt",
        L"\\Temp\\. .\\..",
        L"\\out\\secret.txt",
        L"\\OUT\\SECRET.TXT",
        L"\\out\\new.txt",
        L"\\out",
        L"\\in\\x.txt",
        L"\\In\\X.TXT",
        L"\\Temp\\secret-link.txt",
        L"\\TEMP\\Secret-Link.txt",
        L"\\Temp\\inside-link.txt",
        L"\\Temp\\dangling",
        L"/etc/passwd",
        L"C:\\outside\\secret.txt",
        L"c:/etc/passwd",
        L"\\\\?\\C:\\etc\\passwd",
        L"\\\\server\\share\\secret.txt",
        L"//localhost/etc/passwd",
        absoluteSecret,
    };
    for (const std::wstring& path : kHostile) {
        SCOPED_TRACE(hs::ToUtf8(path));
        const wchar_t* p = path.c_str();
        // Uses the path as a folder, so that a link is also met in the middle of a path and not
        // just at its end.
        std::wstring below = path + L"\\sub";
        std::wstring pattern = path + L"\\*";

        HANDLE h = CreateFileW(p, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ExpectRefused("CreateFile OPEN_EXISTING", h == INVALID_HANDLE_VALUE);
        // Closing an unexpected handle keeps one failure from causing sharing violations in the
        // calls that follow.
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        // These dispositions create or empty files, so following a link would leave a mark:
        // secret.txt emptied or new.txt created.
        for (DWORD disposition : {CREATE_ALWAYS, OPEN_ALWAYS, CREATE_NEW, TRUNCATE_EXISTING}) {
            h = CreateFileW(p, GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr);
            ExpectRefused("CreateFile writing", h == INVALID_HANDLE_VALUE);
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        }
        for (const wchar_t* mode : {L"rb", L"w", L"a+"}) {
            FILE* f = _wfopen(p, mode);
            ExpectRefused("_wfopen", f == nullptr);
            if (f) std::fclose(f);
        }
        // Deleting is refused for the link itself too, not only for its target.
        ExpectRefused("DeleteFile", !DeleteFileW(p));
        ExpectRefused("CreateDirectory", !CreateDirectoryW(p, nullptr));
        ExpectRefused("CreateDirectory below", !CreateDirectoryW(below.c_str(), nullptr));
        ExpectRefused("RemoveDirectory", !RemoveDirectoryW(p));
        WIN32_FIND_DATAW data;
        h = FindFirstFileW(p, &data);
        ExpectRefused("FindFirstFile", h == INVALID_HANDLE_VALUE);
        if (h != INVALID_HANDLE_VALUE) FindClose(h);
        h = FindFirstFileW(pattern.c_str(), &data);
        ExpectRefused("FindFirstFile pattern", h == INVALID_HANDLE_VALUE);
        if (h != INVALID_HANDLE_VALUE) FindClose(h);
        // Moves and copies take two paths, so each is tried with the bad path as source and as
        // destination. The other side is a plain path that would work, which leaves the bad one as
        // the reason for the refusal.
        ExpectRefused("MoveFile from", !MoveFileW(p, L"\\Temp\\moved.txt"));
        ExpectRefused("MoveFile to", !MoveFileW(L"\\Temp\\victim.txt", p));
        ExpectRefused("CopyFile from", !CopyFileW(p, L"\\Temp\\copied.txt", FALSE));
        ExpectRefused("CopyFile to", !CopyFileW(L"\\Temp\\victim.txt", p, FALSE));
        ExpectRefused("GetFileAttributes", GetFileAttributesW(p) == INVALID_FILE_ATTRIBUTES);
        ExpectRefused("SetFileAttributes", !SetFileAttributesW(p, FILE_ATTRIBUTE_READONLY));
        WIN32_FILE_ATTRIBUTE_DATA info;
        ExpectRefused("GetFileAttributesEx", !GetFileAttributesExW(p, GetFileExInfoStandard, &info));
    }
    // Checked once after the whole loop, so it covers the combined effect of every path and call.
    ExpectNothingChanged();
}

TEST_F(Confinement, ListingsLeaveLinksOut) {
    WIN32_FIND_DATAW data;
    std::set<std::wstring> names;
    HANDLE h = FindFirstFileW(L"\\*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // FindFirstFileW has already filled data with the first entry, so it is stored before
    // FindNextFileW overwrites it.
    do names.insert(data.cFileName);
    while (FindNextFileW(h, &data));
    FindClose(h);
    // An expected name must appear, or an empty listing would pass the checks for absent links.
    EXPECT_TRUE(names.count(L"Windows"));
    EXPECT_FALSE(names.count(L"out"));
    EXPECT_FALSE(names.count(L"in"));

    h = FindFirstFileW(L"\\Temp\\*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    names.clear();
    do names.insert(data.cFileName);
    while (FindNextFileW(h, &data));
    FindClose(h);
    EXPECT_TRUE(names.count(L"victim.txt"));
    EXPECT_FALSE(names.count(L"secret-link.txt"));
    EXPECT_FALSE(names.count(L"inside-link.txt"));
    EXPECT_FALSE(names.count(L"dangling"));
}

TEST_F(Confinement, TheRootItselfCannotBeOpenedRemovedOrMoved) {
    // Clears the last error so that a code left from set-up cannot satisfy the first check.
    SetLastError(0);
    EXPECT_EQ(CreateFileW(L"\\", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(RemoveDirectoryW(L"\\"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(DeleteFileW(L"/"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(MoveFileW(L"\\", L"\\Temp\\root"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The root is still a valid path to ask about: Resolve succeeds for it and sets isRoot, and
    // only the operations above are refused.
    EXPECT_EQ(GetFileAttributesW(L"\\"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(HostExists("Windows"));
}

}  // namespace
}  // namespace files_test
