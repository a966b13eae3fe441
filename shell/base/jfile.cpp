/*
 * Reads a file of 16-bit little-endian units line by line. ReadLine takes characters from
 * lineBuffer_ through Available, which calls Refill when all have been used; Refill reads a block
 * and joins surrogate pairs. The read-ahead state lives in the object between calls, so Open
 * resets it for each new file. Read bypasses that buffer and continues at the file's own position,
 * which may be up to 8190 bytes past the last line returned.
 */
#include "base/jfile.h"

#include <cstring>
#include <new>

namespace {
constexpr wchar_t kByteOrderMark = 0xFEFF;

bool IsHighSurrogate(WORD unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(WORD unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
}  // namespace

CJFile::~CJFile() {
    Close();
    delete[] lineBuffer_;
}

BOOL CJFile::Open(const wchar_t* path, DWORD creationDisposition, DWORD access, DWORD shareMode) {
    if (handle_ || !path) return FALSE;
    HANDLE handle =
        CreateFileW(path, access, shareMode, nullptr, creationDisposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A null handle_ means "no file open" throughout the class, so INVALID_HANDLE_VALUE must never
    // be stored in it.
    if (handle == INVALID_HANDLE_VALUE || !handle) return FALSE;
    handle_ = handle;
    // Nothing read ahead from a file closed before belongs to this one.
    lineEnd_ = linePos_ = 0;
    endOfFile_ = false;
    // Half a pair left from the previous file would otherwise be put before this file's first
    // character.
    pendingHigh_ = 0;
    readError_ = 0;
    truncated_ = false;
    return TRUE;
}

BOOL CJFile::Close() {
    if (!handle_) return FALSE;
    BOOL closed = CloseHandle(handle_);
    handle_ = nullptr;
    return closed;
}

// Returns 0 at the end of the file as well as on failure.
DWORD CJFile::Read(void* data, DWORD size) {
    DWORD read = 0;
    if (!handle_ || !data || !ReadFile(handle_, data, size, &read, nullptr)) return 0;
    return read;
}

void CJFile::Refill() {
    // The file holds 16-bit units; surrogate pairs become one character here.
    BYTE bytes[kLineBufferChars * 2];
    // The worst case is an unpaired high surrogate from the last block plus 4095 single units:
    // 4096 characters, exactly the buffer's size.
    const DWORD units = kLineBufferChars - 1;  // room for a pending high surrogate
    DWORD read = 0;
    if (!ReadFile(handle_, bytes, units * 2, &read, nullptr)) {
        readError_ = GetLastError();
        read = 0;
    }
    linePos_ = lineEnd_ = 0;
    for (DWORD i = 0; i + 1 < read; i += 2) {  // an odd last byte is dropped
        WORD unit = WORD(bytes[i] | (bytes[i + 1] << 8));
        if (pendingHigh_) {
            if (IsLowSurrogate(unit)) {
                // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                lineBuffer_[lineEnd_++] =
                    wchar_t(0x10000 + ((pendingHigh_ - 0xD800) << 10) + (unit - 0xDC00));
                pendingHigh_ = 0;
                continue;
            }
            // No partner came, so the high surrogate is passed on alone and the current unit is
            // then handled normally.
            lineBuffer_[lineEnd_++] = wchar_t(pendingHigh_);
            pendingHigh_ = 0;
        }
        if (IsHighSurrogate(unit)) {
            pendingHigh_ = unit;
        } else {
            lineBuffer_[lineEnd_++] = wchar_t(unit);
        }
    }
    // A failed read also ends the data here; readError_ keeps the reason for ReadLine.
    if (read == 0) {
        endOfFile_ = true;
        if (pendingHigh_) lineBuffer_[lineEnd_++] = wchar_t(pendingHigh_);
        pendingHigh_ = 0;
    }
}

bool CJFile::Available() {
    // A loop, because a refill may yield no character, for example when the block holds just a
    // high surrogate. The buffer is tested before endOfFile_, so a character added by the last
    // refill is still delivered.
    while (linePos_ >= lineEnd_) {
        if (endOfFile_) return false;
        Refill();
    }
    return true;
}

int CJFile::ReadLine(wchar_t* buffer, int capacity) {
    truncated_ = false;
    if (!buffer || capacity < 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!handle_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (!lineBuffer_) {
        lineBuffer_ = new (std::nothrow) wchar_t[kLineBufferChars];
        if (!lineBuffer_) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return -1;
        }
    }
    wchar_t line[kMaxLineChars];
    int collected = 0;
    bool ended = false;  // the line's LF was read
    // The count is tested first, so a full line does not consume a character that belongs to the
    // next piece.
    while (collected < kMaxLineChars && Available()) {
        wchar_t c = lineBuffer_[linePos_++];
        // Skipped wherever they occur, so CR LF and LF endings read the same.
        if (c == kByteOrderMark || c == L'\r') continue;
        if (c == L'\n') {
            ended = true;
            break;
        }
        line[collected++] = c;
    }
    if (collected == kMaxLineChars) {
        // A line of exactly the limit keeps its own end instead of giving an empty line after it.
        while (Available() && (lineBuffer_[linePos_] == L'\r' || lineBuffer_[linePos_] == kByteOrderMark)) {
            ++linePos_;
        }
        // An end of data without LF still returns the characters collected; -1 comes on the next
        // call.
        if (Available() && lineBuffer_[linePos_] == L'\n') ++linePos_;
    } else if (collected == 0 && !ended) {
        SetLastError(readError_ ? readError_ : ERROR_HANDLE_EOF);
        return -1;
    }
    // A line of 25 characters with a capacity of 10 gives 9; the other 16 are already consumed and
    // are not returned later.
    int copied = collected < capacity - 1 ? collected : capacity - 1;
    std::memcpy(buffer, line, copied * sizeof(wchar_t));
    buffer[copied] = L'\0';
    truncated_ = copied < collected;
    SetLastError(truncated_ ? ERROR_INSUFFICIENT_BUFFER : 0);
    return copied;
}

BOOL CJFile::Exists(const wchar_t* path) {
    return path && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

BOOL CJFile::GetExtension(const wchar_t* path, wchar_t* buffer, UINT capacity) {
    if (!path || !buffer || capacity == 0) return FALSE;
    // Only the part after the last backslash counts: "\a.b\file" has no extension, and "x.tar.gz"
    // gives "gz".
    const wchar_t* name = ReverseFind(path, L'\\');
    const wchar_t* dot = ReverseFind(name ? name : path, L'.');
    if (!dot) return FALSE;
    return SUCCEEDED(StringCchCopyW(buffer, capacity, dot + 1));
}

const wchar_t* CJFile::ReverseFind(const wchar_t* text, wchar_t ch) {
    if (!text) return nullptr;
    const wchar_t* found = nullptr;
    for (; *text; ++text) {
        if (*text == ch) found = text;
    }
    return found;
}

wchar_t* CJFile::ReverseFind(wchar_t* text, wchar_t ch) {
    return const_cast<wchar_t*>(ReverseFind(static_cast<const wchar_t*>(text), ch));
}
