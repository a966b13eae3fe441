// Folders, attributes, delete, move and copy by path.
#include <sys/stat.h>

#include <vector>

#include "files_fixture.h"
#include "handset/move_file.h"

namespace files_test {
namespace {

using Folders = FilesTest;
using MoveAndCopy = FilesTest;

DWORD Error() {
    return GetLastError();
}

TEST_F(Folders, CreateAndRemove) {
    // The outer folder has to be made first, as a missing parent is not created along the way;
    // removal below goes the other way round.
    EXPECT_TRUE(CreateDirectoryW(L"\\Temp\\New", nullptr));
    EXPECT_TRUE(CreateDirectoryW(L"\\Temp\\New\\Inner\\", nullptr));  // a trailing separator is fine
    EXPECT_TRUE(HostExists("Temp/New/Inner"));
    // Names are compared without case, so NEW collides with New.
    EXPECT_FALSE(CreateDirectoryW(L"\\Temp\\NEW", nullptr));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryW(L"\\Temp\\Missing\\Inner", nullptr));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // The root is there from the start and so counts as an existing folder.
    EXPECT_FALSE(CreateDirectoryW(L"\\", nullptr));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    WriteHost("Temp/file.txt", "x");
    // A file of that name blocks the folder just as another folder would.
    EXPECT_FALSE(CreateDirectoryW(L"\\Temp\\file.txt", nullptr));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    EXPECT_FALSE(RemoveDirectoryW(L"\\Temp\\New"));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    // An existing file gives ERROR_DIRECTORY, while a name that does not exist gives
    // ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(RemoveDirectoryW(L"\\Temp\\file.txt"));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_FALSE(RemoveDirectoryW(L"\\Temp\\Gone"));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(RemoveDirectoryW(L"\\temp\\new\\inner"));
    EXPECT_TRUE(RemoveDirectoryW(L"\\Temp\\New"));
    EXPECT_FALSE(HostExists("Temp/New"));
    EXPECT_TRUE(HostExists("Temp/file.txt"));
}

TEST_F(Folders, AttributesFromTheHost) {
    WriteHost("Temp/plain.txt", "x");
    EXPECT_EQ(GetFileAttributesW(L"\\Temp"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(L"\\Temp\\"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(L"\\Temp\\plain.txt"), FILE_ATTRIBUTE_ARCHIVE);
    ASSERT_TRUE(SetFileAttributesW(L"\\Temp\\plain.txt", FILE_ATTRIBUTE_READONLY));
    struct stat st {};
    ASSERT_EQ(::stat(Host("Temp/plain.txt").c_str(), &st), 0);
    // 0222 covers the write bits of owner, group and others; read-only clears all three on the
    // host.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_EQ(GetFileAttributesW(L"\\Temp\\plain.txt"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    // Leaving FILE_ATTRIBUTE_READONLY out of the new value is what makes the file writable again.
    ASSERT_TRUE(SetFileAttributesW(L"\\Temp\\plain.txt", FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesW(L"\\Temp\\plain.txt"), FILE_ATTRIBUTE_ARCHIVE);
    // This is the value GetFileAttributesW returns on failure, so handing on the result of a
    // failed query is refused and not taken as a set of attributes.
    EXPECT_FALSE(SetFileAttributesW(L"\\Temp\\plain.txt", INVALID_FILE_ATTRIBUTES));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // A missing last part is a missing file; a missing folder, or a file used as a folder, is a
    // missing path.
    EXPECT_EQ(GetFileAttributesW(L"\\Temp\\none.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesW(L"\\None\\none.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesW(L"\\Temp\\plain.txt\\below"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(SetFileAttributesW(L"\\Temp\\none.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Folders, DeleteFiles) {
    WriteHost("Temp/d.txt", "x");
    EXPECT_FALSE(DeleteFileW(L"\\Temp\\missing.txt"));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileW(L"\\Missing\\d.txt"));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // A folder is refused as access denied, not as missing, and must still be there at the end.
    EXPECT_FALSE(DeleteFileW(L"\\Temp"));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(DeleteFileW(L"\\TEMP\\D.TXT"));
    EXPECT_FALSE(HostExists("Temp/d.txt"));
    EXPECT_TRUE(HostExists("Temp"));
}

TEST_F(MoveAndCopy, MoveFilesAndFolders) {
    WriteHost("Temp/a.txt", "a");
    WriteHost("Temp/b.txt", "b");
    WriteHost("Temp/Dir/inner.txt", "inner");
    // Moves between two folders and gives the file a new name in the spelling the call used.
    ASSERT_TRUE(MoveFileW(L"\\Temp\\a.txt", L"\\My Documents\\Moved.txt"));
    EXPECT_EQ(ReadHost("My Documents/Moved.txt"), "a");
    EXPECT_FALSE(HostExists("Temp/a.txt"));

    // Without a replace flag a target that differs just in case counts as existing, and both files
    // keep their content.
    EXPECT_FALSE(MoveFileW(L"\\Temp\\b.txt", L"\\my documents\\moved.TXT"));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(ReadHost("Temp/b.txt"), "b");
    EXPECT_EQ(ReadHost("My Documents/Moved.txt"), "a");
    EXPECT_FALSE(MoveFileW(L"\\Temp\\none.txt", L"\\Temp\\c.txt"));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(MoveFileW(L"\\Temp\\b.txt", L"\\NoFolder\\c.txt"));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    // The source is found in another case, and the folder's contents go with it.
    ASSERT_TRUE(MoveFileW(L"\\temp\\dir", L"\\Temp\\Folder"));
    EXPECT_EQ(ReadHost("Temp/Folder/inner.txt"), "inner");
    // A folder cannot become its own descendant; the content check shows that the refused move
    // lost nothing.
    EXPECT_FALSE(MoveFileW(L"\\Temp\\Folder", L"\\Temp\\Folder\\Inside"));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadHost("Temp/Folder/inner.txt"), "inner");
}

TEST_F(MoveAndCopy, MovingOverAFileReplacesItInOneStep) {
    WriteHost("Temp/Swap/old.txt", "old");
    WriteHost("Temp/Swap/new.txt", "new");
    ASSERT_TRUE(MoveFileExW(L"\\Temp\\Swap\\new.txt", L"\\TEMP\\SWAP\\OLD.TXT", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(HostList("Temp/Swap"),
              (std::vector<std::string>{"old.txt"}));  // one entry, the host's spelling
    EXPECT_EQ(ReadHost("Temp/Swap/old.txt"), "new");
    // With no target in the way the replace flag changes nothing. The fresh.txt made here is the
    // occupied target of the table below.
    ASSERT_TRUE(MoveFileExW(L"\\Temp\\Swap\\old.txt", L"\\Temp\\fresh.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadHost("Temp/fresh.txt"), "new");

    WriteHost("Temp/src.txt", "src");
    WriteHost("Temp/readonly.txt", "kept");
    ASSERT_EQ(::chmod(Host("Temp/readonly.txt").c_str(), 0444), 0);
    WriteHost("Temp/Dir/inner.txt", "inner");
    // Sharing both reading and writing is still not enough to let another file replace this one
    // while the handle is open.
    HANDLE open = CreateFileW(L"\\Temp\\fresh.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    // The first two rows make the same move: without the flag the existing name stops it, with the
    // flag the open handle does. A read-only target, a folder as target and a folder as source are
    // denied even with the flag.
    struct Refused {
        const wchar_t* from;
        const wchar_t* to;
        DWORD flags;
        DWORD error;
    } refused[] = {
        {L"\\Temp\\src.txt", L"\\Temp\\fresh.txt", 0, ERROR_ALREADY_EXISTS},
        {L"\\Temp\\src.txt", L"\\Temp\\fresh.txt", MOVEFILE_REPLACE_EXISTING, ERROR_SHARING_VIOLATION},
        {L"\\Temp\\src.txt", L"\\Temp\\readonly.txt", MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED},
        {L"\\Temp\\src.txt", L"\\Temp\\Dir", MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED},
        {L"\\Temp\\Dir", L"\\Temp\\readonly.txt", MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED},
        {L"\\Temp\\src.txt", L"\\Temp\\other.txt", 0x2 /* copy allowed */, ERROR_INVALID_PARAMETER},
    };
    // A refused move leaves source and target as they were, so the rows can share src.txt and do
    // not depend on their order.
    for (const Refused& move : refused) {
        EXPECT_FALSE(MoveFileExW(move.from, move.to, move.flags)) << move.to;
        EXPECT_EQ(Error(), move.error) << move.to;
    }
    CloseHandle(open);
    EXPECT_EQ(ReadHost("Temp/src.txt"), "src");
    EXPECT_EQ(ReadHost("Temp/fresh.txt"), "new");
    EXPECT_EQ(ReadHost("Temp/readonly.txt"), "kept");
    EXPECT_EQ(ReadHost("Temp/Dir/inner.txt"), "inner");
}

TEST_F(MoveAndCopy, CopyFiles) {
    WriteHost("Temp/src.txt", "source");
    // A read-only source shows that copying needs no write access to it, and gives the copy a
    // state to carry over.
    ASSERT_EQ(::chmod(Host("Temp/src.txt").c_str(), 0444), 0);
    // TRUE means fail if the target exists; dst.txt does not, so the copy goes ahead.
    ASSERT_TRUE(CopyFileW(L"\\Temp\\src.txt", L"\\Temp\\dst.txt", TRUE));
    EXPECT_EQ(ReadHost("Temp/dst.txt"), "source");
    // The copy carries the read-only state and the last write time.
    EXPECT_EQ(GetFileAttributesW(L"\\Temp\\dst.txt"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    WIN32_FILE_ATTRIBUTE_DATA a{}, b{};
    GetFileAttributesExW(L"\\Temp\\src.txt", GetFileExInfoStandard, &a);
    GetFileAttributesExW(L"\\Temp\\dst.txt", GetFileExInfoStandard, &b);
    EXPECT_EQ(a.ftLastWriteTime.dwLowDateTime, b.ftLastWriteTime.dwLowDateTime);
    EXPECT_EQ(a.ftLastWriteTime.dwHighDateTime, b.ftLastWriteTime.dwHighDateTime);

    WriteHost("Temp/other.txt", "other");
    // FALSE allows overwriting, but dst.txt took over the read-only state from its source and is
    // protected by it.
    EXPECT_FALSE(CopyFileW(L"\\Temp\\other.txt", L"\\Temp\\DST.txt", FALSE));  // read-only target
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    WriteHost("Temp/w.txt", "writable");
    EXPECT_FALSE(CopyFileW(L"\\Temp\\other.txt", L"\\Temp\\w.txt", TRUE));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadHost("Temp/w.txt"), "writable");
    ASSERT_TRUE(CopyFileW(L"\\Temp\\other.txt", L"\\Temp\\w.txt", FALSE));
    EXPECT_EQ(ReadHost("Temp/w.txt"), "other");

    // A file copied onto itself is neither lost nor emptied.
    EXPECT_FALSE(CopyFileW(L"\\Temp\\w.txt", L"\\TEMP\\W.TXT", FALSE));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(ReadHost("Temp/w.txt"), "other");
    EXPECT_FALSE(CopyFileW(L"\\Temp\\none.txt", L"\\Temp\\x.txt", FALSE));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(HostExists("Temp/x.txt"));
}

// Links a test to its Progress callback through the data pointer: the callback fills in the log
// and returns answer, which a test sets beforehand to continue or cancel. A total of -1 means that
// the callback has not run.
struct ProgressLog {
    std::vector<DWORD> reasons;
    std::vector<LONGLONG> copied;
    LONGLONG total = -1;
    DWORD answer = PROGRESS_CONTINUE;
    HANDLE source = nullptr;
};

// Adds one entry to reasons and one to copied per call, so the two lists stay in step. It keeps
// the source handle's value, which the test uses after the copy to see that the handle was closed.
DWORD CALLBACK Progress(LARGE_INTEGER total, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER, DWORD,
                        DWORD reason, HANDLE source, HANDLE, LPVOID data) {
    auto* log = static_cast<ProgressLog*>(data);
    log->reasons.push_back(reason);
    log->copied.push_back(transferred.QuadPart);
    log->total = total.QuadPart;
    log->source = source;
    return log->answer;
}

TEST_F(MoveAndCopy, CopyWithProgressAndCancel) {
    std::string big(3 << 20, 'z');
    WriteHost("Temp/big.bin", big);
    ProgressLog log;
    ASSERT_TRUE(CopyFileExW(L"\\Temp\\big.bin", L"\\Temp\\copy.bin", Progress, &log, nullptr, 0));
    EXPECT_EQ(log.total, static_cast<LONGLONG>(big.size()));
    // At least the opening stream switch and one finished chunk. The number of chunks is left
    // open, so the chunk size can change without breaking the test.
    ASSERT_GE(log.reasons.size(), 2u);
    EXPECT_EQ(log.reasons.front(), CALLBACK_STREAM_SWITCH);
    EXPECT_EQ(log.reasons.back(), CALLBACK_CHUNK_FINISHED);
    // The last report must account for the whole 3 MiB, 3,145,728 bytes.
    EXPECT_EQ(log.copied.back(), static_cast<LONGLONG>(big.size()));
    EXPECT_EQ(ReadHost("Temp/copy.bin"), big);
    EXPECT_EQ(GetFileSize(log.source, nullptr), INVALID_FILE_SIZE);  // the copy's handles are closed

    ProgressLog cancel;
    // The same answer goes back from the first report on, so the copy stops there, and the
    // unfinished target must not remain.
    cancel.answer = PROGRESS_CANCEL;
    EXPECT_FALSE(CopyFileExW(L"\\Temp\\big.bin", L"\\Temp\\cancelled.bin", Progress, &cancel, nullptr, 0));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_REQUEST_ABORTED));
    EXPECT_FALSE(HostExists("Temp/cancelled.bin"));

    // Set before the call and used without a callback, so the flag alone has to stop the copy.
    BOOL stop = TRUE;
    EXPECT_FALSE(CopyFileExW(L"\\Temp\\big.bin", L"\\Temp\\stopped.bin", nullptr, nullptr, &stop, 0));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_REQUEST_ABORTED));
    EXPECT_FALSE(HostExists("Temp/stopped.bin"));
    // Relies on copy.bin from the first copy of this test still being there.
    EXPECT_FALSE(CopyFileExW(L"\\Temp\\big.bin", L"\\Temp\\copy.bin", nullptr, nullptr, nullptr,
                             COPY_FILE_FAIL_IF_EXISTS));
    EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_FILE_EXISTS));
}

}  // namespace
}  // namespace files_test
