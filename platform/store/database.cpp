#include <pthread.h>

#include <cstdio>
#include <vector>

#include "handset/host/sqlite_store.h"

namespace hs::store {

namespace {
// Long enough that a writer waits out any other writer of the handset instead of failing.
constexpr int kBusyTimeoutMs = 60000;

std::mutex g_forkLock;
std::vector<std::atomic<void*>*>* g_forkHolders = nullptr;

void ForgetAllInChild() {
    // The child has one thread; the list only grows, under a lock no thread can hold across fork.
    if (!g_forkHolders) return;
    // Only the pointers are cleared; the objects stay unclosed in the child. SQLite does not allow
    // a connection to be used across a fork, and that includes closing it.
    for (auto* holder : *g_forkHolders) holder->store(nullptr, std::memory_order_relaxed);
}
}  // namespace

// Nothing is ever taken off the list, so the holder must live as long as the process. The fork
// handler is registered once, however many holders there are.
void ForgetInForkedChild(std::atomic<void*>* holder) {
    static std::once_flag atfork;
    std::call_once(atfork, [] { pthread_atfork(nullptr, nullptr, ForgetAllInChild); });
    std::lock_guard<std::mutex> guard(g_forkLock);
    if (!g_forkHolders) g_forkHolders = new std::vector<std::atomic<void*>*>;
    g_forkHolders->push_back(holder);
}

// ---- Statement

Statement::Statement(Statement&& other) noexcept : s_(other.s_), owned_(other.owned_) {
    other.s_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        Release();
        s_ = other.s_;
        owned_ = other.owned_;
        other.s_ = nullptr;
    }
    return *this;
}

Statement::~Statement() {
    Release();
}

// A borrowed statement goes back to the cache reset and without bindings: the reset ends any read
// it still had open, and the next user does not inherit old values. Clearing s_ makes a second
// release harmless.
void Statement::Release() {
    if (!s_) return;
    if (owned_) {
        sqlite3_finalize(s_);
    } else {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    s_ = nullptr;
}

Statement& Statement::Bind(int index, int64_t value) {
    sqlite3_bind_int64(s_, index, value);
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text need only live through
    // this call.
    sqlite3_bind_text(s_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
    // An empty blob is a blob, not NULL.
    sqlite3_bind_blob(s_, index, bytes.empty() ? "" : bytes.data(), static_cast<int>(bytes.size()),
                      SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindNull(int index) {
    sqlite3_bind_null(s_, index);
    return *this;
}

// An empty statement, as a failed Cached or Prepare returns, reports SQLITE_MISUSE, so callers
// that compare with SQLITE_ROW or SQLITE_DONE take their failure path without a separate test.
int Statement::Step() {
    return s_ ? sqlite3_step(s_) : SQLITE_MISUSE;
}

int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(s_, column);
}

// The view points into SQLite's memory and ends with the next step, reset or release of the
// statement; copy it to keep it longer. NULL gives an empty view, which IsNull tells apart from
// empty text.
std::string_view Statement::Text(int column) const {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, column));
    return p ? std::string_view(p, sqlite3_column_bytes(s_, column)) : std::string_view();
}

std::string Statement::Blob(int column) const {
    auto* p = static_cast<const char*>(sqlite3_column_blob(s_, column));
    return p ? std::string(p, sqlite3_column_bytes(s_, column)) : std::string();
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(s_, column) == SQLITE_NULL;
}

// ---- Database

std::unique_ptr<Database> Database::Open(const std::string& path, std::string_view name,
                                         std::span<const Migration> steps, std::string* error) {
    std::unique_ptr<Database> db(new Database(path, name));
    // SQLite usually hands out a handle even when the open fails; it goes straight into db_, so
    // the early returns below close it through the destructor.
    int rc = sqlite3_open_v2(path.c_str(), &db->db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (error) *error = db->name_ + " store: cannot open " + path + ": " + sqlite3_errstr(rc);
        return nullptr;
    }
    sqlite3_busy_timeout(db->db_, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db->db_, 1);
    // NORMAL keeps every commit safe from a killed process; a store that promises durability
    // against power loss syncs its WAL itself (RegFlushKey).
    if (!db->Exec("PRAGMA journal_mode=WAL", error) || !db->Exec("PRAGMA synchronous=NORMAL", error) ||
        !db->Exec("PRAGMA foreign_keys=ON", error) || !db->Exec("PRAGMA journal_size_limit=1048576", error) ||
        !db->Migrate(steps, error)) {
        return nullptr;
    }
    return db;
}

Database::~Database() {
    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // ones.
    for (auto& [sql, s] : cached_) sqlite3_finalize(s);
    if (db_) sqlite3_close(db_);
}

// The steps must be in ascending order of version, since the last one's version is taken as the
// target. A new file has user_version 0 and so runs each step above 0.
bool Database::Migrate(std::span<const Migration> steps, std::string* error) {
    const int target = steps.empty() ? 0 : steps.back().version;
    {
        // A store whose schema is current is opened without writing: reads work on a full or
        // read-only disk.
        Statement current = Prepare("PRAGMA user_version");
        if (current && current.Step() == SQLITE_ROW && current.Int(0) == target) {
            version_ = target;
            return true;
        }
    }
    Transaction tx(*this, Transaction::Mode::kWrite, error);
    if (!tx.ok()) return false;
    // Read again under the write lock: another process may have migrated the file between the
    // check above and this transaction.
    Statement read = Prepare("PRAGMA user_version");
    if (read.Step() != SQLITE_ROW) {
        if (error) *error = Error();
        return false;
    }
    version_ = static_cast<int>(read.Int(0));
    // Finalizes the version query, so it is not left in the middle of a read while the steps
    // change the schema.
    read = Statement();
    if (version_ > target) {
        if (error) {
            *error = name_ + " store: " + path_ + " has schema version " + std::to_string(version_) +
                     ", newer than this build's " + std::to_string(target) + "; it is left as it is";
        }
        return false;
    }
    if (version_ == target) return true;  // the read-only case commits nothing
    // A store at version 1 with steps 1 and 2 skips the first and runs the second. A step's run
    // function works inside this transaction, which is not marked as enclosing, so it must not
    // begin a Transaction of its own: that would lock the same mutex again.
    for (const Migration& step : steps) {
        if (step.version <= version_) continue;
        if (step.sql && !Exec(step.sql, error)) return false;
        if (step.run && !step.run(*this, error)) return false;
    }
    const std::string set = "PRAGMA user_version=" + std::to_string(target);
    // The version is written in the same transaction as the steps, so a failure or a crash leaves
    // both the old schema and the old number.
    if (!Exec(set.c_str(), error) || !tx.Commit(error)) return false;
    version_ = target;
    return true;
}

// The same SQL gives the same compiled statement, so two live results for one text would share
// their row and bindings, and releasing one resets the other.
Statement Database::Cached(const char* sql) {
    auto it = cached_.find(sql);
    if (it != cached_.end()) return Statement(it->second);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "handset: %s: %s\n", Error().c_str(), sql);
        return Statement();
    }
    cached_.emplace(sql, s);
    return Statement(s);
}

// Compiles the first statement of the text only. The result is empty on failure, and Error() then
// holds the reason until the next call on the connection.
Statement Database::Prepare(std::string_view sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK) {
        return Statement();
    }
    return Statement(s, true);
}

bool Database::Exec(const char* sql, std::string* error) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        if (error) *error = name_ + " store: " + (message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
        return false;
    }
    return true;
}

std::string Database::Error() const {
    return name_ + " store: " + sqlite3_errmsg(db_);
}

// ---- Transaction

namespace {
// IMMEDIATE takes the write lock at the start, where the busy timeout can wait for it. A plain
// BEGIN that read first could fail later, when its snapshot is too old to be upgraded to a write.
constexpr char kBeginWrite[] = "BEGIN IMMEDIATE";
constexpr char kBeginRead[] = "BEGIN";
constexpr char kCommit[] = "COMMIT";
constexpr char kRollback[] = "ROLLBACK";
}  // namespace

// Other threads get null here and so wait for the mutex instead of joining a transaction that is
// not theirs.
Transaction* Database::Enclosing() const {
    Transaction* enclosing = enclosing_.load();
    return enclosing && enclosingThread_.load() == std::this_thread::get_id() ? enclosing : nullptr;
}

Transaction::Transaction(Database& db, Mode mode, std::string* error) : db_(db), outer_(db.Enclosing()) {
    // The enclosing transaction's thread already holds the mutex, which is not recursive, so a
    // joined one neither locks nor begins.
    if (outer_ != nullptr) {
        begun_ = true;
        joinedWrite_ = mode == Mode::kWrite;
        return;
    }
    guard_ = std::unique_lock<std::mutex>(db.lock());
    // Compiled once per connection, not parsed on every transaction.
    int rc = db_.Cached(mode == Mode::kWrite ? kBeginWrite : kBeginRead).Step();
    begun_ = rc == SQLITE_DONE;
    if (!begun_) {
        failure_ = rc;
        if (error) *error = db_.Error();
    }
}

void Transaction::Enclose() {
    if (!begun_ || outer_ != nullptr) return;
    encloses_ = true;
    // The thread is stored before the pointer, so whoever sees the new pointer compares it with
    // the right thread.
    db_.enclosingThread_.store(std::this_thread::get_id());
    db_.enclosing_.store(this);
}

Transaction::~Transaction() {
    Rollback();
}

void Transaction::Unenclose() {
    if (encloses_) db_.enclosing_.store(nullptr);
    encloses_ = false;
}

void Transaction::OnCommit(std::function<bool(std::string*)> before, std::function<void()> after) {
    if (before) before_.push_back(std::move(before));
    if (after) after_.push_back(std::move(after));
}

bool Transaction::Commit(std::string* error) {
    if (!begun_) {
        // A message already there, such as the reason the begin failed, is kept.
        if (error && error->empty()) *error = db_.name() + " store: no transaction to commit";
        return false;
    }
    if (outer_ != nullptr) {  // committed with the enclosing transaction
        begun_ = false;
        return true;
    }
    // A joined write was rolled back. There are no savepoints to undo it alone, so the whole batch
    // goes.
    if (joinedFailed_) {
        if (error && error->empty()) *error = db_.name() + " store: a change of the batch failed";
        Rollback();
        return false;
    }
    // These run while the transaction is still open, so the first one to return false can still
    // undo everything.
    for (auto& before : before_) {
        if (!before(error)) {
            Rollback();
            return false;
        }
    }
    int rc = db_.Cached(kCommit).Step();
    if (rc != SQLITE_DONE) {
        failure_ = rc;
        // The message is read before Rollback, whose own statement would replace it.
        if (error) *error = db_.Error();
        Rollback();
        return false;
    }
    begun_ = false;
    Unenclose();
    // The mutex is still held here and nothing encloses any more, so these hooks must not begin a
    // Transaction on the same database.
    for (auto& after : after_) after();
    after_.clear();
    before_.clear();
    return true;
}

void Transaction::Rollback() {
    if (outer_ != nullptr) {
        if (begun_ && joinedWrite_) outer_->joinedFailed_ = true;  // a read just ends
        begun_ = false;
        return;
    }
    Unenclose();
    // SQLite rolls back by itself on some errors, such as a full disk; autocommit is then on again
    // and a ROLLBACK would fail.
    if (begun_ && !sqlite3_get_autocommit(db_.handle())) {
        db_.Cached(kRollback).Step();
    }
    begun_ = false;
    before_.clear();
    after_.clear();
}

}  // namespace hs::store
