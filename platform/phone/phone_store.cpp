#include "phone_store.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>

#include "handset/host/root.h"

namespace hs::phone {

namespace {
// A writer waits out any other writer of the handset instead of failing.
constexpr int kBusyTimeoutMs = 60000;

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS data_links(
  kind TEXT PRIMARY KEY,
  up INTEGER NOT NULL,
  ups INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS data_proxy(
  id INTEGER PRIMARY KEY CHECK(id = 1),
  text TEXT NOT NULL);
)";

std::atomic<PhoneStore*> g_store{nullptr};
std::mutex g_storeLock;

// A forked child opens its own connection; the parent's is left alone.
void ForgetStoreInChild() {
    g_store.store(nullptr, std::memory_order_relaxed);
}
}  // namespace

PhoneStore& PhoneStore::Get() {
    PhoneStore* s = g_store.load(std::memory_order_acquire);
    if (s) return *s;
    std::string path = RootPath("phone.db");
    std::lock_guard<std::mutex> guard(g_storeLock);
    s = g_store.load(std::memory_order_relaxed);
    if (!s) {
        static std::once_flag atfork;
        std::call_once(atfork, [] { pthread_atfork(nullptr, nullptr, ForgetStoreInChild); });
        s = new PhoneStore(std::move(path));  // lives as long as the process
        g_store.store(s, std::memory_order_release);
    }
    return *s;
}

PhoneStore::PhoneStore(std::string path) : path_(std::move(path)) {
    ok_ = Open();
}

bool PhoneStore::Open() {
    int rc = sqlite3_open_v2(path_.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "handset: phone: cannot open %s: %s\n", path_.c_str(), sqlite3_errstr(rc));
        return false;
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    std::string error;
    if (!Exec("PRAGMA journal_mode=WAL", &error) || !Exec("PRAGMA synchronous=NORMAL", &error) ||
        !Exec(kSchema, &error)) {
        std::fprintf(stderr, "handset: phone: cannot set up %s: %s\n", path_.c_str(), error.c_str());
        return false;
    }
    return true;
}

bool PhoneStore::Exec(const char* sql, std::string* error) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        if (error) *error = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool PhoneStore::Commit(std::string* error) {
    if (Exec("COMMIT", error)) return true;
    Rollback();
    return false;
}

void PhoneStore::Rollback() {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace hs::phone
