// The state-and-notifications service: registry state values read and written in one call, and
// subscriptions to a value's changes by callback (on the service's own thread of the subscribing
// process) or by posted window message. A write from any process of the handset fires every
// subscription of the value, also one made before the value existed. Also served by ordinal as
// "aygshell.dll": 335 RegistryGetDWORD, 341 RegistryNotifyWindow, 343 RegistryCloseNotification,
// 346 RegistryNotifyCallback.
//
// A NULL subkey or value name stands for the key itself or its default value. Reads fail with
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) for a missing value and ERROR_INVALID_DATATYPE for a
// value of another type; the out value is then untouched. Writes create the key when missing.
#pragma once

#include "handset/base.h"

extern "C" {

typedef struct HREGNOTIFY__* HREGNOTIFY;

// The condition a subscription may carry. Only NULL (fire on every change) is served; a condition
// is refused with E_NOTIMPL.
typedef struct tagNOTIFICATIONCONDITION NOTIFICATIONCONDITION;

// User data is pointer-sized here: subscribers pass their own object. pData and cbData are the
// value's new data as RegQueryValueExW gives it (text as wchar_t), NULL and 0 when it was deleted.
typedef void (*REGISTRYNOTIFYCALLBACK)(HREGNOTIFY hNotify, DWORD_PTR dwUserData, const BYTE* pData,
                                       const UINT cbData);

HRESULT RegistryGetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD* pdwData);
// A REG_SZ (stored with or without its NUL) into pszData with its NUL; a text that does not fit
// fails with HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) and leaves the buffer untouched.
HRESULT RegistryGetString(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, LPWSTR pszData, UINT cchData);
HRESULT RegistrySetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD dwData);
// Stores a REG_SZ with its terminating NUL.
HRESULT RegistrySetString(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, LPCWSTR pszData);

// Callbacks of all subscriptions of a process run one at a time on the service's thread, which the
// first subscription starts. Several quick writes may come as one callback with the last value.
HRESULT RegistryNotifyCallback(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName,
                               REGISTRYNOTIFYCALLBACK pfnRegistryNotifyCallback, DWORD_PTR dwUserData,
                               NOTIFICATIONCONDITION* pCondition, HREGNOTIFY* phNotify);
// Posts msg to the window with wParam = the value when it is a DWORD (0 otherwise) and
// lParam = dwUserData.
HRESULT RegistryNotifyWindow(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, HWND hWnd, UINT msg,
                             DWORD_PTR dwUserData, NOTIFICATIONCONDITION* pCondition, HREGNOTIFY* phNotify);
// After it returns no callback of the handle starts and none is running on the service's thread;
// called from inside a callback it does not wait for that callback. E_INVALIDARG for a handle that
// names no subscription.
HRESULT RegistryCloseNotification(HREGNOTIFY hNotify);

}  // extern "C"
