/*
 * Stores whether the cellular, WiFi and desktop links are up, plus an optional proxy text, in the
 * phone store, and mirrors the link states into registry values under System\State. A setter hands
 * Update a lambda that edits the rows and fills a feed batch; Update commits that, then opens a
 * second write transaction that reads all links back and publishes them. Reads go straight to the
 * tables through ReadLocked and do not consult the registry. DataLinkWatch lets a caller wait on
 * an event for changes to either table.
 */
#include "handset/host/phone.h"

#include <cstring>

#include "handset/errors.h"
#include "handset/host/registry.h"
#include "handset/host/text.h"
#include "handset/registry.h"
#include "handset/host/change_feed.h"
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
constexpr const wchar_t* kConnectionsKey = L"System\\State\\Connections";
// Written last by every publication, so that a watch of it sees all the values of one change.
constexpr const wchar_t* kCellularConnected = L"Cellular System Connected";
constexpr DWORD kWiFiConnectedBit = 0x10;

std::string ErrorOf(store::Database& db) {
    return db.Error();
}

// Under a transaction of `db`.
bool ReadLocked(store::Database& db, DataLinks* links, std::string* error) {
    // Collected in a local and moved to the caller only at the end, so a failure halfway leaves
    // *links as it was.
    DataLinks read;
    store::Statement kinds = db.Cached("SELECT kind, up, ups FROM data_links");
    if (!kinds) {
        if (error) *error = ErrorOf(db);
        return false;
    }
    int rc;
    while ((rc = kinds.Step()) == SQLITE_ROW) {
        std::optional<DataLink> link = ParseDataLink(kinds.Text(0));
        bool up = kinds.Int(1) != 0;
        // A kind that does not parse gives an empty optional, which compares unequal to every
        // link, so an unknown row is skipped rather than treated as an error.
        if (link == DataLink::Cellular) {
            read.cellular = up;
            read.cellularUps = kinds.Int(2);
        }
        if (link == DataLink::WiFi) read.wifi = up;
        if (link == DataLink::Desktop) read.desktop = up;
    }
    if (rc != SQLITE_DONE) {
        if (error) *error = ErrorOf(db);
        return false;
    }
    store::Statement proxy = db.Cached("SELECT text FROM data_proxy WHERE id = 1");
    if (!proxy) {
        if (error) *error = ErrorOf(db);
        return false;
    }
    rc = proxy.Step();
    // No row is a normal outcome, meaning no proxy is set; only a result other than ROW or DONE is
    // a failure.
    if (rc == SQLITE_ROW) {
        read.proxy = FromUtf8(proxy.Text(0));
    } else if (rc != SQLITE_DONE) {
        if (error) *error = ErrorOf(db);
        return false;
    }
    *links = std::move(read);
    return true;
}

bool SetDword(const wchar_t* key, const wchar_t* name, DWORD value, std::string* error) {
    char bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    // The length is given explicitly because the bytes contain zeros: the value 1 is 01 00 00 00
    // on a little-endian machine, and a view built from the pointer alone would stop after the
    // first byte.
    LONG rc = registry::SetStoredValue(HKEY_LOCAL_MACHINE, key, name, REG_DWORD, std::string_view(bytes, 4));
    if (rc != ERROR_SUCCESS) {
        if (error)
            *error = "cannot write the state value " + ToUtf8(key) + " (error " + std::to_string(rc) + ")";
        return false;
    }
    return true;
}

// A value that is absent, of another type or of the wrong size reads as 0, so PublishLocked can
// start from it without an error path.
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
    // Only the connected bit changes and the rest of the stored value is kept: 0x01 becomes 0x11
    // when WiFi comes up and 0x01 again when it goes down.
    wifi = links.wifi ? (wifi | kWiFiConnectedBit) : (wifi & ~kWiFiConnectedBit);
    // The chain stops at the first write that fails, so the values before it have been written and
    // the cellular flag at the end has not. The connections total is a sum of bools: cellular and
    // desktop up with WiFi down gives 2.
    return SetDword(kDesktopKey, L"Count", links.desktop, error) &&
           SetDword(kNetworkKey, L"Count", links.wifi, error) &&
           SetDword(kHardwareKey, L"WiFi", wifi, error) &&
           SetDword(kModemKey, L"Count", links.cellular, error) &&
           SetDword(kCellularKey, L"Count", links.cellular, error) &&
           SetDword(kConnectionsKey, L"Count",
                    DWORD(links.cellular) + DWORD(links.wifi) + DWORD(links.desktop), error) &&
           SetDword(kPhoneKey, kCellularConnected, links.cellular, error);
}

store::Database* OpenStore(std::string* error) {
    store::Database* db = PhoneDatabase();
    if (!db && error) *error = "the phone store cannot be opened";
    return db;
}

// Applies `change` in one transaction, whose batch goes out on the phone's change feed, then
// publishes the state values in a second one: waiters woken by the publication then find the
// change committed.
template <class Change>
bool Update(Change change, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    {
        // The inner scope ends this transaction before the publishing one begins. When the change
        // returns false, leaving the scope without a commit drops both its rows and its batch.
        store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
        if (!tx.ok()) return false;
        feed::Batch batch(tx);
        if (!change(*db, batch)) {
            if (error) *error = ErrorOf(*db);
            return false;
        }
        if (!tx.Commit(error)) return false;
    }
    // Write mode although no table is changed here: the lock puts publishers in order. The links
    // are read again under it, so a change another process committed in between is published too.
    // A failure from here on returns false with the change itself already committed.
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
    if (!tx.ok()) return false;
    DataLinks links;
    bool ok = ReadLocked(*db, &links, error) && PublishLocked(links, error);
    // After a failed read or publication the commit gets no error pointer, so it cannot overwrite
    // the reason already reported.
    return tx.Commit(ok ? error : nullptr) && ok;
}

// The row's id when it exists: 0 when not, -1 when the store fails.
int64_t FindRow(store::Statement find) {
    // Zero is free to mean "no row" because SQLite numbers the data_links rows from 1 and
    // data_proxy allows only id 1.
    if (!find) return -1;
    int rc = find.Step();
    if (rc == SQLITE_ROW) return find.Int(0);
    return rc == SQLITE_DONE ? 0 : -1;
}
}  // namespace

// These names are also the values of the kind column, so renaming one would cut the link off from
// its existing row.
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
    // Searches through DataLinkName so that both directions agree; a new link must be added to
    // this list as well, or its stored rows will not parse.
    for (DataLink link : {DataLink::Cellular, DataLink::WiFi, DataLink::Desktop}) {
        if (name == DataLinkName(link)) return link;
    }
    return std::nullopt;
}

bool ValidProxyText(std::wstring_view text, std::string* error) {
    return ValidStateText(text, kMaxProxyChars, "a proxy text", error);
}

bool ReadDataLinks(DataLinks* links, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    // One read transaction covers both SELECTs, so the links and the proxy come from the same
    // state of the store.
    store::Transaction tx(*db, store::Transaction::Mode::kRead, error);
    return tx.ok() && ReadLocked(*db, links, error);
}

bool SetDataLink(DataLink link, bool up, std::string* error) {
    return Update(
        [&](store::Database& db, feed::Batch& batch) {
            int64_t id = FindRow(
                std::move(db.Cached("SELECT id FROM data_links WHERE kind = ?").Bind(1, DataLinkName(link))));
            if (id < 0) return false;
            if (id > 0) {
                // SQLite evaluates the right-hand sides against the old row, so ups grows only on
                // a change from down to up. With up=0 and ups=3, setting the link up gives ups=4;
                // setting it up again or taking it down leaves 4.
                store::Statement set =
                    db.Cached("UPDATE data_links SET ups = ups + (?2 AND NOT up), up = ?2 WHERE id = ?1");
                if (!set || set.Bind(1, id).Bind(2, up ? 1 : 0).Step() != SQLITE_DONE) return false;
                batch.Add("data_links", id, feed::ChangeKind::kUpdate);
                return true;
            }
            // The first row uses the same parameter for both columns: a link first set up starts
            // with ups=1, one first set down with 0.
            store::Statement add = db.Cached("INSERT INTO data_links(kind, up, ups) VALUES(?1, ?2, ?2)");
            if (!add || add.Bind(1, DataLinkName(link)).Bind(2, up ? 1 : 0).Step() != SQLITE_DONE)
                return false;
            batch.Add("data_links", db.LastInsertRow(), feed::ChangeKind::kInsert);
            return true;
        },
        error);
}

bool SetProxyText(const std::optional<std::wstring>& text, std::string* error) {
    if (text && !ValidProxyText(*text, error)) return false;
    return Update(
        [&](store::Database& db, feed::Batch& batch) {
            // Looked up beforehand because the upsert below does not tell whether it inserted or
            // updated, and the feed entry needs to know.
            int64_t id = FindRow(db.Cached("SELECT id FROM data_proxy WHERE id = 1"));
            if (id < 0) return false;
            // No text means delete. Clearing a proxy that is not set succeeds without a feed
            // entry.
            if (!text) {
                if (id > 0 && !db.Exec("DELETE FROM data_proxy")) return false;
                if (id > 0) batch.Add("data_proxy", id, feed::ChangeKind::kDelete);
                return true;
            }
            store::Statement set = db.Cached(
                "INSERT INTO data_proxy(id, text) VALUES(1, ?) ON CONFLICT(id) DO UPDATE SET text = "
                "excluded.text");
            if (!set || set.Bind(1, ToUtf8(*text)).Step() != SQLITE_DONE) return false;
            batch.Add("data_proxy", 1, id > 0 ? feed::ChangeKind::kUpdate : feed::ChangeKind::kInsert);
            return true;
        },
        error);
}

DataLinkWatch::DataLinkWatch(HANDLE event) {
    // Without a store feed_ stays empty and ok() returns false, so callers must check ok() before
    // relying on the event.
    if (store::Database* db = PhoneDatabase()) {
        feed_ = std::make_unique<feed::Subscription>(
            *db, std::vector<std::string>{"data_links", "data_proxy"}, event);
    }
}

// Defined where change_feed.h is included, so that feed::Subscription is a complete type when
// feed_ is destroyed.
DataLinkWatch::~DataLinkWatch() = default;

bool DataLinkWatch::ok() const {
    return feed_ && feed_->ok();
}

}  // namespace hs::phone
