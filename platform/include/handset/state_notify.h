// The state-and-notifications service: registry state values read in one call, and subscriptions
// to a value's changes by callback (on the service's own thread of the subscribing process) or by
// posted window message. A write from any process of the handset fires every subscription of the
// value, also one made before the value existed. Also served by ordinal as "aygshell.dll":
// 335 RegistryGetDWORD, 341 RegistryNotifyWindow, 343 RegistryCloseNotification,
// 346 RegistryNotifyCallback.
#pragma once

#include "handset/base.h"

extern "C" {

typedef struct HREGNOTIFY__* HREGNOTIFY;

// The condition a subscription may carry; NULL fires on every change.
typedef struct tagNOTIFICATIONCONDITION NOTIFICATIONCONDITION;

// User data is pointer-sized here: subscribers pass their own object.
typedef void (*REGISTRYNOTIFYCALLBACK)(HREGNOTIFY hNotify, DWORD_PTR dwUserData, const BYTE* pData,
                                       const UINT cbData);

HRESULT RegistryGetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD* pdwData);
HRESULT RegistryGetString(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, LPWSTR pszData, UINT cchData);
HRESULT RegistrySetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD dwData);
HRESULT RegistrySetString(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, LPCWSTR pszData);

HRESULT RegistryNotifyCallback(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName,
                               REGISTRYNOTIFYCALLBACK pfnRegistryNotifyCallback, DWORD_PTR dwUserData,
                               NOTIFICATIONCONDITION* pCondition, HREGNOTIFY* phNotify);
// Posts msg to the window with wParam = the value as a DWORD (0 otherwise) and lParam = dwUserData.
HRESULT RegistryNotifyWindow(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, HWND hWnd, UINT msg,
                             DWORD_PTR dwUserData, NOTIFICATIONCONDITION* pCondition, HREGNOTIFY* phNotify);
HRESULT RegistryCloseNotification(HREGNOTIFY hNotify);

}  // extern "C"
