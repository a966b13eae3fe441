/*
 * Opens one MAPI message store per mail account, queues the store's messages in a query object and
 * keeps the databases of all accounts in one sorted list. Refresh closes databases whose account
 * is gone and builds the new ones: MyMailDatabase::Init prepares the query, opens the store with a
 * sink on it and lets Select queue the messages, and the query's worker starts last. Refresh,
 * WakeAll, Clear and the lookups by account name hold one critical section, which exists only once
 * Initialize has run. Changes travel the other way, through the forwarders of MyMailDatabase to
 * the owner it was built with.
 */
#include "data/mail_database.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/trace.h"
#include "data/email_manager.h"

namespace {

// The low word of a property tag is its type: 0x0003 is a long, read through Value.l, and 0x0102
// is binary, read through Value.bin.
constexpr ULONG kTagContentUnread = 0x36030003;
constexpr ULONG kTagSentItems = 0x35E40102;
constexpr ULONG kMask =
    fnevObjectCreated | fnevObjectDeleted | fnevObjectModified | fnevObjectMoved | fnevObjectCopied;

// A MAPI read can succeed as a whole and still return a single property as an error value. Its
// Value union then holds an error code, so this check comes before a value is used.
bool IsError(const SPropValue& v) {
    return PROP_TYPE(v.ulPropTag) == PT_ERROR;
}

// A tag array from MAPIAllocateBuffer; null when it cannot be allocated.
LPSPropTagArray Tags(std::initializer_list<ULONG> tags) {
    LPSPropTagArray array = nullptr;
    // One ULONG more than there are tags, for cValues in front of them: six tags take 7 * 4 = 28
    // bytes. The caller frees the array with MAPIFreeBuffer.
    if (FAILED(
            MAPIAllocateBuffer(ULONG(sizeof(ULONG) * (tags.size() + 1)), reinterpret_cast<void**>(&array))) ||
        array == nullptr)
        return nullptr;
    array->cValues = ULONG(tags.size());
    ULONG* out = array->aulPropTag;
    for (ULONG tag : tags) *out++ = tag;
    return array;
}

// Maps a sort key's name, in any letter case, to the property tag the contents table sorts by:
// "deliverytime" gives 0x0E060040. An unknown name gives 0.
ULONG SortTag(const wchar_t* name) {
    struct Key {
        const wchar_t* name;
        ULONG tag;
    };
    static constexpr Key kKeys[] = {{L"DeliveryTime", 0x0E060040},
                                    {L"Sender", 0x0C1A001F},
                                    {L"SenderAddress", 0x3003001F},
                                    {L"Subject", 0x0037001F},
                                    {L"Size", 0x00090003}};
    for (const Key& k : kKeys) {
        if (_wcsicmp(name, k.name) == 0) return k.tag;
    }
    return 0;
}

// Message ids are 16 bytes, and one of zeros only names no message; the list's lookups refuse it
// before they search.
bool IsAllZero(const BYTE* id) {
    for (int i = 0; i < 16; ++i) {
        if (id[i] != 0) return false;
    }
    return true;
}

}  // namespace

// ---- MailDatabase --------------------------------------------------------------------------------

MailDatabase::~MailDatabase() {
    OutputDebugStringW(L"P2D ~MailDatabase+\n");
    if (connection_ != 0 && store_ != nullptr) {
        OutputDebugStringW(L"P2D ~MailDatabase-Unadvise\n");
        store_->Unadvise(connection_);
        connection_ = 0;
    }
    if (session_ != nullptr) session_->Logoff(0, 0, 0);
    if (mapiInitialized_) MAPIUninitialize();
    OutputDebugStringW(L"P2D ~MailDatabase-\n");
    if (sink_ != nullptr) sink_->Release();
    if (store_ != nullptr) store_->Release();
    if (session_ != nullptr) session_->Release();
    storeId_.Clear();
    account_.Clear();
}

// Walks the phone's stores for the one that equals the account, opens it and advises a sink on it.
// TRUE does not promise a usable database: with no matching store, or without a sink, it still
// answers TRUE, and Select is what then refuses. Whatever a failure leaves behind is given back by
// the destructor.
BOOL MailDatabase::Init(const MailAccountRecord& account) {
    wchar_t name[256];
    CopyMailField(name, 254, account.name);
    DebugTrace(L"P2D MailDb::Init+%s", name);
    account_ = account;
    if (FAILED(MAPIInitialize(nullptr))) {
        DebugTrace(L"P2D MailDb::Init-1");
        return FALSE;
    }
    // Set before the logon, so that the destructor pairs the MAPIInitialize even when a later step
    // fails.
    mapiInitialized_ = 1;
    if (FAILED(MAPILogonEx(0, nullptr, nullptr, 0, &session_)) || session_ == nullptr) {
        session_ = nullptr;
        DebugTrace(L"P2D MailDb::Init-2");
        return FALSE;
    }
    const StoreTableTraces traces = {L"P2D MailDb::Init-3", L"P2D MailDb::Init-4", L"P2D MailDb::Init-5"};
    // Tells a matching store that would not open, which fails Init, from no matching store at all,
    // which does not.
    bool opened = true;
    // The row callback answers true to go on to the next store and false to stop. Rows with an
    // error column are traced and passed over, as their values cannot be compared. The first match
    // ends the walk, whether or not it opens.
    bool walked = ReadStoreRows(session_, traces, [&](const SRow& row, int number) {
        if (HasErrorColumn(row)) {
            DebugTrace(L"P2D MailDb::Init-6(%x, %x, %x, %x)", number, row.lpProps[0].ulPropTag,
                       row.cValues > 1 ? row.lpProps[1].ulPropTag : 0,
                       row.cValues > 2 ? row.lpProps[2].ulPropTag : 0);
            return true;
        }
        // Column order of ReadStoreRows: 0 is the display name, 1 the entry id, 2 the provider.
        const SBinary& id = row.lpProps[1].Value.bin;
        if (!(MailAccountRecord(row.lpProps[0].Value.lpszW, row.lpProps[2].Value.lpszW, id.cb, id.lpb) ==
              account_))
            return true;
        HRESULT hr =
            session_->OpenMsgStore(0, id.cb, reinterpret_cast<LPENTRYID>(id.lpb), nullptr, 0, &store_);
        DebugTrace(L"P2D MailDb::Init-5(%x,%x, %s)", number, hr, name);
        if (FAILED(hr)) {
            store_ = nullptr;
            opened = false;
        } else {
            storeId_.Init(id.cb, id.lpb);
        }
        return false;
    });
    if (!walked || !opened) return FALSE;
    if (store_ == nullptr) DebugTrace(L"P2D MailDb::Init-6(_spMsgStore == NULL)");
    auto* sink = new (std::nothrow) MailAdviseSink;
    // A new sink has no reference; this one belongs to sink_ and is given back by Release.
    if (sink != nullptr) sink->AddRef();
    if (sink_ != nullptr) sink_->Release();
    sink_ = sink;
    // The null entry id asks for the events of the whole store. When the advise fails the sink is
    // dropped as well, so a non-null sink_ beside an open store means that notifications are
    // connected.
    if (store_ != nullptr && sink_ != nullptr &&
        FAILED(store_->Advise(0, nullptr, kMask, sink_, &connection_))) {
        connection_ = 0;
        sink_->Release();
        sink_ = nullptr;
    }
    DebugTrace(L"P2D MailDb::Init-");
    return TRUE;
}

// The caller has checked store_ and releases the folder it gets. The two texts are the caller's
// traces for a failure to find the inbox and a failure to open it.
IMAPIFolder* MailDatabase::OpenInbox(const wchar_t* receiveFailure, const wchar_t* openFailure) {
    ULONG size = 0;
    LPENTRYID id = nullptr;
    // A null message class asks for the store's default receive folder.
    if (FAILED(store_->GetReceiveFolder(nullptr, MAPI_UNICODE, &size, &id, nullptr)) || id == nullptr) {
        DebugTrace(receiveFailure);
        return nullptr;
    }
    ULONG type = 0;
    IMAPIFolder* folder = nullptr;
    HRESULT hr = store_->OpenEntry(size, id, nullptr, 0, &type, reinterpret_cast<LPUNKNOWN*>(&folder));
    MAPIFreeBuffer(id);
    if (FAILED(hr) || folder == nullptr) {
        DebugTrace(openFailure);
        return nullptr;
    }
    return folder;
}

// Queues the inbox's messages in the query and, when the condition asks for it, those of the sent
// items. A folder whose table cannot be read does not fail the call, since the results of
// ReadMessagesFromFolder are not used. When the sent items cannot be opened the answer is FALSE,
// but the inbox's messages stay queued.
BOOL MailDatabase::Select(const MailWCond* condition, const MailSortKey* key, MailQueryResult* query) {
    DebugTrace(L"P2D MailDb::Select+");
    if (store_ == nullptr || sink_ == nullptr) {
        DebugTrace(L"P2D MailDb::Select=-1(%d,%d)", store_ != nullptr ? 1 : 0, sink_ != nullptr ? 1 : 0);
        return FALSE;
    }
    query->SetStoreAndSink(store_, sink_);
    ULONG size = 0;
    LPENTRYID inboxId = nullptr;
    if (FAILED(store_->GetReceiveFolder(nullptr, MAPI_UNICODE, &size, &inboxId, nullptr)) ||
        inboxId == nullptr) {
        DebugTrace(L"P2D MailDb::Select=-2");
        return FALSE;
    }
    ULONG type = 0;
    IMAPIFolder* inbox = nullptr;
    if (FAILED(store_->OpenEntry(size, inboxId, nullptr, 0, &type, reinterpret_cast<LPUNKNOWN*>(&inbox))) ||
        inbox == nullptr) {
        DebugTrace(L"P2D MailDb::Select=-3");
        MAPIFreeBuffer(inboxId);
        return FALSE;
    }
    // The query is told of the folder while the id's buffer still exists; it is freed right after.
    query->AddFolder(size, reinterpret_cast<const BYTE*>(inboxId));
    MAPIFreeBuffer(inboxId);
    ReadMessagesFromFolder(inbox, condition, key, query);
    // A null condition, which is what MyMailDatabase::Init passes, reads the inbox only.
    if (condition != nullptr && condition->readSentItems) {
        LPSPropTagArray tags = Tags({kTagSentItems});
        ULONG count = 0;
        LPSPropValue values = nullptr;
        if (tags == nullptr || FAILED(store_->GetProps(tags, MAPI_UNICODE, &count, &values)) ||
            values == nullptr || IsError(values[0])) {
            DebugTrace(L"P2D MailDb::Select=-4");
            MAPIFreeBuffer(values);
            MAPIFreeBuffer(tags);
            inbox->Release();
            return FALSE;
        }
        IMAPIFolder* sent = nullptr;
        // Points into the buffer of `values`, which is therefore freed only after AddFolder has
        // been given the id.
        const SBinary& id = values[0].Value.bin;
        if (FAILED(store_->OpenEntry(id.cb, reinterpret_cast<LPENTRYID>(id.lpb), nullptr, MAPI_MODIFY, &type,
                                     reinterpret_cast<LPUNKNOWN*>(&sent))) ||
            sent == nullptr) {
            DebugTrace(L"P2D MailDb::Select=-5");
            MAPIFreeBuffer(values);
            MAPIFreeBuffer(tags);
            inbox->Release();
            return FALSE;
        }
        query->AddFolder(id.cb, id.lpb);
        ReadMessagesFromFolder(sent, condition, key, query);
        sent->Release();
        MAPIFreeBuffer(values);
        MAPIFreeBuffer(tags);
    }
    // With nothing waiting, the query keeps the condition and key it had before.
    if (query->GetWaitingCount() != 0) query->SetCondition(condition, key);
    DebugTrace(L"P2D MailDb::Select-");
    inbox->Release();
    return TRUE;
}

// Makes a MailMessage for each row of the folder's contents table and adds it to the query's
// waiting list. The condition is not applied here, so every row with a readable entry id is
// queued. On failure the messages queued so far remain.
BOOL MailDatabase::ReadMessagesFromFolder(IMAPIFolder* folder, const MailWCond*, const MailSortKey* key,
                                          MailQueryResult* query) {
    DebugTrace(L"P2D MailDb::ReadMessagesFromFolder+");
    IMAPITable* table = nullptr;
    if (FAILED(folder->GetContentsTable(0, &table)) || table == nullptr) {
        DebugTrace(L"P2D MailDb::ReadMessagesFromFolder=-1");
        return FALSE;
    }
    if (key != nullptr) {
        // One sort column, no categories; the macro gives a set with room for exactly that one
        // entry, hence the cast to the general type.
        SizedSSortOrderSet(1, order) = {1, 0, 0, {{SortTag(key->name), ULONG(TABLE_SORT_ASCEND)}}};
        if (key->descending != 0) order.aSort[0].ulOrder = TABLE_SORT_DESCEND;
        table->SortTable(reinterpret_cast<LPSSortOrderSet>(&order), 0);
    }
    // The order matters: the loop below takes the entry id from lpProps[0].
    LPSPropTagArray columns = Tags({0x0FFF0102, 0x0C1F001F, 0x0037001F, 0x0E060040, 0x30080040, 0x00090003});
    if (columns == nullptr) {
        DebugTrace(L"P2D MailDb::ReadMessagesFromFolder=-2");
        table->Release();
        return FALSE;
    }
    BOOL ok = FALSE;
    ULONG remaining = 0;
    if (FAILED(table->SetColumns(columns, 0))) {
        DebugTrace(L"P2D MailDb::ReadMessagesFromFolder=-3");
    } else if (FAILED(table->GetRowCount(0, &remaining))) {
        DebugTrace(L"P2D MailDb::ReadMessagesFromFolder=-4");
    } else {
        ok = TRUE;
        while (remaining > 0) {
            // Rows are fetched ten at a time: with 23 rows the requests are for 10, 10 and 3.
            LONG want = remaining > 10 ? 10 : LONG(remaining);
            LPSRowSet rows = nullptr;
            if (FAILED(table->QueryRows(want, 0, &rows)) || rows == nullptr) {
                DebugTrace(L"P2D MailDb::ReadMessagesFromFolder=-5");
                ok = FALSE;
                break;
            }
            for (ULONG i = 0; i < rows->cRows; ++i) {
                const SPropValue& v = rows->aRow[i].lpProps[0];
                // A row without an entry id cannot be opened later. It is left out but still
                // counts in cRows, so the batch arithmetic holds.
                if (IsError(v)) continue;
                auto* message = new (std::nothrow) MailMessage;
                if (message == nullptr) continue;
                MessageID entry;
                entry.Init(v.Value.bin.cb, v.Value.bin.lpb);
                message->Init(entry, store_);
                // The pointer is handed to the query; nothing here deletes it.
                query->AddWaiting(message);
            }
            // Read before FreeProws, which frees the row set that holds it.
            ULONG got = rows->cRows;
            FreeProws(rows);
            if (got == 0) break;  // the table shrank meanwhile
            // The min keeps the unsigned count from wrapping below zero should a batch hold more
            // rows than were left.
            remaining -= std::min(remaining, got);
        }
    }
    if (ok) DebugTrace(L"P2D MailDb::ReadMessagesFromFolder-");
    MAPIFreeBuffer(columns);
    table->Release();
    return ok;
}

// Reads the inbox's own unread counter instead of walking its messages. 0 also stands for a store
// that is not open, a failed call or a folder without the property.
int MailDatabase::GetUnreadMessageCount() {
    if (store_ == nullptr) {
        DebugTrace(L"P2D MailDb failed to initialize properly");
        return 0;
    }
    IMAPIFolder* inbox =
        OpenInbox(L"P2D MailDb::GetUnreadMessageCount-1", L"P2D MailDb::GetUnreadMessageCount-2");
    if (inbox == nullptr) return 0;
    int unread = 0;
    LPSPropTagArray tags = Tags({kTagContentUnread});
    if (tags == nullptr) {
        DebugTrace(L"P2D MailDb::GetUnreadMessageCount-3");
    } else {
        ULONG count = 0;
        LPSPropValue values = nullptr;
        if (FAILED(inbox->GetProps(tags, MAPI_UNICODE, &count, &values)) || values == nullptr) {
            DebugTrace(L"P2D MailDb::GetUnreadMessageCount-5");
        } else {
            DebugTrace(L"P2D MailDb::GetUnreadMessageCount-");
            if (!IsError(values[0])) unread = int(values[0].Value.l);
        }
        MAPIFreeBuffer(values);
        MAPIFreeBuffer(tags);
    }
    inbox->Release();
    return unread;
}

// Ends the store's notifications only; store and session stay open until the destructor. Clearing
// connection_ makes a second Close, or the destructor after it, skip the Unadvise.
BOOL MailDatabase::Close() {
    if (store_ != nullptr && connection_ != 0) {
        store_->Unadvise(connection_);
        connection_ = 0;
    }
    return TRUE;
}

// ---- MyMailDatabase ----------------------------------------------------------------------------------

void MyMailDatabase::OnNewEmail(DWORD kind, DWORD context) {
    if (owner_ != nullptr) owner_->OnNewEmail(kind, context);
}

void MyMailDatabase::OnEmailStatusChange(DWORD kind, DWORD context) {
    if (owner_ != nullptr) owner_->OnEmailStatusChange(kind, context);
}

void MyMailDatabase::OnEmailDelete(DWORD kind, DWORD context) {
    if (owner_ != nullptr) owner_->OnEmailDelete(kind, context);
}

// The owner gets 0 for the kind, whatever came in.
void MyMailDatabase::OnWaitEmailStatusChange(DWORD, DWORD context) {
    if (owner_ != nullptr) owner_->OnWaitEmailStatusChange(0, context);
}

// The query gets its listener, sort key and account before Select starts to fill it. A null key is
// refused before anything is changed.
BOOL MyMailDatabase::Init(const MailAccountRecord& account, const MailSortKey* key) {
    if (key == nullptr) return FALSE;
    query_.SetListener(this);
    query_.SetCondition(nullptr, key);
    query_.Init(account);
    if (!database_.Init(account)) return FALSE;
    return database_.Select(nullptr, key, &query_);
}

BOOL MyMailDatabase::Close() {
    query_.Close();
    return database_.Close();
}

// ---- MyMailDatabaseList --------------------------------------------------------------------------

class MyMailDatabaseList::Guard {
public:
    explicit Guard(MyMailDatabaseList& list) : lock_(list.lockMade_ ? &list.lock_ : nullptr) {
        if (lock_) EnterCriticalSection(lock_);
    }
    ~Guard() {
        if (lock_) LeaveCriticalSection(lock_);
    }

private:
    CRITICAL_SECTION* lock_;
};

MyMailDatabaseList::~MyMailDatabaseList() {
    // Clear still enters the lock, so the lock is deleted after it.
    Clear();
    owner_ = nullptr;
    if (lockMade_) DeleteCriticalSection(&lock_);
}

BOOL MyMailDatabaseList::Initialize(IMailChangeListener* owner) {
    // A repeated call keeps the existing lock and only replaces the owner and the key. Databases
    // already built keep the owner they were given.
    if (!lockMade_) {
        InitializeCriticalSection(&lock_);
        lockMade_ = true;
    }
    owner_ = owner;
    // Descending by delivery time: the newest message comes first.
    sortKey_.Set(L"DeliveryTime", 1);
    return TRUE;
}

BOOL MyMailDatabaseList::Refresh(const MailAccountDatabase& accounts) {
    Guard guard(*this);
    std::vector<MailAccountRecord> copy = accounts.Populated();
    CloseVanished(copy);
    AddNewDatabase(copy);
    return TRUE;
}

// Closes the databases that match none of the accounts and answers how many. They stay in the list
// as closed entries until Clear, which is why the other methods test IsClosed. Takes no lock of
// its own; Refresh holds it.
int MyMailDatabaseList::CloseVanished(const std::vector<MailAccountRecord>& accounts) {
    int closed = 0;
    for (auto& database : databases_) {
        bool kept = std::any_of(accounts.begin(), accounts.end(),
                                [&](const MailAccountRecord& a) { return database->Query().Matches(a); });
        if (kept || database->Query().IsClosed()) continue;
        database->Close();
        ++closed;
    }
    return closed;
}

int MyMailDatabaseList::AddNewDatabase(const std::vector<MailAccountRecord>& accounts) {
    std::vector<std::unique_ptr<MyMailDatabase>> added;
    for (const MailAccountRecord& account : accounts) {
        bool present = std::any_of(databases_.begin(), databases_.end(), [&](const auto& d) {
            // A closed entry does not count as present, so an account that comes back gets a new
            // database beside the old one.
            return d->Query().Matches(account) && !d->Query().IsClosed();
        });
        if (present) continue;
        auto database = std::make_unique<MyMailDatabase>(owner_);
        BOOL ok = database->Init(account, &sortKey_);
        // The result is only traced: a database whose Init failed joins the list too, and its
        // unread count is then 0 if no store is open.
        DebugTrace(L"MyMailDatabaseList::AddNewDatabase::InitMyMailDatabase(%d)", ok);
        added.push_back(std::move(database));
    }
    int count = int(added.size());
    if (count == 0) return 0;
    for (auto& database : added) {
        // Started only now, after Init has queued the messages the store already holds.
        database->Query().StartWorker();
        databases_.push_back(std::move(database));
    }
    // Sorted by account name in the system locale. Being stable, the sort leaves entries of equal
    // name in the order they had, older before newer.
    std::stable_sort(databases_.begin(), databases_.end(), [](const auto& a, const auto& b) {
        return CompareStringW(LOCALE_SYSTEM_DEFAULT, 0, a->Query().Account().name, -1,
                              b->Query().Account().name, -1) == CSTR_LESS_THAN;
    });
    return count;
}

void MyMailDatabaseList::WakeAll() {
    Guard guard(*this);
    for (auto& database : databases_) database->Query().Wake();
}

// Answers the first open database of that name, or null. Called with the lock held, and the
// pointer is good only while it is, as Clear destroys the databases.
MyMailDatabase* MyMailDatabaseList::Find(const wchar_t* name) {
    if (name == nullptr) return nullptr;
    const bool activeSync = lstrcmpW(name, L"ActiveSync") == 0;
    for (auto& database : databases_) {
        MyMailQueryResult& query = database->Query();
        if (!query.HasName(name) || query.IsClosed()) continue;
        // Several stores can carry this name, so one without messages is passed over in favour of
        // one that has some. If all are empty, the account is not found.
        if (activeSync && query.GetCount() == 0) continue;
        return database.get();
    }
    return nullptr;
}

// The array is the caller's to delete[]. The lock is held while each account's unread count is
// read from MAPI, so other callers wait for that long.
BOOL MyMailDatabaseList::GetAccountInfo(EmailAccountInfo** infos, int* count) {
    Guard guard(*this);
    if (databases_.empty()) {
        *infos = nullptr;
        *count = 0;
        return TRUE;
    }
    // Sized for every entry and zeroed; closed ones are skipped, so the count can be lower than
    // the array's length. With three entries, one of them closed, the count is 2.
    auto* out = new (std::nothrow) EmailAccountInfo[databases_.size()]();
    if (out == nullptr) return FALSE;
    int filled = 0;
    for (auto& database : databases_) {
        if (database->Query().IsClosed()) continue;
        EmailAccountInfo& info = out[filled++];
        CopyMailField(info.name, 30, database->Query().Account().name);
        info.unread = database->Database().GetUnreadMessageCount();
    }
    *infos = out;
    *count = filled;
    return TRUE;
}

// FALSE, with both outputs untouched, for an empty list, a null name or an unknown account. TRUE
// says only that the account was found and its query asked.
BOOL MyMailDatabaseList::GetMyEmailInfos(const wchar_t* name, EmailInfo** infos, int* count) {
    Guard guard(*this);
    if (databases_.empty() || name == nullptr) return FALSE;
    MyMailDatabase* database = Find(name);
    if (database == nullptr) return FALSE;
    database->Query().GetMyEmailInfos(infos, count);
    return TRUE;
}

BOOL MyMailDatabaseList::GetEmailIndex(const wchar_t* name, BYTE (**ids)[16], int* count) {
    Guard guard(*this);
    if (databases_.empty() || name == nullptr) return FALSE;
    MyMailDatabase* database = Find(name);
    if (database == nullptr) return FALSE;
    database->Query().GetEmailIndex(ids, count);
    return TRUE;
}

// A null argument, an all-zero id or an unknown account answers 0 and leaves *info as it was.
HRESULT MyMailDatabaseList::GetMyEmailInfo(const wchar_t* name, const BYTE* id, EmailInfo* info) {
    Guard guard(*this);
    if (databases_.empty() || name == nullptr || id == nullptr || IsAllZero(id)) return 0;
    MyMailDatabase* database = Find(name);
    return database ? database->Query().GetMyEmailInfo(id, info) : 0;
}

int MyMailDatabaseList::CallShowEmail(const wchar_t* name, const BYTE* id) {
    Guard guard(*this);
    if (databases_.empty() || name == nullptr || id == nullptr || IsAllZero(id)) return 0;
    MyMailDatabase* database = Find(name);
    return database ? database->Query().CallShowEmail(id) : 0;
}

// Destroys every database, closed ones included. Owner, sort key and lock remain, so a later
// Refresh can fill the list again.
void MyMailDatabaseList::Clear() {
    Guard guard(*this);
    databases_.clear();
}
