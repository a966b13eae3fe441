#include "handset/host/calendar_store.h"

#include <cstring>

#include "handset/clock.h"
#include "handset/host/text.h"
#include "handset/registry.h"
#include "phone_store.h"
#include "store_helpers.h"

namespace hs::phone {

namespace {

constexpr const char* kTable =
    "CREATE TABLE IF NOT EXISTS appointments(id INTEGER PRIMARY KEY, start INTEGER NOT NULL, "
    "finish INTEGER NOT NULL, subject TEXT NOT NULL, location TEXT NOT NULL)";
constexpr const wchar_t* kStateKey = L"System\\State\\Appointments";

int64_t Ticks(const FILETIME& t) {
    return int64_t((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

FILETIME FromTicks(int64_t ticks) {
    return {DWORD(uint64_t(ticks) & 0xFFFFFFFF), DWORD(uint64_t(ticks) >> 32)};
}

bool Fail(sqlite3* db, std::string* error) {
    if (error) *error = std::string("phone store: ") + sqlite3_errmsg(db);
    return false;
}

bool Open(PhoneStore** store, std::string* error) {
    PhoneStore& s = PhoneStore::Get();
    if (!s.ok()) {
        if (error) *error = "the phone store cannot be opened";
        return false;
    }
    *store = &s;
    return true;
}

bool ListLocked(PhoneStore& store, std::vector<Appointment>* out, std::string* error) {
    if (!store.Exec(kTable, error)) return false;
    Statement rows(store.db(),
                   "SELECT id, start, finish, subject, location FROM appointments ORDER BY start, id");
    if (!rows.s) return Fail(store.db(), error);
    std::vector<Appointment> read;
    int rc;
    while ((rc = sqlite3_step(rows.s)) == SQLITE_ROW) {
        Appointment a;
        a.id = sqlite3_column_int64(rows.s, 0);
        a.start = FromTicks(sqlite3_column_int64(rows.s, 1));
        a.end = FromTicks(sqlite3_column_int64(rows.s, 2));
        auto* subject = reinterpret_cast<const char*>(sqlite3_column_text(rows.s, 3));
        auto* location = reinterpret_cast<const char*>(sqlite3_column_text(rows.s, 4));
        a.subject = FromUtf8(subject ? subject : "");
        a.location = FromUtf8(location ? location : "");
        read.push_back(std::move(a));
    }
    if (rc != SQLITE_DONE) return Fail(store.db(), error);
    *out = std::move(read);
    return true;
}

bool PublishOne(const wchar_t* kind, const Appointment* a, std::string* error) {
    HKEY state = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kStateKey, 0, nullptr, 0, 0, nullptr, &state, nullptr) !=
        ERROR_SUCCESS) {
        if (error) *error = "cannot open the appointment state values";
        return false;
    }
    LONG rc = ERROR_SUCCESS;
    if (a == nullptr) {
        RegDeleteValueW(state, kind);
    } else {
        std::wstring key = std::wstring(kStateKey) + L"\\" + kind;
        HKEY sub = nullptr;
        rc = RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, 0, nullptr, &sub, nullptr);
        if (rc == ERROR_SUCCESS) {
            auto text = [&](const wchar_t* name, const std::wstring& value) {
                RegSetValueExW(sub, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               DWORD((value.size() + 1) * sizeof(wchar_t)));
            };
            text(L"Subject", a->subject);
            text(L"Location", a->location);
            RegSetValueExW(sub, L"Start Time", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&a->start), 8);
            RegSetValueExW(sub, L"End Time", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&a->end), 8);
            RegCloseKey(sub);
            // Written last: a watch of it sees the sub-values of the same appointment.
            DWORD one = 1;
            rc = RegSetValueExW(state, kind, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
        }
    }
    RegCloseKey(state);
    if (rc != ERROR_SUCCESS && error) *error = "cannot write the appointment state values";
    return rc == ERROR_SUCCESS;
}

bool PublishLocked(PhoneStore& store, std::string* error) {
    std::vector<Appointment> all;
    if (!ListLocked(store, &all, error)) return false;
    FILETIME nowTime;
    GetSystemTimeAsFileTime(&nowTime);
    int64_t now = Ticks(nowTime);
    const Appointment* current = nullptr;
    const Appointment* next = nullptr;
    for (const Appointment& a : all) {
        if (current == nullptr && Ticks(a.start) <= now && now < Ticks(a.end)) current = &a;
        if (next == nullptr && Ticks(a.start) > now) next = &a;
    }
    return PublishOne(L"Current", current, error) && PublishOne(L"Next", next, error);
}

}  // namespace

bool ListAppointments(std::vector<Appointment>* appointments, std::string* error) {
    PhoneStore* store = nullptr;
    if (!Open(&store, error)) return false;
    std::lock_guard<std::mutex> guard(store->lock());
    return ListLocked(*store, appointments, error);
}

bool AddAppointment(const Appointment& a, int64_t* id, std::string* error) {
    if (Ticks(a.end) < Ticks(a.start)) {
        if (error) *error = "an appointment ends after it starts";
        return false;
    }
    if (a.subject.empty() || a.subject.size() > 255 || a.location.size() > 255) {
        if (error) *error = "a subject has 1 to 255 characters, a location up to 255";
        return false;
    }
    PhoneStore* store = nullptr;
    if (!Open(&store, error)) return false;
    std::lock_guard<std::mutex> guard(store->lock());
    if (!store->BeginWrite(error)) return false;
    if (!store->Exec(kTable, error)) {
        store->Rollback();
        return false;
    }
    Statement add(store->db(),
                  "INSERT INTO appointments(start, finish, subject, location) VALUES(?1, ?2, ?3, ?4)");
    std::string subject = ToUtf8(a.subject), location = ToUtf8(a.location);
    if (add.s) {
        sqlite3_bind_int64(add.s, 1, Ticks(a.start));
        sqlite3_bind_int64(add.s, 2, Ticks(a.end));
        sqlite3_bind_text(add.s, 3, subject.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(add.s, 4, location.c_str(), -1, SQLITE_STATIC);
    }
    if (!add.s || sqlite3_step(add.s) != SQLITE_DONE) {
        Fail(store->db(), error);
        store->Rollback();
        return false;
    }
    if (id) *id = sqlite3_last_insert_rowid(store->db());
    bool ok = PublishLocked(*store, error);
    return store->Commit(ok ? error : nullptr) && ok;
}

bool DeleteAppointment(int64_t id, std::string* error) {
    PhoneStore* store = nullptr;
    if (!Open(&store, error)) return false;
    std::lock_guard<std::mutex> guard(store->lock());
    if (!store->BeginWrite(error)) return false;
    if (!store->Exec(kTable, error)) {
        store->Rollback();
        return false;
    }
    Statement del(store->db(), "DELETE FROM appointments WHERE id = ?1");
    if (del.s) sqlite3_bind_int64(del.s, 1, id);
    if (!del.s || sqlite3_step(del.s) != SQLITE_DONE) {
        Fail(store->db(), error);
        store->Rollback();
        return false;
    }
    if (sqlite3_changes(store->db()) == 0) {
        if (error) *error = "no appointment has the id " + std::to_string(id);
        store->Rollback();
        return false;
    }
    bool ok = PublishLocked(*store, error);
    return store->Commit(ok ? error : nullptr) && ok;
}

bool PublishAppointments(std::string* error) {
    PhoneStore* store = nullptr;
    if (!Open(&store, error)) return false;
    std::lock_guard<std::mutex> guard(store->lock());
    return PublishLocked(*store, error);
}

}  // namespace hs::phone
