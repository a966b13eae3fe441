/*
 * Keeps the registry in an SQLite database with one table of keys and one of values. Methods
 * ending in Locked run the SQL and rely on a caller that holds the connection's lock or an open
 * transaction; their counterparts without the suffix take it first. SQLite results become Windows
 * error codes through Fail. Writes end in Commit, which marks the commit and then counts it in
 * memory shared between processes, so that WriteCount can tell a reader whether anything was
 * written. Lists of changes are cut back to their earlier length when a write fails.
 */
#include "store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "handset/errors.h"
#include "handset/host/region.h"
#include "handset/host/root.h"
#include "handset/host/text.h"

namespace hs::registry {

namespace {
// Each key row holds its parent's id, for enumeration, and its full folded path, for finding it
// with a single lookup. A rename or move would have to rewrite the path of each key below as well.
// Deleting a key row takes its values along through the cascade. Lookups use `folded`, while
// `name` keeps the spelling to show.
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

// A NULL parent is what marks a root: KeyNames ends its walk there, and Check leaves such rows out
// of its count. The ids come from the root table because edits refer to roots by those ids. Rows
// that already exist are ignored, so running this again does no harm.
bool InsertRoots(store::Database& db, std::string* error) {
    size_t count = 0;
    const RootKey* roots = AllRoots(&count);
    for (size_t i = 0; i < count; ++i) {
        store::Statement s =
            db.Prepare("INSERT OR IGNORE INTO keys(id, parent, name, folded, path) VALUES(?,NULL,?,?,?)");
        if (!s || s.Bind(1, roots[i].id)
                          .Bind(2, ToUtf8(roots[i].name))
                          .Bind(3, roots[i].path)
                          .Bind(4, roots[i].path)
                          .Step() != SQLITE_DONE) {
            if (error) *error = db.Error();
            return false;
        }
    }
    return true;
}

constexpr store::Migration kSteps[] = {{1, kSchema, InsertRoots}};

store::PerProcess<Store> g_store;
}  // namespace

// A line of its own: readers of every process load it on every value read.
struct alignas(64) Store::Shared {
    // Goes up after each commit attempt, failed ones included. An unchanged count means that no
    // commit has ended in between.
    std::atomic<uint64_t> writes;
    std::atomic<uint64_t> committing;  // the pid of the writer whose commit is under way, or 0
};
// An atomic that is not lock-free would depend on a lock in one process's own memory, which other
// processes do not see.
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the count is shared between processes");
constexpr uint32_t kSharedLayout = 2;  // 2: with the commit mark

// The path is found before g_store.Get is entered, not inside its callback, because a nested call
// to Get() would otherwise arrive while the outer one is still building the store.
Store& Store::Get() {
    if (Store* s = g_store.Loaded()) return *s;
    // Finding the root may create the handset, whose default registry comes through here first.
    std::string path = RootPath("registry.db");
    return *g_store.Get([&] { return new Store(path); });
}

Store::Store(std::string path)
    : path_(std::move(path)),
      shared_(static_cast<Shared*>(RegionSection("registry.writes", sizeof(Shared), {}, kSharedLayout))) {
    // A failed open still leaves a Store object. The methods that take the lock or start a
    // transaction test `db_` first and return an error, and Check and Checkpoint report the text
    // kept in `openError_`.
    std::string error;
    db_ = store::Database::Open(path_, "registry", kSteps, &error);
    if (!db_) {
        openError_ = error;
        std::fprintf(stderr, "handset: %s\n", error.c_str());
    }
}

bool Store::Check(std::string* problem) {
    if (!db_) {
        *problem = "registry.db cannot be opened" + (openError_.empty() ? "" : " (" + openError_ + ")");
        return false;
    }
    std::lock_guard<std::mutex> guard(db_->lock());
    if (!store::CheckWal(path_, problem)) return false;
    store::Statement check = db_->Prepare("PRAGMA quick_check");
    // A statement that could not be prepared is treated as an error code, so both failures share
    // the message below.
    int rc = check ? check.Step() : SQLITE_ERROR;
    if (rc != SQLITE_ROW) {
        *problem = "registry.db cannot be checked: " + db_->Error();
        return false;
    }
    if (check.Text(0) != "ok") {
        *problem = "registry.db is damaged: " + std::string(check.Text(0));
        return false;
    }
    check = store::Statement();
    // Roots are left out because InsertRoots puts them into a newly made file too. A count of zero
    // therefore shows a database that was created but never filled.
    store::Statement keys = db_->Prepare("SELECT COUNT(*) FROM keys WHERE parent IS NOT NULL");
    if (!keys || keys.Step() != SQLITE_ROW) {
        *problem = "registry.db cannot be read: " + db_->Error();
        return false;
    }
    if (keys.Int(0) == 0) {
        *problem = "registry.db holds none of the image's keys (made anew from an empty or damaged file?)";
        return false;
    }
    return true;
}

bool Store::Checkpoint(std::string* problem) {
    if (!db_) {
        *problem = openError_;
        return false;
    }
    std::lock_guard<std::mutex> guard(db_->lock());
    return db_->Exec("PRAGMA wal_checkpoint(TRUNCATE)", problem);
}

Store::~Store() = default;

// The low byte is SQLite's primary code: SQLITE_CONSTRAINT_FOREIGNKEY, 787, gives 19,
// SQLITE_CONSTRAINT. DONE and ROW map to success, so a caller for whom one of them means "not
// found" has to handle it before calling this.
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

// False means a commit is marked as under way: its data may already be visible although the count
// has not moved, so the count cannot vouch for anything read earlier. `count` is then left
// untouched.
bool Store::WriteCount(uint64_t* count) const {
    // The mark first: a count read after a clear mark is no older than every commit before it.
    if (shared_->committing.load(std::memory_order_acquire) != 0) return false;
    *count = shared_->writes.load(std::memory_order_acquire);
    return true;
}

void Store::CommitBegins() {
    // Writers hold the store's writer lock here, so one mark at a time is set; a mark left by a
    // killed writer is taken over.
    shared_->committing.store(static_cast<uint64_t>(::getpid()), std::memory_order_seq_cst);
}

void Store::CommitEnded() {
    // The count goes up before the mark is cleared. In the other order a reader could see no mark
    // and the old count although the new data is already visible.
    shared_->writes.fetch_add(1, std::memory_order_seq_cst);
    // The next writer may have marked its own commit already: that mark stays.
    uint64_t mine = static_cast<uint64_t>(::getpid());
    // If process 10 ends its commit after process 20 has set its mark, the comparison with 10
    // fails and 20 stays.
    shared_->committing.compare_exchange_strong(mine, 0, std::memory_order_seq_cst);
}

LONG Store::Commit(store::Transaction& tx) {
    // The connection is the store's own and none of its transactions is enclosed by another, so
    // this COMMIT is the one that makes the write visible.
    CommitBegins();
    // CommitEnded follows whether or not this succeeds, so that a failed commit does not leave its
    // mark behind. The extra count costs readers no more than a needless reread.
    bool committed = tx.Commit();
    CommitEnded();
    // Fail(0) would be ERROR_SUCCESS, so a commit that failed without a recorded code is reported
    // as SQLITE_ERROR.
    return committed ? ERROR_SUCCESS : Fail(tx.failure() ? tx.failure() : SQLITE_ERROR);
}

// ---- keys

LONG Store::FindKeyLocked(const std::string& path, int64_t* id) {
    // `path` must be the full folded path, starting with the root's own; the comparison is exact.
    store::Statement s(db_->Cached("SELECT id FROM keys WHERE path=?"));
    if (!s) return ERROR_REGISTRY_IO_FAILED;
    s.Bind(1, path);
    int rc = s.Step();
    if (rc == SQLITE_ROW) {
        *id = s.Int(0);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : Fail(rc);
}

LONG Store::FindKey(const std::string& path, int64_t* id) {
    if (!db_) return ERROR_REGISTRY_IO_FAILED;
    std::lock_guard<std::mutex> guard(db_->lock());
    return FindKeyLocked(path, id);
}

// A missing row is ERROR_KEY_DELETED here and not ERROR_FILE_NOT_FOUND, because the caller holds
// an id that once named a key.
LONG Store::KeyExistsLocked(int64_t id) {
    store::Statement s(db_->Cached("SELECT 1 FROM keys WHERE id=?"));
    if (!s) return ERROR_REGISTRY_IO_FAILED;
    int rc = s.Bind(1, id).Step();
    if (rc == SQLITE_ROW) return ERROR_SUCCESS;
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : Fail(rc);
}

LONG Store::KeyExists(int64_t id) {
    if (!db_) return ERROR_REGISTRY_IO_FAILED;
    std::lock_guard<std::mutex> guard(db_->lock());
    return KeyExistsLocked(id);
}

LONG Store::CreateKeyLocked(int64_t baseId, const std::string& basePath, const std::vector<KeyPart>& parts,
                            int64_t* id, std::vector<Change>* changes) {
    // Goes down one level at a time, reusing keys that exist and inserting those that do not. For
    // a\b\c with only `a` present, two rows and two changes are added. With no parts the result is
    // the base itself. After an error the rows already inserted are still in the transaction, so
    // the caller must not commit it.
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
        // Counts the levels of the base path too, so going deeper from an already deep key meets
        // the same limit as one long path. Existing keys are not tested.
        if (size_t(std::count(path.begin(), path.end(), '\\')) > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
        store::Statement s(db_->Cached("INSERT INTO keys(parent, name, folded, path) VALUES(?,?,?,?)"));
        if (!s) return ERROR_REGISTRY_IO_FAILED;
        s.Bind(1, parent);
        s.Bind(2, ToUtf8(part.name));
        s.Bind(3, part.folded);
        s.Bind(4, path);
        int step = s.Step();
        if (step != SQLITE_DONE) return Fail(step);
        // The new row's id is the parent for the next level.
        parent = db_->LastInsertRow();
        if (changes) changes->push_back({Change::Kind::kKeyCreated, path, {}});
    }
    *id = parent;
    return ERROR_SUCCESS;
}

LONG Store::CreateKey(int64_t baseId, const std::string& basePath, const std::vector<KeyPart>& parts,
                      int64_t* id, std::vector<Change>* changes) {
    if (!db_) return ERROR_REGISTRY_IO_FAILED;
    // Most opens find the key: no write transaction for them.
    {
        std::lock_guard<std::mutex> guard(db_->lock());
        LONG rc = FindKeyLocked(JoinPath(basePath, parts), id);
        if (rc != ERROR_FILE_NOT_FOUND) return rc;
    }
    // The lock was released after the lookup, so another writer may have created the key by now.
    // CreateKeyLocked searches again inside the transaction and then finds it instead of inserting
    // a duplicate.
    store::Transaction tx(*db_, store::Transaction::Mode::kWrite);
    if (!tx.ok()) return Fail(tx.failure());
    // The base may have been deleted by another process since it was opened.
    LONG rc = KeyExistsLocked(baseId);
    // Entries the caller collected earlier have to survive a failure; only those added from here
    // on are dropped, since their rows are not committed.
    size_t before = changes ? changes->size() : 0;
    if (rc == ERROR_SUCCESS) rc = CreateKeyLocked(baseId, basePath, parts, id, changes);
    if (rc == ERROR_SUCCESS) rc = Commit(tx);
    if (rc != ERROR_SUCCESS && changes) changes->resize(before);
    return rc;
}

LONG Store::DeleteKeyLocked(const std::string& path, std::vector<Change>* changes) {
    // Deepest keys first, so that no delete cascades to a child: SQLite gives up on cascades
    // nested 1000 deep.
    std::vector<int64_t> ids;
    {
        // ']' is the character right after '\', so the range holds just the paths that begin with
        // the key's path and a backslash: for `a` it takes in a\b but not ab. A child's path is
        // longer than its parent's, which makes descending length put children first.
        store::Statement s(
            db_->Cached("SELECT id FROM keys WHERE path=?1 OR (path>?1||'\\' AND path<?1||']') ORDER BY "
                        "length(path) DESC"));
        if (!s) return ERROR_REGISTRY_IO_FAILED;
        s.Bind(1, path);
        int rc;
        while ((rc = s.Step()) == SQLITE_ROW) ids.push_back(s.Int(0));
        if (rc != SQLITE_DONE) return Fail(rc);
    }
    if (ids.empty()) return ERROR_FILE_NOT_FOUND;
    // The ids were collected first, so no query is still reading the table while its rows are
    // deleted. Each key's values go with it through the cascade.
    for (int64_t id : ids) {
        store::Statement s(db_->Cached("DELETE FROM keys WHERE id=?"));
        if (!s) return ERROR_REGISTRY_IO_FAILED;
        int rc = s.Bind(1, id).Step();
        if (rc != SQLITE_DONE) return Fail(rc);
    }
    // One change stands for the whole subtree; the deleted subkeys are not listed.
    if (changes) changes->push_back({Change::Kind::kKeyDeleted, path, {}});
    return ERROR_SUCCESS;
}

LONG Store::DeleteKey(const std::string& path, std::vector<Change>* changes) {
    if (!db_) return ERROR_REGISTRY_IO_FAILED;
    store::Transaction tx(*db_, store::Transaction::Mode::kWrite);
    if (!tx.ok()) return Fail(tx.failure());
    size_t before = changes ? changes->size() : 0;
    LONG rc = DeleteKeyLocked(path, changes);
    if (rc == ERROR_SUCCESS) rc = Commit(tx);
    if (rc != ERROR_SUCCESS && changes) changes->resize(before);
    return rc;
}

// ---- values

LONG Store::SetValueLocked(int64_t key, std::wstring_view name, const std::string& folded, DWORD type,
                           std::string_view data) {
    // The first writer's spelling of the name stays.
    store::Statement s(
        db_->Cached("INSERT INTO vals(key, folded, name, type, data) VALUES(?,?,?,?,?) "
                    "ON CONFLICT(key, folded) DO UPDATE SET type=excluded.type, data=excluded.data"));
    if (!s) return ERROR_REGISTRY_IO_FAILED;
    s.Bind(1, key);
    s.Bind(2, folded);
    s.Bind(3, ToUtf8(name));
    s.Bind(4, static_cast<int64_t>(type));
    s.BindBlob(5, data);
    // Whether the key still exists is not asked beforehand: the foreign key makes the insert fail
    // for a deleted key, and Fail turns that into ERROR_KEY_DELETED.
    int rc = s.Step();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

LONG Store::SetValue(int64_t key, std::wstring_view name, const std::string& folded, DWORD type,
                     std::string_view data) {
    if (!db_) return ERROR_REGISTRY_IO_FAILED;
    store::Transaction tx(*db_, store::Transaction::Mode::kWrite);
    if (!tx.ok()) return Fail(tx.failure());
    LONG rc = SetValueLocked(key, name, folded, type, data);
    return rc == ERROR_SUCCESS ? Commit(tx) : rc;
}

LONG Store::GetValue(int64_t key, const std::string& folded, DWORD* type, std::string* data,
                     std::wstring* storedName) {
    // `type` is required, while `data` and `storedName` may be null. A missing value and a missing
    // key both give ERROR_FILE_NOT_FOUND, since only the values table is asked.
    if (!db_) return ERROR_REGISTRY_IO_FAILED;
    std::lock_guard<std::mutex> guard(db_->lock());
    store::Statement s(db_->Cached("SELECT type, data, name FROM vals WHERE key=? AND folded=?"));
    if (!s) return ERROR_REGISTRY_IO_FAILED;
    s.Bind(1, key);
    s.Bind(2, folded);
    int rc = s.Step();
    if (rc == SQLITE_ROW) {
        *type = static_cast<DWORD>(s.Int(0));
        if (data) *data = s.Blob(1);
        if (storedName) *storedName = FromUtf8(s.Text(2));
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : Fail(rc);
}

// Deleting a value that is not there succeeds with `existed` false. The callers decide what that
// means: DeleteValue reports it as not found, Apply takes it as done.
LONG Store::DeleteValueLocked(int64_t key, const std::string& folded, bool* existed) {
    store::Statement s(db_->Cached("DELETE FROM vals WHERE key=? AND folded=?"));
    if (!s) return ERROR_REGISTRY_IO_FAILED;
    s.Bind(1, key);
    s.Bind(2, folded);
    int rc = s.Step();
    if (rc != SQLITE_DONE) return Fail(rc);
    *existed = db_->Changes() > 0;
    return ERROR_SUCCESS;
}

LONG Store::DeleteValue(int64_t key, const std::string& folded) {
    if (!db_) return ERROR_REGISTRY_IO_FAILED;
    store::Transaction tx(*db_, store::Transaction::Mode::kWrite);
    if (!tx.ok()) return Fail(tx.failure());
    bool existed = false;
    LONG rc = DeleteValueLocked(key, folded, &existed);
    // Leaving without Commit also leaves the shared write count alone, so readers are not made to
    // reread for nothing.
    if (rc == ERROR_SUCCESS && !existed) return ERROR_FILE_NOT_FOUND;  // nothing to commit
    return rc == ERROR_SUCCESS ? Commit(tx) : rc;
}

// ---- enumeration

LONG Store::EnumKey(int64_t key, DWORD index, std::wstring* name) {
    if (!db_) return ERROR_REGISTRY_IO_FAILED;
    std::lock_guard<std::mutex> guard(db_->lock());
    // The index is a position in folded order at the time of the call. If the first subkey is
    // deleted between two calls, the one that was at index 1 moves to 0, and a caller counting
    // upward skips it.
    store::Statement s(db_->Cached("SELECT name FROM keys WHERE parent=? ORDER BY folded LIMIT 1 OFFSET ?"));
    if (!s) return ERROR_REGISTRY_IO_FAILED;
    s.Bind(1, key);
    s.Bind(2, static_cast<int64_t>(index));
    int rc = s.Step();
    if (rc == SQLITE_ROW) {
        *name = FromUtf8(s.Text(0));
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : Fail(rc);
}

// Uses the same folded order as ListValues, and the index shifts as in EnumKey when values come or
// go between calls.
LONG Store::EnumValue(int64_t key, DWORD index, StoredValue* value) {
    if (!db_) return ERROR_REGISTRY_IO_FAILED;
    std::lock_guard<std::mutex> guard(db_->lock());
    store::Statement s(
        db_->Cached("SELECT name, type, data FROM vals WHERE key=? ORDER BY folded LIMIT 1 OFFSET ?"));
    if (!s) return ERROR_REGISTRY_IO_FAILED;
    s.Bind(1, key);
    s.Bind(2, static_cast<int64_t>(index));
    int rc = s.Step();
    if (rc == SQLITE_ROW) {
        value->name = FromUtf8(s.Text(0));
        value->type = static_cast<DWORD>(s.Int(1));
        value->data = s.Blob(2);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : Fail(rc);
}

LONG Store::CountSubkeys(int64_t key, DWORD* count, DWORD* maxNameChars) {
    if (!db_) return ERROR_REGISTRY_IO_FAILED;
    std::lock_guard<std::mutex> guard(db_->lock());
    // An aggregate returns one row even for a key with no subkeys; max() is NULL then, which
    // coalesce turns into 0.
    store::Statement s(
        db_->Cached("SELECT count(*), coalesce(max(length(name)), 0) FROM keys WHERE parent=?"));
    if (!s) return ERROR_REGISTRY_IO_FAILED;
    s.Bind(1, key);
    int rc = s.Step();
    if (rc != SQLITE_ROW) return Fail(rc);
    *count = static_cast<DWORD>(s.Int(0));
    *maxNameChars = static_cast<DWORD>(s.Int(1));
    return ERROR_SUCCESS;
}

// Replaces what `values` held. If a step fails midway, the rows read up to then remain in it.
LONG Store::ListValuesLocked(int64_t key, std::vector<StoredValue>* values) {
    store::Statement s(db_->Cached("SELECT name, type, data FROM vals WHERE key=? ORDER BY folded"));
    if (!s) return ERROR_REGISTRY_IO_FAILED;
    s.Bind(1, key);
    values->clear();
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        values->push_back({FromUtf8(s.Text(0)), static_cast<DWORD>(s.Int(1)), s.Blob(2)});
    }
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

LONG Store::ListValues(int64_t key, std::vector<StoredValue>* values) {
    if (!db_) return ERROR_REGISTRY_IO_FAILED;
    std::lock_guard<std::mutex> guard(db_->lock());
    return ListValuesLocked(key, values);
}

LONG Store::KeyNames(int64_t key, std::vector<std::wstring>* names) {
    names->clear();
    if (!db_) return ERROR_REGISTRY_IO_FAILED;
    // The walk takes one query per level. The read transaction lets them all see the same state,
    // so a parent cannot vanish halfway up.
    store::Transaction tx(*db_, store::Transaction::Mode::kRead);
    if (!tx.ok()) return ERROR_REGISTRY_IO_FAILED;
    LONG result = ERROR_SUCCESS;
    int64_t id = key;
    while (result == ERROR_SUCCESS) {
        store::Statement s(db_->Cached("SELECT parent, name FROM keys WHERE id=?"));
        if (!s) {
            result = ERROR_REGISTRY_IO_FAILED;
            break;
        }
        s.Bind(1, id);
        int rc = s.Step();
        if (rc != SQLITE_ROW) {
            result = rc == SQLITE_DONE ? ERROR_KEY_DELETED : Fail(rc);
            break;
        }
        // The walk goes from the key up to its root, so each name goes in front of those already
        // found; a root gives just its own name.
        names->insert(names->begin(), FromUtf8(s.Text(1)));
        if (s.IsNull(0)) break;
        id = s.Int(0);
    }
    return result;
}

LONG Store::ReadTreeLocked(int64_t key, std::wstring name, KeyTree* tree) {
    tree->name = std::move(name);
    LONG rc = ListValuesLocked(key, &tree->values);
    if (rc != ERROR_SUCCESS) return rc;
    // The children are collected and the statement closed before going deeper, because each level
    // of the recursion runs the same cached SQL again.
    std::vector<std::pair<int64_t, std::wstring>> children;
    {
        store::Statement s(db_->Cached("SELECT id, name FROM keys WHERE parent=? ORDER BY folded"));
        if (!s) return ERROR_REGISTRY_IO_FAILED;
        s.Bind(1, key);
        int step;
        while ((step = s.Step()) == SQLITE_ROW) {
            children.emplace_back(s.Int(0), FromUtf8(s.Text(1)));
        }
        if (step != SQLITE_DONE) return Fail(step);
    }
    // Sized once before the recursion, so the address of each subtree stays valid while it is
    // being filled.
    tree->subkeys.resize(children.size());
    for (size_t i = 0; i < children.size(); ++i) {
        rc = ReadTreeLocked(children[i].first, std::move(children[i].second), &tree->subkeys[i]);
        if (rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
}

LONG Store::ReadTree(int64_t key, KeyTree* tree) {
    if (!db_) return ERROR_REGISTRY_IO_FAILED;
    // One read transaction covers the whole recursion, so values and subkeys at different depths
    // belong to the same state of the registry.
    store::Transaction tx(*db_, store::Transaction::Mode::kRead);
    if (!tx.ok()) return Fail(tx.failure());
    LONG rc = ERROR_SUCCESS;
    {
        store::Statement s(db_->Cached("SELECT parent, name FROM keys WHERE id=?"));
        s.Bind(1, key);
        int step = s.Step();
        if (step == SQLITE_ROW) {
            tree->name = FromUtf8(s.Text(1));
        } else {
            rc = step == SQLITE_DONE ? ERROR_KEY_DELETED : Fail(step);
        }
    }
    if (rc == ERROR_SUCCESS) rc = ReadTreeLocked(key, tree->name, tree);
    return rc;
}

// ---- import

LONG Store::Apply(const std::vector<Edit>& edits, size_t* failed, std::vector<Change>* changes) {
    // Runs all the edits in one write transaction: either each of them takes effect or none does.
    // Unlike in CreateKey and DeleteKey, `changes` must not be null.
    if (!db_) return ERROR_REGISTRY_IO_FAILED;
    store::Transaction tx(*db_, store::Transaction::Mode::kWrite);
    if (!tx.ok()) return Fail(tx.failure());
    LONG rc = ERROR_SUCCESS;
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
                // A value edit creates its key if need be and so does not depend on a create edit
                // before it. Where the key exists, this only looks it up.
                rc = CreateKeyLocked(e.root->id, e.root->path, e.parts, &key, changes);
                if (rc == ERROR_SUCCESS)
                    rc = SetValueLocked(key, e.valueName, FoldName(e.valueName), e.type, e.data);
                if (rc == ERROR_SUCCESS)
                    changes->push_back({Change::Kind::kValue, path, FoldName(e.valueName)});
                break;
            case Edit::Kind::kDeleteValue: {
                // Only looks the key up, as deleting a value must not create its key. A missing
                // key or value counts as done, but a change is recorded only if a value was really
                // removed.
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
        // Set only when an edit fails, and the loop then stops. If the transaction cannot start or
        // the commit fails, `failed` keeps the value the caller gave it.
        if (rc != ERROR_SUCCESS) *failed = i;
    }
    if (rc == ERROR_SUCCESS) rc = Commit(tx);
    // The edits before the failed one are not committed either, so their changes must not be
    // reported.
    if (rc != ERROR_SUCCESS) changes->resize(before);
    return rc;
}

LONG Store::Flush() {
    if (!db_) return ERROR_REGISTRY_IO_FAILED;
    // Committed frames sit in the WAL; syncing it makes them safe. Without a WAL everything is in
    // the database file, which its last checkpoint synced, but syncing it again costs little.
    for (const std::string& file : {path_ + "-wal", path_}) {
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        // A file that cannot be opened is passed over, and the first one that opens decides the
        // result. If neither opens, the call fails.
        if (fd < 0) continue;
        int rc = ::fdatasync(fd);
        ::close(fd);
        return rc == 0 ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
    }
    return ERROR_REGISTRY_IO_FAILED;
}

}  // namespace hs::registry
