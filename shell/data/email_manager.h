// The e-mail manager: the one object through which the mail tab and the settings tab reach mail
// data. Store changes only restart one-shot timers on the notification window; when one expires
// the manager refreshes what needs it and posts one of the four registered mail messages, and the
// tab calls back for counts, lists and records. Arrays it hands out are the caller's (delete[]).
#pragma once

#include <windows.h>

#include "data/mail_account_db.h"
#include "data/mail_database.h"
#include "data/reg_access.h"

struct EmailInfo {
    FILETIME deliveryTime;
    wchar_t senderName[128];
    wchar_t subject[64];
    wchar_t body[256];
    wchar_t senderAddress[96];  // filled by GetMyEmailInfo only
    BYTE id[16];
};

struct EmailAccountInfo {
    wchar_t name[32];
    int unread;
};

// The timers, on the notification window.
enum EmailTimer : UINT_PTR {
    kTimerAccounts = 390,
    kTimerWake = 393,
    kTimerUnread = 394,
    kTimerTotal = 395,
    kTimerRefresh = 396,
};

class IEmailManager {
public:
    virtual BOOL Init(HWND window) = 0;
    virtual int GetAccountCounter() = 0;
    virtual BOOL GetAccountInfo(EmailAccountInfo** infos, int* count) = 0;
    virtual BOOL GetMyEmailInfos(const wchar_t* account, EmailInfo** infos, int* count) = 0;
    virtual int CallShowEmail(const wchar_t* account, const BYTE* id) = 0;
    virtual BOOL OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual BOOL GetEmailIndex(const wchar_t* account, BYTE (**ids)[16], int* count) = 0;
    virtual BOOL GetMyEmailInfo(const wchar_t* account, const BYTE* id, EmailInfo* info) = 0;
    virtual BOOL GetDisplayName(const wchar_t* account, wchar_t* buffer, int length) = 0;
    virtual BOOL CallEmailSync(const wchar_t* account) = 0;
    virtual BOOL CallInbox(const wchar_t* account) = 0;
    virtual BOOL CallNewEmail(const wchar_t* account) = 0;
    virtual BOOL CallNewAccount() = 0;
    virtual BOOL CallListAccs() = 0;

protected:
    ~IEmailManager() = default;
};

class EmailManager final : public IMailChangeListener, public IEmailManager {
public:
    EmailManager() = default;
    ~EmailManager();
    EmailManager(const EmailManager&) = delete;
    EmailManager& operator=(const EmailManager&) = delete;

    // IMailChangeListener: called on MAPI and worker threads; they only restart timers.
    HRESULT OnAccountChange(DWORD kind, DWORD context) override;
    HRESULT OnNewEmail(DWORD kind, DWORD context) override;
    HRESULT OnEmailStatusChange(DWORD kind, DWORD context) override;
    HRESULT OnEmailDelete(DWORD kind, DWORD context) override;
    HRESULT OnWaitEmailStatusChange(DWORD kind, DWORD context) override;

    // IEmailManager
    BOOL Init(HWND window) override;
    int GetAccountCounter() override;
    BOOL GetAccountInfo(EmailAccountInfo** infos, int* count) override;
    BOOL GetMyEmailInfos(const wchar_t* account, EmailInfo** infos, int* count) override;
    int CallShowEmail(const wchar_t* account, const BYTE* id) override;
    BOOL OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL GetEmailIndex(const wchar_t* account, BYTE (**ids)[16], int* count) override;
    BOOL GetMyEmailInfo(const wchar_t* account, const BYTE* id, EmailInfo* info) override;
    BOOL GetDisplayName(const wchar_t* account, wchar_t* buffer, int length) override;
    BOOL CallEmailSync(const wchar_t* account) override;
    BOOL CallInbox(const wchar_t* account) override;
    BOOL CallNewEmail(const wchar_t* account) override;
    BOOL CallNewAccount() override;
    BOOL CallListAccs() override;

    // Ends what Init started (the destructor's work), so that a test can run a manager of its own.
    void Shutdown();

private:
    static void EmailAccountSync(DWORD_PTR context, DWORD_PTR parameter, RegValueWatch* watch);
    void Restart(UINT_PTR timer, UINT ms);
    void StartHelper();
    void UpdateEmailRegKey();
    void UpdateMailAccountIfNecessary();
    bool Initialised() const { return lockMade_; }

    MyMailAccountDatabase accounts_;
    MyMailDatabaseList databases_;
    HWND window_ = nullptr;
    int helperStarts_ = 0;
    RegValueWatch deleteTimeWatch_;
    CRITICAL_SECTION lock_;
    bool lockMade_ = false;
    bool comStarted_ = false;
    int unchanged_ = 0;  // the word the timers' exit traces show
};

IEmailManager* GetEmailManager();
// Starts the messaging program with a command line; false when it did not start.
bool StartMailProgram(const wchar_t* commandLine, DWORD flags);
