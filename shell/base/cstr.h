// CStr: the shell's wide-character string. Growth is exact: after every successful assignment
// the buffer holds the text and its NUL and nothing more. A never-set string has no buffer (it is
// "null"); an assigned empty text has a buffer of one character (empty, not null).
#pragma once

#include <windows.h>

class CStr {
public:
    CStr();
    CStr(const wchar_t* text);
    CStr(const CStr& other);
    // The text of a string resource of the shell's module (at most 1023 characters); a missing
    // resource leaves the string null.
    explicit CStr(UINT resourceId);
    ~CStr();

    void Empty();
    BOOL Assign(const wchar_t* text);
    BOOL Assign(const CStr& other);
    BOOL operator=(const wchar_t* text) { return Assign(text); }
    BOOL operator=(const CStr& other) { return Assign(other); }

    // Sets the buffer to exactly n characters (0 empties the string).
    BOOL Reserve(UINT n);
    // printf-style assignment through a 4096-character buffer; a result that does not fit fails
    // and leaves the string as it was.
    BOOL Format(const wchar_t* format, ...);

    wchar_t* GetBuffer() const { return buffer_; }
    UINT GetLength() const { return length_; }
    UINT GetCapacity() const { return capacity_; }
    bool IsEmpty() const { return length_ == 0 || buffer_ == nullptr; }
    bool IsZeroLength() const { return length_ == 0; }
    bool IsNull() const { return buffer_ == nullptr; }

    BOOL Equals(const wchar_t* text, BOOL ignoreCase) const;
    BOOL ToInt(int* value) const;
    int ReverseFind(wchar_t ch) const;
    BOOL Delete(UINT index, UINT count);
    BOOL Truncate(UINT index);

private:
    wchar_t* buffer_ = nullptr;
    UINT length_ = 0;
    UINT capacity_ = 0;
};
