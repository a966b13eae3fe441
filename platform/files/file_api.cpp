// CreateFileW and the calls on file handles.
#include <cstdint>

#include "devices.h"
#include "handset/errors.h"
#include "handset/files.h"
#include "handset/host/files.h"
#include "handset/host/kernel.h"
#include "regular_file.h"

namespace hs::files {

// These base versions answer for a kind of object that does not override them, so an unsupported
// call fails with ERROR_INVALID_FUNCTION. Read and Write also clear the count, which the callers
// below pass on even after a failure.
DWORD FileObject::Read(void*, DWORD, DWORD* done) {
    *done = 0;
    return ERROR_INVALID_FUNCTION;
}
DWORD FileObject::Write(const void*, DWORD, DWORD* done) {
    *done = 0;
    return ERROR_INVALID_FUNCTION;
}
DWORD FileObject::Seek(int64_t, DWORD, uint64_t*) {
    return ERROR_INVALID_FUNCTION;
}
DWORD FileObject::GetSize(uint64_t*) {
    return ERROR_INVALID_FUNCTION;
}
DWORD FileObject::SetEnd() {
    return ERROR_INVALID_FUNCTION;
}
DWORD FileObject::Flush() {
    return ERROR_INVALID_FUNCTION;
}
DWORD FileObject::GetTimes(FILETIME*, FILETIME*, FILETIME*) {
    return ERROR_INVALID_FUNCTION;
}
DWORD FileObject::SetTimes(const FILETIME*, const FILETIME*, const FILETIME*) {
    return ERROR_INVALID_FUNCTION;
}
DWORD FileObject::GetInformation(BY_HANDLE_FILE_INFORMATION*) {
    return ERROR_INVALID_FUNCTION;
}

}  // namespace hs::files

namespace {

using hs::files::FileObject;

// The returned shared_ptr keeps the object alive for the whole call, even if another thread closes
// the handle meanwhile. On null the last error is already set, so callers just return their
// failure value.
std::shared_ptr<FileObject> FileOf(HANDLE handle) {
    auto file = hs::LookupHandleAs<FileObject>(handle);
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

// Success leaves the last error as it was, as the platform's calls do.
BOOL Result(DWORD error) {
    if (error == ERROR_SUCCESS) return TRUE;
    SetLastError(error);
    return FALSE;
}

}  // namespace

// A device name goes to the registered openers, everything else to OpenCeFile; either way the
// resulting object is put in the handle table. The security attributes and the template handle are
// ignored.
extern "C" HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                              LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                              HANDLE) {
    hs::kernel::CheckTerminated();
    std::wstring device;
    // The null test must come first, because a string_view cannot be built from null. A null name
    // goes on to OpenCeFile.
    if (lpFileName && hs::files::IsDeviceName(lpFileName, &device)) {
        hs::files::DeviceOpenRequest request{device, dwDesiredAccess, dwShareMode, dwCreationDisposition,
                                             dwFlagsAndAttributes};
        DWORD error = ERROR_FILE_NOT_FOUND;
        auto object = hs::files::OpenDevice(request, &error);
        if (!object) {
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        SetLastError(ERROR_SUCCESS);
        return hs::AddHandle(std::move(object));
    }

    hs::files::OpenRequest request{dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes};
    hs::files::OpenedFile opened;
    DWORD error = hs::files::OpenCeFile(lpFileName, request, &opened);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    // Read before opened is moved from, and set only after AddHandle, so that nothing done in
    // between can change what the caller sees. A successful open can thus still report a last
    // error other than ERROR_SUCCESS.
    DWORD lastError = opened.lastError;
    // Asked for only when the file is open for writing and the caller promised sequential access.
    // It has to be set before the move into RegularFile.
    opened.writeBehind = opened.write && (dwFlagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN);
    HANDLE handle = hs::AddHandle(std::make_shared<hs::files::RegularFile>(std::move(opened)));
    SetLastError(lastError);
    return handle;
}

extern "C" BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                         LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
    // Cleared before any check, so the caller reads 0 after a bad handle or a bad argument too.
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    // Overlapped reads are refused. A null buffer is accepted only together with a length of 0.
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToRead)) return Result(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    DWORD error = file->Read(lpBuffer, nNumberOfBytesToRead, &done);
    // Stored before the error is looked at, so a read that fails part way still reports the bytes
    // it delivered.
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
    return Result(error);
}

extern "C" BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                          LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
    hs::kernel::CheckTerminated();
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    // The handle is looked up first, so a bad handle with a null buffer gives
    // ERROR_INVALID_HANDLE, not ERROR_INVALID_PARAMETER.
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToWrite)) return Result(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    DWORD error = file->Write(lpBuffer, nNumberOfBytesToWrite, &done);
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
    return Result(error);
}

// Moves first and checks the result afterwards, because only the object knows the current position
// and the end. A move that turns out not to be expressible is undone.
extern "C" DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                DWORD dwMoveMethod) {
    auto file = FileOf(hFile);
    if (!file) return INVALID_SET_FILE_POINTER;
    if (dwMoveMethod > FILE_END) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // With a high part, both halves form one signed 64-bit distance: high 1 and low 0 move by
    // 0x100000000, high -1 and low -1 by -1. The low half goes through uint32_t, since its sign
    // bit would otherwise fill the high half. Without a high part the low value is signed by
    // itself, so -1 moves back one byte.
    int64_t distance = lpDistanceToMoveHigh
                           ? static_cast<int64_t>(
                                 (static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                 static_cast<uint32_t>(lDistanceToMove))
                           : lDistanceToMove;
    uint64_t before = 0;
    // A seek by 0 from the current position only asks where the pointer is, for the undo below. It
    // is not needed with a high part, which can express the new position.
    if (!lpDistanceToMoveHigh && file->Seek(0, FILE_CURRENT, &before) != ERROR_SUCCESS) before = 0;
    uint64_t position = 0;
    DWORD error = file->Seek(distance, dwMoveMethod, &position);
    // Position 0x100000005 would come back as 5 and look like a real place near the start.
    if (error == ERROR_SUCCESS && !lpDistanceToMoveHigh && position > 0xFFFFFFFFull) {
        // Without the high part the new position must fit 32 bits; the pointer stays where it was.
        file->Seek(static_cast<int64_t>(before), FILE_BEGIN, &position);
        error = ERROR_INVALID_PARAMETER;
    }
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_SET_FILE_POINTER;
    }
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(position >> 32);
    SetLastError(ERROR_SUCCESS);  // a low part of 0xFFFFFFFF is told from failure by this
    return static_cast<DWORD>(position);
}

// A size of 5 GiB is 0x140000000: the high part is 1 and the return value 0x40000000. Without
// lpFileSizeHigh the upper half is dropped without an error.
extern "C" DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    auto file = FileOf(hFile);
    if (!file) return INVALID_FILE_SIZE;
    uint64_t size = 0;
    DWORD error = file->GetSize(&size);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_FILE_SIZE;
    }
    if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    // A file whose low half is 0xFFFFFFFF returns the same value as INVALID_FILE_SIZE; the cleared
    // last error tells the two apart.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

extern "C" BOOL SetEndOfFile(HANDLE hFile) {
    hs::kernel::CheckTerminated();
    auto file = FileOf(hFile);
    return file ? Result(file->SetEnd()) : FALSE;
}

extern "C" BOOL FlushFileBuffers(HANDLE hFile) {
    hs::kernel::CheckTerminated();
    auto file = FileOf(hFile);
    return file ? Result(file->Flush()) : FALSE;
}

extern "C" BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                            LPFILETIME lpLastWriteTime) {
    auto file = FileOf(hFile);
    // Null time pointers are handed on as they are, so each GetTimes and SetTimes has to cope with
    // them.
    return file ? Result(file->GetTimes(lpCreationTime, lpLastAccessTime, lpLastWriteTime)) : FALSE;
}

extern "C" BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                            const FILETIME* lpLastWriteTime) {
    hs::kernel::CheckTerminated();
    auto file = FileOf(hFile);
    return file ? Result(file->SetTimes(lpCreationTime, lpLastAccessTime, lpLastWriteTime)) : FALSE;
}

extern "C" BOOL GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) {
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    if (!lpFileInformation) return Result(ERROR_INVALID_PARAMETER);
    return Result(file->GetInformation(lpFileInformation));
}
