// The mail accounts: the phone's message stores as the mail tab lists them (the SMS store left
// out, the ActiveSync store only while a partner synchronises its mail), the MAPI advise sink that
// every mail-side store notification passes through, and the listener it calls.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "handset/mapi.h"

// One account. Assigning copies the name (126 characters at most), the provider (14) and the
// whole id block.
struct MailAccountRecord {
    wchar_t name[128];
    wchar_t provider[16];
    int idLength;
    BYTE id[60];

    MailAccountRecord() { Clear(); }
    // The id is kept only when it is 1 to 59 bytes long.
    MailAccountRecord(const wchar_t* name, const wchar_t* provider, ULONG idLength, const BYTE* id);
    MailAccountRecord(const MailAccountRecord& other) { *this = other; }
    MailAccountRecord& operator=(const MailAccountRecord& other);
    void Clear();

    // Names equal ignoring case; "ActiveSync" stores are told apart by their entry ids as well.
    bool operator==(const MailAccountRecord& other) const;
    // The system locale's order of the names.
    bool IsBefore(const MailAccountRecord& other) const;
};

class MailAccountList {
public:
    int GetCount() const { return int(records_.size()); }
    // Null for an index out of range.
    const MailAccountRecord* GetAt(int index) const;
    bool Contains(const MailAccountRecord& record) const;
    void Add(const MailAccountRecord& record) { records_.push_back(record); }
    std::vector<MailAccountRecord>& Records() { return records_; }

private:
    std::vector<MailAccountRecord> records_;
};

// Receiver of the MAPI object events of a store or a session.
class IMailObjectListener {
public:
    virtual HRESULT OnObjectCreated(ULONG idLength, LPENTRYID id, ULONG parentLength, LPENTRYID parent,
                                    ULONG type) = 0;
    virtual HRESULT OnObjectDeleted(ULONG idLength, LPENTRYID id, ULONG type) = 0;
    virtual HRESULT OnObjectModified(ULONG idLength, LPENTRYID id, LPSPropTagArray tags, ULONG type) = 0;
    virtual HRESULT OnObjectMoved(ULONG idLength, LPENTRYID id, ULONG parentLength, LPENTRYID parent,
                                  ULONG oldIdLength, LPENTRYID oldId, ULONG oldParentLength,
                                  LPENTRYID oldParent, ULONG type) = 0;

protected:
    ~IMailObjectListener() = default;
};

// Passes created, deleted, modified and moved notifications, in order, to its listener. Starts
// with no reference: the creator adds the first.
class MailAdviseSink final : public IMAPIAdviseSink {
public:
    MailAdviseSink() { InitializeCriticalSection(&lock_); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    ULONG STDMETHODCALLTYPE OnNotify(ULONG count, LPNOTIFICATION notifications) override;

    // Returns once no call of the old listener runs (unless called from inside one).
    void SetListener(IMailObjectListener* listener);

private:
    ~MailAdviseSink();

    LONG references_ = 0;
    IMailObjectListener* listener_ = nullptr;
    CRITICAL_SECTION lock_;  // held while the listener is called
};

// The e-mail manager's side of the account database: the three events all mean "the accounts may
// have changed".
class IMailAccountOwner {
public:
    virtual HRESULT OnAccountChange(DWORD kind, DWORD context) = 0;

protected:
    ~IMailAccountOwner() = default;
};

class MyMailAccountDatabase;

// Store created (any object created), store deleted or modified: the owner's OnAccountChange.
class StoreChangeAdapter final : public IMailObjectListener {
public:
    explicit StoreChangeAdapter(MyMailAccountDatabase* database) : database_(database) {}

    HRESULT OnObjectCreated(ULONG, LPENTRYID, ULONG, LPENTRYID, ULONG) override;
    HRESULT OnObjectDeleted(ULONG, LPENTRYID, ULONG type) override;
    HRESULT OnObjectModified(ULONG, LPENTRYID, LPSPropTagArray, ULONG type) override;
    HRESULT OnObjectMoved(ULONG, LPENTRYID, ULONG, LPENTRYID, ULONG, LPENTRYID, ULONG, LPENTRYID,
                          ULONG) override {
        return 0;
    }

private:
    MyMailAccountDatabase* database_;
};

// The phone's stores table read into accounts.
class MailAccountDatabase {
public:
    MailAccountDatabase() = default;
    virtual ~MailAccountDatabase();
    MailAccountDatabase(const MailAccountDatabase&) = delete;
    MailAccountDatabase& operator=(const MailAccountDatabase&) = delete;

    // Reads the stores table anew (a new logon) into the populated list.
    BOOL PopulateAccount();
    // A new list of the populated accounts (after populating again), without the MMS client's own
    // store while its libraries are loaded. The caller owns it; null when it cannot be made.
    MailAccountList* Select();

    const std::vector<MailAccountRecord>& Populated() const { return populated_; }

protected:
    std::vector<MailAccountRecord> populated_;
    MailAdviseSink* sink_ = nullptr;
    IMAPISession* session_ = nullptr;
    ULONG connection_ = 0;
};

class MyMailAccountDatabase final : public MailAccountDatabase {
public:
    MyMailAccountDatabase() = default;
    ~MyMailAccountDatabase() override;

    // Reset, populate, select: answers the populating's result.
    BOOL Bind(IMailAccountOwner* owner);
    // Advises the session (every store, the stores themselves) through a new sink.
    BOOL StartNotifications();
    int GetCount() const { return selected_ ? selected_->GetCount() : 0; }
    // Takes over the accounts of a freshly bound database: what it lacks goes, what is new comes.
    void RefreshFrom(MyMailAccountDatabase& other);
    // Drops the selected list and the adapter (detached from the sink first).
    void Reset();

    const MailAccountList* Selected() const { return selected_; }
    void AccountChanged();

private:
    MailAccountList* selected_ = nullptr;
    StoreChangeAdapter* adapter_ = nullptr;
    IMailAccountOwner* owner_ = nullptr;
};

// A partner of ActiveSync synchronises mail.
BOOL IsActiveSyncMailEnabled();

// The steps of a stores table walk that can fail, as the caller traces them.
struct StoreTableTraces {
    const wchar_t* table;    // GetMsgStoresTable
    const wchar_t* tags;     // the column tag array
    const wchar_t* columns;  // SetColumns
};

// Walks the stores table of `session` a row at a time with the columns display name, entry id and
// provider: `row` gets each row (rows with an error value too) and its number from 1, and answers
// whether to go on. False, traced, when a step before the rows fails.
bool ReadStoreRows(IMAPISession* session, const StoreTableTraces& traces,
                   const std::function<bool(const SRow& row, int number)>& row);
// Whether one of the row's three columns came back as an error value.
bool HasErrorColumn(const SRow& row);
