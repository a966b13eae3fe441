#include "handset/host/phone_state.h"

#include <cstring>
#include <iterator>

#include "handset/host/registry.h"
#include "handset/host/text.h"
#include "handset/registry.h"
#include "phone_store.h"
#include "store_helpers.h"

namespace hs::phone {

namespace {

constexpr const wchar_t* kPhoneKey = L"System\\State\\Phone";
constexpr const wchar_t* kToolkitKey = L"\\ControlPanel\\QorSTK";

constexpr StatusFlag kFlags[] = {
    {"no-sim", 0x10},        {"searching", 0x2},        {"no-service", 0x4},
    {"emergency-only", 0x8}, {"sim-locked", 0x400000},  {"flight-mode", 0x800000},
    {"roaming", 0x200},      {"no-network", 0x1000000}, {"radio-off", 0x4000000},
};

constexpr const char* kTable =
    "CREATE TABLE IF NOT EXISTS phone_state(name TEXT PRIMARY KEY, value) WITHOUT ROWID";

bool Fail(sqlite3* db, std::string* error) {
    if (error) *error = std::string("phone store: ") + sqlite3_errmsg(db);
    return false;
}

bool ReadLocked(PhoneStore& store, PhoneState* state, std::string* error) {
    if (!store.Exec(kTable, error)) return false;
    Statement rows(store.db(), "SELECT name, value FROM phone_state");
    if (!rows.s) return Fail(store.db(), error);
    PhoneState read;
    bool operatorStored = false;
    int rc;
    while ((rc = sqlite3_step(rows.s)) == SQLITE_ROW) {
        std::string name = reinterpret_cast<const char*>(sqlite3_column_text(rows.s, 0));
        auto text = [&] {
            auto* t = reinterpret_cast<const char*>(sqlite3_column_text(rows.s, 1));
            return FromUtf8(t ? t : "");
        };
        uint32_t number = uint32_t(sqlite3_column_int64(rows.s, 1));
        if (name == "operator") {
            operatorStored = true;
            if (sqlite3_column_type(rows.s, 1) != SQLITE_NULL) read.operatorName = text();
        }
        if (name == "status") read.status = number;
        if (name == "missed") read.missedCalls = number;
        if (name == "voicemail") read.voiceMails = number;
        if (name == "idle-text" && sqlite3_column_type(rows.s, 1) != SQLITE_NULL) read.idleText = text();
    }
    if (rc != SQLITE_DONE) return Fail(store.db(), error);
    // Until the first change the operator is the one the image's state values name.
    DWORD type = 0;
    std::string data;
    if (!operatorStored &&
        registry::QueryStoredValue(HKEY_LOCAL_MACHINE, kPhoneKey, L"Current Operator Name", &type, &data) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
        std::wstring name;
        for (size_t i = 0; i + 1 < data.size(); i += 2) {
            wchar_t c = wchar_t(uint8_t(data[i]) | (uint8_t(data[i + 1]) << 8));
            if (c == 0) break;
            name += c;
        }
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
    DWORD status = 0;
    if (registry::QueryStoredValue(HKEY_LOCAL_MACHINE, kPhoneKey, L"Status", &type, &data) == ERROR_SUCCESS &&
        type == REG_DWORD && data.size() == 4)
        std::memcpy(&status, data.data(), 4);
    // Bits the phone state does not name (the data links') stay as they are.
    uint32_t named = 0;
    for (const StatusFlag& flag : kFlags) named |= flag.bit;
    status = (status & ~named) | (s.status & named);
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

// One change in the writer lock, then the state values of the whole state.
template <class Change>
bool Update(Change change, std::string* error) {
    PhoneStore& store = PhoneStore::Get();
    if (!store.ok()) {
        if (error) *error = "the phone store cannot be opened";
        return false;
    }
    std::lock_guard<std::mutex> guard(store.lock());
    if (!store.BeginWrite(error)) return false;
    PhoneState state;
    if (!ReadLocked(store, &state, error)) {
        store.Rollback();
        return false;
    }
    change(state);
    auto put = [&](const char* name, auto bind) {
        Statement set(store.db(), "INSERT OR REPLACE INTO phone_state(name, value) VALUES(?1, ?2)");
        if (!set.s) return false;
        sqlite3_bind_text(set.s, 1, name, -1, SQLITE_STATIC);
        bind(set.s);
        return sqlite3_step(set.s) == SQLITE_DONE;
    };
    auto number = [](uint32_t v) { return [v](sqlite3_stmt* s) { sqlite3_bind_int64(s, 2, v); }; };
    auto text = [](const std::optional<std::wstring>& t) {
        return [t](sqlite3_stmt* s) {
            if (t)
                sqlite3_bind_text(s, 2, ToUtf8(*t).c_str(), -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(s, 2);
        };
    };
    bool ok = put("operator", text(state.operatorName)) && put("status", number(state.status)) &&
              put("missed", number(state.missedCalls)) && put("voicemail", number(state.voiceMails)) &&
              put("idle-text", text(state.idleText));
    if (!ok) {
        Fail(store.db(), error);
        store.Rollback();
        return false;
    }
    ok = PublishLocked(state, error);
    return store.Commit(ok ? error : nullptr) && ok;
}

}  // namespace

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
    PhoneStore& store = PhoneStore::Get();
    if (!store.ok()) {
        if (error) *error = "the phone store cannot be opened";
        return false;
    }
    std::lock_guard<std::mutex> guard(store.lock());
    return ReadLocked(store, state, error);
}

bool SetOperatorName(const std::optional<std::wstring>& name, std::string* error) {
    if (name && !ValidPhoneText(*name, error)) return false;
    return Update([&](PhoneState& s) { s.operatorName = name; }, error);
}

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

}  // namespace hs::phone
