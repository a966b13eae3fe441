// The connection manager's destinations and connections in the phone store, and the two calls
// that list them.
#include "handset/host/connmgr_store.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "handset/connmgr.h"
#include "handset/connmgr_status.h"
#include "handset/errors.h"
#include "handset/host/phone.h"
#include "handset/host/text.h"
#include "phone_store.h"
#include "store_helpers.h"

namespace hs::phone {

namespace {

struct Standard {
    const GUID* guid;
    const wchar_t* description;
};
// These four live in code, not in the table. They come first in the enumeration, at indexes 0 to
// 3, cannot be added again, and stay when RemoveConnMgrEntries runs.
constexpr Standard kStandard[] = {
    {&IID_DestNetInternet, L"The Internet"},
    {&IID_DestNetCorp, L"Work"},
    {&IID_DestNetWAP, L"WAP Network"},
    {&IID_DestNetSecureWAP, L"Secure WAP Network"},
};

store::Database* OpenStore(std::string* error) {
    store::Database* db = PhoneDatabase();
    if (!db && error) *error = "the phone store cannot be opened";
    return db;
}

bool Fail(store::Database& db, std::string* error) {
    if (error) *error = db.Error();
    return false;
}

// Under a transaction. 1 known, 0 not, -1 the store failed.
int KnownDestination(store::Database& db, const std::string& guid) {
    GUID parsed;
    // Standard networks are matched as parsed GUIDs, stored ones by exact text. The text must
    // therefore have the form GuidText produces, which is what both callers pass.
    if (ParseGuidText(guid, &parsed)) {
        for (const Standard& s : kStandard) {
            if (IsEqualGUID(*s.guid, parsed)) return 1;
        }
    }
    store::Statement find = db.Cached("SELECT 1 FROM connmgr_destinations WHERE guid = ?");
    if (!find) return -1;
    const int rc = find.Bind(1, guid).Step();
    // A store failure stays apart from "not found", so that callers report the database's error
    // and not a wrong statement about the destination.
    return rc == SQLITE_ROW ? 1 : rc == SQLITE_DONE ? 0 : -1;
}

// Runs `write` inside a write transaction and commits only if it returns true. The callback has to
// fill in the error itself when it returns false.
template <class Write>
bool WriteStore(Write write, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
    if (!tx.ok()) return false;
    if (!write(*db)) return false;
    return tx.Commit(error);
}

// Each (identifier, text) row of `sql`, in one read transaction.
template <class Row>
bool ReadRows(const char* sql, Row row, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kRead, error);
    if (!tx.ok()) return false;
    store::Statement rows = db->Cached(sql);
    if (!rows) return Fail(*db, error);
    int rc;
    while ((rc = rows.Step()) == SQLITE_ROW) {
        GUID guid;
        // A row whose identifier does not parse is passed over; it does not fail the whole read.
        if (ParseGuidText(rows.Text(0), &guid)) row(guid, FromUtf8(rows.Text(1)));
    }
    // Fail returns false, so a broken read both records the message and gives false here.
    return rc == SQLITE_DONE || Fail(*db, error);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ValidConnMgrText(std::wstring_view text, std::string* error) {
    return ValidStateText(text, kMaxConnMgrChars, "a connection manager text", error);
}

// Takes 36 characters, or 38 with braces, in either letter case. `guid` is written only after the
// whole text has passed.
bool ParseGuidText(std::string_view text, GUID* guid) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36) return false;
    uint8_t bytes[16];
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i++] != '-') return false;
            continue;
        }
        // The groups have 8, 4, 4, 4 and 12 digits, all even, so a pair does not straddle a dash
        // and i + 1 stays within the 36 characters.
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[n++] = uint8_t(hi * 16 + lo);
        i += 2;
    }
    // The text has the highest byte first, while the first three fields are numbers in the
    // machine's own order, so they are built by shifts: "00112233" gives 0x00112233. Data4 is
    // plain bytes and can be copied.
    guid->Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    guid->Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    guid->Data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    std::memcpy(guid->Data4, bytes + 8, 8);
    return true;
}

// Gives upper-case digits in braces, 38 characters and an ending zero. This is the key form in
// both tables; changing it would stop existing rows from matching.
std::string GuidText(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
                  unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

// Standard destinations first, then stored ones by row id. The caller's vector is replaced only if
// the read succeeds.
bool ReadConnMgrDestinations(std::vector<ConnMgrDestination>* out, std::string* error) {
    std::vector<ConnMgrDestination> read;
    for (const Standard& s : kStandard) read.push_back({*s.guid, s.description, true});
    if (!ReadRows(
            "SELECT guid, description FROM connmgr_destinations ORDER BY id",
            [&](const GUID& guid, std::wstring text) {
                read.push_back({guid, std::move(text)});
            },
            error))
        return false;
    *out = std::move(read);
    return true;
}

bool ReadConnMgrConnections(std::vector<ConnMgrConnection>* out, std::string* error) {
    std::vector<ConnMgrConnection> read;
    if (!ReadRows(
            "SELECT destination, description FROM connmgr_connections ORDER BY id",
            [&](const GUID& guid, std::wstring text) {
                read.push_back({guid, std::move(text)});
            },
            error))
        return false;
    *out = std::move(read);
    return true;
}

bool AddConnMgrDestination(const GUID& guid, const std::wstring& description, std::string* error) {
    if (!ValidConnMgrText(description, error)) return false;
    const std::string id = GuidText(guid);
    return WriteStore(
        [&](store::Database& db) {
            // The lookup and the insert share one transaction, so the answer still holds when the
            // row is written.
            const int known = KnownDestination(db, id);
            if (known != 0) {
                if (known < 0) return Fail(db, error);
                if (error) *error = "the destination " + id + " is already there";
                return false;
            }
            store::Statement add =
                db.Cached("INSERT INTO connmgr_destinations(guid, description) VALUES(?, ?)");
            if (!add || add.Bind(1, id).Bind(2, ToUtf8(description)).Step() != SQLITE_DONE)
                return Fail(db, error);
            return true;
        },
        error);
}

bool AddConnMgrConnection(const GUID& destination, const std::wstring& description, std::string* error) {
    if (!ValidConnMgrText(description, error)) return false;
    const std::string id = GuidText(destination);
    return WriteStore(
        [&](store::Database& db) {
            const int known = KnownDestination(db, id);
            // A connection needs a destination that is standard or stored; 0 gives the "no
            // destination" message and -1 the database's own.
            if (known != 1) {
                if (known < 0) return Fail(db, error);
                if (error) *error = "no destination " + id;
                return false;
            }
            store::Statement add =
                db.Cached("INSERT INTO connmgr_connections(destination, description) VALUES(?, ?)");
            if (!add || add.Bind(1, id).Bind(2, ToUtf8(description)).Step() != SQLITE_DONE)
                return Fail(db, error);
            return true;
        },
        error);
}

// Input that parses as a GUID selects by identifier, anything else by exact description. Finding
// nothing is a success with a count of 0. The count grows before the commit, so it holds only when
// the call returns true.
bool RemoveConnMgrEntries(std::string_view guidOrText, int* removed, std::string* error) {
    *removed = 0;
    GUID guid;
    const bool byGuid = ParseGuidText(guidOrText, &guid);
    // Formatting the parsed GUID again lets lower-case or unbraced input match the stored form.
    const std::string key = byGuid ? GuidText(guid) : std::string(guidOrText);
    return WriteStore(
        [&](store::Database& db) {
            // Connections go with their destination.
            store::Statement connections =
                byGuid ? db.Cached("DELETE FROM connmgr_connections WHERE destination = ?1")
                       : db.Cached(
                             "DELETE FROM connmgr_connections WHERE description = ?1 OR destination IN "
                             "(SELECT guid FROM connmgr_destinations WHERE description = ?1)");
            if (!connections || connections.Bind(1, key).Step() != SQLITE_DONE) return Fail(db, error);
            *removed += db.Changes();
            // Destinations go second, because the deletion by description above still looks them
            // up to find their connections. Two destinations called "Lab" with three connections
            // between them give a count of 5.
            store::Statement destinations =
                byGuid ? db.Cached("DELETE FROM connmgr_destinations WHERE guid = ?")
                       : db.Cached("DELETE FROM connmgr_destinations WHERE description = ?");
            if (!destinations || destinations.Bind(1, key).Step() != SQLITE_DONE) return Fail(db, error);
            *removed += db.Changes();
            return true;
        },
        error);
}

}  // namespace hs::phone

using namespace hs::phone;

// Reads the list anew on each call, so an index may mean another destination if the store changes
// between calls. E_FAIL marks the end of the list, and a failed read as well.
extern "C" HRESULT ConnMgrEnumDestinations(int nIndex, CONNMGR_DESTINATION_INFO* pDestInfo) {
    if (!pDestInfo || nIndex < 0) return E_INVALIDARG;
    std::vector<ConnMgrDestination> destinations;
    if (!ReadConnMgrDestinations(&destinations) || size_t(nIndex) >= destinations.size()) return E_FAIL;
    const ConnMgrDestination& d = destinations[size_t(nIndex)];
    *pDestInfo = CONNMGR_DESTINATION_INFO{};
    pDestInfo->guid = d.guid;
    // The structure was zeroed and one character is held back, so a description that is cut short
    // still ends in a zero.
    std::wcsncpy(pDestInfo->szDescription, d.description.c_str(), CONNMGR_MAX_DESC - 1);
    return S_OK;
}

// Meant to be called twice: with a null or small buffer it returns the size needed, and with a
// large enough one it fills in a linked list. The list is read again on each call, so the size may
// have grown in between and the caller should be ready to retry.
extern "C" HRESULT ConnMgrQueryDetailedStatus(CONNMGR_CONNECTION_DETAILED_STATUS* pStatusBuffer,
                                              DWORD* pcbBufferSize) {
    if (!pcbBufferSize) return E_INVALIDARG;
    std::vector<ConnMgrConnection> connections;
    if (!ReadConnMgrConnections(&connections)) return E_FAIL;
    using Record = CONNMGR_CONNECTION_DETAILED_STATUS;
    constexpr size_t kAlign = alignof(Record);
    size_t need = 0;
    for (const ConnMgrConnection& c : connections) {
        // Each entry is a record, then its description with the ending zero, then padding so that
        // the next record is aligned. With an alignment of 8, 42 bytes become 48. The filling loop
        // repeats this sum and must stay in step with it.
        need += sizeof(Record) + (c.description.size() + 1) * sizeof(wchar_t);
        need = (need + kAlign - 1) / kAlign * kAlign;
    }
    if (!pStatusBuffer || *pcbBufferSize < need) {
        *pcbBufferSize = DWORD(need);
        // No connections need 0 bytes, so even a null buffer is a success then.
        return connections.empty() ? S_OK : HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    DataLinks links;
    // A failed read of the links counts as cellular down and does not fail the call. The one
    // result serves all records.
    const bool cellularUp = ReadDataLinks(&links) && links.cellular;
    auto* base = reinterpret_cast<uint8_t*>(pStatusBuffer);
    size_t at = 0;
    Record* previous = nullptr;
    for (const ConnMgrConnection& c : connections) {
        auto* record = reinterpret_cast<Record*>(base + at);
        *record = Record{};
        // The text lies right behind its record and szDescription points to it, so the strings
        // live as long as the caller's buffer, and a byte copy of that buffer would still point
        // into the old one.
        auto* text = reinterpret_cast<wchar_t*>(record + 1);
        std::wmemcpy(text, c.description.c_str(), c.description.size() + 1);
        record->dwVer = CONNMGRDETAILEDSTATUS_VERSION;
        // These flags tell the caller which fields are filled; a field added below needs its flag
        // here.
        record->dwParams = CONNMGRDETAILEDSTATUS_PARAM_TYPE | CONNMGRDETAILEDSTATUS_PARAM_SUBTYPE |
                           CONNMGRDETAILEDSTATUS_PARAM_DESTNET | CONNMGRDETAILEDSTATUS_PARAM_DESCRIPTION |
                           CONNMGRDETAILEDSTATUS_PARAM_CONNSTATUS;
        record->dwType = CM_CONNTYPE_CELLULAR;
        record->dwSubtype = CM_CONNSUBTYPE_CELLULAR_GPRS;
        record->guidDestNet = c.destination;
        record->szDescription = text;
        record->dwConnectionStatus = cellularUp ? CONNMGR_STATUS_CONNECTED : CONNMGR_STATUS_DISCONNECTED;
        // Links the record before to this one. The last keeps the null pNext it got when it was
        // zeroed, which ends the list.
        if (previous) previous->pNext = record;
        previous = record;
        at += sizeof(Record) + (c.description.size() + 1) * sizeof(wchar_t);
        at = (at + kAlign - 1) / kAlign * kAlign;
    }
    *pcbBufferSize = DWORD(need);
    return S_OK;
}
