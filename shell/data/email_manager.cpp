/*
 * Turns store changes into delayed work on one window and serves mail data under one lock.
 * Listener callbacks set timers through Restart, and OnWindowMessage takes the expiries: it
 * rereads the accounts or wakes the databases under lock_, or posts a message to the window. The
 * data calls test Initialised(), enter lock_ and pass the request to databases_, so Init has to
 * run first. The calls that start the mail program, compose or synchronise use neither the lock
 * nor anything Init sets.
 */
#include "data/email_manager.h"

#include <memory>
#include <new>
#include <string>

#include "base/trace.h"
#include "data/mms_client.h"
#include "data/pie_helper.h"
#include "frame/messages.h"
#include "handset/mail_compose.h"

namespace {

constexpr HRESULT kSharingViolation = HRESULT(0x80070020);
constexpr int kMaxBusyRetries = 5;
constexpr DWORD kNewConsole = 0x10;  // CREATE_NEW_CONSOLE
// MailSyncMessages' flags: the account named, synchronised in the background.
constexpr DWORD kSyncAccountNamed = 0x1;
constexpr DWORD kSyncInBackground = 0x8;
// Consecutive sharing violations of GetMyEmailInfo, one count for the process.
int g_busyRetries = 0;

// Holds the critical section until the enclosing block ends, which is why callers open a block of
// their own and trace after it.
class Section {
public:
    explicit Section(CRITICAL_SECTION* section) : section_(section) { EnterCriticalSection(section_); }
    ~Section() { LeaveCriticalSection(section_); }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

private:
    CRITICAL_SECTION* section_;
};

void BlankTabs(EmailInfo& info) {
    // The bound of 64 is the size of EmailInfo::subject, so a subject that fills the array without
    // a terminator is not overrun.
    for (int i = 0; i < 64 && info.subject[i] != L'\0'; ++i) {
        if (info.subject[i] == L'\t') info.subject[i] = L' ';
    }
}

// A quote or control character would let a name add arguments of its own.
bool IsSafeArgument(const wchar_t* text) {
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        if (*p == L'"' || *p < 0x20 || *p == 0x7F) return false;
    }
    return true;
}

}  // namespace

bool StartMailProgram(const wchar_t* commandLine, DWORD flags) {
    // CreateProcessW may write into its command line, so it gets this copy and not the caller's
    // constant text. A null command line is passed on as null, not as an empty string.
    std::wstring line = commandLine ? commandLine : L"";
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(L"tmail.exe", commandLine ? line.data() : nullptr, nullptr, nullptr, FALSE, flags,
                        nullptr, nullptr, nullptr, &process))
        return false;
    // Closing the handles does not end the new process; keeping them would leak two handles per
    // start.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

EmailManager::~EmailManager() {
    Shutdown();
}

// Each step clears its own mark, so the destructor can run this again after an explicit call
// without ending anything twice. window_ goes first, which makes Restart and EmailAccountSync do
// nothing while the watch and the stores are taken down. The lock is deleted only after them, so
// no data call may still be running on another thread.
void EmailManager::Shutdown() {
    if (helperStarts_ > 0) GetPieHelperMgr()->ExitInstance();
    helperStarts_ = 0;
    window_ = nullptr;
    deleteTimeWatch_.Stop();
    accounts_.Reset();
    databases_.Clear();
    if (lockMade_) {
        DeleteCriticalSection(&lock_);
        lockMade_ = false;
    }
    if (comStarted_) CoUninitialize();
    comStarted_ = false;
}

// ---- Change listener ------------------------------------------------------------------------------

void EmailManager::Restart(UINT_PTR timer, UINT ms) {
    // The local copy keeps the test and the use on one value when Shutdown clears window_
    // meanwhile. Setting a timer that is already running starts its wait anew, so a burst gives
    // one expiry: new mail at 0 ms and at 300 ms fires the 500 ms timer once, at about 800 ms.
    HWND window = window_;
    if (window != nullptr) SetTimer(window, timer, ms, nullptr);
}

HRESULT EmailManager::OnAccountChange(DWORD, DWORD) {
    Restart(kTimerAccounts, 1000);
    return 0;
}

HRESULT EmailManager::OnNewEmail(DWORD kind, DWORD) {
    Restart(kTimerTotal, 500);
    DebugTrace(L"P2D EmailManager::OnNewEmail-(%x, %d, Acc=%d)", window_, kind, accounts_.GetCount());
    return 0;
}

HRESULT EmailManager::OnEmailStatusChange(DWORD kind, DWORD) {
    // Kind 0 leads to both an unread count message and a wake of the databases, kind 1 to a
    // refresh message; other kinds are only traced.
    if (kind == 0) {
        Restart(kTimerUnread, 500);
        Restart(kTimerWake, 500);
    } else if (kind == 1) {
        Restart(kTimerRefresh, 1500);
    }
    DebugTrace(L"P2D EmailManager::OnEmailStatusChange-");
    return 0;
}

HRESULT EmailManager::OnEmailDelete(DWORD kind, DWORD) {
    Restart(kTimerTotal, 500);
    DebugTrace(L"P2D EmailManager::OnEmailDelete-(%x, %d)", window_, kind);
    return 0;
}

HRESULT EmailManager::OnWaitEmailStatusChange(DWORD kind, DWORD) {
    Restart(kTimerWake, 500);
    DebugTrace(L"P2D EmailManager::OnWaitEmailStatusChange-(%x, %d)", window_, kind);
    return 0;
}

void EmailManager::EmailAccountSync(DWORD_PTR context, DWORD_PTR, RegValueWatch*) {
    // The context is the this pointer that Init handed to the watch, so the manager must outlive
    // the watch.
    auto* self = reinterpret_cast<EmailManager*>(context);
    if (self == nullptr || self->window_ == nullptr) return;
    self->Restart(kTimerAccounts, 2000);
    OutputDebugStringW(L"EmailManager::EmailAccountSync-\n");
}

// ---- Start ---------------------------------------------------------------------------------------

BOOL EmailManager::Init(HWND window) {
    DebugTrace(L"P2D EmailManager::Init+");
    // S_FALSE, for COM already started on this thread, counts as success and needs its
    // CoUninitialize too; a failed call must not be balanced by one. comStarted_ keeps that
    // difference for Shutdown.
    comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    window_ = window;
    // From here on Initialised() answers true. Window and lock are both in place before
    // StartNotifications, since change callbacks can arrive from then on.
    if (!lockMade_) {
        InitializeCriticalSection(&lock_);
        lockMade_ = true;
    }
    if (ReadIsArcMsgMgr()) GetMmsClientLibrary().LoadMessageTool();
    accounts_.Bind(this);
    accounts_.StartNotifications();
    databases_.Initialize(this);
    databases_.Refresh(accounts_);
    // A watch that cannot be set is not an error: Init goes on and still answers TRUE, and only
    // changes of this value go unnoticed.
    if (SUCCEEDED(deleteTimeWatch_.Set(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Qor\\Postwright", L"DeleteTime",
                                       EmailAccountSync, reinterpret_cast<DWORD_PTR>(this), 0)))
        deleteTimeWatch_.Start();
    {
        Section lock(&lock_);
        databases_.WakeAll();
    }
    DebugTrace(L"P2D EmailManager::Init-");
    return TRUE;
}

// Starts the helper on the first request for message records and not in Init. Callers hold lock_,
// which keeps two threads from both finding helperStarts_ at 0; Shutdown calls ExitInstance only
// when it was raised.
void EmailManager::StartHelper() {
    if (helperStarts_ < 1) {
        GetPieHelperMgr()->InitInstance(window_);
        ++helperStarts_;
    }
}

// ---- Accounts ---------------------------------------------------------------------------------------

int EmailManager::GetAccountCounter() {
    DebugTrace(L"P2D EmailManager::GetAccountCounter+");
    int count = 0;
    if (Initialised()) {
        Section lock(&lock_);
        count = accounts_.GetCount();
    }
    DebugTrace(L"P2D EmailManager::GetAccountCounter-(%d)", count);
    return count;
}

BOOL EmailManager::GetAccountInfo(EmailAccountInfo** infos, int* count) {
    DebugTrace(L"P2D EmailManager::GetAccountInfo+");
    // On this early return *infos and *count stay as the caller passed them.
    if (!Initialised() || infos == nullptr || count == nullptr) return FALSE;
    *count = 0;
    BOOL ok = FALSE;
    {
        Section lock(&lock_);
        ok = databases_.GetAccountInfo(infos, count);
    }
    DebugTrace(L"P2D EmailManager::GetAccountInfo-(%d)", *count);
    return ok;
}

void EmailManager::UpdateEmailRegKey() {
    DebugTrace(L"P2D EmailManager::UpdateEmailRegKey+");
    if (Initialised()) {
        Section lock(&lock_);
        UpdateMailAccountIfNecessary();
    }
    DebugTrace(L"P2D EmailManager::UpdateEmailRegKey-");
}

// Acts when the set of accounts changed: a rename, or one account gone and another come between
// two expiries, keeps the count but not the set.
void EmailManager::UpdateMailAccountIfNecessary() {
    auto fresh = std::make_unique<MyMailAccountDatabase>();
    fresh->Bind(this);
    DebugTrace(L"P2D EmailManager::UpdateMailAccountIfNecessary(%d, %d)", fresh->GetCount(),
               accounts_.GetCount());
    // Equal counts and every fresh account among the current ones: the same set.
    bool same = fresh->GetCount() == accounts_.GetCount();
    const MailAccountList* now = accounts_.Selected();
    const MailAccountList* then = fresh->Selected();
    // With A and B current and A and C fresh, the counts agree at 2, A is found, C is not, and
    // same ends false.
    for (int i = 0; same && then != nullptr && i < then->GetCount(); ++i)
        same = now != nullptr && now->Contains(*then->GetAt(i));
    if (!same) {
        // The databases are rebuilt from accounts_, so that is renewed first. The message is
        // posted last, and posting does not wait, so the window's handler is not run from here
        // with the lock held.
        accounts_.RefreshFrom(*fresh);
        databases_.Refresh(accounts_);
        databases_.WakeAll();
        if (window_ != nullptr) PostMessageW(window_, WM_EMAIL_ACCOUNTCOUNT_CHANGE, 0, 0);
    }
}

// ---- Messages ----------------------------------------------------------------------------------------

BOOL EmailManager::GetMyEmailInfos(const wchar_t* account, EmailInfo** infos, int* count) {
    DebugTrace(L"P2D EmailManager::GetMyEmailInfos+");
    if (!Initialised() || count == nullptr || infos == nullptr) return FALSE;
    *count = 0;
    BOOL found = FALSE;
    {
        Section lock(&lock_);
        StartHelper();
        found = databases_.GetMyEmailInfos(account, infos, count);
        if (found && *count > 0) {
            for (int i = 0; i < *count; ++i) BlankTabs((*infos)[i]);
        }
    }
    DebugTrace(L"P2D EmailManager::GetMyEmailInfos-");
    return found;
}

BOOL EmailManager::GetMyEmailInfo(const wchar_t* account, const BYTE* id, EmailInfo* info) {
    DebugTrace(L"P2D EmailManager::GetMyEmailInfo+");
    // TRUE whatever the lookup gave: the tab keeps what it passed in.
    if (!Initialised() || info == nullptr) return TRUE;
    {
        Section lock(&lock_);
        StartHelper();
        HRESULT answer = databases_.GetMyEmailInfo(account, id, info);
        // Violations one to five each raise the count and set the refresh timer, whose message
        // lets the tab ask again. The sixth in a row sets no timer and clears the count, as does
        // any other answer, so the retries end unless something else asks.
        if (answer == kSharingViolation && g_busyRetries < kMaxBusyRetries) {
            Restart(kTimerRefresh, 1500);
            ++g_busyRetries;
        } else {
            g_busyRetries = 0;
        }
        // Runs after a failed lookup as well, so the caller must pass a record whose subject is
        // already initialised.
        BlankTabs(*info);
    }
    DebugTrace(L"P2D EmailManager::GetMyEmailInfo-");
    return TRUE;
}

BOOL EmailManager::GetEmailIndex(const wchar_t* account, BYTE (**ids)[16], int* count) {
    DebugTrace(L"P2D EmailManager::GetEmailIndex+");
    if (!Initialised() || ids == nullptr || count == nullptr) return FALSE;
    BOOL found = FALSE;
    {
        Section lock(&lock_);
        found = databases_.GetEmailIndex(account, ids, count);
    }
    DebugTrace(L"P2D EmailManager::GetEmailIndex-");
    return found;
}

int EmailManager::CallShowEmail(const wchar_t* account, const BYTE* id) {
    DebugTrace(L"P2D EmailManager::CallShowEmail+");
    int position = 0;
    if (Initialised()) {
        Section lock(&lock_);
        position = databases_.CallShowEmail(account, id);
    }
    DebugTrace(L"P2D EmailManager::CallShowEmail-(%d)", position);
    return position;
}

// Answers TRUE for any WM_TIMER, including an id it does not handle, and FALSE for every other
// message.
BOOL EmailManager::OnWindowMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_TIMER) return FALSE;
    switch (wParam) {
        case kTimerAccounts:
            // SetTimer repeats until killed, so this makes it one-shot. Killing it before the
            // work, here and in the other cases, lets a change that arrives during the work set it
            // again without losing that new wait.
            KillTimer(window_, kTimerAccounts);
            DebugTrace(L"P2D EmailManager::OnTimer1+");
            UpdateEmailRegKey();
            DebugTrace(L"P2D EmailManager::OnTimer1-(%d)", unchanged_);
            break;
        case kTimerWake:
            KillTimer(window_, kTimerWake);
            DebugTrace(L"P2D EmailManager::OnTimer2+");
            if (Initialised()) {
                Section lock(&lock_);
                databases_.WakeAll();
            }
            DebugTrace(L"P2D EmailManager::OnTimer2-(%d)", unchanged_);
            break;
        case kTimerUnread:
            KillTimer(window_, kTimerUnread);
            DebugTrace(L"P2D EmailManager::OnTimer3+");
            PostMessageW(window_, WM_EMAIL_UNREADCOUNT_CHANGE, 0, 0);
            break;
        case kTimerTotal:
            KillTimer(window_, kTimerTotal);
            DebugTrace(L"P2D EmailManager::OnTimer4+");
            PostMessageW(window_, WM_EMAIL_TOTALCOUNT_CHANGE, 0, 0);
            break;
        case kTimerRefresh:
            KillTimer(window_, kTimerRefresh);
            DebugTrace(L"P2D EmailManager::OnTimer5+");
            PostMessageW(window_, WM_EMAIL_REFRESH, 0, 0);
            break;
        default:
            break;
    }
    return TRUE;
}

// ---- Programs ------------------------------------------------------------------------------------------

BOOL EmailManager::GetDisplayName(const wchar_t* account, wchar_t* buffer, int length) {
    DebugTrace(L"P2D EmailManager::GetDisplayName+");
    // The account name itself serves as the display name, and a null one gives an empty text.
    // Below 2 nothing is written: a length of 1 would make length - 2 negative and, as size_t, a
    // huge limit.
    if (buffer != nullptr && length >= 2) CopyMailField(buffer, size_t(length - 2), account ? account : L"");
    DebugTrace(L"P2D EmailManager::GetDisplayName-");
    return TRUE;
}

BOOL EmailManager::CallEmailSync(const wchar_t* account) {
    DebugTrace(L"P2D EmailManager::CallEmailSync+");
    if (account == nullptr) return FALSE;
    // The result is not looked at, so TRUE means only that the synchronisation was requested.
    MailSyncMessages(account, kSyncAccountNamed | kSyncInBackground);
    DebugTrace(L"P2D EmailManager::CallEmailSync-");
    return TRUE;
}

BOOL EmailManager::CallInbox(const wchar_t* account) {
    DebugTrace(L"P2D EmailManager::CallInbox+");
    // The whole name in its quotes, or no start at all: a cut name would name another account.
    if (account != nullptr && IsSafeArgument(account)) {
        // The account Work gives -service "Work"; the quotes keep a name with spaces in one
        // argument. TRUE comes back even when the name was refused or the program did not start.
        std::wstring line = std::wstring(L"-service \"") + account + L"\"";
        StartMailProgram(line.c_str(), kNewConsole);
    } else {
        DebugTrace(L"P2D EmailManager::CallInbox-1");
    }
    DebugTrace(L"P2D EmailManager::CallInbox-");
    return TRUE;
}

BOOL EmailManager::CallNewEmail(const wchar_t* account) {
    DebugTrace(L"P2D EmailManager::CallNewEmail+");
    if (account == nullptr) return FALSE;
    // Zeroing first leaves every field not set below at null or 0. The structure only borrows
    // account, which must stay valid during the call.
    MAILCOMPOSEFIELDS fields = {};
    fields.cbSize = sizeof(fields);
    fields.dwFlags = MCF_ACCOUNT_BY_NAME;
    fields.pszTo = L"";
    fields.pszAccount = account;
    MailComposeMessage(&fields);
    DebugTrace(L"P2D EmailManager::CallNewEmail-");
    return TRUE;
}

BOOL EmailManager::CallNewAccount() {
    DebugTrace(L"P2D EmailManager::CallNewAccount+");
    StartMailProgram(L"-launchnewaccountwizard", kNewConsole);
    DebugTrace(L"P2D EmailManager::CallNewAccount-");
    return TRUE;
}

BOOL EmailManager::CallListAccs() {
    DebugTrace(L"P2D EmailManager::CallListAccs+");
    // Null means no command line at all, unlike the other starts, which pass a switch.
    StartMailProgram(nullptr, 0);
    DebugTrace(L"P2D EmailManager::CallListAccs-");
    return TRUE;
}
