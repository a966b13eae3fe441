// The state-and-notifications calls: one-call reads and writes of registry values and the
// subscriptions, checked here and served by the process's notification service.
#include "handset/host/not_supported.h"
#include "handset/state_notify.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "handset/debug.h"
#include "handset/errors.h"
#include "handset/host/registry.h"
#include "handset/host/text.h"
#include "handset/registry.h"
#include "handset/user.h"
#include "notify_service.h"

namespace {
// Null and empty names are the same to the calls below. std::wstring can't be built from a null
// pointer, so optional names have to pass through here.
std::wstring OrEmpty(LPCWSTR text) {
    return text ? std::wstring(text) : std::wstring();
}

// A registry error keeps its code inside the HRESULT: ERROR_FILE_NOT_FOUND, 2, comes out as
// 0x80070002.
HRESULT FromRegistry(LONG rc) {
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

// The bytes must already be in the stored form, because nothing here converts them; the two
// setters below do that first.
HRESULT Write(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD type, std::string_view stored) {
    if (!hKey) return E_INVALIDARG;
    return FromRegistry(
        hs::registry::SetStoredValue(hKey, OrEmpty(pszSubKey), OrEmpty(pszValueName), type, stored));
}

HRESULT Subscribe(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, const hs::notify::Delivery& delivery,
                  NOTIFICATIONCONDITION* pCondition, HREGNOTIFY* phNotify) {
    // Both checks come before the service is asked, so a refused call starts no thread and leaves
    // *phNotify as it was.
    if (!hKey || !phNotify) return E_INVALIDARG;
    if (pCondition) {
        // Loud, so that a caller that relies on a condition is found at once.
        hs::NotSupported("a state notification with a condition");
        return E_NOTIMPL;
    }
    return hs::notify::Subscribe(hKey, OrEmpty(pszSubKey), OrEmpty(pszValueName), delivery, phNotify);
}
}  // namespace

extern "C" {

HRESULT RegistryGetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD* pdwData) {
    if (!hKey || !pdwData) return E_INVALIDARG;
    hs::notify::ValueData value;
    LONG rc = hs::notify::ReadValue(hKey, OrEmpty(pszSubKey), OrEmpty(pszValueName), &value);
    if (rc != ERROR_SUCCESS) return FromRegistry(rc);
    // The size is checked as well as the type: a REG_DWORD can be stored with another length, and
    // the copy below reads exactly four bytes.
    if (value.type != REG_DWORD || value.bytes.size() != sizeof(DWORD)) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_DATATYPE);
    }
    std::memcpy(pdwData, value.bytes.data(), sizeof(DWORD));
    return S_OK;
}

// cchData counts characters, not bytes, and includes the closing NUL.
HRESULT RegistryGetString(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, LPWSTR pszData, UINT cchData) {
    if (!hKey || !pszData || cchData == 0) return E_INVALIDARG;
    hs::notify::ValueData value;
    LONG rc = hs::notify::ReadValue(hKey, OrEmpty(pszSubKey), OrEmpty(pszValueName), &value);
    if (rc != ERROR_SUCCESS) return FromRegistry(rc);
    if (value.type != REG_SZ) return HRESULT_FROM_WIN32(ERROR_INVALID_DATATYPE);
    // Stored texts need not end with a NUL; the text ends at the first one or at the data's end.
    std::wstring_view text(reinterpret_cast<const wchar_t*>(value.bytes.data()),
                           value.bytes.size() / sizeof(wchar_t));
    // With no NUL, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find(L'\0'));
    // Equal is already too small, as the NUL needs a place: a text of 4 characters takes cchData
    // of 5. Nothing has been copied yet, so the buffer stays untouched.
    if (text.size() >= cchData) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(pszData, text.data(), text.size() * sizeof(wchar_t));
    pszData[text.size()] = L'\0';
    return S_OK;
}

HRESULT RegistrySetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD dwData) {
    // Stored little-endian, as the host keeps it.
    return Write(hKey, pszSubKey, pszValueName, REG_DWORD,
                 std::string_view(reinterpret_cast<const char*>(&dwData), sizeof dwData));
}

HRESULT RegistrySetString(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, LPCWSTR pszData) {
    if (!pszData) return E_INVALIDARG;
    // The NUL is stored too, so an empty text is written as one character and not as no data.
    std::wstring_view withNul(pszData, std::wcslen(pszData) + 1);
    return Write(hKey, pszSubKey, pszValueName, REG_SZ, hs::ToUtf16LeBytes(withNul));
}

HRESULT RegistryNotifyCallback(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName,
                               REGISTRYNOTIFYCALLBACK pfnRegistryNotifyCallback, DWORD_PTR dwUserData,
                               NOTIFICATIONCONDITION* pCondition, HREGNOTIFY* phNotify) {
    // The service takes a delivery without a callback for a window message, so a null one must
    // stop here.
    if (!pfnRegistryNotifyCallback) return E_INVALIDARG;
    hs::notify::Delivery delivery;
    delivery.callback = pfnRegistryNotifyCallback;
    delivery.userData = dwUserData;
    // The callback will run on the service's thread and holds up every other delivery until it
    // returns.
    return Subscribe(hKey, pszSubKey, pszValueName, delivery, pCondition, phNotify);
}

HRESULT RegistryNotifyWindow(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, HWND hWnd, UINT msg,
                             DWORD_PTR dwUserData, NOTIFICATIONCONDITION* pCondition, HREGNOTIFY* phNotify) {
    // This also refuses a null window. It is checked only now; the window may go while the
    // subscription lives on.
    if (!IsWindow(hWnd)) return E_INVALIDARG;
    hs::notify::Delivery delivery;
    delivery.window = hWnd;
    delivery.message = msg;
    delivery.userData = dwUserData;
    return Subscribe(hKey, pszSubKey, pszValueName, delivery, pCondition, phNotify);
}

// Waits for a callback of this handle that is still running, unless called on the service's own
// thread. A window message posted before the close can still arrive after it.
HRESULT RegistryCloseNotification(HREGNOTIFY hNotify) {
    if (!hNotify) return E_INVALIDARG;
    return hs::notify::Unsubscribe(hNotify);
}

}  // extern "C"
