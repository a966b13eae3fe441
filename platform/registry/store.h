// The registry's storage: <root>/registry.db, SQLite in WAL mode, one connection per process.
//
// Schema (user_version 1):
//   keys(id INTEGER PRIMARY KEY, parent -> keys.id ON DELETE CASCADE (NULL for a root),
//        name TEXT as first created, folded TEXT, path TEXT UNIQUE)   -- path: see key_path.h
//   vals(key -> keys.id ON DELETE CASCADE, folded TEXT, name TEXT, type INTEGER, data BLOB,
//        PRIMARY KEY(key, folded)) WITHOUT ROWID                       -- data in stored form
// The three roots are rows 1 to 3. Every write is one transaction; writers wait for each other
// (the store helper's busy wait) instead of failing.
//
// The handset's write count, in the shared region, says when a value read earlier may have changed:
// every write of every process advances it once its commit is visible, so what was read after
// seeing count N is current for as long as the count reads N. A writer marks its commit as under
// way until it has counted it: a writer killed in between leaves the mark, and no read is kept
// until the next write counts anew.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "handset/base.h"
#include "handset/host/sqlite_store.h"
#include "key_path.h"

namespace hs::registry {

struct StoredValue {
    std::wstring name;
    DWORD type = 0;
    std::string data;
};

// One change of an import, applied with the others in one transaction.
struct Edit {
    enum class Kind { kCreateKey, kDeleteKey, kSetValue, kDeleteValue };
    Kind kind = Kind::kCreateKey;
    const RootKey* root = nullptr;
    std::vector<KeyPart> parts;
    std::wstring valueName;
    DWORD type = 0;
    std::string data;
};

// A key with its values and subkeys, for export.
struct KeyTree {
    std::wstring name;
    std::vector<StoredValue> values;
    std::vector<KeyTree> subkeys;
};

// Writes report what they changed, for the watches.
struct Change {
    enum class Kind { kValue, kKeyCreated, kKeyDeleted };
    Kind kind;
    std::string path;
    std::string value;  // folded value name, for kValue
};

class Store {
public:
    // The process's store (reopened in a forked child).
    static Store& Get();

    LONG FindKey(const std::string& path, int64_t* id);
    LONG KeyExists(int64_t id);
    // Creates every missing key along `parts` below the key `baseId` at `basePath`.
    LONG CreateKey(int64_t baseId, const std::string& basePath, const std::vector<KeyPart>& parts,
                   int64_t* id, std::vector<Change>* changes);
    // Deletes the key at `path` with everything below it; ERROR_FILE_NOT_FOUND when it is missing.
    LONG DeleteKey(const std::string& path, std::vector<Change>* changes);

    LONG SetValue(int64_t key, std::wstring_view name, const std::string& folded, DWORD type,
                  std::string_view data);
    LONG GetValue(int64_t key, const std::string& folded, DWORD* type, std::string* data,
                  std::wstring* storedName = nullptr);
    LONG DeleteValue(int64_t key, const std::string& folded);

    LONG EnumKey(int64_t key, DWORD index, std::wstring* name);
    LONG EnumValue(int64_t key, DWORD index, StoredValue* value);
    LONG CountSubkeys(int64_t key, DWORD* count, DWORD* maxNameChars);
    LONG ListValues(int64_t key, std::vector<StoredValue>* values);

    // The key's names from its root down, as stored (the root's own name first).
    LONG KeyNames(int64_t key, std::vector<std::wstring>* names);
    // The key with everything below it, read in one snapshot.
    LONG ReadTree(int64_t key, KeyTree* tree);

    // All edits in one transaction; on failure nothing is changed and `failed` names the edit.
    LONG Apply(const std::vector<Edit>& edits, size_t* failed, std::vector<Change>* changes);

    // Puts what was committed on storage (the WAL synced).
    LONG Flush();
    // For boot: the store opens, SQLite's quick check passes and HKLM holds keys. Else false with
    // what is wrong.
    bool Check(std::string* problem);
    // Moves what the WAL holds into the database file.
    bool Checkpoint(std::string* problem);

    // The handset's write count, read before reading what is to be kept; false while a commit is
    // under way, when nothing read may be kept.
    bool WriteCount(uint64_t* count) const;

    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

private:
    explicit Store(std::string path);
    LONG Fail(int rc);
    LONG FindKeyLocked(const std::string& path, int64_t* id);
    LONG KeyExistsLocked(int64_t id);
    LONG CreateKeyLocked(int64_t baseId, const std::string& basePath, const std::vector<KeyPart>& parts,
                         int64_t* id, std::vector<Change>* changes);
    LONG DeleteKeyLocked(const std::string& path, std::vector<Change>* changes);
    LONG SetValueLocked(int64_t key, std::wstring_view name, const std::string& folded, DWORD type,
                        std::string_view data);
    LONG DeleteValueLocked(int64_t key, const std::string& folded, bool* existed);
    LONG ListValuesLocked(int64_t key, std::vector<StoredValue>* values);
    LONG ReadTreeLocked(int64_t key, std::wstring name, KeyTree* tree);
    // Commits `tx`, with the registry's error for a failure, and counts the write.
    LONG Commit(store::Transaction& tx);
    // Around the COMMIT of a write, which holds the store's writer lock.
    void CommitBegins();
    void CommitEnded();

    std::string path_;
    std::unique_ptr<store::Database> db_;  // null when the file cannot be opened
    std::string openError_;
    struct Shared;
    Shared* shared_;  // the write count, in the shared region
};

}  // namespace hs::registry
