// The data layer's two registry utilities: RegKeyAccess, one open key on the stack with typed
// reads that fail on a value of another type, and RegValueWatch, a subscription to one value's
// changes through the state-and-notifications service that calls a plain callback.
#pragma once

#include <windows.h>

#include "base/cstr.h"
#include "base/reg_notify.h"

// Does not close its key by itself: every user calls Close before it goes out of scope.
class RegKeyAccess {
public:
    RegKeyAccess() = default;

    // Creates a missing key (all access).
    BOOL OpenOrCreate(HKEY root, const wchar_t* subKey, BYTE flag);
    BOOL Open(HKEY root, const wchar_t* subKey);
    // TRUE only for a REG_DWORD.
    BOOL QueryDword(const wchar_t* name, DWORD* value);
    // TRUE only for a REG_SZ that fits the buffer (length in characters).
    BOOL QueryString(const wchar_t* name, wchar_t* buffer, DWORD length);
    void Close();

    HKEY GetKey() const { return key_; }

private:
    HKEY key_ = nullptr;
    BYTE flag_ = 1;  // kept for callers; nothing here reads it
};

// The mail side's form of the shell's value subscription (CRegNotify): its callback also gets
// the watch itself and two pointer-sized words.
class RegValueWatch {
public:
    using Callback = void (*)(DWORD_PTR context, DWORD_PTR parameter, RegValueWatch* watch);

    RegValueWatch() = default;
    RegValueWatch(const RegValueWatch&) = delete;
    RegValueWatch& operator=(const RegValueWatch&) = delete;

    HRESULT Set(HKEY root, const wchar_t* subKey, const wchar_t* valueName, Callback callback,
                DWORD_PTR context, DWORD_PTR parameter);
    // Subscribes once; a second Start while subscribed does nothing.
    HRESULT Start() { return notify_.Start(); }
    // Returns once no callback of the watch runs (unless called from inside one).
    void Stop() { notify_.Stop(); }
    bool IsStarted() const { return notify_.IsStarted(); }

private:
    // Runs on the service's thread; the changed data is not passed on.
    static void OnNotify(void* self, DWORD unused);

    CRegNotify notify_;
    Callback callback_ = nullptr;
    DWORD_PTR context_ = 0;
    DWORD_PTR parameter_ = 0;
};
