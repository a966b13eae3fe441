// CRegHelper: one registry key on the stack. Open creates a missing key; every write is flushed
// before it returns. Failures are false and leave the caller's out values untouched.
#pragma once

#include "base/cstr.h"

class CRegHelper {
public:
    CRegHelper() = default;
    CRegHelper(const CRegHelper&) = delete;
    CRegHelper& operator=(const CRegHelper&) = delete;
    ~CRegHelper() { Close(); }

    BOOL Open(HKEY root, const wchar_t* subkey);
    BOOL OpenCurrentUser(const wchar_t* subkey);
    void Close();
    HKEY GetKey() const { return key_; }

    BOOL QueryDWORD(const wchar_t* name, DWORD* value);
    BOOL QueryInt(const wchar_t* name, int* value);
    BOOL QueryBool(const wchar_t* name, bool* value);
    BOOL QueryString(const wchar_t* name, wchar_t* buffer, UINT capacity);
    BOOL QueryCStr(const wchar_t* name, CStr& value);
    // A new[] buffer of the value's size that the caller deletes.
    BOOL QueryBinary(const wchar_t* name, BYTE** data);

    BOOL SetDWORD(const wchar_t* name, DWORD value);
    BOOL SetInt(const wchar_t* name, int value);
    BOOL SetBool(const wchar_t* name, bool value);
    // REG_SZ of the characters without the terminating NUL.
    BOOL SetString(const wchar_t* name, const wchar_t* text);
    BOOL SetBinary(const wchar_t* name, const BYTE* data, DWORD size);

private:
    HKEY key_ = nullptr;
};
