// The state-and-notifications service of one process: the subscriptions to registry values and
// the one thread that waits on their cross-process watches and delivers the changes.
#pragma once

#include <cstdint>
#include <string>

#include "handset/base.h"
#include "handset/state_notify.h"

namespace hs::notify {

// A value as RegQueryValueExW hands it over (text as wchar_t bytes).
struct ValueData {
    bool exists = false;
    DWORD type = 0;
    std::string bytes;
};
// ERROR_SUCCESS, ERROR_FILE_NOT_FOUND for a missing key or value, or the registry's error.
LONG ReadValue(HKEY root, const std::wstring& path, const std::wstring& name, ValueData* value);

// What a subscription does with a change: the callback, or else a message posted to the window.
struct Delivery {
    REGISTRYNOTIFYCALLBACK callback = nullptr;
    HWND window = nullptr;
    UINT message = 0;
    DWORD_PTR userData = 0;
};

// S_OK with the new handle in *handle, or the failure; the service's thread starts with the first.
HRESULT Subscribe(HKEY root, const std::wstring& path, const std::wstring& name, const Delivery& delivery,
                  HREGNOTIFY* handle);
HRESULT Unsubscribe(HREGNOTIFY handle);

}  // namespace hs::notify
