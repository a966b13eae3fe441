// The one way the layer's SQLite stores (registry, phone state, and the stores that follow) open,
// migrate, run statements and transactions.
//
//   Database     one connection of this process to one store file: WAL, synchronous NORMAL,
//                foreign keys on, and a long busy wait so that a writer waits out the handset's
//                other writers instead of failing. Opening runs the store's migrations.
//   Migration    one step of a store's schema, by PRAGMA user_version: step N brings version N-1
//                to N. All pending steps run in one write transaction; a store written by a
//                newer build (a version above the last step) is refused, never changed.
//   Statement    a prepared statement in use, cached per connection; reset and unbound when it goes.
//   Transaction  holds the connection's lock for its life; a write transaction is BEGIN IMMEDIATE,
//                the handset-wide writer lock of the store. It rolls back unless committed, and runs
//                hooks around its commit (the change feed publishes its batch through them).
//   PerProcess   the fork rule: a forked child never uses its parent's connection; the first use in
//                the child opens its own (the parent's is left alone, never closed in the child).
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hs::store {

class Database;
class Transaction;

struct Migration {
    int version;      // the user_version this step leaves
    const char* sql;  // statements run first (may be null)
    // More work after the statements (may be null); false with the reason in `error`.
    bool (*run)(Database& db, std::string* error) = nullptr;
};

class Statement {
public:
    Statement() = default;
    explicit Statement(sqlite3_stmt* s, bool owned = false) : s_(s), owned_(owned) {}
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    ~Statement();

    explicit operator bool() const { return s_ != nullptr; }
    sqlite3_stmt* get() const { return s_; }

    // Parameters count from 1, columns from 0, as in SQLite.
    Statement& Bind(int index, int64_t value);
    Statement& Bind(int index, std::string_view text);
    Statement& BindBlob(int index, std::string_view bytes);
    Statement& BindNull(int index);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    int64_t Int(int column) const;
    std::string_view Text(int column) const;
    std::string Blob(int column) const;
    bool IsNull(int column) const;

private:
    void Release();
    sqlite3_stmt* s_ = nullptr;
    bool owned_ = false;
};

class Database {
public:
    // Opens (creating) the file at `path` and brings it to the last version of `steps`. `name`
    // ("registry", "phone") names the store in messages and its change feed. Null with the reason
    // in `error` when the file cannot be opened, is no store, or a step fails (then nothing of
    // the migration is kept).
    static std::unique_ptr<Database> Open(const std::string& path, std::string_view name,
                                          std::span<const Migration> steps, std::string* error);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }
    int version() const { return version_; }
    sqlite3* handle() const { return db_; }
    // Held around every use of the connection; Transaction takes it.
    std::mutex& lock() { return lock_; }
    // The write transaction that encloses this thread's others on the store (see Transaction).
    Transaction* Enclosing() const;

    // A statement compiled once for this connection; `sql` is a literal (its address is the key).
    // An empty Statement when it does not compile (the reason goes to stderr once).
    Statement Cached(const char* sql);
    // A statement compiled for one use.
    Statement Prepare(std::string_view sql);
    // Statements without results; false with the reason in `error`.
    bool Exec(const char* sql, std::string* error = nullptr);
    // "<name> store: <SQLite's message>".
    std::string Error() const;
    int64_t LastInsertRow() const { return sqlite3_last_insert_rowid(db_); }
    int Changes() const { return sqlite3_changes(db_); }

private:
    Database(std::string path, std::string_view name) : path_(std::move(path)), name_(name) {}
    bool Migrate(std::span<const Migration> steps, std::string* error);

    std::string path_;
    std::string name_;
    sqlite3* db_ = nullptr;
    int version_ = 0;
    std::mutex lock_;
    friend class Transaction;
    std::atomic<Transaction*> enclosing_{nullptr};
    std::atomic<std::thread::id> enclosingThread_{};
    std::unordered_map<const char*, sqlite3_stmt*> cached_;
};

class Transaction {
public:
    enum class Mode { kRead, kWrite };
    // Takes the connection's lock and begins; check ok().
    Transaction(Database& db, Mode mode, std::string* error = nullptr);
    ~Transaction();  // rolls back what was not committed
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool ok() const { return begun_; }
    Database& db() { return db_; }
    // SQLite's result code of the BEGIN or COMMIT that failed, for stores that map codes to errors.
    int failure() const { return failure_; }

    // Makes this write transaction enclose the ones this thread begins on the store until it ends:
    // they join it (no lock, BEGIN or COMMIT of their own; a joined Commit succeeds at once, a
    // joined write transaction left uncommitted makes this one fail), so that all their changes
    // are this one commit.
    void Enclose();
    // The enclosing transaction this one joined, or null.
    Transaction* outer() const { return outer_; }

    // `before` runs inside the transaction just before COMMIT (false fails the commit);
    // `after` runs once it is committed, with the lock still held.
    void OnCommit(std::function<bool(std::string* error)> before, std::function<void()> after);
    // False (rolled back) with the reason in `error`.
    bool Commit(std::string* error = nullptr);
    void Rollback();

private:
    void Unenclose();

    Database& db_;
    std::unique_lock<std::mutex> guard_;
    Transaction* outer_ = nullptr;
    bool encloses_ = false;
    bool joinedFailed_ = false;  // of an enclosing transaction: a joined one did not commit
    bool joinedWrite_ = false;
    bool begun_ = false;
    int failure_ = 0;
    std::vector<std::function<bool(std::string*)>> before_;
    std::vector<std::function<void()>> after_;
};

// False, with the cause, when the store's write-ahead log holds committed frames that SQLite would
// drop: a frame that does not check followed by more frames of the same log. A missing or empty
// log, or a torn last frame (a crash mid-write), is fine.
bool CheckWal(const std::string& dbPath, std::string* problem);

// Forgets the pointer in a forked child (registered once per holder).
void ForgetInForkedChild(std::atomic<void*>* holder);

// A process's one instance of a store, made on first use by `make` (which may return null). A
// holder is static (every fork of the process clears it), and what it holds lives as long as the
// process.
// `make` runs under the holder's lock: what may come back here (finding the root can create the
// handset, whose defaults go through the registry store) is done before, with Loaded() null.
template <class T>
class PerProcess {
public:
    T* Loaded() const { return static_cast<T*>(holder_.load(std::memory_order_acquire)); }

    template <class Make>
    T* Get(Make make) {
        if (void* p = holder_.load(std::memory_order_acquire)) return static_cast<T*>(p);
        std::lock_guard<std::mutex> guard(lock_);
        void* p = holder_.load(std::memory_order_relaxed);
        if (!p) {
            std::call_once(registered_, [this] { ForgetInForkedChild(&holder_); });
            p = make();  // lives as long as the process
            holder_.store(p, std::memory_order_release);
        }
        return static_cast<T*>(p);
    }

private:
    std::atomic<void*> holder_{nullptr};
    std::mutex lock_;
    std::once_flag registered_;
};

}  // namespace hs::store
