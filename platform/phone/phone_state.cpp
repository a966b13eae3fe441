/*
 * Keeps the operator name, status bits, call counters, idle text and last cell broadcast as
 * name/value rows, and mirrors all but the broadcast and its count into registry values. Each
 * setter passes a small lambda to Update, which, in one write transaction, reads the whole state,
 * applies the lambda, rewrites every row, publishes the registry values, adds a feed entry and
 * commits. Text is validated before the store is opened. Because publication precedes the commit,
 * a failed publication also keeps the rows from being committed.
 */
#include "handset/host/phone_state.h"

#include <cstring>
#include <iterator>

#include "handset/host/change_feed.h"
#include "handset/host/registry.h"
#include "handset/host/text.h"
#include "handset/registry.h"
#include "phone_store.h"
#include "store_helpers.h"

namespace hs::phone {

namespace {

constexpr const wchar_t* kPhoneKey = L"System\\State\\Phone";
constexpr const wchar_t* kToolkitKey = L"\\ControlPanel\\QorSTK";

// The one list behind name lookup, enumeration and the publishing mask. Adding a flag here also
// makes PublishLocked overwrite that bit of the registry's Status value.
constexpr StatusFlag kFlags[] = {
    {"no-sim", 0x10},        {"searching", 0x2},        {"no-service", 0x4},
    {"emergency-only", 0x8}, {"sim-locked", 0x400000},  {"flight-mode", 0x800000},
    {"roaming", 0x200},      {"no-network", 0x1000000}, {"radio-off", 0x4000000},
};

bool Fail(store::Database& db, std::string* error) {
    if (error) *error = db.Error();
    return false;
}

store::Database* OpenStore(std::string* error) {
    store::Database* db = PhoneDatabase();
    if (!db && error) *error = "the phone store cannot be opened";
    return db;
}

// Under a transaction of `db`.
bool ReadLocked(store::Database& db, PhoneState* state, std::string* error) {
    store::Statement rows = db.Cached("SELECT name, value FROM phone_state");
    if (!rows) return Fail(db, error);
    PhoneState read;
    // Tells a stored NULL, an operator name that was cleared, from no row at all; only the latter
    // falls back to the registry below.
    bool operatorStored = false;
    int rc;
    while ((rc = rows.Step()) == SQLITE_ROW) {
        std::string name(rows.Text(0));
        // The value column has no declared type, so the row's name decides whether it is read as
        // text or as a number. The lambda delays the text conversion until a text row asks for it.
        auto text = [&] { return FromUtf8(rows.Text(1)); };
        uint32_t number = uint32_t(rows.Int(1));
        if (name == "operator") {
            operatorStored = true;
            if (!rows.IsNull(1)) read.operatorName = text();
        }
        if (name == "status") read.status = number;
        if (name == "missed") read.missedCalls = number;
        if (name == "voicemail") read.voiceMails = number;
        if (name == "idle-text" && !rows.IsNull(1)) read.idleText = text();
        if (name == "broadcast" && !rows.IsNull(1)) read.broadcast = text();
        if (name == "broadcasts") read.broadcasts = number;
    }
    if (rc != SQLITE_DONE) return Fail(db, error);
    // Until the first change the operator is the one the image's state values name.
    DWORD type = 0;
    std::string data;
    if (!operatorStored &&
        registry::QueryStoredValue(HKEY_LOCAL_MACHINE, kPhoneKey, L"Current Operator Name", &type, &data) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
        std::wstring name;
        // Joins little-endian byte pairs up to the first zero unit, ignoring an odd last byte: 41
        // 00 42 00 00 00 gives "AB". The uint8_t casts stop a signed char such as 0xE9 from
        // filling the upper byte with ones.
        for (size_t i = 0; i + 1 < data.size(); i += 2) {
            wchar_t c = wchar_t(uint8_t(data[i]) | (uint8_t(data[i + 1]) << 8));
            if (c == 0) break;
            name += c;
        }
        // An empty registry value leaves the operator unset instead of set to an empty name.
        if (!name.empty()) read.operatorName = name;
    }
    *state = std::move(read);
    return true;
}

bool Publish(HKEY root, const wchar_t* key, const wchar_t* name, DWORD type, const std::string& data,
             std::string* error) {
    LONG rc = registry::SetStoredValue(root, key, name, type, data);
    if (rc == ERROR_SUCCESS) return true;
    if (error)
        *error = "cannot write the state value " + ToUtf8(name) + " (error " + std::to_string(rc) + ")";
    return false;
}

std::string Dword(DWORD value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// Produces little-endian UTF-16 without a terminating zero. Where wchar_t is wider than 16 bits,
// characters above 0xFFFF become a surrogate pair: for U+1F600, v is 0xF600, the units are 0xD83D
// and 0xDE00, and the bytes are 3D D8 00 DE.
std::string Utf16(const std::wstring& text) {
    std::string bytes;
    for (wchar_t c : text) {
        if (c > 0xFFFF) {
            uint32_t v = uint32_t(c) - 0x10000;
            for (uint16_t unit : {uint16_t(0xD800 + (v >> 10)), uint16_t(0xDC00 + (v & 0x3FF))})
                bytes += {char(unit & 0xFF), char(unit >> 8)};
        } else {
            bytes += {char(c & 0xFF), char((c >> 8) & 0xFF)};
        }
    }
    return bytes;
}

bool PublishLocked(const PhoneState& s, std::string* error) {
    DWORD type = 0;
    std::string data;
    // Stays 0 when the stored Status is missing or not a four-byte DWORD.
    DWORD status = 0;
    if (registry::QueryStoredValue(HKEY_LOCAL_MACHINE, kPhoneKey, L"Status", &type, &data) == ERROR_SUCCESS &&
        type == REG_DWORD && data.size() == 4)
        std::memcpy(&status, data.data(), 4);
    // Bits the phone state does not name (the data links') stay as they are.
    uint32_t named = 0;
    for (const StatusFlag& flag : kFlags) named |= flag.bit;
    // Takes the named bits from the state and the others from the registry: stored 0x30 with a
    // state of 0x200 gives 0x220, since 0x10 is named and now off while 0x20 is not named and
    // stays.
    status = (status & ~named) | (s.status & named);
    // An unset operator or idle text is published as an empty string, so the registry does not
    // show the difference between unset and empty; the table does, by its NULL.
    return Publish(HKEY_LOCAL_MACHINE, kPhoneKey, L"Current Operator Name", REG_SZ,
                   Utf16(s.operatorName.value_or(L"")), error) &&
           Publish(HKEY_LOCAL_MACHINE, kPhoneKey, L"Status", REG_DWORD, Dword(status), error) &&
           Publish(HKEY_CURRENT_USER, kPhoneKey, L"Missed Call Count", REG_DWORD, Dword(s.missedCalls),
                   error) &&
           Publish(HKEY_CURRENT_USER, kPhoneKey, L"Voice Mail Count", REG_DWORD, Dword(s.voiceMails),
                   error) &&
           Publish(HKEY_CURRENT_USER, kToolkitKey, L"IdleModeText", REG_SZ, Utf16(s.idleText.value_or(L"")),
                   error);
}

// One change in the writer lock, with the state values of the whole state published before the
// commit.
template <class Change>
bool Update(Change change, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    // The write lock is taken before the state is read, so two processes changing different fields
    // at once cannot overwrite each other's change with an older copy.
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
    if (!tx.ok()) return false;
    PhoneState state;
    if (!ReadLocked(*db, &state, error)) return false;
    change(state);
    auto put = [&](const char* name, auto bind) {
        store::Statement set = db->Cached("INSERT OR REPLACE INTO phone_state(name, value) VALUES(?1, ?2)");
        if (!set) return false;
        set.Bind(1, std::string_view(name));
        bind(set);
        return set.Step() == SQLITE_DONE;
    };
    // Widened to 64 bits so that a large count or a high bit stays positive in the table:
    // 0x80000000 is bound as 2147483648.
    auto number = [](uint32_t v) { return [v](store::Statement& s) { s.Bind(2, int64_t(v)); }; };
    auto text = [](const std::optional<std::wstring>& t) {
        return [t](store::Statement& s) {
            if (t)
                s.Bind(2, std::string_view(ToUtf8(*t)));
            else
                s.BindNull(2);
        };
    };
    // All seven rows are written whichever field changed. The first change of any kind therefore
    // also stores the operator name taken from the registry, and from then on ReadLocked no longer
    // uses the registry for it.
    bool ok = put("operator", text(state.operatorName)) && put("status", number(state.status)) &&
              put("missed", number(state.missedCalls)) && put("voicemail", number(state.voiceMails)) &&
              put("idle-text", text(state.idleText)) &&
              put("broadcast", text(std::optional<std::wstring>(state.broadcast))) &&
              put("broadcasts", number(state.broadcasts));
    if (!ok) return Fail(*db, error);
    if (!PublishLocked(state, error)) return false;
    // On the phone's feed, for the radio layer's cell broadcasts.
    feed::Batch batch(tx);
    // The table is WITHOUT ROWID and has no row number to name, so the entry carries 0. It does
    // not say which field changed; a listener has to read the state and compare.
    batch.Add("phone_state", 0, feed::ChangeKind::kUpdate);
    return tx.Commit(error);
}

}  // namespace

// The result points at the static table and must not be freed; count must not be null.
const StatusFlag* StatusFlags(size_t* count) {
    *count = std::size(kFlags);
    return kFlags;
}

std::optional<uint32_t> ParseStatusFlag(std::string_view name) {
    for (const StatusFlag& flag : kFlags)
        if (name == flag.name) return flag.bit;
    return std::nullopt;
}

bool ValidPhoneText(std::wstring_view text, std::string* error) {
    return ValidStateText(text, kMaxPhoneTextChars, "a text", error);
}

bool ReadPhoneState(PhoneState* state, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kRead, error);
    return tx.ok() && ReadLocked(*db, state, error);
}

// No name clears the operator: its row is kept with NULL, which also keeps the registry fallback
// from coming back.
bool SetOperatorName(const std::optional<std::wstring>& name, std::string* error) {
    if (name && !ValidPhoneText(*name, error)) return false;
    return Update([&](PhoneState& s) { s.operatorName = name; }, error);
}

// The other bits are kept. A bit outside kFlags is stored in the row, but PublishLocked masks it
// out of the registry.
bool SetStatusFlag(uint32_t bit, bool on, std::string* error) {
    return Update([&](PhoneState& s) { s.status = on ? (s.status | bit) : (s.status & ~bit); }, error);
}

bool SetMissedCalls(uint32_t count, std::string* error) {
    return Update([&](PhoneState& s) { s.missedCalls = count; }, error);
}

bool SetVoiceMails(uint32_t count, std::string* error) {
    return Update([&](PhoneState& s) { s.voiceMails = count; }, error);
}

bool SetIdleText(const std::optional<std::wstring>& text, std::string* error) {
    if (text && !ValidPhoneText(*text, error)) return false;
    return Update([&](PhoneState& s) { s.idleText = text; }, error);
}

bool SendCellBroadcast(const std::wstring& text, std::string* error) {
    if (!ValidPhoneText(text, error)) return false;
    return Update(
        [&](PhoneState& s) {
            s.broadcast = text;
            // The count makes sending the same text twice visible as two broadcasts; the radio
            // layer compares it, not the text.
            ++s.broadcasts;
        },
        error);
}

}  // namespace hs::phone
