/*
 * Keeps message stores, folders, messages, their properties and recipients in the phone store's
 * SQL tables. Public calls that touch the database open it and use transactions of their own,
 * while the helpers ending in Locked expect one to be open. Writers note the changed rows in a
 * feed batch on the transaction, recount the unread messages where the change may matter, and
 * commit last, so an early return leaves the work uncommitted. DeliverMessage is split over two
 * transactions, and TakeBusyRead reports nothing to the feed. Lists and messages are built aside
 * and handed over only when complete.
 */
#include "handset/host/mail_store.h"

#include "../phone/phone_store.h"
#include "entry_ids.h"
#include "handset/host/change_feed.h"
#include "handset/host/text.h"
#include "handset/mapi.h"
#include "handset/registry.h"
#include "handset/state_notify.h"

namespace hs::mail {

namespace {

struct StandardFolder {
    FolderRole role;
    const wchar_t* name;
};

// AddStore creates these in every new store. Folders added later through AddFolder get role 0
// instead.
constexpr StandardFolder kStandardFolders[] = {
    {FolderRole::kInbox, L"Inbox"},          {FolderRole::kOutbox, L"Outbox"},
    {FolderRole::kSentItems, L"Sent Items"}, {FolderRole::kDeletedItems, L"Deleted Items"},
    {FolderRole::kDrafts, L"Drafts"},
};

// For errors of the database itself: passes on its message and returns false, so that callers can
// leave with one statement. A null `error` drops the text.
bool Fail(store::Database& db, std::string* error) {
    if (error) *error = db.Error();
    return false;
}

// For requests that the database could run but the rules here turn down, such as an unknown id or
// a name already taken.
bool Refuse(const std::string& why, std::string* error) {
    if (error) *error = why;
    return false;
}

// Null when the phone store cannot be opened, with the reason in `error`; callers then return
// false without touching their results.
store::Database* OpenStore(std::string* error) {
    store::Database* db = phone::PhoneDatabase();
    if (!db && error) *error = "the phone store cannot be opened";
    return db;
}

// The type part of a tag alone decides how a value is stored. BindValue and ReadValue share these
// two tests, so a value comes back in the field it was taken from.
bool IsText(ULONG tag) {
    return PROP_TYPE(tag) == PT_UNICODE;
}

// PT_STRING8 text is kept byte for byte like binary data, with no conversion to or from UTF-8.
bool IsBytes(ULONG tag) {
    return PROP_TYPE(tag) == PT_BINARY || PROP_TYPE(tag) == PT_STRING8;
}

// Only the field that matches the tag's type is stored: wide text as UTF-8, bytes as a blob, and
// everything else as a number. Values in the other fields of the property are ignored.
void BindValue(store::Statement& s, int index, const Property& p) {
    if (IsText(p.tag))
        s.Bind(index, std::string_view(ToUtf8(p.text)));
    else if (IsBytes(p.tag))
        s.BindBlob(index, p.bytes);
    else
        s.Bind(index, p.number);
}

// The reverse of BindValue. The tag comes from the caller, because the value column does not tell
// text, bytes and numbers apart the way the tag does; fields that do not match it keep their
// defaults.
Property ReadValue(const store::Statement& s, ULONG tag, int column) {
    Property p;
    p.tag = tag;
    if (IsText(tag))
        p.text = FromUtf8(s.Text(column));
    else if (IsBytes(tag))
        p.bytes = s.Blob(column);
    else
        p.number = s.Int(column);
    return p;
}

// Under a write transaction.
bool WriteProps(store::Database& db, int64_t message, const std::vector<Property>& props,
                std::string* error) {
    for (const Property& p : props) {
        // Replaces the value when the message has the tag already, so a tag given twice in `props`
        // ends with the later value. Properties not listed stay as they are.
        store::Statement put =
            db.Cached("INSERT OR REPLACE INTO message_props(message, tag, value) VALUES(?1, ?2, ?3)");
        if (!put) return Fail(db, error);
        // A tag is unsigned, so widening keeps it positive: 0x81030102 is stored as 2164457730,
        // and readers cast it back to ULONG.
        put.Bind(1, message).Bind(2, int64_t(p.tag));
        BindValue(put, 3, p);
        if (put.Step() != SQLITE_DONE) return Fail(db, error);
    }
    return true;
}

// An empty message in the folder; false when the folder is missing.
bool InsertMessageLocked(store::Database& db, int64_t folder, int64_t* made, std::string* error) {
    // Selecting the folder's id makes the check and the insert one statement: for an unknown
    // folder the SELECT yields no row, nothing is inserted, and the change count below is 0.
    store::Statement add = db.Cached("INSERT INTO messages(folder) SELECT id FROM msg_folders WHERE id = ?1");
    if (!add) return Fail(db, error);
    add.Bind(1, folder);
    if (add.Step() != SQLITE_DONE) return Fail(db, error);
    if (db.Changes() == 0) return Refuse("no folder has the id " + std::to_string(folder), error);
    *made = db.LastInsertRow();
    return true;
}

// Needs an open transaction. A missing name and a database error both return false and differ only
// in the text, and `out` is written only when the store is found.
bool FindStoreLocked(store::Database& db, const std::wstring& name, Store* out, std::string* error) {
    store::Statement find = db.Cached("SELECT id, name, provider FROM msg_stores WHERE name = ?1");
    if (!find) return Fail(db, error);
    find.Bind(1, std::string_view(ToUtf8(name)));
    int rc = find.Step();
    if (rc == SQLITE_DONE) return Refuse("no message store is named \"" + ToUtf8(name) + "\"", error);
    if (rc != SQLITE_ROW) return Fail(db, error);
    out->id = find.Int(0);
    out->name = FromUtf8(find.Text(1));
    out->provider = FromUtf8(find.Text(2));
    return true;
}

// The unread counts the shell and the today screen watch: the SMS store's Inbox, and the Inboxes of
// the mail stores (all but the message stores of SMS and MMS). Written only when they change.
bool PublishUnreadLocked(store::Database& db, std::string* error) {
    // Runs inside the caller's transaction before its commit, so the counts include the change
    // being made. The LEFT JOIN keeps messages that lack the property, and those count as unread.
    // With it, the lowest bit decides: 16 counts as unread, 17 does not.
    store::Statement rows = db.Cached(
        "SELECT s.name, count(*) FROM messages m JOIN msg_folders f ON m.folder = f.id "
        "JOIN msg_stores s ON f.store = s.id LEFT JOIN message_props p ON p.message = m.id AND p.tag = "
        "235339779 "
        "WHERE f.role = 1 AND (p.value IS NULL OR (p.value & 1) = 0) GROUP BY s.name");
    if (!rows) return Fail(db, error);
    // A store without unread messages yields no row, so its share stays 0 and a count that has
    // dropped to nothing is still published.
    DWORD sms = 0, mail = 0;
    int rc;
    while ((rc = rows.Step()) == SQLITE_ROW) {
        std::string_view name = rows.Text(0);
        // Stores are told apart by name alone, which is why RenameStore has to recount as well.
        if (name == "SMS")
            sms += DWORD(rows.Int(1));
        else if (name != "MMS" && name != "Multimedia Messages")
            mail += DWORD(rows.Int(1));
    }
    if (rc != SQLITE_DONE) return Fail(db, error);
    auto publish = [](const wchar_t* key, DWORD count) {
        DWORD now = 0;
        // A value that cannot be read counts as changed, so a missing one gets written even when
        // the count is 0.
        if (FAILED(RegistryGetDWORD(HKEY_CURRENT_USER, key, L"Count", &now)) || now != count)
            RegistrySetDWORD(HKEY_CURRENT_USER, key, L"Count", count);
    };
    publish(L"System\\State\\Messages\\SMS\\Unread", sms);
    publish(L"System\\State\\Messages\\TotalEmail\\Unread", mail);
    return true;
}

}  // namespace

bool ListStores(std::vector<Store>* stores, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kRead, error);
    if (!tx.ok()) return false;
    store::Statement rows = db->Cached("SELECT id, name, provider FROM msg_stores ORDER BY id");
    if (!rows) return Fail(*db, error);
    // Filled aside, so that a failure halfway leaves the caller's list as it was.
    std::vector<Store> read;
    int rc;
    while ((rc = rows.Step()) == SQLITE_ROW)
        read.push_back({rows.Int(0), FromUtf8(rows.Text(1)), FromUtf8(rows.Text(2))});
    if (rc != SQLITE_DONE) return Fail(*db, error);
    *stores = std::move(read);
    return true;
}

// False covers both an unknown name and a database failure; `error` tells which.
bool FindStore(const std::wstring& name, Store* store, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kRead, error);
    return tx.ok() && FindStoreLocked(*db, name, store, error);
}

bool AddStore(const std::wstring& name, const std::wstring& provider, int64_t* id, std::string* error) {
    // The length is counted in wide characters, before the conversion to UTF-8, so the stored name
    // may take more than 255 bytes.
    if (name.empty() || name.size() > 255) return Refuse("a store's name has 1 to 255 characters", error);
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
    if (!tx.ok()) return false;
    feed::Batch batch(tx);
    Store taken;
    // Not finding the name is the wanted outcome here, so its error text is dropped. The write
    // transaction is already open, which keeps another writer from adding the name between this
    // check and the insert.
    if (FindStoreLocked(*db, name, &taken, nullptr))
        return Refuse("a message store is named \"" + ToUtf8(name) + "\" already", error);
    store::Statement add = db->Cached("INSERT INTO msg_stores(name, provider) VALUES(?1, ?2)");
    if (!add) return Fail(*db, error);
    add.Bind(1, std::string_view(ToUtf8(name))).Bind(2, std::string_view(ToUtf8(provider)));
    if (add.Step() != SQLITE_DONE) return Fail(*db, error);
    int64_t store = db->LastInsertRow();
    // The store is noted before its folders, so a reader of the feed that keeps the order hears of
    // the store first.
    batch.Add(kStoresTable, store, feed::ChangeKind::kInsert);
    // The standard folders are made in the same transaction as the store, so no reader sees the
    // store without them.
    for (const StandardFolder& f : kStandardFolders) {
        store::Statement folder = db->Cached("INSERT INTO msg_folders(store, name, role) VALUES(?1, ?2, ?3)");
        if (!folder) return Fail(*db, error);
        folder.Bind(1, store).Bind(2, std::string_view(ToUtf8(f.name))).Bind(3, int64_t(f.role));
        if (folder.Step() != SQLITE_DONE) return Fail(*db, error);
        batch.Add(kFoldersTable, db->LastInsertRow(), feed::ChangeKind::kInsert);
    }
    // Set before the commit, so the id means something only when the call returns true.
    if (id) *id = store;
    return PublishUnreadLocked(*db, error) && tx.Commit(error);
}

bool RemoveStore(const std::wstring& name, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
    if (!tx.ok()) return false;
    feed::Batch batch(tx);
    Store found;
    // An unknown name ends the call here, before anything is noted for the feed.
    if (!FindStoreLocked(*db, name, &found, error)) return false;
    store::Statement del = db->Cached("DELETE FROM msg_stores WHERE id = ?1");
    if (!del) return Fail(*db, error);
    del.Bind(1, found.id);
    if (del.Step() != SQLITE_DONE) return Fail(*db, error);
    // Only the store's own row is noted; no separate changes are added for its folders or
    // messages.
    batch.Add(kStoresTable, found.id, feed::ChangeKind::kDelete);
    return PublishUnreadLocked(*db, error) && tx.Commit(error);
}

bool RenameStore(const std::wstring& from, const std::wstring& to, std::string* error) {
    if (to.empty() || to.size() > 255) return Refuse("a store's name has 1 to 255 characters", error);
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
    if (!tx.ok()) return false;
    feed::Batch batch(tx);
    Store found, taken;
    if (!FindStoreLocked(*db, from, &found, error)) return false;
    // Renaming a store to the name it already has is refused too, since this finds the store
    // itself.
    if (FindStoreLocked(*db, to, &taken, nullptr))
        return Refuse("a message store is named \"" + ToUtf8(to) + "\" already", error);
    store::Statement rename = db->Cached("UPDATE msg_stores SET name = ?2 WHERE id = ?1");
    if (!rename) return Fail(*db, error);
    rename.Bind(1, found.id).Bind(2, std::string_view(ToUtf8(to)));
    if (rename.Step() != SQLITE_DONE) return Fail(*db, error);
    batch.Add(kStoresTable, found.id, feed::ChangeKind::kUpdate);
    // Renaming "SMS" to "Old" moves its unread messages from the SMS count to the mail count, so
    // both are published anew.
    return PublishUnreadLocked(*db, error) && tx.Commit(error);
}

// A store without properties, or an unknown id, gives an empty list and true.
bool ListStoreProperties(int64_t storeId, std::vector<Property>* props, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kRead, error);
    if (!tx.ok()) return false;
    store::Statement rows =
        db->Cached("SELECT tag, value FROM msg_store_props WHERE store = ?1 ORDER BY tag");
    if (!rows) return Fail(*db, error);
    rows.Bind(1, storeId);
    std::vector<Property> read;
    int rc;
    while ((rc = rows.Step()) == SQLITE_ROW) read.push_back(ReadValue(rows, ULONG(rows.Int(0)), 1));
    if (rc != SQLITE_DONE) return Fail(*db, error);
    *props = std::move(read);
    return true;
}

// Adds the property or replaces its value. The feed sees an update of the store's row, the same
// kind of change as a rename. No recount follows, because the unread counts do not depend on store
// properties.
bool SetStoreProperty(int64_t storeId, const Property& property, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
    if (!tx.ok()) return false;
    feed::Batch batch(tx);
    store::Statement put =
        db->Cached("INSERT OR REPLACE INTO msg_store_props(store, tag, value) VALUES(?1, ?2, ?3)");
    if (!put) return Fail(*db, error);
    put.Bind(1, storeId).Bind(2, int64_t(property.tag));
    BindValue(put, 3, property);
    if (put.Step() != SQLITE_DONE) return Fail(*db, error);
    batch.Add(kStoresTable, storeId, feed::ChangeKind::kUpdate);
    return tx.Commit(error);
}

// An unknown store id gives an empty list and true, not an error. Folders come in the order of
// their ids.
bool ListFolders(int64_t storeId, std::vector<Folder>* folders, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kRead, error);
    if (!tx.ok()) return false;
    store::Statement rows =
        db->Cached("SELECT id, store, name, role FROM msg_folders WHERE store = ?1 ORDER BY id");
    if (!rows) return Fail(*db, error);
    rows.Bind(1, storeId);
    std::vector<Folder> read;
    int rc;
    while ((rc = rows.Step()) == SQLITE_ROW)
        read.push_back({rows.Int(0), rows.Int(1), FromUtf8(rows.Text(2)), FolderRole(rows.Int(3))});
    if (rc != SQLITE_DONE) return Fail(*db, error);
    *folders = std::move(read);
    return true;
}

// Unlike the list calls, a missing row is an error here, and `folder` is left untouched.
bool FindFolder(int64_t id, Folder* folder, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kRead, error);
    if (!tx.ok()) return false;
    store::Statement row = db->Cached("SELECT id, store, name, role FROM msg_folders WHERE id = ?1");
    if (!row) return Fail(*db, error);
    row.Bind(1, id);
    int rc = row.Step();
    if (rc == SQLITE_DONE) return Refuse("no folder has the id " + std::to_string(id), error);
    if (rc != SQLITE_ROW) return Fail(*db, error);
    *folder = {row.Int(0), row.Int(1), FromUtf8(row.Text(2)), FolderRole(row.Int(3))};
    return true;
}

bool AddFolder(int64_t storeId, const std::wstring& name, int64_t* id, std::string* error) {
    if (name.empty() || name.size() > 255) return Refuse("a folder's name has 1 to 255 characters", error);
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
    if (!tx.ok()) return false;
    feed::Batch batch(tx);
    // With role 0 the folder is outside the unread counts, which take only folders of role 1.
    store::Statement add = db->Cached("INSERT INTO msg_folders(store, name, role) VALUES(?1, ?2, 0)");
    if (!add) return Fail(*db, error);
    add.Bind(1, storeId).Bind(2, std::string_view(ToUtf8(name)));
    if (add.Step() != SQLITE_DONE) return Fail(*db, error);
    int64_t folder = db->LastInsertRow();
    batch.Add(kFoldersTable, folder, feed::ChangeKind::kInsert);
    if (id) *id = folder;
    return PublishUnreadLocked(*db, error) && tx.Commit(error);
}

// Gives ids only; the content of each comes from ReadMessage. An unknown folder gives an empty
// list and true.
bool ListMessages(int64_t folder, std::vector<int64_t>* ids, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kRead, error);
    if (!tx.ok()) return false;
    store::Statement rows = db->Cached("SELECT id FROM messages WHERE folder = ?1 ORDER BY id");
    if (!rows) return Fail(*db, error);
    rows.Bind(1, folder);
    std::vector<int64_t> read;
    int rc;
    while ((rc = rows.Step()) == SQLITE_ROW) read.push_back(rows.Int(0));
    if (rc != SQLITE_DONE) return Fail(*db, error);
    *ids = std::move(read);
    return true;
}

bool ReadMessage(int64_t id, Message* message, const std::vector<ULONG>& skip, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    // One read transaction spans the three queries, so the folder, properties and recipients
    // belong to the same state of the message even if a writer commits in between.
    store::Transaction tx(*db, store::Transaction::Mode::kRead, error);
    if (!tx.ok()) return false;
    store::Statement row = db->Cached("SELECT folder FROM messages WHERE id = ?1");
    if (!row) return Fail(*db, error);
    row.Bind(1, id);
    int rc = row.Step();
    if (rc == SQLITE_DONE) return Refuse("no message has the id " + std::to_string(id), error);
    if (rc != SQLITE_ROW) return Fail(*db, error);
    Message read;
    read.id = id;
    read.folder = row.Int(0);
    store::Statement props =
        db->Cached("SELECT tag, value FROM message_props WHERE message = ?1 ORDER BY tag");
    if (!props) return Fail(*db, error);
    props.Bind(1, id);
    while ((rc = props.Step()) == SQLITE_ROW) {
        ULONG tag = ULONG(props.Int(0));
        bool skipped = false;
        // Skipped tags are tested before ReadValue, so large values that the caller does not want
        // are not copied out of the row.
        for (ULONG s : skip) skipped = skipped || s == tag;
        if (!skipped) read.props.push_back(ReadValue(props, tag, 1));
    }
    if (rc != SQLITE_DONE) return Fail(*db, error);
    // In the order they were inserted, as far as ids grow, which CopyMessage passes on to the
    // copy.
    store::Statement people =
        db->Cached("SELECT type, name, address FROM recipients WHERE message = ?1 ORDER BY id");
    if (!people) return Fail(*db, error);
    people.Bind(1, id);
    while ((rc = people.Step()) == SQLITE_ROW)
        read.recipients.push_back({ULONG(people.Int(0)), FromUtf8(people.Text(1)), FromUtf8(people.Text(2))});
    if (rc != SQLITE_DONE) return Fail(*db, error);
    *message = std::move(read);
    return true;
}

// Fetches a single value without loading the rest of the message. An unknown message and an absent
// property give the same error.
bool ReadProperty(int64_t message, ULONG tag, Property* property, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kRead, error);
    if (!tx.ok()) return false;
    store::Statement row = db->Cached("SELECT value FROM message_props WHERE message = ?1 AND tag = ?2");
    if (!row) return Fail(*db, error);
    row.Bind(1, message).Bind(2, int64_t(tag));
    int rc = row.Step();
    if (rc == SQLITE_DONE) return Refuse("the message has no such property", error);
    if (rc != SQLITE_ROW) return Fail(*db, error);
    *property = ReadValue(row, tag, 0);
    return true;
}

// Works in two commits: the first holds only the new row in its folder, the second its properties
// and recipients. The feed therefore reports an insert followed by an update of the same message,
// and the unread counts are published with the second.
bool DeliverMessage(int64_t folder, const Message& message, int64_t* id, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    int64_t made = 0;
    {
        store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
        if (!tx.ok()) return false;
        feed::Batch batch(tx);
        store::Statement add = db->Cached("INSERT INTO messages(folder) VALUES(?1)");
        if (!add) return Fail(*db, error);
        add.Bind(1, folder);
        if (add.Step() != SQLITE_DONE) return Fail(*db, error);
        made = db->LastInsertRow();
        batch.Add(kMessagesTable, made, feed::ChangeKind::kInsert);
        if (!tx.Commit(error)) return false;
    }
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
    if (!tx.ok()) return false;
    feed::Batch batch(tx);
    if (!WriteProps(*db, made, message.props, error)) return false;
    for (const Recipient& r : message.recipients) {
        store::Statement add =
            db->Cached("INSERT INTO recipients(message, type, name, address) VALUES(?1, ?2, ?3, ?4)");
        if (!add) return Fail(*db, error);
        add.Bind(1, made).Bind(2, int64_t(r.type)).Bind(3, std::string_view(ToUtf8(r.name)));
        add.Bind(4, std::string_view(ToUtf8(r.address)));
        if (add.Step() != SQLITE_DONE) return Fail(*db, error);
    }
    batch.Add(kMessagesTable, made, feed::ChangeKind::kUpdate);
    if (id) *id = made;
    return PublishUnreadLocked(*db, error) && tx.Commit(error);
}

// Changes or adds the given properties and leaves the others alone. An empty list still notes an
// update for the feed.
bool SetProperties(int64_t message, const std::vector<Property>& props, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
    if (!tx.ok()) return false;
    feed::Batch batch(tx);
    // Checked first, so that an unknown id gets its own error and no properties are written for
    // it.
    store::Statement exists = db->Cached("SELECT 1 FROM messages WHERE id = ?1");
    if (!exists) return Fail(*db, error);
    exists.Bind(1, message);
    if (exists.Step() != SQLITE_ROW) return Refuse("no message has the id " + std::to_string(message), error);
    if (!WriteProps(*db, message, props, error)) return false;
    batch.Add(kMessagesTable, message, feed::ChangeKind::kUpdate);
    return PublishUnreadLocked(*db, error) && tx.Commit(error);
}

bool DeleteMessage(int64_t id, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
    if (!tx.ok()) return false;
    feed::Batch batch(tx);
    store::Statement del = db->Cached("DELETE FROM messages WHERE id = ?1");
    if (!del) return Fail(*db, error);
    del.Bind(1, id);
    if (del.Step() != SQLITE_DONE) return Fail(*db, error);
    // Deleting an id that matches nothing succeeds in SQL, so the change count is what tells a
    // missing message apart.
    if (db->Changes() == 0) return Refuse("no message has the id " + std::to_string(id), error);
    batch.Add(kMessagesTable, id, feed::ChangeKind::kDelete);
    return PublishUnreadLocked(*db, error) && tx.Commit(error);
}

// Makes a message with no properties or recipients, to be filled through SetProperties. It counts
// as unread at once when the folder is an Inbox, because it has no property that says otherwise.
bool CreateMessage(int64_t folder, int64_t* id, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
    if (!tx.ok()) return false;
    feed::Batch batch(tx);
    int64_t made = 0;
    if (!InsertMessageLocked(*db, folder, &made, error)) return false;
    batch.Add(kMessagesTable, made, feed::ChangeKind::kInsert);
    if (id) *id = made;
    return PublishUnreadLocked(*db, error) && tx.Commit(error);
}

// Entry ids are built from the kind and row id alone, without a look at the database, so they are
// given for rows that do not exist too, and renaming a store does not change its id.
std::string StoreEntryId(int64_t store) {
    return mapi::EntryId(mapi::Kind::kStore, store);
}

std::string FolderEntryId(int64_t folder) {
    return mapi::EntryId(mapi::Kind::kFolder, folder);
}

// Moving a message keeps its row and so its entry id; a copy is a new row with a new one.
std::string MessageEntryId(int64_t message) {
    return mapi::EntryId(mapi::Kind::kMessage, message);
}

}  // namespace hs::mail

namespace hs::mail {

bool MoveMessage(int64_t id, int64_t folder, std::string* error) {
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
    if (!tx.ok()) return false;
    feed::Batch batch(tx);
    // Looked up separately so that a missing folder gets its own error, apart from a missing
    // message.
    store::Statement exists = db->Cached("SELECT 1 FROM msg_folders WHERE id = ?1");
    if (!exists) return Fail(*db, error);
    exists.Bind(1, folder);
    if (exists.Step() != SQLITE_ROW) return Refuse("no folder has the id " + std::to_string(folder), error);
    // The folder test in the WHERE clause makes a move into the same folder change no row, so it
    // is refused below and no update reaches the feed.
    store::Statement move = db->Cached("UPDATE messages SET folder = ?2 WHERE id = ?1 AND folder <> ?2");
    if (!move) return Fail(*db, error);
    move.Bind(1, id).Bind(2, folder);
    if (move.Step() != SQLITE_DONE) return Fail(*db, error);
    if (db->Changes() == 0)
        return Refuse("message " + std::to_string(id) + " is missing or in that folder", error);
    // Noted as a plain update; a reader of the feed recognises the move by comparing the folder
    // with the one it remembers.
    batch.Add(kMessagesTable, id, feed::ChangeKind::kUpdate);
    return PublishUnreadLocked(*db, error) && tx.Commit(error);
}

bool CopyMessage(int64_t id, int64_t folder, int64_t* copy, std::string* error) {
    Message source;
    // ReadMessage opens a transaction of its own, so it runs before the write transaction begins.
    // The empty skip list brings over every property.
    if (!ReadMessage(id, &source, {}, error)) return false;
    store::Database* db = OpenStore(error);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
    if (!tx.ok()) return false;
    feed::Batch batch(tx);
    int64_t made = 0;
    if (!InsertMessageLocked(*db, folder, &made, error)) return false;
    std::vector<Property> props;
    for (const Property& p : source.props) {
        // The source may itself be a copy, so its mark is dropped and a new one written: copying
        // message 12, itself a copy of 5, marks the result with 12. The busy count belongs to the
        // source and is not taken over.
        if (p.tag != kCopiedFromTag && p.tag != kBusyReadsTag) props.push_back(p);
    }
    props.push_back(NumberProperty(kCopiedFromTag, id));
    if (!WriteProps(*db, made, props, error)) return false;
    for (const Recipient& r : source.recipients) {
        store::Statement person =
            db->Cached("INSERT INTO recipients(message, type, name, address) VALUES(?1, ?2, ?3, ?4)");
        if (!person) return Fail(*db, error);
        person.Bind(1, made).Bind(2, int64_t(r.type)).Bind(3, std::string_view(ToUtf8(r.name)));
        person.Bind(4, std::string_view(ToUtf8(r.address)));
        if (person.Step() != SQLITE_DONE) return Fail(*db, error);
    }
    // The insert is noted in the same commit that writes the mark, so a reader of the feed finds
    // the mark as soon as it hears of the new message.
    batch.Add(kMessagesTable, made, feed::ChangeKind::kInsert);
    if (copy) *copy = made;
    return PublishUnreadLocked(*db, error) && tx.Commit(error);
}

// Uses up one of the message's counted busy reads and returns true if there was one. With a count
// of 2, two calls return true and the third false. The caller learns no reason for a false.
bool TakeBusyRead(int64_t message) {
    store::Database* db = OpenStore(nullptr);
    if (!db) return false;
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, nullptr);
    if (!tx.ok()) return false;
    // Test and decrement are one statement, so the count cannot fall below 0 and two callers
    // cannot take the same read. A missing property and a count of 0 both change no row.
    store::Statement take = db->Cached(
        "UPDATE message_props SET value = value - 1 WHERE message = ?1 AND tag = ?2 AND value > 0");
    if (!take) return false;
    take.Bind(1, message).Bind(2, int64_t(kBusyReadsTag));
    if (take.Step() != SQLITE_DONE || db->Changes() == 0) return false;
    // True only once the decrement is committed, so a read that could not be recorded is not
    // granted.
    return tx.Commit(nullptr);
}

}  // namespace hs::mail
