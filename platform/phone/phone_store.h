// The phone's state store: <root>/phone.db (SQLite, WAL), shared by every process of the handset.
// One connection per process, used under one lock.
#pragma once

#include <sqlite3.h>

#include <mutex>
#include <string>

namespace hs::phone {

class PhoneStore {
public:
    // The process's store; opened (and its tables made) on first use.
    static PhoneStore& Get();

    PhoneStore(const PhoneStore&) = delete;
    PhoneStore& operator=(const PhoneStore&) = delete;

    bool ok() const { return ok_; }
    // Held around every use of db().
    std::mutex& lock() { return lock_; }
    sqlite3* db() const { return db_; }

    // SQL without results; false with the reason in `error`.
    bool Exec(const char* sql, std::string* error);
    // BEGIN IMMEDIATE: the handset-wide writer lock of the phone's state.
    bool BeginWrite(std::string* error) { return Exec("BEGIN IMMEDIATE", error); }
    bool Commit(std::string* error);
    void Rollback();

private:
    explicit PhoneStore(std::string path);
    bool Open();

    std::string path_;
    sqlite3* db_ = nullptr;
    bool ok_ = false;
    std::mutex lock_;
};

}  // namespace hs::phone
