/*
 * Lists the device's mail accounts from the MAPI message stores and reports when they change.
 * PopulateAccount logs on and reads the store table into populated_, and Select makes from it the
 * list that is offered. Whether the ActiveSync store counts as an account is decided from the
 * registry. For changes, StartNotifications registers a MailAdviseSink with the session; events go
 * from the sink to a StoreChangeAdapter, on to AccountChanged and so to the owner. RefreshFrom
 * then merges the accounts of a freshly read database into the one in use. Bind has to come before
 * StartNotifications, as it opens the session and drops the adapter.
 */
#include "data/mail_account_db.h"

#include <algorithm>
#include <cstring>

#include "base/trace.h"
#include "data/mms_client.h"

namespace {

// The low 16 bits of a tag are its property type: 001F is a wide string, 0102 binary. The row
// readers rely on it when they take lpszW from the name and the provider and bin from the entry
// id.
constexpr ULONG kTagDisplayName = 0x3001001F;
constexpr ULONG kTagEntryId = 0x0FFF0102;
constexpr ULONG kTagProvider = 0x8117001F;
constexpr wchar_t kActiveSync[] = L"ActiveSync";
constexpr wchar_t kMailProvider[] = L"{C6D47067-6E92-480E-B0FC-4BA82182FAC7}";
constexpr wchar_t kPartnersKey[] = L"Software\\Microsoft\\ActiveSync\\Partners";
constexpr wchar_t kEnginesKey[] = L"System\\ActiveSync\\Engines";

// MAPI reports a column it cannot deliver by changing the type in the tag to PT_ERROR. The value
// is then an error code, so this has to be asked before a string or binary pointer is read from
// it.
bool IsErrorValue(const SPropValue& value) {
    return PROP_TYPE(value.ulPropTag) == PT_ERROR;
}

// A DWORD 1 named "Enabled" under root\path.
bool IsEnabledKey(HKEY root, const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, 0, &key) != ERROR_SUCCESS) return false;
    // `size` limits the read to four bytes, so a longer value makes the query fail and counts as
    // not enabled, as does a missing one.
    DWORD type = 0, value = 0, size = sizeof(value);
    bool on = RegQueryValueExW(key, L"Enabled", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                  ERROR_SUCCESS &&
              type == REG_DWORD && value == 1;
    RegCloseKey(key);
    return on;
}

bool PartnerHasMail(const wchar_t* partner) {
    wchar_t path[MAX_PATH * 2];
    if (FAILED(StringCchPrintfW(path, MAX_PATH * 2, L"%s\\%s\\%s", kPartnersKey, partner, kMailProvider)))
        return false;
    return IsEnabledKey(HKEY_CURRENT_USER, path);
}

// Partner P1 or P2 of the desktop partnerships with mail enabled.
bool DesktopPartnerHasMail(const wchar_t* slot) {
    HKEY key = nullptr;
    wchar_t path[MAX_PATH];
    StringCchPrintfW(path, MAX_PATH, L"Software\\Microsoft\\Windows CE Services\\Partners\\%s", slot);
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, 0, &key) != ERROR_SUCCESS) return false;
    wchar_t id[261] = L"";
    // One character less than the array, which starts zeroed, so the id is terminated even if the
    // stored string is not.
    DWORD type = 0, size = 260 * sizeof(wchar_t);
    if (RegQueryValueExW(key, L"DataSourceID", nullptr, &type, reinterpret_cast<BYTE*>(id), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        id[0] = L'\0';
    RegCloseKey(key);
    return PartnerHasMail(id);
}

// Whether `test` holds for a sub-key of root\path (created when missing), in index order.
template <class Test>
bool AnySubKey(HKEY root, const wchar_t* path, Test test) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(root, path, 0, nullptr, 0, 0, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return false;
    bool found = false;
    for (DWORD i = 0; !found; ++i) {
        wchar_t name[261];
        // RegEnumKeyExW overwrites this with the length of the name it found, so it has to be set
        // again for each sub-key.
        DWORD length = 261;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        found = test(name);
    }
    RegCloseKey(key);
    return found;
}

bool EngineCarriesMail(const wchar_t* engine) {
    wchar_t path[MAX_PATH * 3];
    return SUCCEEDED(StringCchPrintfW(path, MAX_PATH * 3, L"%s\\%s\\Providers\\%s", kEnginesKey, engine,
                                      kMailProvider)) &&
           IsEnabledKey(HKEY_LOCAL_MACHINE, path);
}

// Asks the same as PartnerHasMail, but the partner's own key has to open first.
bool PartnerKeyHasMail(const wchar_t* partner) {
    wchar_t path[MAX_PATH * 2];
    if (FAILED(StringCchPrintfW(path, MAX_PATH * 2, L"%s\\%s", kPartnersKey, partner))) return false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, 0, &key) != ERROR_SUCCESS) return false;
    wchar_t name[261];
    DWORD type = 0, size = 260 * sizeof(wchar_t);
    RegQueryValueExW(key, L"Name", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);  // read, not used
    RegCloseKey(key);
    return PartnerHasMail(partner);
}

}  // namespace

// ---- MailAccountRecord --------------------------------------------------------------------------

MailAccountRecord::MailAccountRecord(const wchar_t* accountName, const wchar_t* accountProvider, ULONG length,
                                     const BYTE* bytes) {
    // Zeroes the whole id array, not just the part in use; operator== compares all of it, so the
    // bytes after a short id must be equal too.
    Clear();
    StringCchCopyW(name, 127, accountName ? accountName : L"");
    StringCchCopyW(provider, 15, accountProvider ? accountProvider : L"");
    if (bytes != nullptr && length >= 1 && length <= 59) {
        idLength = int(length);
        std::memcpy(id, bytes, length);
    }
}

MailAccountRecord& MailAccountRecord::operator=(const MailAccountRecord& other) {
    if (this == &other) return *this;
    StringCchCopyW(name, 127, other.name);
    StringCchCopyW(provider, 15, other.provider);
    idLength = other.idLength;
    std::memcpy(id, other.id, sizeof(id));
    return *this;
}

void MailAccountRecord::Clear() {
    std::memset(name, 0, sizeof(name));
    std::memset(provider, 0, sizeof(provider));
    idLength = 0;
    std::memset(id, 0, sizeof(id));
}

// Accounts are the same when their names match without regard to case; the provider is not
// compared. Only for ActiveSync does the entry id decide as well, and it is also the only account
// PopulateAccount stores an id for.
bool MailAccountRecord::operator==(const MailAccountRecord& other) const {
    if (_wcsicmp(name, other.name) != 0) return false;
    if (_wcsicmp(name, kActiveSync) != 0) return true;
    return idLength == other.idLength && std::memcmp(id, other.id, sizeof(id)) == 0;
}

// Orders by name alone, in the system locale and with case counting, so two records that
// operator== calls equal can still have an order.
bool MailAccountRecord::IsBefore(const MailAccountRecord& other) const {
    return CompareStringW(LOCALE_SYSTEM_DEFAULT, 0, name, -1, other.name, -1) == CSTR_LESS_THAN;
}

// ---- MailAccountList ---------------------------------------------------------------------------

const MailAccountRecord* MailAccountList::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return &records_[size_t(index)];
}

bool MailAccountList::Contains(const MailAccountRecord& record) const {
    return std::find(records_.begin(), records_.end(), record) != records_.end();
}

// ---- MailAdviseSink ----------------------------------------------------------------------------

MailAdviseSink::~MailAdviseSink() {
    DeleteCriticalSection(&lock_);
}

HRESULT STDMETHODCALLTYPE MailAdviseSink::QueryInterface(REFIID, void** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

ULONG STDMETHODCALLTYPE MailAdviseSink::AddRef() {
    return ULONG(InterlockedIncrement(&references_));
}

ULONG STDMETHODCALLTYPE MailAdviseSink::Release() {
    // The count is kept in a local because the object may be gone by the time it is returned.
    LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return ULONG(left);
}

// Takes the lock OnNotify holds while it calls the listener. Once this returns, no other thread is
// still inside the old listener, which is what lets Reset delete the adapter right after passing
// null.
void MailAdviseSink::SetListener(IMailObjectListener* listener) {
    EnterCriticalSection(&lock_);
    listener_ = listener;
    LeaveCriticalSection(&lock_);
}

ULONG STDMETHODCALLTYPE MailAdviseSink::OnNotify(ULONG count, LPNOTIFICATION notifications) {
    if (notifications == nullptr) return 0;
    EnterCriticalSection(&lock_);
    // The listener is checked before each event, not once: a critical section can be entered again
    // by its own thread, so a callback may clear the listener and the rest of the batch is then
    // dropped.
    for (ULONG i = 0; i < count && listener_ != nullptr; ++i) {
        // `info` is a union, and `obj` is its valid member for the object events handled below.
        // Other event types must not read `o`.
        const OBJECT_NOTIFICATION& o = notifications[i].info.obj;
        switch (notifications[i].ulEventType) {
            case fnevObjectCreated:
                listener_->OnObjectCreated(o.cbEntryID, o.lpEntryID, o.cbParentID, o.lpParentID, o.ulObjType);
                break;
            case fnevObjectDeleted:
                listener_->OnObjectDeleted(o.cbEntryID, o.lpEntryID, o.ulObjType);
                break;
            case fnevObjectModified:
                listener_->OnObjectModified(o.cbEntryID, o.lpEntryID, o.lpPropTagArray, o.ulObjType);
                break;
            case fnevObjectMoved:
                listener_->OnObjectMoved(o.cbEntryID, o.lpEntryID, o.cbParentID, o.lpParentID, o.cbOldID,
                                         o.lpOldID, o.cbOldParentID, o.lpOldParentID, o.ulObjType);
                break;
            default:  // new mail, copies and the rest
                break;
        }
    }
    LeaveCriticalSection(&lock_);
    return 0;
}

// ---- StoreChangeAdapter ------------------------------------------------------------------------

HRESULT StoreChangeAdapter::OnObjectCreated(ULONG, LPENTRYID, ULONG, LPENTRYID, ULONG) {
    database_->AccountChanged();
    return 0;
}

HRESULT StoreChangeAdapter::OnObjectDeleted(ULONG, LPENTRYID, ULONG type) {
    // Of deletions and changes, only those of a whole store matter to the account list; messages
    // and folders come and go without a report.
    if (type == MAPI_STORE) database_->AccountChanged();
    return 0;
}

HRESULT StoreChangeAdapter::OnObjectModified(ULONG, LPENTRYID, LPSPropTagArray, ULONG type) {
    if (type == MAPI_STORE) database_->AccountChanged();
    return 0;
}

// ---- MailAccountDatabase -----------------------------------------------------------------------

MailAccountDatabase::~MailAccountDatabase() {
    // A derived destructor has already run, so MyMailAccountDatabase can still use the session to
    // unadvise and log off before it is released here.
    if (session_ != nullptr) session_->Release();
    if (sink_ != nullptr) sink_->Release();
}

bool HasErrorColumn(const SRow& row) {
    // The column count is tested first, so a short row is never indexed past its end.
    return row.cValues < 3 || IsErrorValue(row.lpProps[0]) || IsErrorValue(row.lpProps[1]) ||
           IsErrorValue(row.lpProps[2]);
}

// Hands the rows of the store table to `row` one at a time, numbered from 1, until it answers
// false or the table ends. Its columns are display name, entry id and provider, in that order. The
// answer is false only if the table could not be set up; a failing QueryRows just ends the
// reading. Each set-up failure traces the caller's own text.
bool ReadStoreRows(IMAPISession* session, const StoreTableTraces& traces,
                   const std::function<bool(const SRow& row, int number)>& row) {
    IMAPITable* table = nullptr;
    if (FAILED(session->GetMsgStoresTable(0, &table)) || table == nullptr) {
        DebugTrace(traces.table);
        return false;
    }
    LPSPropTagArray tags = nullptr;
    // Room for the count and three tags, four ULONGs in all. A further column needs a larger
    // buffer, a higher cValues and a new check in HasErrorColumn.
    if (FAILED(MAPIAllocateBuffer(sizeof(ULONG) * 4, reinterpret_cast<void**>(&tags))) || tags == nullptr) {
        DebugTrace(traces.tags);
        table->Release();
        return false;
    }
    tags->cValues = 3;
    ULONG* columns = tags->aulPropTag;
    columns[0] = kTagDisplayName;
    columns[1] = kTagEntryId;
    columns[2] = kTagProvider;
    bool ok = SUCCEEDED(table->SetColumns(tags, 0));
    if (!ok) DebugTrace(traces.columns);
    for (int number = 1; ok; ++number) {
        LPSRowSet rows = nullptr;
        if (FAILED(table->QueryRows(1, 0, &rows)) || rows == nullptr) break;
        bool goOn = rows->cRows == 1 && row(rows->aRow[0], number);
        // Frees the strings and ids of the row as well, so the callback has to copy what it wants
        // to keep.
        FreeProws(rows);
        if (!goOn) break;
    }
    MAPIFreeBuffer(tags);
    table->Release();
    return ok;
}

BOOL MailAccountDatabase::PopulateAccount() {
    // Emptied before anything can fail, so after a failure the list is empty rather than out of
    // date.
    populated_.clear();
    if (FAILED(MAPIInitialize(nullptr))) {
        DebugTrace(L"P2D MailAccDb::PopulateAccount=0");
        return FALSE;
    }
    IMAPISession* session = nullptr;
    if (FAILED(MAPILogonEx(0, nullptr, nullptr, 0, &session)) || session == nullptr) {
        DebugTrace(L"P2D MailAccDb::PopulateAccount=-1");
        return FALSE;
    }
    // The old session is given up only once the new logon has succeeded.
    if (session_ != nullptr) session_->Release();
    session_ = session;
    const StoreTableTraces traces = {L"P2D MailAccDb::PopulateAccount=-2",
                                     L"P2D MailAccDb::PopulateAccount=-3",
                                     L"P2D MailAccDb::PopulateAccount=-4"};
    return ReadStoreRows(
               session_, traces,
               [&](const SRow& row, int) {
                   if (HasErrorColumn(row)) {
                       DebugTrace(L"P2D MailAccDb::PopulateAccount=Found invalid row in CEMAPI table list");
                       // True means go on: one bad row does not end the list.
                       return true;
                   }
                   const wchar_t* name = row.lpProps[0].Value.lpszW ? row.lpProps[0].Value.lpszW : L"";
                   const wchar_t* provider = row.lpProps[2].Value.lpszW ? row.lpProps[2].Value.lpszW : L"";
                   bool activeSync = _wcsicmp(name, kActiveSync) == 0;
                   // SMS is a message store but no mail account. ActiveSync is listed only while
                   // mail is enabled for it, and the registry is read just when its row turns up.
                   if (_wcsicmp(name, L"SMS") != 0 && !activeSync) {
                       DebugTrace(L"P2D MailAccDb::PopulateAccount=Name:%s,Provider:%s", name, provider);
                       populated_.emplace_back(name, provider, 0, nullptr);
                   } else if (activeSync && IsActiveSyncMailEnabled()) {
                       DebugTrace(L"P2D MailAccDb::PopulateAccount=Name:%s,Provider:%s", name, provider);
                       populated_.emplace_back(name, provider, row.lpProps[1].Value.bin.cb,
                                               row.lpProps[1].Value.bin.lpb);
                   }
                   return true;
               })
               ? TRUE
               : FALSE;
}

// Reads the stores again on each call and answers a new list that the caller owns, or null when
// memory runs out. If the reading fails, the list is empty.
MailAccountList* MailAccountDatabase::Select() {
    PopulateAccount();
    auto* list = new (std::nothrow) MailAccountList;
    if (list == nullptr) return nullptr;
    bool clientLoaded = GetMmsClientLibrary().IsMessageToolLoaded();
    DebugTrace(L"P2D MailAccDb::Select:%d", int(populated_.size()));
    for (const MailAccountRecord& record : populated_) {
        DebugTrace(L"P2D MailAccDb::Select:%s", record.name);
        // While the message tool is loaded, its store is left out of the offered list but stays in
        // populated_. The name must match exactly here, case included.
        if (clientLoaded &&
            CompareStringW(LOCALE_SYSTEM_DEFAULT, 0, record.name, -1, L"ARCMSG", -1) == CSTR_EQUAL)
            continue;
        list->Add(record);
    }
    return list;
}

// ---- MyMailAccountDatabase ---------------------------------------------------------------------

MyMailAccountDatabase::~MyMailAccountDatabase() {
    OutputDebugStringW(L"P2D ~MailAccountDatabase+\n");
    // The order matters: first stop the notifications while the session is still open, then detach
    // and delete the adapter, then log off. The base destructor releases the session and the sink
    // afterwards.
    if (session_ != nullptr && connection_ != 0) {
        OutputDebugStringW(L"P2D ~MailAccountDatabase+Unadvise\n");
        session_->Unadvise(connection_);
        connection_ = 0;
    }
    Reset();
    if (session_ != nullptr) session_->Logoff(0, 0, 0);
    OutputDebugStringW(L"P2D ~MailAccountDatabase-\n");
}

void MyMailAccountDatabase::Reset() {
    delete selected_;
    selected_ = nullptr;
    if (adapter_ != nullptr) {
        // Detach before deleting: the sink may still be registered, and an event arriving in
        // between would reach a deleted adapter.
        if (sink_ != nullptr) sink_->SetListener(nullptr);
        delete adapter_;
        adapter_ = nullptr;
    }
}

// Starts afresh for an owner. The answer is that of the first read; Select reads the stores once
// more for selected_. The listener is detached by Reset, so changes are reported again only after
// StartNotifications.
BOOL MyMailAccountDatabase::Bind(IMailAccountOwner* owner) {
    Reset();
    owner_ = owner;
    BOOL populated = PopulateAccount();
    selected_ = Select();
    return populated;
}

void MyMailAccountDatabase::AccountChanged() {
    if (owner_ != nullptr) owner_->OnAccountChange(0, 0);
}

// Can be called again: the former registration is withdrawn and a new sink takes its place. FALSE
// means only that no adapter could be made. TRUE does not promise notifications, since a failed
// Advise or a missing session also ends in TRUE, with sink_ null.
BOOL MyMailAccountDatabase::StartNotifications() {
    if (adapter_ == nullptr) {
        adapter_ = new (std::nothrow) StoreChangeAdapter(this);
        if (adapter_ == nullptr) return FALSE;
    }
    auto* sink = new (std::nothrow) MailAdviseSink;
    // This reference belongs to sink_ and is given back here on replacement or failure, otherwise
    // by the base destructor.
    if (sink != nullptr) sink->AddRef();
    if (sink_ != nullptr) {
        if (session_ != nullptr && connection_ != 0) session_->Unadvise(connection_);
        connection_ = 0;
        sink_->Release();
    }
    sink_ = sink;
    if (sink_ == nullptr) return TRUE;
    constexpr ULONG kMask =
        fnevObjectCreated | fnevObjectDeleted | fnevObjectModified | fnevObjectMoved | fnevObjectCopied;
    if (session_ != nullptr && SUCCEEDED(session_->Advise(0, nullptr, kMask, sink_, &connection_))) {
        sink_->SetListener(adapter_);
    } else {
        connection_ = 0;
        sink_->Release();
        sink_ = nullptr;
    }
    return TRUE;
}

// Makes both lists hold the accounts of `other`, keeping the records that are still there. With B,
// C here and A, C there, B goes and A is appended; populated_ is then sorted to A, C, while
// selected_ keeps its order and ends as C, A. `other` is not changed.
void MyMailAccountDatabase::RefreshFrom(MyMailAccountDatabase& other) {
    static const MailAccountList kNone;
    // A database without a selection counts as having no accounts, so both lists are emptied.
    const MailAccountList& fresh = other.selected_ ? *other.selected_ : kNone;
    auto vanished = [&](const MailAccountRecord& r) { return !fresh.Contains(r); };
    populated_.erase(std::remove_if(populated_.begin(), populated_.end(), vanished), populated_.end());
    if (selected_ != nullptr) {
        auto& records = selected_->Records();
        records.erase(std::remove_if(records.begin(), records.end(), vanished), records.end());
    }
    bool appended = false;
    for (int i = 0; i < fresh.GetCount(); ++i) {
        const MailAccountRecord& r = *fresh.GetAt(i);
        if (std::find(populated_.begin(), populated_.end(), r) == populated_.end()) {
            populated_.push_back(r);
            appended = true;
        }
    }
    // Removing records keeps the order, so sorting is needed only after an addition.
    if (appended && populated_.size() >= 2) {
        std::stable_sort(
            populated_.begin(), populated_.end(),
            [](const MailAccountRecord& a, const MailAccountRecord& b) { return a.IsBefore(b); });
        for (size_t i = 0; i < populated_.size(); ++i)
            DebugTrace(L"P2D MailAccDb::ACC:(%d.)%s", int(i), populated_[i].name);
    }
    if (selected_ != nullptr) {
        for (int i = 0; i < fresh.GetCount(); ++i) {
            if (!selected_->Contains(*fresh.GetAt(i))) selected_->Add(*fresh.GetAt(i));
        }
    }
}

// One of the two desktop partners with mail is enough. Otherwise two things must hold together: an
// engine that carries mail and a partner that has it enabled. The partners are looked at only when
// such an engine exists.
BOOL IsActiveSyncMailEnabled() {
    if (DesktopPartnerHasMail(L"P1") || DesktopPartnerHasMail(L"P2")) return TRUE;
    if (!AnySubKey(HKEY_LOCAL_MACHINE, kEnginesKey, EngineCarriesMail)) return FALSE;
    return AnySubKey(HKEY_CURRENT_USER, kPartnersKey, PartnerKeyHasMail) ? TRUE : FALSE;
}
