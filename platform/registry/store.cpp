#include "store.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "handset/errors.h"
#include "handset/host/root.h"
#include "handset/host/text.h"

namespace hs::registry {

namespace {
constexpr int kSchemaVersion = 1;
// Long enough that a writer waits out any other writer of the handset instead of failing.
constexpr int kBusyTimeoutMs = 60000;

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY,
  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  path TEXT NOT NULL UNIQUE);
CREATE UNIQUE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, folded);
CREATE TABLE IF NOT EXISTS vals(
  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  folded TEXT NOT NULL,
  name TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, folded)) WITHOUT ROWID;
)";

std::atomic<Store*> g_store{nullptr};
std::mutex g_storeLock;

// A forked child must not use its parent's connection: it opens its own (the old one is left alone).
void ForgetStoreInChild() {
    g_store.store(nullptr, std::memory_order_relaxed);
}

std::string_view ColumnText(sqlite3_stmt* s, int col) {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    return p ? std::string_view(p, sqlite3_column_bytes(s, col)) : std::string_view();
}

std::string ColumnBlob(sqlite3_stmt* s, int col) {
    auto* p = static_cast<const char*>(sqlite3_column_blob(s, col));
    return p ? std::string(p, sqlite3_column_bytes(s, col)) : std::string();
}

void BindText(sqlite3_stmt* s, int col, std::string_view text) {
    sqlite3_bind_text(s, col, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}
}  // namespace

// A cached statement in use: reset and unbound again when it goes.
class Store::Statement {
public:
    explicit Statement(sqlite3_stmt* s) : s_(s) {}
    ~Statement() {
        if (s_) {
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return s_; }
    explicit operator bool() const { return s_ != nullptr; }
    int Step() { return sqlite3_step(s_); }

private:
    sqlite3_stmt* s_;
};

Store& Store::Get() {
    Store* s = g_store.load(std::memory_order_acquire);
    if (s) return *s;
    // Finding the root may create the handset, whose default registry comes through here first.
    std::string path = RootPath("registry.db");
    std::lock_guard<std::mutex> guard(g_storeLock);
    s = g_store.load(std::memory_order_relaxed);
    if (!s) {
        static std::once_flag atfork;
        std::call_once(atfork, [] { pthread_atfork(nullptr, nullptr, ForgetStoreInChild); });
        s = new Store(std::move(path));  // lives as long as the process
        g_store.store(s, std::memory_order_release);
    }
    return *s;
}

Store::Store(std::string path) : path_(std::move(path)) {
    ok_ = Open();
}

Store::~Store() {
    for (sqlite3_stmt* s : {findKey_, keyExists_, insertKey_, deleteKeys_, setValue_, getValue_, deleteValue_,
                            enumKey_, enumValue_, countSubkeys_, listValues_, listSubkeys_, keyRow_}) {
        sqlite3_finalize(s);
    }
    if (db_) sqlite3_close(db_);
}

bool Store::Open() {
    int rc = sqlite3_open_v2(path_.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "handset: registry: cannot open %s: %s\n", path_.c_str(), sqlite3_errstr(rc));
        return false;
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db_, 1);
    // NORMAL keeps every commit safe from a killed process; RegFlushKey syncs for power cuts.
    if (Exec("PRAGMA journal_mode=WAL") != ERROR_SUCCESS ||
        Exec("PRAGMA synchronous=NORMAL") != ERROR_SUCCESS ||
        Exec("PRAGMA foreign_keys=ON") != ERROR_SUCCESS ||
        Exec("PRAGMA journal_size_limit=1048576") != ERROR_SUCCESS) {
        return false;
    }
    if (Begin(true) != ERROR_SUCCESS) return false;
    bool ok = Exec(kSchema) == ERROR_SUCCESS;
    size_t count = 0;
    const RootKey* roots = AllRoots(&count);
    for (size_t i = 0; ok && i < count; ++i) {
        sqlite3_stmt* s = nullptr;
        ok = sqlite3_prepare_v2(
                 db_, "INSERT OR IGNORE INTO keys(id, parent, name, folded, path) VALUES(?,NULL,?,?,?)", -1,
                 &s, nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_bind_int64(s, 1, roots[i].id);
            BindText(s, 2, ToUtf8(roots[i].name));
            BindText(s, 3, roots[i].path);
            BindText(s, 4, roots[i].path);
            ok = sqlite3_step(s) == SQLITE_DONE;
        }
        sqlite3_finalize(s);
    }
    ok = ok && Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str()) == ERROR_SUCCESS;
    if (!ok || Exec("COMMIT") != ERROR_SUCCESS) {
        std::fprintf(stderr, "handset: registry: cannot set up %s: %s\n", path_.c_str(), sqlite3_errmsg(db_));
        Rollback();
        return false;
    }
    return true;
}

LONG Store::Fail(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW:
            return ERROR_SUCCESS;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ERROR_BUSY;
        case SQLITE_FULL:
            return ERROR_DISK_FULL;
        case SQLITE_NOMEM:
            return ERROR_OUTOFMEMORY;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return ERROR_REGISTRY_CORRUPT;
        case SQLITE_CONSTRAINT:
            // A value written to a key that another handle deleted.
            return rc == SQLITE_CONSTRAINT_FOREIGNKEY ? ERROR_KEY_DELETED : ERROR_INVALID_PARAMETER;
        default:
            return ERROR_REGISTRY_IO_FAILED;
    }
}

sqlite3_stmt* Store::Prepare(sqlite3_stmt** slot, const char* sql) {
    if (!*slot && ok_) {
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, slot, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "handset: registry: %s: %s\n", sql, sqlite3_errmsg(db_));
            *slot = nullptr;
        }
    }
    return *slot;
}

LONG Store::Exec(const char* sql) {
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    return Fail(rc);
}

LONG Store::Begin(bool write) {
    return Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
}

void Store::Rollback() {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// ---- keys

LONG Store::FindKeyLocked(const std::string& path, int64_t* id) {
    Statement s(Prepare(&findKey_, "SELECT id FROM keys WHERE path=?"));
    if (!s) return ERROR_REGISTRY_IO_FAILED;
    BindText(s.get(), 1, path);
    int rc = s.Step();
    if (rc == SQLITE_ROW) {
        *id = sqlite3_column_int64(s.get(), 0);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : Fail(rc);
}

LONG Store::FindKey(const std::string& path, int64_t* id) {
    std::lock_guard<std::mutex> guard(lock_);
    return FindKeyLocked(path, id);
}

LONG Store::KeyExists(int64_t id) {
    std::lock_guard<std::mutex> guard(lock_);
    Statement s(Prepare(&keyExists_, "SELECT 1 FROM keys WHERE id=?"));
    if (!s) return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(s.get(), 1, id);
    int rc = s.Step();
    if (rc == SQLITE_ROW) return ERROR_SUCCESS;
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : Fail(rc);
}

LONG Store::CreateKeyLocked(int64_t baseId, const std::string& basePath, const std::vector<KeyPart>& parts,
                            int64_t* id, std::vector<Change>* changes) {
    int64_t parent = baseId;
    std::string path = basePath;
    for (const auto& part : parts) {
        path += '\\';
        path += part.folded;
        int64_t found = 0;
        LONG rc = FindKeyLocked(path, &found);
        if (rc == ERROR_SUCCESS) {
            parent = found;
            continue;
        }
        if (rc != ERROR_FILE_NOT_FOUND) return rc;
        Statement s(Prepare(&insertKey_, "INSERT INTO keys(parent, name, folded, path) VALUES(?,?,?,?)"));
        if (!s) return ERROR_REGISTRY_IO_FAILED;
        sqlite3_bind_int64(s.get(), 1, parent);
        BindText(s.get(), 2, ToUtf8(part.name));
        BindText(s.get(), 3, part.folded);
        BindText(s.get(), 4, path);
        int step = s.Step();
        if (step != SQLITE_DONE) return Fail(step);
        parent = sqlite3_last_insert_rowid(db_);
        if (changes) changes->push_back({Change::Kind::kKeyCreated, path, {}});
    }
    *id = parent;
    return ERROR_SUCCESS;
}

LONG Store::CreateKey(int64_t baseId, const std::string& basePath, const std::vector<KeyPart>& parts,
                      int64_t* id, std::vector<Change>* changes) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!ok_) return ERROR_REGISTRY_IO_FAILED;
    // Most opens find the key: no write transaction for them.
    LONG rc = FindKeyLocked(JoinPath(basePath, parts), id);
    if (rc != ERROR_FILE_NOT_FOUND) return rc;
    rc = Begin(true);
    if (rc != ERROR_SUCCESS) return rc;
    // The base may have been deleted by another process since it was opened.
    {
        Statement s(Prepare(&keyExists_, "SELECT 1 FROM keys WHERE id=?"));
        sqlite3_bind_int64(s.get(), 1, baseId);
        int step = s.Step();
        if (step != SQLITE_ROW) rc = step == SQLITE_DONE ? ERROR_KEY_DELETED : Fail(step);
    }
    size_t before = changes ? changes->size() : 0;
    if (rc == ERROR_SUCCESS) rc = CreateKeyLocked(baseId, basePath, parts, id, changes);
    if (rc == ERROR_SUCCESS) rc = Exec("COMMIT");
    if (rc != ERROR_SUCCESS) {
        Rollback();
        if (changes) changes->resize(before);
    }
    return rc;
}

LONG Store::DeleteKeyLocked(const std::string& path, std::vector<Change>* changes) {
    Statement s(Prepare(&deleteKeys_, "DELETE FROM keys WHERE path=?1 OR (path>?1||'\\' AND path<?1||']')"));
    if (!s) return ERROR_REGISTRY_IO_FAILED;
    BindText(s.get(), 1, path);
    int rc = s.Step();
    if (rc != SQLITE_DONE) return Fail(rc);
    if (sqlite3_changes(db_) == 0) return ERROR_FILE_NOT_FOUND;
    if (changes) changes->push_back({Change::Kind::kKeyDeleted, path, {}});
    return ERROR_SUCCESS;
}

LONG Store::DeleteKey(const std::string& path, std::vector<Change>* changes) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!ok_) return ERROR_REGISTRY_IO_FAILED;
    return DeleteKeyLocked(path, changes);
}

// ---- values

LONG Store::SetValueLocked(int64_t key, std::wstring_view name, const std::string& folded, DWORD type,
                           std::string_view data) {
    // The first writer's spelling of the name stays.
    Statement s(Prepare(&setValue_,
                        "INSERT INTO vals(key, folded, name, type, data) VALUES(?,?,?,?,?) "
                        "ON CONFLICT(key, folded) DO UPDATE SET type=excluded.type, data=excluded.data"));
    if (!s) return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(s.get(), 1, key);
    BindText(s.get(), 2, folded);
    BindText(s.get(), 3, ToUtf8(name));
    sqlite3_bind_int64(s.get(), 4, type);
    sqlite3_bind_blob(s.get(), 5, data.empty() ? "" : data.data(), static_cast<int>(data.size()),
                      SQLITE_TRANSIENT);
    int rc = s.Step();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

LONG Store::SetValue(int64_t key, std::wstring_view name, const std::string& folded, DWORD type,
                     std::string_view data) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!ok_) return ERROR_REGISTRY_IO_FAILED;
    return SetValueLocked(key, name, folded, type, data);
}

LONG Store::GetValue(int64_t key, const std::string& folded, DWORD* type, std::string* data,
                     std::wstring* storedName) {
    std::lock_guard<std::mutex> guard(lock_);
    Statement s(Prepare(&getValue_, "SELECT type, data, name FROM vals WHERE key=? AND folded=?"));
    if (!s) return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(s.get(), 1, key);
    BindText(s.get(), 2, folded);
    int rc = s.Step();
    if (rc == SQLITE_ROW) {
        *type = static_cast<DWORD>(sqlite3_column_int64(s.get(), 0));
        if (data) *data = ColumnBlob(s.get(), 1);
        if (storedName) *storedName = FromUtf8(ColumnText(s.get(), 2));
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : Fail(rc);
}

LONG Store::DeleteValueLocked(int64_t key, const std::string& folded, bool* existed) {
    Statement s(Prepare(&deleteValue_, "DELETE FROM vals WHERE key=? AND folded=?"));
    if (!s) return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(s.get(), 1, key);
    BindText(s.get(), 2, folded);
    int rc = s.Step();
    if (rc != SQLITE_DONE) return Fail(rc);
    *existed = sqlite3_changes(db_) > 0;
    return ERROR_SUCCESS;
}

LONG Store::DeleteValue(int64_t key, const std::string& folded) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!ok_) return ERROR_REGISTRY_IO_FAILED;
    bool existed = false;
    LONG rc = DeleteValueLocked(key, folded, &existed);
    return rc == ERROR_SUCCESS && !existed ? ERROR_FILE_NOT_FOUND : rc;
}

// ---- enumeration

LONG Store::EnumKey(int64_t key, DWORD index, std::wstring* name) {
    std::lock_guard<std::mutex> guard(lock_);
    Statement s(Prepare(&enumKey_, "SELECT name FROM keys WHERE parent=? ORDER BY folded LIMIT 1 OFFSET ?"));
    if (!s) return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(s.get(), 1, key);
    sqlite3_bind_int64(s.get(), 2, index);
    int rc = s.Step();
    if (rc == SQLITE_ROW) {
        *name = FromUtf8(ColumnText(s.get(), 0));
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : Fail(rc);
}

LONG Store::EnumValue(int64_t key, DWORD index, StoredValue* value) {
    std::lock_guard<std::mutex> guard(lock_);
    Statement s(Prepare(&enumValue_,
                        "SELECT name, type, data FROM vals WHERE key=? ORDER BY folded LIMIT 1 OFFSET ?"));
    if (!s) return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(s.get(), 1, key);
    sqlite3_bind_int64(s.get(), 2, index);
    int rc = s.Step();
    if (rc == SQLITE_ROW) {
        value->name = FromUtf8(ColumnText(s.get(), 0));
        value->type = static_cast<DWORD>(sqlite3_column_int64(s.get(), 1));
        value->data = ColumnBlob(s.get(), 2);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : Fail(rc);
}

LONG Store::CountSubkeys(int64_t key, DWORD* count, DWORD* maxNameChars) {
    std::lock_guard<std::mutex> guard(lock_);
    Statement s(
        Prepare(&countSubkeys_, "SELECT count(*), coalesce(max(length(name)), 0) FROM keys WHERE parent=?"));
    if (!s) return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(s.get(), 1, key);
    int rc = s.Step();
    if (rc != SQLITE_ROW) return Fail(rc);
    *count = static_cast<DWORD>(sqlite3_column_int64(s.get(), 0));
    *maxNameChars = static_cast<DWORD>(sqlite3_column_int64(s.get(), 1));
    return ERROR_SUCCESS;
}

LONG Store::ListValuesLocked(int64_t key, std::vector<StoredValue>* values) {
    Statement s(Prepare(&listValues_, "SELECT name, type, data FROM vals WHERE key=? ORDER BY folded"));
    if (!s) return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(s.get(), 1, key);
    values->clear();
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        values->push_back({FromUtf8(ColumnText(s.get(), 0)),
                           static_cast<DWORD>(sqlite3_column_int64(s.get(), 1)), ColumnBlob(s.get(), 2)});
    }
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

LONG Store::ListValues(int64_t key, std::vector<StoredValue>* values) {
    std::lock_guard<std::mutex> guard(lock_);
    return ListValuesLocked(key, values);
}

LONG Store::KeyNames(int64_t key, std::vector<std::wstring>* names) {
    std::lock_guard<std::mutex> guard(lock_);
    names->clear();
    if (!ok_ || Begin(false) != ERROR_SUCCESS) return ERROR_REGISTRY_IO_FAILED;
    LONG result = ERROR_SUCCESS;
    int64_t id = key;
    while (result == ERROR_SUCCESS) {
        Statement s(Prepare(&keyRow_, "SELECT parent, name FROM keys WHERE id=?"));
        if (!s) {
            result = ERROR_REGISTRY_IO_FAILED;
            break;
        }
        sqlite3_bind_int64(s.get(), 1, id);
        int rc = s.Step();
        if (rc != SQLITE_ROW) {
            result = rc == SQLITE_DONE ? ERROR_KEY_DELETED : Fail(rc);
            break;
        }
        names->insert(names->begin(), FromUtf8(ColumnText(s.get(), 1)));
        if (sqlite3_column_type(s.get(), 0) == SQLITE_NULL) break;
        id = sqlite3_column_int64(s.get(), 0);
    }
    Rollback();
    return result;
}

LONG Store::ReadTreeLocked(int64_t key, std::wstring name, KeyTree* tree) {
    tree->name = std::move(name);
    LONG rc = ListValuesLocked(key, &tree->values);
    if (rc != ERROR_SUCCESS) return rc;
    std::vector<std::pair<int64_t, std::wstring>> children;
    {
        Statement s(Prepare(&listSubkeys_, "SELECT id, name FROM keys WHERE parent=? ORDER BY folded"));
        if (!s) return ERROR_REGISTRY_IO_FAILED;
        sqlite3_bind_int64(s.get(), 1, key);
        int step;
        while ((step = s.Step()) == SQLITE_ROW) {
            children.emplace_back(sqlite3_column_int64(s.get(), 0), FromUtf8(ColumnText(s.get(), 1)));
        }
        if (step != SQLITE_DONE) return Fail(step);
    }
    tree->subkeys.resize(children.size());
    for (size_t i = 0; i < children.size(); ++i) {
        rc = ReadTreeLocked(children[i].first, std::move(children[i].second), &tree->subkeys[i]);
        if (rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
}

LONG Store::ReadTree(int64_t key, KeyTree* tree) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!ok_) return ERROR_REGISTRY_IO_FAILED;
    LONG rc = Begin(false);
    if (rc != ERROR_SUCCESS) return rc;
    {
        Statement s(Prepare(&keyRow_, "SELECT parent, name FROM keys WHERE id=?"));
        sqlite3_bind_int64(s.get(), 1, key);
        int step = s.Step();
        if (step == SQLITE_ROW) {
            tree->name = FromUtf8(ColumnText(s.get(), 1));
        } else {
            rc = step == SQLITE_DONE ? ERROR_KEY_DELETED : Fail(step);
        }
    }
    if (rc == ERROR_SUCCESS) rc = ReadTreeLocked(key, tree->name, tree);
    Rollback();
    return rc;
}

// ---- import

LONG Store::Apply(const std::vector<Edit>& edits, size_t* failed, std::vector<Change>* changes) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!ok_) return ERROR_REGISTRY_IO_FAILED;
    LONG rc = Begin(true);
    if (rc != ERROR_SUCCESS) return rc;
    size_t before = changes->size();
    for (size_t i = 0; i < edits.size() && rc == ERROR_SUCCESS; ++i) {
        const Edit& e = edits[i];
        int64_t key = 0;
        std::string path = JoinPath(e.root->path, e.parts);
        switch (e.kind) {
            case Edit::Kind::kCreateKey:
                rc = CreateKeyLocked(e.root->id, e.root->path, e.parts, &key, changes);
                break;
            case Edit::Kind::kDeleteKey:
                rc = DeleteKeyLocked(path, changes);
                if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;  // already gone is what was asked
                break;
            case Edit::Kind::kSetValue:
                rc = CreateKeyLocked(e.root->id, e.root->path, e.parts, &key, changes);
                if (rc == ERROR_SUCCESS)
                    rc = SetValueLocked(key, e.valueName, FoldName(e.valueName), e.type, e.data);
                if (rc == ERROR_SUCCESS)
                    changes->push_back({Change::Kind::kValue, path, FoldName(e.valueName)});
                break;
            case Edit::Kind::kDeleteValue: {
                rc = FindKeyLocked(path, &key);
                bool existed = false;
                if (rc == ERROR_SUCCESS) rc = DeleteValueLocked(key, FoldName(e.valueName), &existed);
                if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
                if (rc == ERROR_SUCCESS && existed) {
                    changes->push_back({Change::Kind::kValue, path, FoldName(e.valueName)});
                }
                break;
            }
        }
        if (rc != ERROR_SUCCESS) *failed = i;
    }
    if (rc == ERROR_SUCCESS) rc = Exec("COMMIT");
    if (rc != ERROR_SUCCESS) {
        Rollback();
        changes->resize(before);
    }
    return rc;
}

LONG Store::Flush() {
    if (!ok_) return ERROR_REGISTRY_IO_FAILED;
    // Committed frames sit in the WAL; syncing it makes them safe. Without a WAL everything is in
    // the database file, which its last checkpoint synced, but syncing it again costs little.
    for (const std::string& file : {path_ + "-wal", path_}) {
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        int rc = ::fdatasync(fd);
        ::close(fd);
        return rc == 0 ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
    }
    return ERROR_REGISTRY_IO_FAILED;
}

}  // namespace hs::registry
