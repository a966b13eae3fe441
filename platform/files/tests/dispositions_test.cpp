// CreateFileW's dispositions and what GetLastError says after them; the calls on file handles.
#include <sys/stat.h>

#include <string>

#include "files_fixture.h"
#include "handset/host/filetime.h"

namespace files_test {
namespace {

using Dispositions = FilesTest;
using FileHandles = FilesTest;

// Put into the last error before a call, so that a value the call set can be told from one it left
// alone. A successful open must replace it with ERROR_SUCCESS.
constexpr DWORD kUntouched = 0xDEAD;

// Runs the five dispositions against a present and an absent file and checks the handle, the last
// error and what is left on the host.
TEST_F(Dispositions, EachDispositionOnExistingAndMissingFiles) {
    struct Case {
        DWORD disposition;
        bool exists;
        bool opens;
        DWORD error;
        const char* contentAfter;  // nullptr: no file
    };
    // CREATE_ALWAYS and OPEN_ALWAYS open an existing file and still report ERROR_ALREADY_EXISTS;
    // that is how a caller learns whether the file was there before. The content column tells them
    // apart: the first empties "old", the second keeps it.
    const Case kCases[] = {
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE("disposition " + std::to_string(c.disposition) + (c.exists ? " existing" : " missing"));
        ::unlink(Host("Temp/f.txt").c_str());
        if (c.exists) WriteHost("Temp/f.txt", "old");
        SetLastError(kUntouched);
        HANDLE h = CreateFileW(L"\\Temp\\f.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        // Read before CloseHandle and the host helpers run, since a later call may change the last
        // error.
        EXPECT_EQ(GetLastError(), c.error);
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        }
        // Also catches a failed open that leaves an empty file behind, as OPEN_EXISTING on a
        // missing file must not.
        EXPECT_EQ(HostExists("Temp/f.txt"), c.contentAfter != nullptr);
        if (c.contentAfter) {
            EXPECT_EQ(ReadHost("Temp/f.txt"), c.contentAfter);
        }

        // A missing folder is a missing path whatever the disposition.
        SetLastError(kUntouched);
        EXPECT_EQ(CreateFileW(L"\\NoSuch\\f.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition, 0,
                              nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    }
}

TEST_F(Dispositions, RequestsThatCannotBeMetChangeNothing) {
    WriteHost("Temp/f.txt", "keep");
    // Dropping the host's write bits is what makes the file read-only for CreateFileW, which the
    // two access-denied rows on this file rely on.
    ASSERT_EQ(::chmod(Host("Temp/f.txt").c_str(), 0444), 0);
    struct Case {
        const wchar_t* path;
        DWORD access;
        DWORD disposition;
        DWORD error;
    };
    // Dispositions run from 1 to 5, so 0 and 6 are the nearest values outside. TRUNCATE_EXISTING
    // without GENERIC_WRITE is a bad parameter even though the file is read-only too.
    // CREATE_ALWAYS asks just to read, but it would empty the file, so the read-only state refuses
    // it.
    const Case kCases[] = {
        {L"\\Temp\\f.txt", GENERIC_READ, 0, ERROR_INVALID_PARAMETER},
        {L"\\Temp\\f.txt", GENERIC_READ, 6, ERROR_INVALID_PARAMETER},
        {L"\\Temp\\f.txt", GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
        {L"\\Temp\\f.txt", GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED},  // read-only
        {L"\\Temp\\f.txt", GENERIC_READ, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {L"\\Temp", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},  // a folder
        {L"\\Temp\\f.txt\\", GENERIC_READ, OPEN_EXISTING, ERROR_INVALID_NAME},
    };
    for (const Case& c : kCases) {
        SetLastError(kUntouched);
        EXPECT_EQ(CreateFileW(c.path, c.access, 0, nullptr, c.disposition, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error) << c.disposition;
    }
    EXPECT_EQ(ReadHost("Temp/f.txt"), "keep");
    // A read-only file still opens for reading. Share mode 0 asks for the file alone, so a refused
    // call that had kept its hold on the file would show here.
    HANDLE h = CreateFileW(L"\\Temp\\f.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

TEST_F(Dispositions, ANewFileCanBeMadeReadOnly) {
    // The attribute takes effect for later calls; the handle that creates the file keeps the write
    // access it asked for.
    HANDLE h = CreateFileW(L"\\Temp\\ro.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    EXPECT_TRUE(WriteFile(h, "abc", 3, &wrote, nullptr));  // the creating handle still writes
    CloseHandle(h);
    // The archive attribute is reported although the create call asked for read-only alone.
    EXPECT_EQ(GetFileAttributesW(L"\\Temp\\ro.txt"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(DeleteFileW(L"\\Temp\\ro.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Setting FILE_ATTRIBUTE_NORMAL clears read-only, but the file then reads back as archive, not
    // as normal. The delete that was refused above now goes through.
    EXPECT_TRUE(SetFileAttributesW(L"\\Temp\\ro.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(L"\\Temp\\ro.txt"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_TRUE(DeleteFileW(L"\\Temp\\ro.txt"));
}

// Starts from an empty file whatever was there before. Share mode 0 keeps the file to this handle,
// so close it before opening the same path again.
HANDLE OpenRw(const wchar_t* path) {
    return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
}

TEST_F(FileHandles, ReadWriteAndThePointer) {
    HANDLE h = OpenRw(L"\\Temp\\p.bin");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &done, nullptr));
    EXPECT_EQ(done, 10u);
    // The write left the pointer at 10. Going to 4 and then back 2 gives 2, so the three bytes
    // read next are "234" and the pointer ends at 5.
    EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_CURRENT), 2u);
    char buffer[16] = {};
    ASSERT_TRUE(ReadFile(h, buffer, 3, &done, nullptr));
    // ReadFile does not terminate the text, so the length has to come from done.
    EXPECT_EQ(std::string(buffer, done), "234");
    // One before the end of ten bytes is 9. The next read asks for 16 bytes and succeeds with the
    // single byte that is left.
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_END), 9u);
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "9");
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &done, nullptr));  // the end: success with nothing
    EXPECT_EQ(done, 0u);

    // Before the start: refused, and the pointer stays.
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    // Moving by 0 from the current position is the way to ask where the pointer is; 10 shows that
    // the refused move to -10 changed nothing.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);
    // The move methods are 0 to 2, so 3 is the first invalid one.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, 3), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // The high part reaches past 4 GiB; the end of the file follows the pointer both ways.
    LONG high = 1;
    // High 1 and low 0x10 make 0x100000010, 16 bytes past 4 GiB. The low half is the return value
    // and the high half comes back through the pointer.
    EXPECT_EQ(SetFilePointer(h, 0x10, &high, FILE_BEGIN), 0x10u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(high, 1);
    // Grows the ten-byte file to the pointer without writing any data.
    ASSERT_TRUE(SetEndOfFile(h));
    DWORD sizeHigh = 0;
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 0x10u);
    EXPECT_EQ(sizeHigh, 1u);
    // A position that does not fit without the high part is refused and leaves the pointer.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    high = 0;
    // The high part is both input and output: it goes in as 0, for a distance of 0, and comes back
    // as the upper half of the position.
    EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_CURRENT), 0x10u);
    EXPECT_EQ(high, 1);
    high = -1;  // a negative 64-bit distance
    // High -1 with the low half of -17 is the 64-bit distance -17, and 0x100000010 - 0x11 is
    // 0xFFFFFFFF. That is a real position but equals INVALID_SET_FILE_POINTER, so the last error
    // has to be ERROR_SUCCESS for a caller to tell the two apart.
    EXPECT_EQ(SetFilePointer(h, -(0x10 + 1), &high, FILE_CURRENT), 0xFFFFFFFFu);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(high, 0);
    // Cuts the file back to its first three bytes, the "012" that the host sees at the end.
    EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_BEGIN), 3u);
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 3u);
    EXPECT_EQ(sizeHigh, 0u);
    EXPECT_TRUE(FlushFileBuffers(h));
    CloseHandle(h);
    EXPECT_EQ(ReadHost("Temp/p.bin"), "012");
}

// A sequential handle hands what it wrote to the disk as it goes; every byte stays as written,
// a seek back included.
TEST_F(FileHandles, ASequentialWriterKeepsEveryByte) {
    HANDLE h = CreateFileW(L"\\Temp\\seq.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::string expected;
    // Stops at the first size of at least 3 MiB + 100 bytes: 787 pieces, 3,148,000 bytes. Pieces
    // of 4000 do not divide a MiB evenly, so some straddle the MiB boundaries, and the changing
    // letter shows up a lost or swapped piece.
    for (int i = 0; expected.size() < (3u << 20) + 100; ++i) {
        std::string piece(4000, static_cast<char>('a' + i % 26));
        DWORD done = 0;
        ASSERT_TRUE(WriteFile(h, piece.data(), static_cast<DWORD>(piece.size()), &done, nullptr));
        ASSERT_EQ(done, piece.size());
        expected += piece;
    }
    // The 20 bytes written here start 10 before the 1 MiB mark and end 10 after it. They overwrite
    // in place, so the file's length does not change.
    ASSERT_EQ(SetFilePointer(h, (1 << 20) - 10, nullptr, FILE_BEGIN), DWORD{(1 << 20) - 10});
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, "01234567890123456789", 20, &done, nullptr));
    expected.replace((1 << 20) - 10, 20, "01234567890123456789");
    EXPECT_TRUE(FlushFileBuffers(h));
    CloseHandle(h);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 3 MB.
    EXPECT_TRUE(ReadHost("Temp/seq.bin") == expected);
}

TEST_F(FileHandles, AccessIsCheckedPerHandle) {
    WriteHost("Temp/a.txt", "abc");
    // Both opens share reading and writing, which lets the two handles exist side by side.
    HANDLE reader = CreateFileW(L"\\Temp\\a.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    HANDLE writer = CreateFileW(L"\\Temp\\a.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    char buffer[4];
    // Starts at a value other than 0, so the check below proves that the refused write set the
    // count.
    DWORD done = 7;
    EXPECT_FALSE(WriteFile(reader, "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(SetEndOfFile(reader));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(ReadFile(writer, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The reader may read, so the refusal here comes from the OVERLAPPED argument alone.
    OVERLAPPED overlapped{};
    EXPECT_FALSE(ReadFile(reader, buffer, sizeof buffer, &done, &overlapped));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Each handle has its own pointer.
    EXPECT_TRUE(WriteFile(writer, "XY", 2, &done, nullptr));
    // The writer's two bytes moved its own pointer, not the reader's, which still reads from 0.
    // The read also sees the new bytes before the writer is closed.
    EXPECT_TRUE(ReadFile(reader, buffer, 3, &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "XYc");
    CloseHandle(reader);
    CloseHandle(writer);
}

// File calls must refuse find handles and find calls must refuse file handles, in both cases
// without harming the handle.
TEST_F(FileHandles, HandlesOfOtherKindsOrClosedOnesAreRefused) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(L"\\*", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    HANDLE file = OpenRw(L"\\Temp\\h.txt");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[4];
    DWORD done;
    // No handle, the failure value of CreateFileW, and a live handle of the wrong kind.
    for (HANDLE bad : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, find}) {
        SetLastError(0);
        EXPECT_FALSE(ReadFile(bad, buffer, sizeof buffer, &done, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(GetFileSize(bad, nullptr), INVALID_FILE_SIZE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    EXPECT_FALSE(FindClose(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FindNextFileW(file, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(FindClose(find));
    // Succeeds because the refused FindClose above left the file open.
    EXPECT_TRUE(CloseHandle(file));
    // Nothing is opened between the two closes, so the old value cannot have passed to a new
    // handle.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_FALSE(WriteFile(file, "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FileHandles, TimesAndInformation) {
    HANDLE h = OpenRw(L"\\Temp\\t.txt");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD done;
    WriteFile(h, "12345", 5, &done, nullptr);
    // 2009-06-01 12:00:00 UTC.
    FILETIME written = hs::FileTimeFromUnixNs(1243857600LL * 1000000000LL);
    // 100 seconds after the write time, so that swapped fields would be noticed.
    FILETIME accessed = hs::FileTimeFromUnixNs(1243857700LL * 1000000000LL);
    // The parameters run creation, access, write; the null leaves creation time alone. This comes
    // after WriteFile, because a later write would move the last write time again.
    ASSERT_TRUE(SetFileTime(h, nullptr, &accessed, &written));
    FILETIME c{}, a{}, w{};
    ASSERT_TRUE(GetFileTime(h, &c, &a, &w));
    EXPECT_EQ(hs::TicksFromFileTime(w), hs::TicksFromFileTime(written));
    EXPECT_EQ(hs::TicksFromFileTime(a), hs::TicksFromFileTime(accessed));
    // The test does not choose the creation time, so it can check just that there is one.
    EXPECT_NE(hs::TicksFromFileTime(c), 0u);
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    EXPECT_EQ(info.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(info.nFileSizeLow, 5u);
    EXPECT_EQ(info.nFileSizeHigh, 0u);
    EXPECT_EQ(info.nNumberOfLinks, 1u);
    EXPECT_EQ(hs::TicksFromFileTime(info.ftLastWriteTime), hs::TicksFromFileTime(written));
    EXPECT_FALSE(GetFileInformationByHandle(h, nullptr));
    CloseHandle(h);

    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Looks the closed file up by path in another case; size and write time have to match what the
    // handle reported.
    ASSERT_TRUE(GetFileAttributesExW(L"\\TEMP\\T.TXT", GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(hs::TicksFromFileTime(data.ftLastWriteTime), hs::TicksFromFileTime(written));
    // GetFileExMaxInfoLevel marks the end of the enumeration and is no level to ask for.
    EXPECT_FALSE(GetFileAttributesExW(L"\\Temp\\t.txt", GetFileExMaxInfoLevel, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // Setting times needs a handle that writes.
    h = CreateFileW(L"\\Temp\\t.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(SetFileTime(h, nullptr, nullptr, &written));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(h);
}

}  // namespace
}  // namespace files_test
