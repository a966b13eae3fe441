// One mail database per account: its own logon finds the account's store, advises it and reads
// the Inbox into the account's query result. The database list, sorted by account name, answers
// every per-account request of the e-mail manager.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "data/mail_account_db.h"
#include "data/mail_message.h"
#include "data/mail_query.h"

struct EmailInfo;
struct EmailAccountInfo;

// What a mail database tells the e-mail manager; every operation takes a kind and a context word.
class IMailChangeListener : public IMailAccountOwner {
public:
    virtual HRESULT OnNewEmail(DWORD kind, DWORD context) = 0;
    virtual HRESULT OnEmailStatusChange(DWORD kind, DWORD context) = 0;
    virtual HRESULT OnEmailDelete(DWORD kind, DWORD context) = 0;
    virtual HRESULT OnWaitEmailStatusChange(DWORD kind, DWORD context) = 0;

protected:
    ~IMailChangeListener() = default;
};

class MailDatabase {
public:
    MailDatabase() = default;
    ~MailDatabase();
    MailDatabase(const MailDatabase&) = delete;
    MailDatabase& operator=(const MailDatabase&) = delete;

    // TRUE also when the account's store was not found (the database then has none).
    BOOL Init(const MailAccountRecord& account);
    BOOL Select(const MailWCond* condition, const MailSortKey* key, MailQueryResult* query);
    BOOL ReadMessagesFromFolder(IMAPIFolder* folder, const MailWCond* condition, const MailSortKey* key,
                                MailQueryResult* query);
    int GetUnreadMessageCount();
    BOOL Close();

private:
    IMAPIFolder* OpenInbox(const wchar_t* receiveFailure, const wchar_t* openFailure);

    MailAccountRecord account_;
    MessageID storeId_;
    IMAPISession* session_ = nullptr;
    IMsgStore* store_ = nullptr;
    MailAdviseSink* sink_ = nullptr;
    ULONG connection_ = 0;
    BYTE mapiInitialized_ = 0;
};

class MyMailDatabase {
public:
    explicit MyMailDatabase(IMailChangeListener* owner) : owner_(owner) {}
    virtual ~MyMailDatabase() = default;
    MyMailDatabase(const MyMailDatabase&) = delete;
    MyMailDatabase& operator=(const MyMailDatabase&) = delete;

    virtual void OnNewEmail(DWORD kind, DWORD context);
    virtual void OnEmailStatusChange(DWORD kind, DWORD context);
    virtual void OnEmailDelete(DWORD kind, DWORD context);
    virtual void OnWaitEmailStatusChange(DWORD kind, DWORD context);

    BOOL Init(const MailAccountRecord& account, const MailSortKey* key);
    BOOL Close();

    MailDatabase& Database() { return database_; }
    MyMailQueryResult& Query() { return query_; }

private:
    // Destroyed before the database: the query, then the store it reads.
    MailDatabase database_;
    MyMailQueryResult query_;
    IMailChangeListener* owner_;
};

class MyMailDatabaseList {
public:
    MyMailDatabaseList() = default;
    ~MyMailDatabaseList();
    MyMailDatabaseList(const MyMailDatabaseList&) = delete;
    MyMailDatabaseList& operator=(const MyMailDatabaseList&) = delete;

    BOOL Initialize(IMailChangeListener* owner);
    BOOL Refresh(const MailAccountDatabase& accounts);
    int CloseVanished(const std::vector<MailAccountRecord>& accounts);
    int AddNewDatabase(const std::vector<MailAccountRecord>& accounts);
    void WakeAll();
    // With the lock held.
    MyMailDatabase* Find(const wchar_t* name);
    BOOL GetAccountInfo(EmailAccountInfo** infos, int* count);
    BOOL GetMyEmailInfos(const wchar_t* name, EmailInfo** infos, int* count);
    BOOL GetEmailIndex(const wchar_t* name, BYTE (**ids)[16], int* count);
    HRESULT GetMyEmailInfo(const wchar_t* name, const BYTE* id, EmailInfo* info);
    int CallShowEmail(const wchar_t* name, const BYTE* id);
    void Clear();
    int GetCount() const { return int(databases_.size()); }

private:
    class Guard;

    CRITICAL_SECTION lock_;
    bool lockMade_ = false;
    std::vector<std::unique_ptr<MyMailDatabase>> databases_;
    MailSortKey sortKey_;
    IMailChangeListener* owner_ = nullptr;
};
