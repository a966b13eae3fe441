// CJFile: a file read line by line as UTF-16 little-endian text, and a few static file and path
// helpers. Reads go straight to the file (no I/O buffer).
//
// ReadLine tells an empty line from the end of the data and returns what it copied: the number
// of characters put into the caller's buffer (0 for an empty line), or -1 at the end of the data
// when no line was read. A line longer than the buffer is cut to capacity - 1 characters and its
// rest is dropped; that is reported by SetLastError(ERROR_INSUFFICIENT_BUFFER) and WasTruncated()
// (SetLastError(0) otherwise). A line of more than 1023 characters still comes back in pieces of
// 1023: a 2000-character line reads as 1023, then 977 characters.
#pragma once

#include <windows.h>

class CJFile {
public:
    static constexpr int kMaxLineChars = 1023;

    CJFile() = default;
    CJFile(const CJFile&) = delete;
    CJFile& operator=(const CJFile&) = delete;
    virtual ~CJFile();

    // False when a file is open already (it stays open) or the path is NULL.
    BOOL Open(const wchar_t* path, DWORD creationDisposition, DWORD access, DWORD shareMode);
    BOOL Close();
    int ReadLine(wchar_t* buffer, int capacity);
    // Whether the last ReadLine cut its line to fit the buffer.
    bool WasTruncated() const { return truncated_; }
    // Bytes read into data (0 on failure). Text that ReadLine has read ahead is not seen again.
    DWORD Read(void* data, DWORD size);

    static BOOL Exists(const wchar_t* path);
    // The text after the last '.' of the file name; false without one (a '.' of a folder does not
    // count) or when the extension does not fit (the buffer then holds it cut).
    static BOOL GetExtension(const wchar_t* path, wchar_t* buffer, UINT capacity);
    static const wchar_t* ReverseFind(const wchar_t* text, wchar_t ch);
    static wchar_t* ReverseFind(wchar_t* text, wchar_t ch);

private:
    static constexpr int kLineBufferChars = 4096;

    bool Available();  // refills when everything was scanned; false at the end of the data
    void Refill();

    wchar_t* lineBuffer_ = nullptr;
    int lineEnd_ = 0;
    int linePos_ = 0;
    bool endOfFile_ = false;
    WORD pendingHigh_ = 0;  // a high surrogate whose partner comes with the next refill
    DWORD readError_ = 0;
    bool truncated_ = false;
    HANDLE handle_ = nullptr;
};
