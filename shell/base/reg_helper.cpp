/*
 * Reads and writes typed values of one registry key that the object holds open. Open must succeed
 * before a query or a set can; until then they return FALSE. The integer and bool forms go through
 * the DWORD ones, and both text queries go through ReadText, so type checks sit in one place for
 * each kind. A query also fails when the stored type is not the one asked for.
 */
#include "base/reg_helper.h"

#include <cwchar>
#include <new>

namespace {

// Text values are read through a zeroed buffer of this many characters, so data stored without a
// NUL comes back terminated; one spare character keeps a full buffer terminated too.
constexpr DWORD kTextChars = 4096;

// The extra element is never offered to the registry call, so it stays zero and ends the text.
struct TextBuffer {
    wchar_t chars[kTextChars + 1] = {};
};

BOOL ReadText(HKEY key, const wchar_t* name, TextBuffer* text) {
    if (key == nullptr || name == nullptr) return FALSE;
    DWORD type = REG_NONE;
    // The size is in bytes: 4096 characters are 8192 bytes. A longer value makes the call fail
    // rather than come back cut.
    DWORD size = kTextChars * sizeof(wchar_t);
    LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text->chars), &size);
    return status == ERROR_SUCCESS && type == REG_SZ;
}

}  // namespace

BOOL CRegHelper::Open(HKEY root, const wchar_t* subkey) {
    if (root == nullptr || subkey == nullptr) return FALSE;
    // The old key is closed before the new one is tried, so a failed create leaves no key open.
    // Null arguments return earlier and keep the old key.
    Close();
    HKEY key = nullptr;
    DWORD disposition = 0;
    LONG status = RegCreateKeyExW(root, subkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition);
    if (status != ERROR_SUCCESS) return FALSE;
    key_ = key;
    return TRUE;
}

BOOL CRegHelper::OpenCurrentUser(const wchar_t* subkey) {
    return Open(HKEY_CURRENT_USER, subkey);
}

void CRegHelper::Close() {
    if (key_ != nullptr) {
        RegCloseKey(key_);
        key_ = nullptr;
    }
}

BOOL CRegHelper::QueryDWORD(const wchar_t* name, DWORD* value) {
    if (key_ == nullptr || name == nullptr || value == nullptr) return FALSE;
    DWORD data = 0;
    DWORD type = REG_NONE;
    DWORD size = sizeof(data);
    LONG status = RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    // A value marked REG_DWORD can be stored with another length; only exactly four bytes are
    // accepted.
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(data)) return FALSE;
    *value = data;
    return TRUE;
}

BOOL CRegHelper::QueryInt(const wchar_t* name, int* value) {
    if (value == nullptr) return FALSE;
    DWORD data = 0;
    if (!QueryDWORD(name, &data)) return FALSE;
    *value = int(data);
    return TRUE;
}

BOOL CRegHelper::QueryBool(const wchar_t* name, bool* value) {
    if (value == nullptr) return FALSE;
    DWORD data = 0;
    if (!QueryDWORD(name, &data)) return FALSE;
    *value = int(data) >= 1;
    // Compared as a signed number: 1 and 2 read as true, 0 and 0xFFFFFFFF (-1) as false.
    return TRUE;
}

BOOL CRegHelper::QueryString(const wchar_t* name, wchar_t* buffer, UINT capacity) {
    if (buffer == nullptr || capacity == 0) return FALSE;
    TextBuffer text;
    if (!ReadText(key_, name, &text)) return FALSE;
    size_t length = wcslen(text.chars);
    // A text too long for the buffer is cut and still counts as success: "abcdef" with a capacity
    // of 4 gives "abc".
    if (length > capacity - 1) length = capacity - 1;
    wmemcpy(buffer, text.chars, length);
    buffer[length] = L'\0';
    return TRUE;
}

BOOL CRegHelper::QueryCStr(const wchar_t* name, CStr& value) {
    TextBuffer text;
    if (!ReadText(key_, name, &text)) return FALSE;
    return value.Assign(text.chars);
}

BOOL CRegHelper::QueryBinary(const wchar_t* name, BYTE** data) {
    if (key_ == nullptr || name == nullptr || data == nullptr) return FALSE;
    DWORD type = REG_NONE;
    DWORD size = 0;
    // The first call passes no buffer and only learns the type and size. Empty values are refused,
    // as SetBinary refuses to write them.
    if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_BINARY ||
        size == 0)
        return FALSE;
    BYTE* buffer = new (std::nothrow) BYTE[size]();
    if (buffer == nullptr) return FALSE;
    DWORD read = size;
    // The value may change between the two calls. If it grew, this call fails and the buffer is
    // freed; if it shrank, the rest of the zeroed buffer stays 0.
    if (RegQueryValueExW(key_, name, nullptr, &type, buffer, &read) != ERROR_SUCCESS || type != REG_BINARY) {
        delete[] buffer;
        return FALSE;
    }
    *data = buffer;
    return TRUE;
}

BOOL CRegHelper::SetDWORD(const wchar_t* name, DWORD value) {
    if (key_ == nullptr || name == nullptr) return FALSE;
    if (RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) !=
        ERROR_SUCCESS)
        return FALSE;
    // FALSE from here means the flush failed; the value itself has already been set.
    return RegFlushKey(key_) == ERROR_SUCCESS;
}

BOOL CRegHelper::SetInt(const wchar_t* name, int value) {
    return SetDWORD(name, DWORD(value));
}

BOOL CRegHelper::SetBool(const wchar_t* name, bool value) {
    return SetDWORD(name, value ? 1 : 0);
}

BOOL CRegHelper::SetString(const wchar_t* name, const wchar_t* text) {
    if (key_ == nullptr || name == nullptr) return FALSE;
    CStr copy;
    if (text != nullptr && !copy.Assign(text)) return FALSE;
    // Keeps the byte count below from overflowing a DWORD.
    if (copy.GetLength() > 0xFFFFFFFFu / sizeof(wchar_t)) return FALSE;
    // The characters without the terminating NUL; readers never count on one.
    const wchar_t* chars = copy.IsNull() ? L"" : copy.GetBuffer();
    DWORD size = DWORD(copy.GetLength() * sizeof(wchar_t));
    if (RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(chars), size) != ERROR_SUCCESS)
        return FALSE;
    return RegFlushKey(key_) == ERROR_SUCCESS;
}

BOOL CRegHelper::SetBinary(const wchar_t* name, const BYTE* data, DWORD size) {
    if (key_ == nullptr || name == nullptr || data == nullptr || size == 0) return FALSE;
    if (RegSetValueExW(key_, name, 0, REG_BINARY, data, size) != ERROR_SUCCESS) return FALSE;
    return RegFlushKey(key_) == ERROR_SUCCESS;
}
