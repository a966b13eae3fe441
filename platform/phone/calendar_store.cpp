/*
 * Keeps appointments in a table of the phone store and mirrors the running one and the next one
 * into registry values. A write runs in one write transaction: it changes the row, adds an entry
 * to the change feed batch, publishes from the rows as they now stand, and commits last. A weekly
 * series is one row with a count, spread into occurrences only after reading. ListLocked and
 * PublishLocked rely on the caller's transaction. NextPublishTime tells the calendar service when
 * the published state has to be worked out again.
 */
#include "handset/host/calendar_store.h"

#include <cstring>

#include <algorithm>

#include "handset/clock.h"
#include "handset/host/change_feed.h"
#include "handset/host/text.h"
#include "handset/registry.h"
#include "phone_store.h"
#include "store_helpers.h"

namespace hs::phone {

namespace {

constexpr const wchar_t* kStateKey = L"System\\State\\Appointments";
// A week in FILETIME units of 100 ns: 604,800 seconds times 10,000,000, which is
// 6,048,000,000,000.
constexpr int64_t kWeek = 7LL * 24 * 3600 * 10000000;

// The halves are joined unsigned, then made signed so that times can be compared and moved by
// whole weeks.
int64_t Ticks(const FILETIME& t) {
    return int64_t((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

FILETIME FromTicks(int64_t ticks) {
    return {DWORD(uint64_t(ticks) & 0xFFFFFFFF), DWORD(uint64_t(ticks) >> 32)};
}

// Returns false so that a caller can record the database's message and leave in one statement.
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
bool ListLocked(store::Database& db, std::vector<Appointment>* out, std::string* error, int64_t only = 0) {
    // An `only` of 0 reads all rows in start order; another value is bound as the id to look up.
    store::Statement rows =
        only != 0
            ? db.Cached("SELECT id, start, finish, subject, location, weekly FROM appointments WHERE id = ?1")
            : db.Cached(
                  "SELECT id, start, finish, subject, location, weekly FROM appointments ORDER BY start, id");
    if (rows && only != 0) rows.Bind(1, only);
    if (!rows) return Fail(db, error);
    // Rows gather in a local vector, so a failure halfway leaves the caller's list as it was.
    std::vector<Appointment> read;
    int rc;
    while ((rc = rows.Step()) == SQLITE_ROW) {
        Appointment a;
        a.id = rows.Int(0);
        a.start = FromTicks(rows.Int(1));
        a.end = FromTicks(rows.Int(2));
        a.subject = FromUtf8(rows.Text(3));
        a.location = FromUtf8(rows.Text(4));
        a.weekly = int(rows.Int(5));
        read.push_back(std::move(a));
    }
    if (rc != SQLITE_DONE) return Fail(db, error);
    *out = std::move(read);
    return true;
}

// Turns stored rows into single occurrences. A count of 0 or 1 gives one; a count of 3 that starts
// on the 1st gives the 1st, the 8th and the 15th, numbered 0, 1 and 2.
std::vector<Appointment> Expand(const std::vector<Appointment>& all) {
    std::vector<Appointment> out;
    out.reserve(all.size());
    for (const Appointment& a : all) {
        int count = std::max(1, a.weekly);
        for (int k = 0; k < count; ++k) {
            Appointment o = a;
            o.occurrence = k;
            o.start = FromTicks(Ticks(a.start) + k * kWeek);
            o.end = FromTicks(Ticks(a.end) + k * kWeek);
            out.push_back(std::move(o));
        }
    }
    // Sorting has to follow the expansion, because the weeks of different series interleave.
    // PublishLocked takes the first match and so depends on start order; id and occurrence settle
    // equal starts, which keeps the choice the same from one run to the next.
    std::stable_sort(out.begin(), out.end(), [](const Appointment& x, const Appointment& y) {
        if (Ticks(x.start) != Ticks(y.start)) return Ticks(x.start) < Ticks(y.start);
        if (x.id != y.id) return x.id < y.id;
        return x.occurrence < y.occurrence;
    });
    return out;
}

// The calendar service subscribes to both names, so a change of either origin wakes it.
const char* FeedTable(ChangeOrigin origin) {
    return origin == ChangeOrigin::kPartner ? kPartnerAppointments : kAppointmentsTable;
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
        // Only the value goes; a subkey written earlier keeps its texts and times. The presence of
        // the value is therefore what says that the subkey counts.
        RegDeleteValueW(state, kind);
    } else {
        std::wstring key = std::wstring(kStateKey) + L"\\" + kind;
        HKEY sub = nullptr;
        rc = RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, 0, nullptr, &sub, nullptr);
        if (rc == ERROR_SUCCESS) {
            auto text = [&](const wchar_t* name, const std::wstring& value) {
                // The size is in bytes and includes the ending zero: "Gym" is stored as 4
                // characters.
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

bool PublishLocked(store::Database& db, std::string* error) {
    std::vector<Appointment> rows;
    if (!ListLocked(db, &rows, error)) return false;
    std::vector<Appointment> all = Expand(rows);
    FILETIME nowTime;
    GetSystemTimeAsFileTime(&nowTime);
    int64_t now = Ticks(nowTime);
    const Appointment* current = nullptr;
    const Appointment* next = nullptr;
    for (const Appointment& a : all) {
        // The list is in start order, so the earliest match wins: with 9:00 to 11:00 and 10:00 to
        // 10:30, the 9:00 one is current at 10:15. The start belongs to the appointment and the
        // end does not, so at 11:00 sharp it is over, and one with equal start and end is never
        // current.
        if (current == nullptr && Ticks(a.start) <= now && now < Ticks(a.end)) current = &a;
        if (next == nullptr && Ticks(a.start) > now) next = &a;
    }
    return PublishOne(L"Current", current, error) && PublishOne(L"Next", next, error);
}

// Runs `sql` on the appointment `id` (bound as ?1) and publishes the change; false when it is gone.
bool ChangeOne(int64_t id, const char* sql, feed::ChangeKind kind, ChangeOrigin origin, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
    if (!tx.ok()) return false;
    feed::Batch batch(tx);
    store::Statement change = db->Cached(sql);
    if (!change) return Fail(*db, error);
    change.Bind(1, id);
    if (change.Step() != SQLITE_DONE) return Fail(*db, error);
    // SQLite reports success for a DELETE or UPDATE that matches no row, so only the count shows
    // that the id is missing.
    if (db->Changes() == 0) {
        if (error) *error = "no appointment has the id " + std::to_string(id);
        return false;
    }
    batch.Add(FeedTable(origin), id, kind);
    // Publishing reads inside the open transaction and so sees the change just made. The commit is
    // reached only after both registry values were handled without an error.
    return PublishLocked(*db, error) && tx.Commit(error);
}

}  // namespace

bool ListAppointments(std::vector<Appointment>* appointments, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kRead, error);
    return tx.ok() && ListLocked(*db, appointments, error);
}

bool ListOccurrences(std::vector<Appointment>* occurrences, std::string* error) {
    std::vector<Appointment> rows;
    if (!ListAppointments(&rows, error)) return false;
    *occurrences = Expand(rows);
    return true;
}

bool FindAppointment(int64_t id, Appointment* appointment, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    std::vector<Appointment> rows;
    {
        // The inner scope ends the read transaction before the result is looked at.
        store::Transaction tx(*db, store::Transaction::Mode::kRead, error);
        if (!tx.ok() || !ListLocked(*db, &rows, error, id)) return false;
    }
    if (rows.empty()) {
        if (error) *error = "no appointment has the id " + std::to_string(id);
        return false;
    }
    *appointment = std::move(rows.front());
    return true;
}

bool AddAppointment(const Appointment& a, int64_t* id, std::string* error, ChangeOrigin origin) {
    // Equal start and end pass this check.
    if (Ticks(a.end) < Ticks(a.start)) {
        if (error) *error = "an appointment ends after it starts";
        return false;
    }
    // Lengths are counted in wstring elements, before the conversion to UTF-8.
    if (a.subject.empty() || a.subject.size() > 255 || a.location.size() > 255) {
        if (error) *error = "a subject has 1 to 255 characters, a location up to 255";
        return false;
    }
    if (a.weekly < 0 || a.weekly > kMaxWeeklyOccurrences) {
        if (error)
            *error = "a weekly series has 1 to " + std::to_string(kMaxWeeklyOccurrences) + " occurrences";
        return false;
    }
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
    if (!tx.ok()) return false;
    feed::Batch batch(tx);
    store::Statement add = db->Cached(
        "INSERT INTO appointments(start, finish, subject, location, weekly) VALUES(?1, ?2, ?3, ?4, ?5)");
    if (!add) return Fail(*db, error);
    add.Bind(1, Ticks(a.start)).Bind(2, Ticks(a.end)).Bind(3, std::string_view(ToUtf8(a.subject)));
    add.Bind(4, std::string_view(ToUtf8(a.location))).Bind(5, int64_t(a.weekly));
    if (add.Step() != SQLITE_DONE) return Fail(*db, error);
    // The store assigns the id; the id and occurrence fields of the passed appointment are not
    // used.
    int64_t added = db->LastInsertRow();
    batch.Add(FeedTable(origin), added, feed::ChangeKind::kInsert);
    // Filled before the commit, so the number holds only when the call returns true.
    if (id) *id = added;
    return PublishLocked(*db, error) && tx.Commit(error);
}

bool DeleteAppointment(int64_t id, std::string* error, ChangeOrigin origin) {
    return ChangeOne(id, "DELETE FROM appointments WHERE id = ?1", feed::ChangeKind::kDelete, origin, error);
}

// Sets start to itself: the data stays the same, but SQLite still counts the matched row. An
// existing id thus gets an update entry in the feed and a new publish, and a missing one fails.
bool SaveAppointment(int64_t id, std::string* error, ChangeOrigin origin) {
    return ChangeOne(id, "UPDATE appointments SET start = start WHERE id = ?1", feed::ChangeKind::kUpdate,
                     origin, error);
}

// Finds the nearest start or end strictly after now. At 10:15, with 9:00 to 11:00 and 10:30 to
// 10:45, that is 10:30. False means either that nothing lies ahead or that the read failed;
// `error` is set only for the failure, and `when` is untouched in both cases.
bool NextPublishTime(FILETIME* when, std::string* error) {
    std::vector<Appointment> all;
    if (!ListOccurrences(&all, error)) return false;
    FILETIME nowTime;
    GetSystemTimeAsFileTime(&nowTime);
    const int64_t now = Ticks(nowTime);
    int64_t next = INT64_MAX;
    for (const Appointment& a : all) {
        for (int64_t t : {Ticks(a.start), Ticks(a.end)})
            if (t > now && t < next) next = t;
    }
    if (next == INT64_MAX) return false;
    when->dwLowDateTime = DWORD(uint64_t(next) & 0xFFFFFFFF);
    when->dwHighDateTime = DWORD(uint64_t(next) >> 32);
    return true;
}

bool PublishAppointments(std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
    return tx.ok() && PublishLocked(*db, error) && tx.Commit(error);
}

}  // namespace hs::phone
