/*
 * Keeps the state of the handset's SIM: message slots and two flags as rows of the phone store,
 * and radio readiness as one bit of a registry value. Work on the store follows one path: open the
 * database, start a read or write transaction, run a cached statement and, for writes, commit
 * last. The setters, WriteSlot and ReadSimState report failure as false with an optional error
 * text, while DeleteSlot turns each failure into a SIM result code.
 */
#include <cstring>

#include "../phone/phone_store.h"
#include "handset/host/registry.h"
#include "handset/registry.h"
#include "handset/host/sim.h"
#include "handset/host/text.h"
#include "sim_store.h"

namespace hs::sim {

namespace {

constexpr const wchar_t* kPhoneKey = L"System\\State\\Phone";
// The value holds bits besides the ready bit, so it has to be rewritten as a whole with the others
// carried over.
constexpr const wchar_t* kReadyValue = L"Radio Ready State";
// The SIM's rows of the phone state.
constexpr const char* kPinRow = "sim-pin";
constexpr const char* kFailRow = "sim-fail";

// Null when the store does not open; error may be null, and is written only on failure.
store::Database* OpenStore(std::string* error) {
    store::Database* db = phone::PhoneDatabase();
    if (!db && error) *error = "the phone store cannot be opened";
    return db;
}

// Returns false in every case, so a caller can record the database's message and leave in one
// statement.
bool Fail(store::Database& db, std::string* error) {
    if (error) *error = db.Error();
    return false;
}

// A value that is absent, of another type or not exactly four bytes counts as 0, which reads as
// not ready.
DWORD ReadyState() {
    DWORD type = 0;
    std::string data;
    DWORD value = 0;
    if (registry::QueryStoredValue(HKEY_LOCAL_MACHINE, kPhoneKey, kReadyValue, &type, &data) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && data.size() == sizeof value)
        std::memcpy(&value, data.data(), sizeof value);
    return value;
}

// A missing row means the flag is off and is no error. On any other result *on keeps its old
// value. Callers have their transaction open already.
bool ReadFlag(store::Database& db, const char* row, bool* on, std::string* error) {
    store::Statement read = db.Cached("SELECT value FROM phone_state WHERE name = ?1");
    if (!read) return Fail(db, error);
    read.Bind(1, row);
    int rc = read.Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(db, error);
    *on = rc == SQLITE_ROW && read.Int(0) != 0;
    return true;
}

// The row need not exist beforehand: INSERT OR REPLACE creates it the first time and overwrites it
// later.
bool SetFlag(const char* row, bool on, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
    if (!tx.ok()) return false;
    store::Statement set = db->Cached("INSERT OR REPLACE INTO phone_state(name, value) VALUES(?1, ?2)");
    if (!set) return Fail(*db, error);
    set.Bind(1, row).Bind(2, on ? 1 : 0);
    if (set.Step() != SQLITE_DONE) return Fail(*db, error);
    return tx.Commit(error);
}

}  // namespace

// Both flags and the slots are read inside one transaction; the ready bit comes from the registry,
// outside it. The result is built in a local and moved out at the end, so *state is untouched on
// failure.
bool ReadSimState(SimState* state, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kRead, error);
    if (!tx.ok()) return false;
    SimState read;
    if (!ReadFlag(*db, kPinRow, &read.pinLock, error) || !ReadFlag(*db, kFailRow, &read.failDeletes, error))
        return false;
    store::Statement rows = db->Cached("SELECT slot, address, text FROM sim_slots ORDER BY slot");
    if (!rows) return Fail(*db, error);
    int rc;
    while ((rc = rows.Step()) == SQLITE_ROW)
        read.slots.push_back({int(rows.Int(0)), FromUtf8(rows.Text(1)), FromUtf8(rows.Text(2))});
    // The loop also stops on an error, so without this check a list cut short would pass for the
    // complete one.
    if (rc != SQLITE_DONE) return Fail(*db, error);
    read.ready = (ReadyState() & kRadioReadyBit) != 0;
    *state = std::move(read);
    return true;
}

bool SetPinLock(bool on, std::string* error) {
    return SetFlag(kPinRow, on, error);
}

bool SetFailDeletes(bool on, std::string* error) {
    return SetFlag(kFailRow, on, error);
}

// Changes one bit and writes the rest back: 0x205 becomes 0x305 when turned on. A missing value
// starts from 0.
bool SetRadioReady(bool on, std::string* error) {
    DWORD value = ReadyState();
    value = on ? value | kRadioReadyBit : value & ~kRadioReadyBit;
    LONG rc = registry::SetStoredValue(HKEY_LOCAL_MACHINE, kPhoneKey, kReadyValue, REG_DWORD,
                                       std::string(reinterpret_cast<const char*>(&value), sizeof value));
    if (rc == ERROR_SUCCESS) return true;
    if (error) *error = "cannot write the state value Radio Ready State (error " + std::to_string(rc) + ")";
    return false;
}

// The range is checked before the store is opened. Writing to an occupied slot replaces its
// message.
bool WriteSlot(int slot, const std::wstring& address, const std::wstring& text, std::string* error) {
    if (slot < 1 || slot > kMaxSlot) {
        if (error) *error = "a SIM slot is 1 to " + std::to_string(kMaxSlot);
        return false;
    }
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
    if (!tx.ok()) return false;
    store::Statement put =
        db->Cached("INSERT OR REPLACE INTO sim_slots(slot, address, text) VALUES(?1, ?2, ?3)");
    if (!put) return Fail(*db, error);
    put.Bind(1, slot).Bind(2, ToUtf8(address)).Bind(3, ToUtf8(text));
    if (put.Step() != SQLITE_DONE) return Fail(*db, error);
    return tx.Commit(error);
}

// Does not check the range itself; SimDeleteMessage does so before calling. The failure flag is
// read in the same write transaction as the deletion.
HRESULT DeleteSlot(DWORD slot) {
    std::string error;
    store::Database* db = OpenStore(&error);
    if (!db) return SIM_E_SIMFAILURE;
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, &error);
    if (!tx.ok()) return SIM_E_SIMFAILURE;
    bool failing = false;
    if (!ReadFlag(*db, kFailRow, &failing, &error)) return SIM_E_SIMFAILURE;
    if (failing) return SIM_E_SIMFAILURE;
    store::Statement drop = db->Cached("DELETE FROM sim_slots WHERE slot = ?1");
    if (!drop) return SIM_E_SIMFAILURE;
    drop.Bind(1, int64_t(slot));
    if (drop.Step() != SQLITE_DONE) return SIM_E_SIMFAILURE;
    // Deleting an absent row still ends in SQLITE_DONE, so only the change count tells an empty
    // slot from a freed one.
    if (db->Changes() == 0) return SIM_E_NOTFOUND;
    return tx.Commit(&error) ? S_OK : SIM_E_SIMFAILURE;
}

// Callers get no error text, only false.
bool ReadPinLock(bool* on) {
    store::Database* db = OpenStore(nullptr);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kRead);
    return tx.ok() && ReadFlag(*db, kPinRow, on, nullptr);
}

}  // namespace hs::sim
