// What other parts of the layer need of the handset's file system: where a CE path lives on the
// host, the object behind file handles, and the seam through which devices are opened.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "handset/files.h"
#include "handset/host/handles.h"

namespace hs::files {

// The host path of a CE path below <root>/fs: existing folders and the existing final entry matched
// without case, a missing final entry as the caller spelled it. Fails with the platform's error for
// paths that leave the root, pass through links, name a device or a missing folder. The answer is a
// snapshot: code that opens what it names should use CreateFileW or _wfopen, which resolve safely.
bool ToHostPath(std::wstring_view cePath, std::string* hostPath, DWORD* error);

// What ReadFile, WriteFile, SetFilePointer and their kin act on: files and devices. Each operation
// returns ERROR_SUCCESS or the platform's error code; what a kind of handle cannot do answers
// ERROR_INVALID_FUNCTION.
class FileObject : public HandleObject {
public:
    using FamilyRoot = FileObject;
    static constexpr HandleFamily kFamily = HandleFamily::kFile;
    FileObject() : HandleObject(kFamily) {}

    virtual DWORD Read(void* buffer, DWORD bytes, DWORD* done);
    virtual DWORD Write(const void* data, DWORD bytes, DWORD* done);
    // method is FILE_BEGIN, FILE_CURRENT or FILE_END; position receives the new offset.
    virtual DWORD Seek(int64_t distance, DWORD method, uint64_t* position);
    virtual DWORD GetSize(uint64_t* size);
    virtual DWORD SetEnd();
    virtual DWORD Flush();
    virtual DWORD GetTimes(FILETIME* creation, FILETIME* access, FILETIME* write);
    virtual DWORD SetTimes(const FILETIME* creation, const FILETIME* access, const FILETIME* write);
    virtual DWORD GetInformation(BY_HANDLE_FILE_INFORMATION* info);
};

// True for a device name such as L"LED1:" (three letters, a digit, a colon; a leading backslash is
// allowed); canonical receives it upper-cased without the backslash.
bool IsDeviceName(std::wstring_view cePath, std::wstring* canonical);

struct DeviceOpenRequest {
    std::wstring name;  // canonical, e.g. L"LED1:"
    DWORD access = 0;
    DWORD share = 0;
    DWORD disposition = 0;
    DWORD flagsAndAttributes = 0;
};

// Opens a device for CreateFileW. Returns the device's handle object, or null with *error set;
// null with ERROR_FILE_NOT_FOUND means "not mine" and lets the next opener try.
using DeviceOpener =
    std::function<std::shared_ptr<FileObject>(const DeviceOpenRequest& request, DWORD* error)>;

// Openers are asked newest first. The id removes the opener again.
int AddDeviceOpener(DeviceOpener opener);
void RemoveDeviceOpener(int id);

}  // namespace hs::files
