// The registry functions of the platform over the store.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "handset/host/not_supported.h"
#include "handset/errors.h"
#include "handset/host/kernel.h"
#include "handset/host/registry.h"
#include "handset/host/text.h"
#include "handset/registry.h"
#include "key_object.h"
#include "key_path.h"
#include "store.h"
#include "text_data.h"
#include "watch_table.h"

namespace hs::registry {

namespace {
// A null name and an empty one mean the same: the default value of a key, or the base key itself
// when used as a subkey. The view borrows the caller's string.
std::wstring_view NameOrDefault(LPCWSTR name) {
    return name ? std::wstring_view(name) : std::wstring_view();
}

// A value query on a key that another handle deleted says so, not just "no such value".
LONG MissingValue(const KeyObject& key) {
    // The store is asked about the key only after the value was not found, so a successful read
    // costs no extra query. An error from this check is passed on in place of "not found".
    LONG exists = Store::Get().KeyExists(key.id());
    return exists == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : exists;
}

// Taken by value so that binary data can be moved through without a copy; text is rebuilt in the
// caller's character size.
std::string DataForCaller(DWORD type, std::string stored) {
    return IsTextType(type) ? CallerForm(type, stored) : std::move(stored);
}

// Reports an empty class. Without a count the buffer is left alone, since its size is unknown, and
// with a count of 0 there is no room even for the terminator.
void ClearClass(LPWSTR cls, LPDWORD cchClass) {
    if (cchClass) {
        if (cls && *cchClass > 0) cls[0] = L'\0';
        *cchClass = 0;
    }
}
}  // namespace

// When `data` is given, `type` must not be null: it decides whether the bytes need converting from
// the stored form. With `data` null no conversion takes place.
LONG ReadValue(const KeyObject& key, std::wstring_view name, DWORD* type, std::string* data) {
    LONG rc = Store::Get().GetValue(key.id(), FoldName(name), type, data);
    if (rc == ERROR_FILE_NOT_FOUND) return MissingValue(key);
    if (rc == ERROR_SUCCESS && data) *data = DataForCaller(*type, std::move(*data));
    return rc;
}

// The inverse of CallerForm. Data of other than text types is stored byte for byte, while text
// becomes UTF-16LE whatever the size of WCHAR. Returns false, with `stored` untouched, for text
// that is not a whole number of WCHARs.
bool StoredFromCaller(DWORD type, const BYTE* data, DWORD size, std::string* stored) {
    if (!IsTextType(type)) {
        if (size) {
            stored->assign(reinterpret_cast<const char*>(data), size);
        } else {
            stored->clear();
        }
        return true;
    }
    if (size % sizeof(WCHAR) != 0) return false;
    std::wstring text(size / sizeof(WCHAR), L'\0');
    // Copied as bytes because the caller's buffer need not be aligned for WCHAR. With size 0 the
    // pointer may be null, so the copy is skipped.
    if (size) std::memcpy(text.data(), data, size);
    *stored = ToUtf16LeBytes(text);
    return true;
}

// The size of the result can differ from the stored size: where WCHAR has four bytes, "ab" is
// stored in 4 bytes and comes back as 8. Sizes reported to callers must therefore be taken from
// this form.
std::string CallerForm(DWORD type, std::string_view stored) {
    if (!IsTextType(type)) return std::string(stored);
    std::wstring text = FromUtf16LeBytes(stored);
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(WCHAR));
}

}  // namespace hs::registry

using hs::registry::KeyObject;
using hs::registry::ResolveKey;
using hs::registry::Store;

extern "C" {

// A null or empty subkey opens the same key again under a new handle, with a cache and a watch
// list of its own. phkResult is written only on success.
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    std::shared_ptr<KeyObject> key;
    LONG rc = hs::registry::OpenKeyBelow(hKey, hs::registry::NameOrDefault(lpSubKey), false, &key);
    if (rc != ERROR_SUCCESS) return rc;
    *phkResult = static_cast<HKEY>(hs::AddHandle(std::move(key)));
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition) {
    hs::kernel::CheckTerminated();
    // REG_OPTION_VOLATILE is the one option bit let through here, so that it can get its own error
    // below instead of being taken for a bad parameter.
    if (!phkResult || !lpSubKey || (dwOptions & ~DWORD(REG_OPTION_VOLATILE))) return ERROR_INVALID_PARAMETER;
    if (dwOptions & REG_OPTION_VOLATILE) {
        hs::NotSupported("RegCreateKeyExW of a volatile key");
        return ERROR_NOT_SUPPORTED;
    }
    std::shared_ptr<KeyObject> key;
    bool created = false;
    // OpenKeyBelow has already told the watches about any new keys when it returns, so no Notify
    // follows here.
    LONG rc = hs::registry::OpenKeyBelow(hKey, lpSubKey, true, &key, &created);
    if (rc != ERROR_SUCCESS) return rc;
    *phkResult = static_cast<HKEY>(hs::AddHandle(std::move(key)));
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey) {
    // Predefined keys are not in the handle table; closing one succeeds and changes nothing.
    if (hs::registry::FindRoot(hKey)) return ERROR_SUCCESS;
    // The lookup by type keeps a handle of another kind, such as an event, from being closed
    // through this call. RemoveHandle can still fail if another thread closes the key in between.
    // Once the last reference to the key object goes, its destructor removes the watches tied to
    // it.
    if (!hs::LookupHandleAs<KeyObject>(hKey)) return ERROR_INVALID_HANDLE;
    return hs::RemoveHandle(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
    // Answers from the cache in the key object when it can, and reads the store only if Deliver
    // declines. The cache belongs to the object behind the handle, so two handles on one key fill
    // theirs separately, while every use of a root shares one.
    auto key = ResolveKey(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    std::wstring_view name = hs::registry::NameOrDefault(lpValueName);
    // Counted before the store is read: a write committed meanwhile leaves what is kept stale at once.
    uint64_t writes = 0;
    // When no write count can be had, the cache is neither asked nor filled, because there would
    // be nothing to judge the age of an entry by.
    const bool settled = Store::Get().WriteCount(&writes);
    LONG rc = ERROR_SUCCESS;
    if (settled && key->values().Deliver(writes, name, lpType, lpData, lpcbData, &rc)) return rc;
    DWORD type = 0;
    std::string data;
    // Without lpcbData the caller wants at most the type, so no data is requested and none is
    // converted.
    rc = hs::registry::ReadValue(*key, name, &type, lpcbData ? &data : nullptr);
    // Without data only a missing value can be kept.
    if (settled && (lpcbData || rc != ERROR_SUCCESS)) key->values().Keep(writes, name, rc, type, data);
    if (rc != ERROR_SUCCESS) return rc;
    // Set before delivery, so the caller learns the type even when DeliverData returns an error.
    if (lpType) *lpType = type;
    return hs::registry::DeliverData(data, lpData, lpcbData);
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData) {
    hs::kernel::CheckTerminated();
    auto key = ResolveKey(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    std::wstring_view name = hs::registry::NameOrDefault(lpValueName);
    // A null pointer is fine for empty data but not with a size. Names are checked here because
    // the store call below gets them as they are.
    if ((!lpData && cbData) || name.size() > hs::registry::kMaxValueNameChars ||
        !hs::registry::IsStorableName(name)) {
        return ERROR_INVALID_PARAMETER;
    }
    if (dwType == REG_DWORD && cbData != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
    std::string stored;
    // The limit applies to the stored form, after text conversion, and not to cbData: where WCHAR
    // is wider than two bytes the two differ.
    if (!hs::registry::StoredFromCaller(dwType, lpData, cbData, &stored) ||
        stored.size() > hs::registry::kMaxValueBytes) {
        return ERROR_INVALID_PARAMETER;
    }
    std::string folded = hs::registry::FoldName(name);
    // The store gets both spellings: the caller's own and the folded one, by which reads and
    // deletes find the value.
    LONG rc = Store::Get().SetValue(key->id(), name, folded, dwType, stored);
    // Watches hear of the value only after the store took it; a refused write must not wake
    // anyone.
    if (rc == ERROR_SUCCESS) {
        hs::registry::WatchTable::Get().Notify({{hs::registry::Change::Kind::kValue, key->path(), folded}});
    }
    return rc;
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    hs::kernel::CheckTerminated();
    auto key = ResolveKey(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    std::string folded = hs::registry::FoldName(hs::registry::NameOrDefault(lpValueName));
    LONG rc = Store::Get().DeleteValue(key->id(), folded);
    // The folded name was not there, either because the value is missing or because the key itself
    // is gone; MissingValue tells which.
    if (rc == ERROR_FILE_NOT_FOUND) return hs::registry::MissingValue(*key);
    if (rc == ERROR_SUCCESS) {
        hs::registry::WatchTable::Get().Notify({{hs::registry::Change::Kind::kValue, key->path(), folded}});
    }
    return rc;
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    hs::kernel::CheckTerminated();
    auto key = ResolveKey(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    std::vector<hs::registry::KeyPart> parts;
    LONG rc = hs::registry::SplitKeyPath(lpSubKey, &parts);
    if (rc != ERROR_SUCCESS) return rc;
    // An empty subkey leaves the path of hKey itself, so this call can delete the key behind the
    // handle.
    std::string path = hs::registry::JoinPath(key->path(), parts);
    // A root's path has no backslash and so no parent: HKEY_LOCAL_MACHINE with an empty subkey
    // stops here, while "software" below it gives a path whose parent is "hkey_local_machine" and
    // goes on.
    if (hs::registry::ParentPath(path).empty()) return ERROR_ACCESS_DENIED;  // a root stays
    std::vector<hs::registry::Change> changes;
    // The store collects the changes as it deletes, and they are passed on only if the deletion
    // succeeded.
    rc = Store::Get().DeleteKey(path, &changes);
    if (rc == ERROR_SUCCESS) hs::registry::WatchTable::Get().Notify(changes);
    return rc;
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                   LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    auto key = ResolveKey(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
    std::wstring name;
    LONG rc = Store::Get().EnumKey(key->id(), dwIndex, &name);
    // The end of the list may also mean that the key was deleted through another handle. Checking
    // only at the end keeps each ordinary step of an enumeration to one store call.
    if (rc == ERROR_NO_MORE_ITEMS && Store::Get().KeyExists(key->id()) != ERROR_SUCCESS)
        return ERROR_KEY_DELETED;
    if (rc != ERROR_SUCCESS) return rc;
    // The count passed in includes the terminator, the count passed back does not: a name of 5
    // characters needs at least 6, and returns 5. When it does not fit, neither the buffer nor the
    // count is changed.
    if (*lpcchName <= name.size()) return ERROR_MORE_DATA;
    std::memcpy(lpName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    *lpcchName = static_cast<DWORD>(name.size());
    hs::registry::ClearClass(lpClass, lpcchClass);
    // Filled with zero so that the caller never reads an uninitialised time.
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    auto key = ResolveKey(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    hs::registry::StoredValue value;
    LONG rc = Store::Get().EnumValue(key->id(), dwIndex, &value);
    if (rc == ERROR_NO_MORE_ITEMS && Store::Get().KeyExists(key->id()) != ERROR_SUCCESS)
        return ERROR_KEY_DELETED;
    if (rc != ERROR_SUCCESS) return rc;
    if (*lpcchValueName <= value.name.size()) return ERROR_MORE_DATA;
    // Name and type are handed over before the data, so they are already set if DeliverData then
    // finds fault with the data buffer. A name that does not fit ends the call before anything is
    // written.
    std::memcpy(lpValueName, value.name.c_str(), (value.name.size() + 1) * sizeof(WCHAR));
    *lpcchValueName = static_cast<DWORD>(value.name.size());
    if (lpType) *lpType = value.type;
    return hs::registry::DeliverData(hs::registry::DataForCaller(value.type, std::move(value.data)), lpData,
                                     lpcbData);
}

LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      PFILETIME lpftLastWriteTime) {
    auto key = ResolveKey(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    // Asked first so that a deleted key yields its error and not a set of zero counts.
    LONG rc = Store::Get().KeyExists(key->id());
    DWORD subkeys = 0, maxSubkey = 0;
    if (rc == ERROR_SUCCESS) rc = Store::Get().CountSubkeys(key->id(), &subkeys, &maxSubkey);
    std::vector<hs::registry::StoredValue> values;
    // Listing the values brings in their data as well, so it is done only when one of the value
    // figures is wanted.
    if (rc == ERROR_SUCCESS && (lpcValues || lpcbMaxValueNameLen || lpcbMaxValueLen)) {
        rc = Store::Get().ListValues(key->id(), &values);
    }
    if (rc != ERROR_SUCCESS) return rc;
    DWORD maxName = 0, maxData = 0;
    for (const auto& v : values) {
        maxName = std::max<DWORD>(maxName, static_cast<DWORD>(v.name.size()));
        // Measured in the caller's form, because callers size the buffers they pass to the query
        // and enumeration calls by it. The name length above is in characters without the
        // terminator: a maximum of 7 calls for a buffer of 8.
        maxData =
            std::max<DWORD>(maxData, static_cast<DWORD>(hs::registry::CallerForm(v.type, v.data).size()));
    }
    hs::registry::ClearClass(lpClass, lpcchClass);
    if (lpcSubKeys) *lpcSubKeys = subkeys;
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSubkey;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = static_cast<DWORD>(values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxName;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = maxData;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY hKey) {
    hs::kernel::CheckTerminated();
    if (!ResolveKey(hKey)) return ERROR_INVALID_HANDLE;
    // The handle is only checked for validity; the flush covers the whole store, not just this
    // key.
    return Store::Get().Flush();
}

}  // extern "C"
