/*
 * Keeps a text in one heap buffer with its length and capacity. Constructors, Assign and Format
 * put text in through Reserve, the one place that resizes the buffer; Delete closes the gap and
 * calls it again to shrink. A failed allocation shows as FALSE from the assigning methods, and as
 * a null string after a constructor.
 */
#include "base/cstr.h"

#include <climits>
#include <cstdlib>
#include <cwchar>

#include "base/shell_module.h"

namespace {
constexpr UINT kResourceChars = 1024;
constexpr size_t kFormatChars = 4096;
constexpr size_t kMaxLength = 0x7FFFFFFF;
}  // namespace

CStr::CStr() = default;

CStr::CStr(const wchar_t* text) {
    Assign(text);
}

CStr::CStr(const CStr& other) {
    Assign(other);
}

CStr::CStr(UINT resourceId) {
    wchar_t text[kResourceChars] = {};
    if (LoadStringW(GetShellInstance(), resourceId, text, kResourceChars) > 0) Assign(text);
}

CStr::~CStr() {
    Empty();
}

void CStr::Empty() {
    free(buffer_);
    buffer_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}

// realloc keeps the old text, and on failure the old buffer and its sizes stay as they were.
// Growth writes no terminator; the caller fills the new room. Reserve(3) on "hello" leaves "he".
BOOL CStr::Reserve(UINT n) {
    if (n == 0) {
        Empty();
        return TRUE;
    }
    void* grown = realloc(buffer_, size_t(n) * sizeof(wchar_t));
    if (grown == nullptr) return FALSE;
    buffer_ = static_cast<wchar_t*>(grown);
    capacity_ = n;
    // A shrink below the stored text keeps what fits, still terminated.
    if (length_ >= n) {
        length_ = n - 1;
        buffer_[length_] = L'\0';
    }
    return TRUE;
}

BOOL CStr::Assign(const wchar_t* text) {
    if (text == nullptr) {
        Empty();
        return TRUE;
    }
    if (text == buffer_) return TRUE;
    // A text inside our own buffer would move with the reallocation: copy it out first.
    if (buffer_ != nullptr && text > buffer_ && text < buffer_ + capacity_) {
        CStr copy(text);
        // text is not null here, so a null copy means that its assignment failed.
        if (copy.IsNull()) return FALSE;
        return Assign(copy);
    }
    size_t length = 0;
    if (FAILED(StringCchLengthW(text, kMaxLength, &length))) return FALSE;
    if (!Reserve(UINT(length + 1))) return FALSE;
    if (FAILED(StringCchCopyW(buffer_, length + 1, text))) return FALSE;
    length_ = UINT(length);
    return TRUE;
}

BOOL CStr::Assign(const CStr& other) {
    if (other.buffer_ == nullptr) {
        Empty();
        return TRUE;
    }
    if (other.buffer_ == buffer_) return TRUE;
    UINT length = other.length_;
    if (!Reserve(length + 1)) return FALSE;
    if (FAILED(StringCchCopyNW(buffer_, size_t(length) + 1, other.buffer_, length))) return FALSE;
    // Counted anew because the copy stops at a NUL inside the source's length.
    length_ = UINT(wcslen(buffer_));
    return TRUE;
}

BOOL CStr::Format(const wchar_t* format, ...) {
    if (format == nullptr) return FALSE;
    wchar_t text[kFormatChars];  // the formatter terminates it; no need to clear 16 KB per call
    va_list args;
    va_start(args, format);
    HRESULT hr = StringCchVPrintfW(text, kFormatChars, format, args);
    va_end(args);
    if (FAILED(hr)) return FALSE;
    // Assigned only after formatting, so an argument may point into this string's own buffer.
    return Assign(text);
}

BOOL CStr::Equals(const wchar_t* text, BOOL ignoreCase) const {
    // Null equals only null: an assigned empty string differs from a null text.
    if (buffer_ == nullptr || text == nullptr) return buffer_ == nullptr && text == nullptr;
    return CompareStringW(LOCALE_SYSTEM_DEFAULT, ignoreCase ? NORM_IGNORECASE : 0, buffer_, int(length_),
                          text, -1) == CSTR_EQUAL;
}

// Leading digits are enough: "12px" gives 12 and "abc" gives 0, both with TRUE.
BOOL CStr::ToInt(int* value) const {
    if (buffer_ == nullptr || value == nullptr) return FALSE;
    long number = wcstol(buffer_, nullptr, 10);
    // The platform's long is 32 bits: out-of-range text gives its limits.
    if (number > INT_MAX)
        number = INT_MAX;
    else if (number < INT_MIN)
        number = INT_MIN;
    *value = int(number);
    return TRUE;
}

int CStr::ReverseFind(wchar_t ch) const {
    if (buffer_ == nullptr) return -1;
    for (UINT i = length_; i > 0; --i) {
        if (buffer_[i - 1] == ch) return int(i - 1);
    }
    return -1;
}

// Delete(1, 3) on "abcdef" moves "ef" down to give "aef", with length 3 and capacity 4.
BOOL CStr::Delete(UINT index, UINT count) {
    if (buffer_ == nullptr || index > length_ || count == 0) return FALSE;
    // Clipped by subtraction, since index + count could overflow.
    if (count > length_ - index) count = length_ - index;
    wmemmove(buffer_ + index, buffer_ + index + count, length_ - index - count);
    length_ -= count;
    buffer_[length_] = L'\0';
    return Reserve(length_ + 1);
}

BOOL CStr::Truncate(UINT index) {
    if (index > length_) return FALSE;
    return Delete(index, length_ - index);
}
