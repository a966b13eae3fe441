/*
 * Turns a numeric error code into fixed English text by a binary search over one table built at
 * compile time. SystemMessageText first reduces a wrapped Win32 HRESULT to its plain code, then
 * looks for an exact match and hands back a pointer to that row's text, or null. The search relies
 * on strictly rising codes, which a compile-time check enforces, so a misplaced row stops the
 * build instead of making lookups miss. The table is never written at run time, so calls from
 * several threads need no lock.
 */
#include "system_messages.h"

#include <algorithm>
#include <iterator>

#include "handset/errors.h"

namespace hs::modules {

namespace {
// One row of the table. Both members can be constant expressions, which lets the array be
// constexpr and lets Sorted read it during compilation.
struct Message {
    // Unsigned, so HRESULTs with the top bit set rank above the plain codes and belong at the end:
    // E_NOTIMPL, 0x80004001, follows ERROR_INVALID_TIME. Compared as signed numbers they would be
    // negative and break the order.
    DWORD id;
    // A string literal, which lives as long as the process: callers may keep the pointer but must
    // not free it or write through it. Inserts such as %1 are left unexpanded for whoever formats
    // the message.
    const wchar_t* text;
};

// The system's own texts for the codes of handset/errors.h, sorted by code.
constexpr Message kMessages[] = {
    {ERROR_SUCCESS, L"The operation completed successfully.\r\n"},
    {ERROR_INVALID_FUNCTION, L"Incorrect function.\r\n"},
    {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, L"The system cannot find the path specified.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, L"The system cannot open the file.\r\n"},
    {ERROR_ACCESS_DENIED, L"Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, L"The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, L"Not enough storage is available to process this command.\r\n"},
    {ERROR_INVALID_DATA, L"The data is invalid.\r\n"},
    {ERROR_OUTOFMEMORY, L"Not enough storage is available to complete this operation.\r\n"},
    {ERROR_INVALID_DRIVE, L"The system cannot find the drive specified.\r\n"},
    {ERROR_NO_MORE_FILES, L"There are no more files.\r\n"},
    {ERROR_WRITE_PROTECT, L"The media is write protected.\r\n"},
    {ERROR_NOT_READY, L"The device is not ready.\r\n"},
    {ERROR_BAD_LENGTH, L"The program issued a command but the command length is incorrect.\r\n"},
    {ERROR_WRITE_FAULT, L"The system cannot write to the specified device.\r\n"},
    {ERROR_READ_FAULT, L"The system cannot read from the specified device.\r\n"},
    {ERROR_GEN_FAILURE, L"A device attached to the system is not functioning.\r\n"},
    {ERROR_SHARING_VIOLATION,
     L"The process cannot access the file because it is being used by another process.\r\n"},
    {ERROR_LOCK_VIOLATION,
     L"The process cannot access the file because another process has locked a portion of the file.\r\n"},
    {ERROR_HANDLE_EOF, L"Reached the end of the file.\r\n"},
    {ERROR_HANDLE_DISK_FULL, L"The disk is full.\r\n"},
    {ERROR_NOT_SUPPORTED, L"The request is not supported.\r\n"},
    {ERROR_FILE_EXISTS, L"The file exists.\r\n"},
    {ERROR_CANNOT_MAKE, L"The directory or file cannot be created.\r\n"},
    {ERROR_INVALID_PARAMETER, L"The parameter is incorrect.\r\n"},
    {ERROR_BROKEN_PIPE, L"The pipe has been ended.\r\n"},
    {ERROR_OPEN_FAILED, L"The system cannot open the device or file specified.\r\n"},
    {ERROR_BUFFER_OVERFLOW, L"The file name is too long.\r\n"},
    {ERROR_DISK_FULL, L"There is not enough space on the disk.\r\n"},
    {ERROR_CALL_NOT_IMPLEMENTED, L"This function is not supported on this system.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, L"The data area passed to a system call is too small.\r\n"},
    {ERROR_INVALID_NAME, L"The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {ERROR_MOD_NOT_FOUND, L"The specified module could not be found.\r\n"},
    {ERROR_PROC_NOT_FOUND, L"The specified procedure could not be found.\r\n"},
    {ERROR_DIR_NOT_EMPTY, L"The directory is not empty.\r\n"},
    {ERROR_BAD_PATHNAME, L"The specified path is invalid.\r\n"},
    {ERROR_BUSY, L"The requested resource is in use.\r\n"},
    {ERROR_ALREADY_EXISTS, L"Cannot create a file when that file already exists.\r\n"},
    {ERROR_BAD_EXE_FORMAT, L"%1 is not a valid Win32 application.\r\n"},
    {ERROR_ENVVAR_NOT_FOUND, L"The system could not find the environment option that was entered.\r\n"},
    {ERROR_FILENAME_EXCED_RANGE, L"The filename or extension is too long.\r\n"},
    {ERROR_BAD_PIPE, L"The pipe state is invalid.\r\n"},
    {ERROR_MORE_DATA, L"More data is available.\r\n"},
    {WAIT_TIMEOUT, L"The wait operation timed out.\r\n"},
    {ERROR_NO_MORE_ITEMS, L"No more data is available.\r\n"},
    {ERROR_DIRECTORY, L"The directory name is invalid.\r\n"},
    {ERROR_NOT_OWNER, L"Attempt to release mutex not owned by caller.\r\n"},
    {ERROR_TOO_MANY_POSTS, L"Too many posts were made to a semaphore.\r\n"},
    {ERROR_PARTIAL_COPY,
     L"Only part of a ReadProcessMemory or WriteProcessMemory request was completed.\r\n"},
    {ERROR_MR_MID_NOT_FOUND,
     L"The system cannot find message text for message number 0x%1 in the message file for %2.\r\n"},
    {ERROR_INVALID_ADDRESS, L"Attempt to access invalid address.\r\n"},
    {ERROR_ARITHMETIC_OVERFLOW, L"Arithmetic result exceeded 32 bits.\r\n"},
    {ERROR_OPERATION_ABORTED,
     L"The I/O operation has been aborted because of either a thread exit or an application request.\r\n"},
    {ERROR_IO_PENDING, L"Overlapped I/O operation is in progress.\r\n"},
    {ERROR_NOACCESS, L"Invalid access to memory location.\r\n"},
    {ERROR_CANTOPEN, L"The configuration registry key could not be opened.\r\n"},
    {ERROR_CANTREAD, L"The configuration registry key could not be read.\r\n"},
    {ERROR_CANTWRITE, L"The configuration registry key could not be written.\r\n"},
    {ERROR_REGISTRY_CORRUPT,
     L"The registry is corrupted. The structure of one of the files containing registry data is corrupted, "
     L"or "
     L"the system's memory image of the file is corrupted, or the file could not be recovered because the "
     L"alternate copy or log was absent or corrupted.\r\n"},
    {ERROR_REGISTRY_IO_FAILED,
     L"An I/O operation initiated by the registry failed unrecoverably. The registry could not read in, or "
     L"write "
     L"out, or flush, one of the files that contain the system's image of the registry.\r\n"},
    {ERROR_KEY_DELETED,
     L"Illegal operation attempted on a registry key that has been marked for deletion.\r\n"},
    {ERROR_SERVICE_DOES_NOT_EXIST, L"The specified service does not exist as an installed service.\r\n"},
    {ERROR_DLL_INIT_FAILED, L"A dynamic link library (DLL) initialization routine failed.\r\n"},
    {ERROR_NOT_FOUND, L"Element not found.\r\n"},
    {ERROR_INVALID_WINDOW_HANDLE, L"Invalid window handle.\r\n"},
    {ERROR_INVALID_MENU_HANDLE, L"Invalid menu handle.\r\n"},
    {ERROR_CLASS_ALREADY_EXISTS, L"Class already exists.\r\n"},
    {ERROR_CLASS_DOES_NOT_EXIST, L"Class does not exist.\r\n"},
    {ERROR_TIMEOUT, L"This operation returned because the timeout period expired.\r\n"},
    {ERROR_INVALID_DATATYPE, L"The specified datatype is invalid.\r\n"},
    {ERROR_RESOURCE_DATA_NOT_FOUND, L"The specified image file did not contain a resource section.\r\n"},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, L"The specified resource type cannot be found in the image file.\r\n"},
    {ERROR_RESOURCE_NAME_NOT_FOUND, L"The specified resource name cannot be found in the image file.\r\n"},
    {ERROR_RESOURCE_LANG_NOT_FOUND,
     L"The specified resource language ID cannot be found in the image file.\r\n"},
    {ERROR_INVALID_TIME, L"The specified time is invalid.\r\n"},
    // HRESULTs of their own (those of facility Win32 read as their code).
    {static_cast<DWORD>(E_NOTIMPL), L"Not implemented\r\n"},
    {static_cast<DWORD>(E_NOINTERFACE), L"No such interface supported\r\n"},
    {static_cast<DWORD>(E_POINTER), L"Invalid pointer\r\n"},
    {static_cast<DWORD>(E_ABORT), L"Operation aborted\r\n"},
    {static_cast<DWORD>(E_FAIL), L"Unspecified error\r\n"},
    {static_cast<DWORD>(E_UNEXPECTED), L"Catastrophic failure\r\n"},
};

// Checks each row against the one before it, starting at the second; being constexpr, it can run
// inside the static_assert.
constexpr bool Sorted() {
    for (size_t i = 1; i < std::size(kMessages); ++i) {
        // Equal codes fail too: with two rows for one code, the lookup would reach only the first.
        if (kMessages[i - 1].id >= kMessages[i].id) return false;
    }
    return true;
}
// A new row must go where its numeric value puts it, not beside related codes, or the build fails
// here.
static_assert(Sorted(), "kMessages must stay sorted by code");
}  // namespace

// An unknown code gives null, not a substitute text, so the caller must test the result and report
// the failure itself.
const wchar_t* SystemMessageText(DWORD id) {
    // Facility Win32 HRESULTs carry the plain code in their low 16 bits: 0x80070005 becomes 5 and
    // finds the text of ERROR_ACCESS_DENIED. E_FAIL, 0x80004005, has other upper bits, so it stays
    // whole and finds its own row.
    if ((id & 0xFFFF0000u) == 0x80070000u) id &= 0xFFFFu;  // HRESULT_FROM_WIN32
    // Finds the first row whose code is not below id. That is only the place where id would stand,
    // so the match still has to be confirmed.
    auto it = std::lower_bound(std::begin(kMessages), std::end(kMessages), id,
                               [](const Message& m, DWORD value) { return m.id < value; });
    // The end test must come first, since an id above the last code leaves nothing to dereference.
    // An id in a gap stops at the next higher row: 0x1234 lands on E_NOTIMPL, the codes differ,
    // and the result is null.
    return (it != std::end(kMessages) && it->id == id) ? it->text : nullptr;
}

}  // namespace hs::modules
