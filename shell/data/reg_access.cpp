/*
 * Wraps single registry keys and change notices for single values. A RegKeyAccess holds at most
 * one key: both open calls close the previous one, and the reads fail until an open has succeeded.
 * A RegValueWatch registers itself as the context of its notifier, so OnNotify can get back to the
 * stored callback and its two words.
 */
#include "data/reg_access.h"

BOOL RegKeyAccess::OpenOrCreate(HKEY root, const wchar_t* subKey, BYTE flag) {
    flag_ = flag;
    if (root == nullptr || subKey == nullptr) return FALSE;
    Close();
    DWORD disposition = 0;
    return RegCreateKeyExW(root, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, &disposition) ==
           ERROR_SUCCESS;
}

BOOL RegKeyAccess::Open(HKEY root, const wchar_t* subKey) {
    if (subKey == nullptr) return FALSE;
    Close();
    return RegOpenKeyExW(root, subKey, 0, 0, &key_) == ERROR_SUCCESS;
}

BOOL RegKeyAccess::QueryDword(const wchar_t* name, DWORD* value) {
    if (key_ == nullptr || name == nullptr) return FALSE;
    DWORD type = 0;
    DWORD size = sizeof(DWORD);
    DWORD read = 0;
    // Reads into a local so that *value stays unchanged on failure. A value longer than four bytes
    // does not fit and fails too.
    if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD) {
        return FALSE;
    }
    *value = read;
    return TRUE;
}

BOOL RegKeyAccess::QueryString(const wchar_t* name, wchar_t* buffer, DWORD length) {
    if (key_ == nullptr || name == nullptr) return FALSE;
    DWORD type = 0;
    // The registry counts bytes: a length of 50 gives 100.
    DWORD size = length * sizeof(wchar_t);
    return RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
               ERROR_SUCCESS &&
           type == REG_SZ;
}

void RegKeyAccess::Close() {
    if (key_ != nullptr) {
        RegCloseKey(key_);
        key_ = nullptr;
    }
}

HRESULT RegValueWatch::Set(HKEY root, const wchar_t* subKey, const wchar_t* valueName, Callback callback,
                           DWORD_PTR context, DWORD_PTR parameter) {
    HRESULT hr = notify_.Initialize(root, subKey, valueName, OnNotify, this, 0);
    if (FAILED(hr)) return hr;
    // Stored only after Initialize succeeds, so a failed Set keeps the previous callback and
    // words.
    callback_ = callback;
    context_ = context;
    parameter_ = parameter;
    return S_OK;
}

void RegValueWatch::OnNotify(void* self, DWORD) {
    auto* watch = static_cast<RegValueWatch*>(self);
    if (watch != nullptr && watch->callback_ != nullptr)
        watch->callback_(watch->context_, watch->parameter_, watch);
}
