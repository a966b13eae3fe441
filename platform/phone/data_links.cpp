#include "handset/host/phone.h"

#include <cstring>

#include "handset/errors.h"
#include "handset/host/registry.h"
#include "handset/host/text.h"
#include "handset/registry.h"
#include "phone_store.h"
#include "store_helpers.h"

namespace hs::phone {

namespace {
constexpr const wchar_t* kPhoneKey = L"System\\State\\Phone";
constexpr const wchar_t* kHardwareKey = L"System\\State\\Hardware";
constexpr const wchar_t* kCellularKey = L"System\\State\\Connections\\Cellular";
constexpr const wchar_t* kModemKey = L"System\\State\\Connections\\Modem";
constexpr const wchar_t* kNetworkKey = L"System\\State\\Connections\\Network";
constexpr const wchar_t* kDesktopKey = L"System\\State\\Connections\\Desktop";
// Written last by every publication, so that a watch of it sees all the values of one change.
constexpr const wchar_t* kCellularConnected = L"Cellular System Connected";
constexpr DWORD kWiFiConnectedBit = 0x10;

std::string ErrorOf(sqlite3* db) {
    return std::string("phone store: ") + sqlite3_errmsg(db);
}

bool ReadLocked(PhoneStore& store, DataLinks* links, std::string* error) {
    DataLinks read;
    Statement kinds(store.db(), "SELECT kind, up, ups FROM data_links");
    if (!kinds.s) {
        if (error) *error = ErrorOf(store.db());
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(kinds.s)) == SQLITE_ROW) {
        auto* kind = reinterpret_cast<const char*>(sqlite3_column_text(kinds.s, 0));
        std::optional<DataLink> link = ParseDataLink(kind ? kind : "");
        bool up = sqlite3_column_int(kinds.s, 1) != 0;
        if (link == DataLink::Cellular) {
            read.cellular = up;
            read.cellularUps = sqlite3_column_int64(kinds.s, 2);
        }
        if (link == DataLink::WiFi) read.wifi = up;
        if (link == DataLink::Desktop) read.desktop = up;
    }
    if (rc != SQLITE_DONE) {
        if (error) *error = ErrorOf(store.db());
        return false;
    }
    Statement proxy(store.db(), "SELECT text FROM data_proxy WHERE id = 1");
    if (!proxy.s) {
        if (error) *error = ErrorOf(store.db());
        return false;
    }
    rc = sqlite3_step(proxy.s);
    if (rc == SQLITE_ROW) {
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(proxy.s, 0));
        read.proxy = FromUtf8(text ? text : "");
    } else if (rc != SQLITE_DONE) {
        if (error) *error = ErrorOf(store.db());
        return false;
    }
    *links = std::move(read);
    return true;
}

bool SetDword(const wchar_t* key, const wchar_t* name, DWORD value, std::string* error) {
    char bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    LONG rc = registry::SetStoredValue(HKEY_LOCAL_MACHINE, key, name, REG_DWORD, std::string_view(bytes, 4));
    if (rc != ERROR_SUCCESS) {
        if (error)
            *error = "cannot write the state value " + ToUtf8(key) + " (error " + std::to_string(rc) + ")";
        return false;
    }
    return true;
}

DWORD ReadDword(const wchar_t* key, const wchar_t* name) {
    DWORD type = 0;
    std::string data;
    DWORD value = 0;
    if (registry::QueryStoredValue(HKEY_LOCAL_MACHINE, key, name, &type, &data) == ERROR_SUCCESS &&
        type == REG_DWORD && data.size() == sizeof value) {
        std::memcpy(&value, data.data(), sizeof value);
    }
    return value;
}

// Runs under the store's writer lock, so that the last publication of the handset shows the
// latest links even when two processes change them at once.
bool PublishLocked(const DataLinks& links, std::string* error) {
    DWORD wifi = ReadDword(kHardwareKey, L"WiFi");
    wifi = links.wifi ? (wifi | kWiFiConnectedBit) : (wifi & ~kWiFiConnectedBit);
    return SetDword(kDesktopKey, L"Count", links.desktop, error) &&
           SetDword(kNetworkKey, L"Count", links.wifi, error) &&
           SetDword(kHardwareKey, L"WiFi", wifi, error) &&
           SetDword(kModemKey, L"Count", links.cellular, error) &&
           SetDword(kCellularKey, L"Count", links.cellular, error) &&
           SetDword(kPhoneKey, kCellularConnected, links.cellular, error);
}

// Applies `change` in one transaction, then publishes the state values in a second one: waiters
// woken by the publication then find the change committed.
template <class Change>
bool Update(Change change, std::string* error) {
    PhoneStore& store = PhoneStore::Get();
    if (!store.ok()) {
        if (error) *error = "the phone store cannot be opened";
        return false;
    }
    std::lock_guard<std::mutex> guard(store.lock());
    if (!store.BeginWrite(error)) return false;
    if (!change(store) || !store.Commit(error)) {
        if (error && error->empty()) *error = ErrorOf(store.db());
        store.Rollback();
        return false;
    }
    if (!store.BeginWrite(error)) return false;
    DataLinks links;
    bool ok = ReadLocked(store, &links, error) && PublishLocked(links, error);
    ok = store.Commit(ok ? error : nullptr) && ok;
    return ok;
}
}  // namespace

const char* DataLinkName(DataLink link) {
    switch (link) {
        case DataLink::Cellular:
            return "cellular";
        case DataLink::WiFi:
            return "wifi";
        case DataLink::Desktop:
            return "desktop";
    }
    return "";
}

std::optional<DataLink> ParseDataLink(std::string_view name) {
    for (DataLink link : {DataLink::Cellular, DataLink::WiFi, DataLink::Desktop}) {
        if (name == DataLinkName(link)) return link;
    }
    return std::nullopt;
}

bool ValidProxyText(std::wstring_view text, std::string* error) {
    return ValidStateText(text, kMaxProxyChars, "a proxy text", error);
}

bool ReadDataLinks(DataLinks* links, std::string* error) {
    PhoneStore& store = PhoneStore::Get();
    if (!store.ok()) {
        if (error) *error = "the phone store cannot be opened";
        return false;
    }
    std::lock_guard<std::mutex> guard(store.lock());
    return ReadLocked(store, links, error);
}

bool SetDataLink(DataLink link, bool up, std::string* error) {
    return Update(
        [&](PhoneStore& store) {
            Statement set(
                store.db(),
                "INSERT INTO data_links(kind, up, ups) VALUES(?1, ?2, ?2) ON CONFLICT(kind) DO UPDATE "
                "SET ups = ups + (excluded.up AND NOT up), up = excluded.up");
            if (!set.s) return false;
            sqlite3_bind_text(set.s, 1, DataLinkName(link), -1, SQLITE_STATIC);
            sqlite3_bind_int(set.s, 2, up ? 1 : 0);
            return sqlite3_step(set.s) == SQLITE_DONE;
        },
        error);
}

bool SetProxyText(const std::optional<std::wstring>& text, std::string* error) {
    if (text && !ValidProxyText(*text, error)) return false;
    return Update(
        [&](PhoneStore& store) {
            if (!text) return store.Exec("DELETE FROM data_proxy", error);
            Statement set(store.db(), "INSERT OR REPLACE INTO data_proxy(id, text) VALUES(1, ?)");
            if (!set.s) return false;
            std::string utf8 = ToUtf8(*text);
            sqlite3_bind_text(set.s, 1, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
            return sqlite3_step(set.s) == SQLITE_DONE;
        },
        error);
}

DataLinkWatch::DataLinkWatch(HANDLE event) {
    id_ = registry::WatchValue(HKEY_LOCAL_MACHINE, kPhoneKey, kCellularConnected, event);
}

DataLinkWatch::~DataLinkWatch() {
    if (id_) registry::Unwatch(id_);
}

}  // namespace hs::phone
