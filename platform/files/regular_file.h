// Opening files of the handset's file system, and the handle object of an open file.
#pragma once

#include <atomic>
#include <cstdint>

#include "handset/host/files.h"
#include "unique_fd.h"

namespace hs::files {

struct OpenRequest {
    DWORD access = 0;  // GENERIC_READ | GENERIC_WRITE
    DWORD share = 0;
    DWORD disposition = 0;
    DWORD flagsAndAttributes = 0;
    bool append = false;  // every write goes to the end (the C runtime's "a" modes)
};

struct OpenedFile {
    UniqueFd fd;        // holds the file's sharing marks for as long as it stays open
    bool read = false;  // what the caller may do through it
    bool write = false;
    int64_t fixedSize = -1;   // the size, when no handle of the handset can change it while this one is open
    int64_t openedSize = -1;  // the size when it was opened (0 for a file it made)
    DWORD lastError =
        0;  // ERROR_SUCCESS, or ERROR_ALREADY_EXISTS when an existing file was opened or replaced
    bool writeBehind = false;  // opened for sequential access: what it writes goes to the disk early
};

// Opens a file (never a device) with the platform's dispositions and sharing rules.
DWORD OpenCeFile(const wchar_t* path, const OpenRequest& request, OpenedFile* out);

class RegularFile final : public FileObject {
public:
    explicit RegularFile(OpenedFile opened)
        : fd_(std::move(opened.fd)),
          read_(opened.read),
          write_(opened.write),
          writeBehind_(opened.writeBehind),
          fixedSize_(opened.fixedSize) {}
    const char* Kind() const override { return "file"; }
    int fd() const { return fd_.get(); }

    DWORD Read(void* buffer, DWORD bytes, DWORD* done) override;
    DWORD Write(const void* data, DWORD bytes, DWORD* done) override;
    DWORD Seek(int64_t distance, DWORD method, uint64_t* position) override;
    DWORD GetSize(uint64_t* size) override;
    DWORD SetEnd() override;
    DWORD Flush() override;
    DWORD GetTimes(FILETIME* creation, FILETIME* access, FILETIME* write) override;
    DWORD SetTimes(const FILETIME* creation, const FILETIME* access, const FILETIME* write) override;
    DWORD GetInformation(BY_HANDLE_FILE_INFORMATION* info) override;

private:
    void WriteBehind(DWORD written);

    UniqueFd fd_;
    bool read_;
    bool write_;
    bool writeBehind_;
    int64_t fixedSize_;
    std::atomic<uint64_t> notYetBehind_{0};  // written since the disk was last asked to take it
};

}  // namespace hs::files
