// The registry: HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and HKEY_CLASSES_ROOT of the handset, shared by
// all its processes, with the platform's change notifications.
//
// Text data and WCHAR: the registry stores text values (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) as the
// phone does, UTF-16LE, 2 bytes a unit. Callers count in their own WCHAR, which is 4 bytes here:
//  - RegSetValueExW takes cbData = characters * sizeof(WCHAR), e.g. (wcslen(s) + 1) * sizeof(WCHAR) to
//    store the terminating NUL, wcslen(s) * sizeof(WCHAR) to store the text without it. A size that is
//    not a multiple of sizeof(WCHAR) fails with ERROR_INVALID_PARAMETER.
//  - RegQueryValueExW and RegEnumValueW report and fill sizes the same way: a stored "abc" without
//    NUL comes back as 3 WCHARs, 12 bytes, and nothing is appended, so readers that zero-fill their
//    buffer get the text terminated; cb = sizeof(buf) works as the usual pattern expects.
//  - RegQueryInfoKeyW's largest value size is in the same caller bytes.
// Other types are bytes as given. REG_DWORD data is exactly 4 bytes; another size fails with
// ERROR_INVALID_PARAMETER, as on the phone.
//
// Names of keys and values match without case and keep the case they were created with. In a key
// path a leading backslash is insignificant and doubled backslashes are one separator. Keys and
// values enumerate in the order of their case-folded names. Access masks and classes are accepted
// and not kept. There are no volatile keys (REG_OPTION_VOLATILE fails with ERROR_NOT_SUPPORTED).
// A write is on storage, safe from a killed process, when the call returns; RegFlushKey makes what
// was written safe from a power cut as well.
#pragma once

#include "handset/base.h"
#include "handset/errors.h"

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_RESOURCE_LIST 8
#define REG_QWORD 11

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE 0x20019
#define KEY_ALL_ACCESS 0xF003F

#define REG_OPTION_RESERVED 0x0000
#define REG_OPTION_NON_VOLATILE 0x0000
#define REG_OPTION_VOLATILE 0x0001

#define REG_CREATED_NEW_KEY 0x0001
#define REG_OPENED_EXISTING_KEY 0x0002

#define REG_NOTIFY_CHANGE_NAME 0x0001
#define REG_NOTIFY_CHANGE_ATTRIBUTES 0x0002
#define REG_NOTIFY_CHANGE_LAST_SET 0x0004
#define REG_NOTIFY_CHANGE_SECURITY 0x0008

extern "C" {

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition);
LONG RegCloseKey(HKEY hKey);
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);
LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Deletes the key with all its subkeys, as the phone does.
LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                   LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      PFILETIME lpftLastWriteTime);
LONG RegFlushKey(HKEY hKey);

// Signals hEvent once at the next change of the key (or below it with bWatchSubtree); the watch ends
// then or when hKey is closed. With fAsynchronous FALSE the call waits for that change itself.
LONG RegNotifyChangeKeyValue(HKEY hKey, BOOL bWatchSubtree, DWORD dwNotifyFilter, HANDLE hEvent,
                             BOOL fAsynchronous);

// A waitable handle signalled at every change of the key (or below it) that dwNotifyFilter selects;
// INVALID_HANDLE_VALUE on failure. CeFindNextRegChange rearms it; CeFindCloseRegChange ends the watch.
HANDLE CeFindFirstRegChange(HKEY hKey, BOOL bWatchSubtree, DWORD dwNotifyFilter);
BOOL CeFindNextRegChange(HANDLE hNotify);
BOOL CeFindCloseRegChange(HANDLE hNotify);

}  // extern "C"

#define RegOpenKeyEx RegOpenKeyExW
#define RegCreateKeyEx RegCreateKeyExW
#define RegQueryValueEx RegQueryValueExW
#define RegSetValueEx RegSetValueExW
#define RegDeleteValue RegDeleteValueW
#define RegDeleteKey RegDeleteKeyW
#define RegEnumKeyEx RegEnumKeyExW
#define RegEnumValue RegEnumValueW
#define RegQueryInfoKey RegQueryInfoKeyW
