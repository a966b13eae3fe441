// The registry as the rest of the layer, the handset tool and the handset's creation use it:
// .reg text import and export, value access in stored form, and change watches.
//
// .reg text is the "Windows Registry Editor Version 5.00" format. Import reads UTF-16 (with byte-order
// mark, or little-endian without one) and UTF-8; export writes UTF-8 without byte-order mark, LF line
// ends. "text" stands for a REG_SZ stored with its terminating NUL (as the phone's .reg files mean it);
// every other text value (no NUL, embedded NULs, bytes that are not UTF-16) is written as hex(1):...
// with a comment line above it that shows the text. REG_EXPAND_SZ and REG_MULTI_SZ are hex(2) and
// hex(7), REG_DWORD is dword:xxxxxxxx, REG_BINARY hex:, any other type hex(N):. Export, import and
// export again give the same text.
//
// Watches are on a path, not on a stored key: they can be set before the key or value exists, reach
// every process of the handset and fire at every write, also one that stores an unchanged value.
// A watch signals an event of the watching process (any kernel event handle; the caller resets it).
// It ends with Unwatch, when its event no longer exists, or when its process has gone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "handset/base.h"

namespace hs::registry {

// The most data one value holds, in its stored form, whatever form it was written in.
constexpr size_t kMaxValueBytes = size_t(1) << 20;

// Whether the registry is sound: it opens, passes SQLite's quick check and holds the image's
// keys. Else false with the cause in `problem`.
bool CheckRegistry(std::string* problem);
// Writes what the registry's WAL holds into registry.db itself.
bool CheckpointRegistry(std::string* problem);

// Imports a .reg file. On a malformed file nothing is changed and `error` says where and why
// ("line 12: ..."). The whole file is applied in one transaction.
bool ImportRegFile(const std::string& path, std::string* error);
// The same for the file's bytes.
bool ImportRegText(std::string_view bytes, std::string* error);

// The key below `root` (a predefined or open key) with its values and all its subkeys as .reg text;
// with `valueName` (L"" is the default value) only that one value under its key line. False with
// `error` when the key or value does not exist.
bool ExportRegText(HKEY root, std::wstring_view path, const std::wstring* valueName, std::string* text,
                   std::string* error);
// ExportRegText of the key and its subkeys written to a file.
bool ExportRegFile(HKEY root, std::wstring_view path, const std::string& file, std::string* error);

// A key name as the tool and .reg files write it: HKEY_LOCAL_MACHINE\SOFTWARE\Qor, or with the short
// roots HKLM, HKCU, HKCR (any case). `path` is what follows the root, possibly empty.
bool ParseKeyName(std::wstring_view name, HKEY* root, std::wstring* path);
// The full name of a root: L"HKEY_LOCAL_MACHINE"; empty for anything else.
std::wstring RootName(HKEY root);
// Value data as a .reg file writes it after '=': "text", dword:0000000a, hex:01,02, hex(7):61,00,00,00.
// `data` receives the stored form.
bool ParseValueData(std::wstring_view text, DWORD* type, std::string* data, std::string* error);

// Stored form: the bytes as the registry keeps them (text as UTF-16LE). These return the platform's
// error codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ...). SetStoredValue creates the key when missing.
LONG QueryStoredValue(HKEY root, std::wstring_view path, std::wstring_view valueName, DWORD* type,
                      std::string* data);
LONG SetStoredValue(HKEY root, std::wstring_view path, std::wstring_view valueName, DWORD type,
                    std::string_view data);
// What RegQueryValueExW hands a caller for stored data of this type (text as wchar_t bytes).
std::string CallerForm(DWORD type, std::string_view stored);

// A watch: `event` is signalled at every change that it selects, from whichever process makes it.
using WatchId = uint64_t;
// Every write or deletion of the value `valueName` (L"" the default value) of the key, and the
// deletion of the key or one above it.
WatchId WatchValue(HKEY root, std::wstring_view path, std::wstring_view valueName, HANDLE event);
// Changes of the key (with `subtree` also of every key below it) that `filter` selects:
// REG_NOTIFY_CHANGE_LAST_SET a value written or deleted, REG_NOTIFY_CHANGE_NAME a subkey created or
// deleted. The creation or deletion of the watched key itself always fires.
WatchId WatchKey(HKEY root, std::wstring_view path, bool subtree, DWORD filter, HANDLE event);
// 0 on failure, with the reason in GetLastError. Unwatch is false for an id that names no watch.
bool Unwatch(WatchId id);

}  // namespace hs::registry
