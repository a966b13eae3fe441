// Calls on files and folders by path: attributes, delete, move, copy, folders.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "entry_info.h"
#include "handset/errors.h"
#include "handset/files.h"
#include "handset/host/files.h"
#include "handset/host/kernel.h"
#include "handset/host/root.h"
#include "handset/move_file.h"
#include "host_error.h"
#include "regular_file.h"
#include "resolver.h"
#include "sharing.h"

namespace hs::files {

namespace {

// Takes no lock, and drops the CePath along with its trailingSeparator. Operations that need
// either one call ParseCePath and Resolve themselves.
DWORD ParseAndResolve(const wchar_t* path, Resolved* at) {
    CePath ce;
    DWORD error = ParseCePath(path, Wildcards::kRefused, &ce);
    if (error != ERROR_SUCCESS) return error;
    return Resolve(ce, at);
}

// A descriptor of an existing entry for checking its marks or changing its mode; never follows a link.
DWORD OpenEntry(const Resolved& at, UniqueFd* fd) {
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer. With O_NOFOLLOW a link
    // in the last place makes the open fail.
    int opened =
        ::openat(at.folder.get(), at.entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0) return ErrorFromErrno(errno);
    // Handed over before the checks, so the caller's fd owns the descriptor on the error returns
    // below as well.
    fd->reset(opened);
    struct stat st {};
    if (::fstat(opened, &st) != 0) return ErrorFromErrno(errno);
    // The name may have come to mean something else since it was resolved; an entry of another
    // type is refused.
    if ((st.st_mode & S_IFMT) != (at.entry.st.st_mode & S_IFMT)) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// ERROR_SHARING_VIOLATION when the file is open; claim then holds it as being removed until the
// caller has deleted or moved it, so that no open can pass in between.
DWORD ClaimRemoval(const Resolved& at, UniqueFd* claim) {
    // Folders and other non-files are not claimed: this succeeds and leaves claim empty.
    if (!S_ISREG(at.entry.st.st_mode)) return ERROR_SUCCESS;
    DWORD error = OpenEntry(at, claim);
    if (error != ERROR_SUCCESS) return error;
    return ClaimForRemoval(claim->get());
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The path is parsed before the lock is taken, so malformed text costs other processes nothing.
// Resolving, checking and unlinking then happen under one lock, which keeps the answers of the
// checks valid among those that take it.
DWORD DeleteFileAt(const wchar_t* path) {
    CePath ce;
    DWORD error = ParseCePath(path, Wildcards::kRefused, &ce);
    if (error != ERROR_SUCCESS) return error;
    HandsetFilesLock lock;
    Resolved at;
    error = Resolve(ce, &at);
    if (error != ERROR_SUCCESS) return error;
    if (!at.entry.exists) return ERROR_FILE_NOT_FOUND;
    // Tested before the trailing separator: "\dir\" gives ERROR_ACCESS_DENIED, while "\file\" gets
    // as far as ERROR_INVALID_NAME.
    if (at.isRoot || S_ISDIR(at.entry.st.st_mode)) return ERROR_ACCESS_DENIED;
    if (ce.trailingSeparator) return ERROR_INVALID_NAME;
    if (IsReadOnlyMode(at.entry.st.st_mode)) return ERROR_ACCESS_DENIED;
    // Declared after the lock and so destroyed before it: the claim lasts past the unlink and ends
    // while the lock is still held.
    UniqueFd claim;
    error = ClaimRemoval(at, &claim);
    if (error != ERROR_SUCCESS) return error;
    if (::unlinkat(at.folder.get(), at.entry.name.c_str(), 0) != 0) return ErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

// With `replace`, an existing file under the new name goes in the same rename.
DWORD MoveAt(const wchar_t* from, const wchar_t* to, bool replace) {
    // Both paths are parsed before the lock and resolved under it. The source is looked up first,
    // so a missing source is reported even when the target is bad too. What stands at the target
    // then decides between a plain move, a change of spelling and a replacement.
    CePath source, target;
    DWORD error = ParseCePath(from, Wildcards::kRefused, &source);
    if (error != ERROR_SUCCESS) return error;
    error = ParseCePath(to, Wildcards::kRefused, &target);
    if (error != ERROR_SUCCESS) return error;
    // The claim on a file being replaced; it goes after the lock, so that the host frees the replaced
    // file's blocks (which can take a while for a large one) while the other processes go on.
    UniqueFd replaced;
    HandsetFilesLock lock;
    Resolved src, dst;
    error = Resolve(source, &src);
    if (error != ERROR_SUCCESS) return error;
    if (!src.entry.exists) return ERROR_FILE_NOT_FOUND;
    error = Resolve(target, &dst);
    if (error != ERROR_SUCCESS) return error;
    if (src.isRoot || dst.isRoot) return ERROR_ACCESS_DENIED;
    std::string newName = dst.entry.requested;
    bool replacing = false;
    if (dst.entry.exists) {
        // Device and inode together identify an entry, whatever spelling it was reached by.
        bool same = dst.entry.st.st_dev == src.entry.st.st_dev && dst.entry.st.st_ino == src.entry.st.st_ino;
        if (!same && !replace) return ERROR_ALREADY_EXISTS;
        // The entry already bears exactly the requested name, so there is nothing to rename.
        if (same && dst.entry.name == newName) return ERROR_SUCCESS;
        if (!same) {
            // Only a writable file may be replaced, and only by something that is not a folder.
            if (S_ISDIR(dst.entry.st.st_mode) || S_ISDIR(src.entry.st.st_mode) ||
                IsReadOnlyMode(dst.entry.st.st_mode))
                return ERROR_ACCESS_DENIED;
            if (target.trailingSeparator) return ERROR_INVALID_NAME;
            error = ClaimRemoval(dst, &replaced);
            if (error != ERROR_SUCCESS) return error;
            replacing = true;
            // If the host holds "Foo.txt" and the caller asks for "foo.txt", the rename goes over
            // "Foo.txt" and that spelling stays.
            newName = dst.entry.name;  // the host's spelling, or a second entry would stand beside it
        }
        // Otherwise the same entry under another spelling: a change of case only.
    }
    // The source is claimed as well, so a file that is still open cannot be moved. For a change of
    // case this is the only claim, as source and target are one entry.
    UniqueFd claim;
    error = ClaimRemoval(src, &claim);
    if (error != ERROR_SUCCESS) return error;
    // A replacement needs the plain rename, which swaps the target in one step. The other cases
    // use RENAME_NOREPLACE, so that a file appearing under the new name at the last moment is not
    // overwritten.
    int rc = replacing
                 ? ::renameat(src.folder.get(), src.entry.name.c_str(), dst.folder.get(), newName.c_str())
                 : ::renameat2(src.folder.get(), src.entry.name.c_str(), dst.folder.get(), newName.c_str(),
                               RENAME_NOREPLACE);
    // EINVAL also means moving a folder into itself. The second try then fails with EINVAL again
    // and is reported below as ERROR_ACCESS_DENIED.
    if (rc != 0 && !replacing && errno == EINVAL) {
        // A host file system without RENAME_NOREPLACE; the lock and the check above keep the target free.
        rc = ::renameat(src.folder.get(), src.entry.name.c_str(), dst.folder.get(), newName.c_str());
    }
    if (rc != 0) {
        if (errno == EEXIST || errno == ENOTEMPTY) return ERROR_ALREADY_EXISTS;
        if (errno == EINVAL) return ERROR_ACCESS_DENIED;  // a folder into itself
        return ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND);
    }
    return ERROR_SUCCESS;
}

// ERROR_SUCCESS means carry on, also when there is no routine or it asked for quiet. Cancel and
// stop both return ERROR_REQUEST_ABORTED; they differ only in keepTarget, by which CopyAt decides
// whether the partial target is deleted.
DWORD ReportProgress(LPPROGRESS_ROUTINE progress, LPVOID data, uint64_t total, uint64_t done, DWORD reason,
                     HANDLE source, HANDLE target, bool* quiet, bool* keepTarget) {
    if (!progress || *quiet) return ERROR_SUCCESS;
    LARGE_INTEGER size, copied;
    size.QuadPart = static_cast<LONGLONG>(total);
    copied.QuadPart = static_cast<LONGLONG>(done);
    // The file counts as a single stream, number 1, so the stream's size and progress are the same
    // as the file's.
    switch (progress(size, copied, size, copied, 1, reason, source, target, data)) {
        case PROGRESS_CANCEL:
            return ERROR_REQUEST_ABORTED;
        case PROGRESS_STOP:
            *keepTarget = true;
            return ERROR_REQUEST_ABORTED;
        case PROGRESS_QUIET:
            *quiet = true;
            return ERROR_SUCCESS;
        default:
            return ERROR_SUCCESS;
    }
}

// Moves up to one chunk at offset; 0 bytes at the end of the source. Host file systems that
// cannot copy between files themselves go through buffer.
DWORD CopyChunk(int from, int to, off_t* offset, size_t chunk, std::vector<char>* buffer, size_t* moved) {
    ssize_t n;
    do {
        // copy_file_range advances the offsets it is given, so it gets fresh copies on each try.
        // *offset moves only once the whole chunk has succeeded, and the descriptors' own
        // positions are not used.
        loff_t in = *offset, out = *offset;
        n = ::copy_file_range(from, &in, to, &out, chunk, 0);
    } while (n < 0 && errno == EINTR);
    // These errors mean the host cannot do this copy itself, so the same range is read and written
    // by hand. Other errors fall through to the check after this block.
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        buffer->resize(chunk);
        do n = ::pread(from, buffer->data(), chunk, *offset);
        while (n < 0 && errno == EINTR);
        // pwrite may take less than it was offered. If it takes 400000 of 1048576 bytes, the next
        // call starts at buffer + 400000 with 648576 left. At the end of the source n is 0 and
        // nothing is written.
        for (ssize_t written = 0; n > 0 && written < n;) {
            ssize_t w = ::pwrite(to, buffer->data() + written, n - written, *offset + written);
            if (w < 0 && errno != EINTR) return ErrorFromErrno(errno);
            if (w > 0) written += w;
        }
    }
    if (n < 0) return ErrorFromErrno(errno);
    *offset += n;
    *moved = static_cast<size_t>(n);
    return ERROR_SUCCESS;
}

// Opens both files through OpenCeFile, so sharing and access rules apply as for any other open. Of
// the flags only COPY_FILE_FAIL_IF_EXISTS has an effect. A copy that fails or is cancelled removes
// its target unless the progress routine answered PROGRESS_STOP.
DWORD CopyAt(const wchar_t* from, const wchar_t* to, LPPROGRESS_ROUTINE progress, LPVOID data, LPBOOL cancel,
             DWORD flags) {
    constexpr size_t kChunk = size_t(1) << 20;
    OpenedFile source;
    DWORD error = OpenCeFile(from, OpenRequest{GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING}, &source);
    if (error != ERROR_SUCCESS) return error;
    struct stat st {};
    // Taken before any reading, so the access time put on the copy is the one from before this
    // copy.
    if (::fstat(source.fd.get(), &st) != 0) return ErrorFromErrno(errno);
    OpenedFile target;
    DWORD disposition = (flags & COPY_FILE_FAIL_IF_EXISTS) ? CREATE_NEW : CREATE_ALWAYS;
    error = OpenCeFile(to, OpenRequest{GENERIC_WRITE, 0, disposition}, &target);
    if (error != ERROR_SUCCESS) return error;

    // The progress routine is given the platform's handles of both files.
    auto src = std::make_shared<RegularFile>(std::move(source));
    auto dst = std::make_shared<RegularFile>(std::move(target));
    HANDLE srcHandle = AddHandle(src);
    HANDLE dstHandle = AddHandle(dst);
    uint64_t total = static_cast<uint64_t>(st.st_size);
    bool quiet = false, keepTarget = false;
    // The first report comes before any data, with 0 bytes done, so the routine can cancel or go
    // quiet at once.
    error = ReportProgress(progress, data, total, 0, CALLBACK_STREAM_SWITCH, srcHandle, dstHandle, &quiet,
                           &keepTarget);
    off_t offset = 0;
    std::vector<char> buffer;
    // The end is found by a chunk of 0 bytes, not by total, which only feeds the reports. With
    // full chunks a 2.5 MiB file takes three copying rounds of 1, 1 and 0.5 MiB and a fourth that
    // moves nothing.
    while (error == ERROR_SUCCESS) {
        // Read again before each chunk, so the caller can set it from the progress routine or
        // another thread. It still works after PROGRESS_QUIET.
        if (cancel && *cancel) {
            error = ERROR_REQUEST_ABORTED;
            break;
        }
        size_t moved = 0;
        error = CopyChunk(src->fd(), dst->fd(), &offset, kChunk, &buffer, &moved);
        if (error != ERROR_SUCCESS || moved == 0) break;
        error = ReportProgress(progress, data, total, static_cast<uint64_t>(offset), CALLBACK_CHUNK_FINISHED,
                               srcHandle, dstHandle, &quiet, &keepTarget);
    }
    if (error == ERROR_SUCCESS) {
        // The copy carries the source's read-only state and times, as on the phone.
        timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(dst->fd(), times);
        // All three write bits go: a source of mode 0444 stays 0444, and 0464 becomes 0444. The
        // open descriptor keeps its write access, so this can come after the data.
        if (IsReadOnlyMode(st.st_mode)) ::fchmod(dst->fd(), st.st_mode & ~mode_t(0222) & 07777);
    }
    // Both handles and both references must be gone before DeleteFileAt, which refuses a file that
    // is still open with ERROR_SHARING_VIOLATION.
    RemoveHandle(srcHandle);
    RemoveHandle(dstHandle);
    src.reset();
    dst.reset();
    // The result of the delete is dropped, so the caller learns why the copy failed and not how
    // the clean-up went.
    if (error != ERROR_SUCCESS && !keepTarget) DeleteFileAt(to);
    return error;
}

DWORD CreateFolderAt(const wchar_t* path) {
    CePath ce;
    DWORD error = ParseCePath(path, Wildcards::kRefused, &ce);
    if (error != ERROR_SUCCESS) return error;
    HandsetFilesLock lock;  // two processes must not make the same folder in two spellings
    Resolved at;
    error = Resolve(ce, &at);
    if (error != ERROR_SUCCESS) return error;
    if (at.entry.exists) return ERROR_ALREADY_EXISTS;
    // Uses the caller's spelling, since no entry exists whose spelling could be kept. The
    // process's umask still reduces 0777.
    if (::mkdirat(at.folder.get(), at.entry.requested.c_str(), 0777) != 0) {
        return ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND);
    }
    return ERROR_SUCCESS;
}

DWORD RemoveFolderAt(const wchar_t* path) {
    Resolved at;
    DWORD error = ParseAndResolve(path, &at);
    if (error != ERROR_SUCCESS) return error;
    if (!at.entry.exists) return ERROR_FILE_NOT_FOUND;
    if (at.isRoot) return ERROR_ACCESS_DENIED;
    if (!S_ISDIR(at.entry.st.st_mode)) return ERROR_DIRECTORY;
    if (IsReadOnlyMode(at.entry.st.st_mode)) return ERROR_ACCESS_DENIED;
    // AT_REMOVEDIR removes only an empty folder; a folder with entries makes the call fail.
    if (::unlinkat(at.folder.get(), at.entry.name.c_str(), AT_REMOVEDIR) != 0) return ErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

DWORD InfoByPath(const wchar_t* path, EntryInfo* info) {
    Resolved at;
    DWORD error = ParseAndResolve(path, &at);
    if (error != ERROR_SUCCESS) return error;
    if (!at.entry.exists) return ERROR_FILE_NOT_FOUND;
    // The root has no name inside a parent folder, so it is described through its own descriptor.
    if (at.isRoot) return InfoOfFd(at.folder.get(), info);
    return InfoAt(at.folder.get(), at.entry.name.c_str(), info);
}

DWORD SetAttributesAt(const wchar_t* path, DWORD attributes) {
    // This value has every bit set, so it would otherwise pass as a request for read-only.
    if (attributes == INVALID_FILE_ATTRIBUTES) return ERROR_INVALID_PARAMETER;
    Resolved at;
    DWORD error = ParseAndResolve(path, &at);
    if (error != ERROR_SUCCESS) return error;
    if (!at.entry.exists) return ERROR_FILE_NOT_FOUND;
    if (at.isRoot) return ERROR_ACCESS_DENIED;
    UniqueFd fd;
    // The mode is changed through the descriptor that OpenEntry checked, not by name, so a name
    // that changes hands in between cannot redirect it.
    error = OpenEntry(at, &fd);
    if (error != ERROR_SUCCESS) return error;
    // Only the read-only state lives on the host; the other attributes are accepted and not kept.
    mode_t mode = at.entry.st.st_mode & 07777;
    // Read-only takes all three write bits away, but lifting it gives back only the owner's: 0664
    // becomes 0444 and then 0644.
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    if (::fchmod(fd.get(), mode) != 0) return ErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

}  // namespace

// On failure *hostPath is left as it was. error may be null, and is set to ERROR_SUCCESS on
// success.
bool ToHostPath(std::wstring_view cePath, std::string* hostPath, DWORD* error) {
    std::wstring path(cePath);
    Resolved at;
    // A view may hold a NUL, at which c_str() would end: "\a", NUL, "b" would quietly resolve as
    // "\a".
    DWORD why =
        path.find(L'\0') != std::wstring::npos ? ERROR_INVALID_NAME : ParseAndResolve(path.c_str(), &at);
    if (why != ERROR_SUCCESS) {
        if (error) *error = why;
        return false;
    }
    std::string host = RootPath("fs");
    // The path is built from the names Resolve recorded, not from the caller's text. The root adds
    // nothing and gives the "fs" folder itself.
    for (const auto& name : at.folderNames) host += "/" + name;
    if (!at.isRoot) host += "/" + at.entry.name;
    *hostPath = std::move(host);
    if (error) *error = ERROR_SUCCESS;
    return true;
}

}  // namespace hs::files

using namespace hs::files;

// The last error is set only on failure; success leaves it alone.
extern "C" DWORD GetFileAttributesW(LPCWSTR lpFileName) {
    EntryInfo info;
    DWORD error = InfoByPath(lpFileName, &info);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_FILE_ATTRIBUTES;
    }
    return info.attributes;
}

extern "C" BOOL GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                     LPVOID lpFileInformation) {
    // The level and the pointer are checked before the path, so a bad level on a missing file
    // gives ERROR_INVALID_PARAMETER.
    if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation) return Fail(ERROR_INVALID_PARAMETER);
    EntryInfo info;
    DWORD error = InfoByPath(lpFileName, &info);
    if (error != ERROR_SUCCESS) return Fail(error);
    auto* out = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation);
    out->dwFileAttributes = info.attributes;
    out->ftCreationTime = info.creation;
    out->ftLastAccessTime = info.lastAccess;
    out->ftLastWriteTime = info.lastWrite;
    out->nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
    out->nFileSizeLow = static_cast<DWORD>(info.size);
    return TRUE;
}

extern "C" BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
    hs::kernel::CheckTerminated();
    DWORD error = SetAttributesAt(lpFileName, dwFileAttributes);
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

extern "C" BOOL DeleteFileW(LPCWSTR lpFileName) {
    hs::kernel::CheckTerminated();
    DWORD error = DeleteFileAt(lpFileName);
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

extern "C" BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
    hs::kernel::CheckTerminated();
    DWORD error = MoveAt(lpExistingFileName, lpNewFileName, false);
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

extern "C" BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
    hs::kernel::CheckTerminated();
    // MOVEFILE_REPLACE_EXISTING is the one flag accepted; a call with another bit set is refused
    // before either path is looked at.
    if (dwFlags & ~DWORD{MOVEFILE_REPLACE_EXISTING}) return Fail(ERROR_INVALID_PARAMETER);
    DWORD error = MoveAt(lpExistingFileName, lpNewFileName, (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0);
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

extern "C" BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
    hs::kernel::CheckTerminated();
    // Without a routine and a cancel flag the copy runs to its end or to the first error.
    DWORD error = CopyAt(lpExistingFileName, lpNewFileName, nullptr, nullptr, nullptr,
                         bFailIfExists ? COPY_FILE_FAIL_IF_EXISTS : 0);
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

extern "C" BOOL CopyFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName,
                            LPPROGRESS_ROUTINE lpProgressRoutine, LPVOID lpData, LPBOOL pbCancel,
                            DWORD dwCopyFlags) {
    hs::kernel::CheckTerminated();
    DWORD error = CopyAt(lpExistingFileName, lpNewFileName, lpProgressRoutine, lpData, pbCancel, dwCopyFlags);
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

extern "C" BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    hs::kernel::CheckTerminated();
    DWORD error = CreateFolderAt(lpPathName);
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

extern "C" BOOL RemoveDirectoryW(LPCWSTR lpPathName) {
    hs::kernel::CheckTerminated();
    DWORD error = RemoveFolderAt(lpPathName);
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}
