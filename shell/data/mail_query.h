// The live message list of one mail account: the Inbox's messages sorted (newest first for the
// mail databases) and kept current from the store's notifications. Created messages first wait in
// a second list; the query's worker moves them into the sorted list once their data could be
// fetched, one pass per wake, and reports to the owner through its events.
#pragma once

#include <windows.h>

#include <list>
#include <memory>
#include <vector>

#include "data/mail_account_db.h"
#include "data/mail_message.h"

struct EmailInfo;

// Copies at most `limit` characters, terminated, never ending on the first half of a pair.
void CopyMailField(wchar_t* out, size_t limit, const wchar_t* text);

struct MailSortKey {
    wchar_t name[256] = {};
    int descending = 0;  // 1: descending, anything else ascending

    void Set(const wchar_t* keyName, int descend);
};

// A condition tree on a query; the e-mail manager never sets one.
class MailWCond {
public:
    MailWCond() = default;
    virtual ~MailWCond() = default;

    virtual void SetBool(const wchar_t* name, int op, BOOL value);
    virtual void SetBool2(const wchar_t* name, int op, BOOL value);
    virtual void SetValue(const wchar_t* name, int op, LONGLONG value);
    virtual void SetText(const wchar_t* name, int op, const wchar_t* text);

    // Operator 0 (or) or 1 (and); the node owns the child.
    void AddPair(int op, std::unique_ptr<MailWCond> child);
    std::unique_ptr<MailWCond> Clone() const;
    bool Evaluate(MailMessage* message) const;

    BOOL readSentItems = FALSE;

private:
    struct Leaf {
        wchar_t name[64] = {};
        int op = 0;
        bool isText = false;
        LONGLONG value = 0;
        wchar_t text[256] = {};
    };
    std::vector<std::pair<int, std::unique_ptr<MailWCond>>> pairs_;
    std::unique_ptr<Leaf> leaf_;
};

// What a worker thread runs: start once, a tick per wake, stop once.
class IWorkerCallback {
public:
    virtual HRESULT OnStart() = 0;
    virtual HRESULT OnTimerTT() = 0;
    virtual HRESULT OnStop() = 0;

protected:
    ~IWorkerCallback() = default;
};

class CWorkerThread {
public:
    explicit CWorkerThread(IWorkerCallback* callback);
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    BOOL Start();
    // Waits up to 5000 ms for the thread; a thread still running then is ended.
    void Stop();
    BOOL Wake();
    bool IsRunning() const { return thread_ != nullptr; }
    // A tick may end early once Stop was asked.
    bool StopAsked() const { return WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0; }

private:
    static DWORD WINAPI ThreadProc(LPVOID self);

    IWorkerCallback* callback_;
    HANDLE thread_ = nullptr;
    HANDLE stop_;
    HANDLE wake_;
    CWorkerThread* self_ = nullptr;
};

class MailQueryResult : public IWorkerCallback, public IMailObjectListener {
public:
    MailQueryResult();
    virtual ~MailQueryResult();
    MailQueryResult(const MailQueryResult&) = delete;
    MailQueryResult& operator=(const MailQueryResult&) = delete;

    // Events to the owner, raised outside the lock (but after a move inside the query).
    virtual void OnNewMailEvent(DWORD) {}
    virtual void OnStatusEvent(DWORD) {}
    virtual void OnDeleteEvent(DWORD) {}
    virtual void OnWaitingEvent(DWORD) {}

    BOOL Init(const MailAccountRecord& account);
    void SetCondition(const MailWCond* condition, const MailSortKey* key);
    void SetStoreAndSink(IMsgStore* store, MailAdviseSink* sink);
    BOOL AddFolder(ULONG length, const BYTE* id);
    // The query owns the message from now on.
    void AddWaiting(MailMessage* message);
    BOOL AddAsyncMessage(MailMessage* message);
    int GetCount();
    int GetWaitingCount() const { return waitingCount_; }
    BOOL IsClosed() const;
    BOOL Matches(const MailAccountRecord& account) const { return account_ == account; }
    BOOL HasName(const wchar_t* name) const;
    BOOL StartWorker();
    BOOL Wake();
    // Stops the worker first, then empties the lists under the lock.
    BOOL Close();
    const MailAccountRecord& Account() const { return account_; }

    // Record requests, under the lock.
    int GetMyEmailInfos(EmailInfo** infos, int* count);
    int GetEmailIndex(BYTE (**ids)[16], int* count);
    HRESULT GetMyEmailInfo(const BYTE* id, EmailInfo* info);
    int CallShowEmail(const BYTE* id);

    // IWorkerCallback
    HRESULT OnStart() override { return 0; }
    HRESULT OnTimerTT() override;
    HRESULT OnStop() override { return 0; }

    // IMailObjectListener: the store's notifications.
    HRESULT OnObjectCreated(ULONG idLength, LPENTRYID id, ULONG parentLength, LPENTRYID parent,
                            ULONG type) override;
    HRESULT OnObjectDeleted(ULONG idLength, LPENTRYID id, ULONG type) override;
    HRESULT OnObjectModified(ULONG idLength, LPENTRYID id, LPSPropTagArray tags, ULONG type) override;
    HRESULT OnObjectMoved(ULONG idLength, LPENTRYID id, ULONG parentLength, LPENTRYID parent,
                          ULONG oldIdLength, LPENTRYID oldId, ULONG oldParentLength, LPENTRYID oldParent,
                          ULONG type) override;

private:
    void OnMessageCreated(ULONG idLength, LPENTRYID id, ULONG parentLength, LPENTRYID parent);
    void OnMessageDeleted(ULONG idLength, LPENTRYID id);
    bool OnWaitingMessageDeleted(ULONG idLength, LPENTRYID id);
    bool SameId(ULONG length1, const BYTE* id1, ULONG length2, const BYTE* id2) const;
    bool Inserts(MailMessage* added, MailMessage* listed);
    MailMessage* FindById(const BYTE* id, int* position);
    void StopWorker();
    void DeleteAll();

    std::list<MailMessage*> messages_;
    std::list<MailMessage*> waiting_;
    std::list<MessageID> folders_;
    int waitingCount_ = 0;
    std::unique_ptr<MailWCond> condition_;
    std::unique_ptr<MailSortKey> sortKey_;
    std::unique_ptr<CWorkerThread> worker_;
    IMAPISession* session_ = nullptr;
    IMsgStore* store_ = nullptr;
    MailAdviseSink* sink_ = nullptr;
    CRITICAL_SECTION lock_;
    MailAccountRecord account_;
    bool mapiInitialized_ = false;
};

class MyMailDatabase;

// Forwards the events to the owning mail database.
class MyMailQueryResult final : public MailQueryResult {
public:
    void SetListener(MyMailDatabase* listener) { listener_ = listener; }

    void OnNewMailEvent(DWORD kind) override;
    void OnStatusEvent(DWORD kind) override;
    void OnDeleteEvent(DWORD kind) override;
    void OnWaitingEvent(DWORD kind) override;

private:
    MyMailDatabase* listener_ = nullptr;
};
