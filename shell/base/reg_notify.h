// CRegNotify: one subscription to the changes of one registry value through the platform's
// state-and-notifications service. Every change calls callback(context, parameter) on the
// service's thread, never on the subscriber's; the callback reads the registry again itself.
//
// The service's user data is pointer-sized on this platform (DWORD_PTR): the object passes itself.
// Stop and the destructor return only when no callback of the object is running any more, so the
// subscriber may be destroyed right after (unless they are called from inside the callback).
#pragma once

#include <windows.h>

#include "base/cstr.h"

typedef void (*RegNotifyCallback)(void* context, DWORD parameter);

class CRegNotify {
public:
    CRegNotify() = default;
    CRegNotify(const CRegNotify&) = delete;
    CRegNotify& operator=(const CRegNotify&) = delete;
    ~CRegNotify();

    // Stores the subscription without starting it: E_INVALIDARG without root, subkey or value
    // name, E_FAIL when a string cannot be stored.
    HRESULT Initialize(HKEY root, const wchar_t* subkey, const wchar_t* valueName, RegNotifyCallback callback,
                       void* context, DWORD parameter);
    // S_OK without effect when started; otherwise the service's result.
    HRESULT Start();
    void Stop();
    bool IsStarted() const { return handle_ != nullptr; }

private:
    static void OnChange(HREGNOTIFY handle, DWORD_PTR userData, const BYTE* data, const UINT size);

    HREGNOTIFY handle_ = nullptr;
    HKEY root_ = nullptr;
    CStr subkey_;
    CStr valueName_;
    RegNotifyCallback callback_ = nullptr;
    void* context_ = nullptr;
    DWORD parameter_ = 0;
};
