/*
 * Serves the tab's calls and the monitor's notifications from one message cache, both under the
 * lock that InitInstance makes. A tab call takes the lock and hands its work to the cache. A
 * notification other than a removal looks its message up in the object tree, then adds or updates
 * the cache entry, and a real change is posted to the window. While lock_ is null, calls that need
 * it answer 0 and notifications are dropped, so it doubles as the mark of a started manager.
 */
#include "data/sms_manager.h"

#include <new>

#include "base/locks.h"
#include "base/trace.h"
#include "data/mapi_message.h"
#include "data/mms_client.h"
#include "data/reg_access.h"
#include "frame/messages.h"

ISmsManager* GetSmsManager() {
    return &GlobalSmsManager();
}

MySmsManager::~MySmsManager() {
    // The monitor and the tree are shared globals, so their pointers are only forgotten here; the
    // lock is owned and is deleted.
    window_ = nullptr;
    monitor_ = nullptr;
    tree_ = nullptr;
    if (lock_ != nullptr) {
        DeleteCriticalSection(lock_);
        delete lock_;
        lock_ = nullptr;
    }
    // SUCCEEDED also covers S_FALSE, which COM returns when the thread was initialized already;
    // that call needs its CoUninitialize as well.
    if (comStarted_) CoUninitialize();
}

// Gives up with FALSE at the first step that fails. What was made until then stays in the members
// until the destructor runs.
BOOL MySmsManager::InitInstance(HWND notifyWindow) {
    comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    RegKeyAccess key;
    DWORD on = 0;
    // The flag becomes 1 only when the key opens, the value reads and it is not zero; a failure of
    // any of the three gives 0.
    arcMsgMgr_ = key.OpenOrCreate(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Qor\\QorHome\\SMSMMS", 1) &&
                         key.QueryDword(L"IsArcMsgMgr", &on) && on != 0
                     ? 1
                     : 0;
    key.Close();
    window_ = notifyWindow;
    lock_ = new (std::nothrow) CRITICAL_SECTION;
    if (lock_ == nullptr) return FALSE;
    InitializeCriticalSection(lock_);
    MmsClientLibrary& client = GetMmsClientLibrary();
    client.BindTransport();
    if (ReadIsArcMsgMgr()) client.LoadMessageTool();
    // The monitor may report a change while the cache is filled: it waits, and then finds the
    // message cached already.
    CAutoLock guard(lock_);
    monitor_ = CmapiMonitor::GetCmapiMonitor();
    if (monitor_ == nullptr || !monitor_->IsInitialized()) return FALSE;
    // Listening starts before the cache is filled, so a message that arrives during the fill is
    // still reported.
    monitor_->AddListener(this);
    tree_ = CmapiTree::GetCmapiTree();
    if (tree_ == nullptr || !tree_->WasAttempted()) return FALSE;
    if (!cache_.Init(tree_, this)) return FALSE;
    if (window_ != nullptr) PostTotalCountChange();
    OutputDebugStringW(L"MySmsManager::InitInstance()-\n");
    return TRUE;
}

// Posts instead of sending because the callers hold the lock: a send would wait for the window's
// thread, which may itself be waiting for the lock in a tab call.
void MySmsManager::PostTotalCountChange() {
    PostMessageW(window_, WM_SMS_TOTALCOUNT_CHANGE, 0, 0);
}

// ---- Notifications -----------------------------------------------------------------------------

void MySmsManager::HandleMessage(ListenerArray*, int where, int what, const CEntryID* id) {
    if (lock_ == nullptr) return;
    CAutoLock guard(lock_);
    // A removal needs nothing but the id, so it is dealt with before the tree lookup that the
    // other kinds depend on.
    if (what == kWhatRemoved) {
        HandleDeleteMessage(id);
        DebugTrace(L"P2D MySmsManager::HandleMessage-.");
        return;
    }
    CmapiMessage message;
    if (id == nullptr || tree_ == nullptr ||
        !tree_->SearchMessageObject(id->GetSize(), id->GetID(), &message)) {
        DebugTrace(L"P2D MySmsManager::HandleMessage-.");
        return;
    }
    bool add = false;
    // An arrival counts only when where is kWhereCame. A change to a message that is not cached is
    // treated as a new message.
    switch (what) {
        case kWhatCopied:
            add = true;
            break;
        case kWhatArrived:
            add = where == kWhereCame;
            break;
        case kWhatChanged:
            if (FindCacheMessage(&message))
                HandleMessageStatusChanged(&message);
            else
                add = true;
            break;
        default:
            break;
    }
    if (!add) return;
    // The second lookup keeps duplicates out: a copied or arrived message that the initial fill
    // has cached leaves added false, and nothing is posted.
    bool added = !FindCacheMessage(&message) && cache_.AddMessage(&message);
    cache_.SortByTime();
    if (added && window_ != nullptr) PostTotalCountChange();
}

void MySmsManager::HandleDeleteMessage(const CEntryID* id) {
    DebugTrace(L"P2D SmsMmsMinotor::HandleDeleteMessage begin.");
    // An id that is not cached changes nothing, so neither the sort nor the post runs for it.
    if (id != nullptr && cache_.FindMessage(*id)) {
        bool removed = cache_.RemoveMessage(id);
        cache_.SortByTime();
        if (removed && window_ != nullptr) PostTotalCountChange();
    }
    DebugTrace(L"P2D SmsMmsMinotor::HandleDeleteMessage end.");
}

void MySmsManager::HandleMessageStatusChanged(CmapiMessage* message) {
    DebugTrace(L"P2D SmsMmsMinotor::HandleMessageStatusChanged+");
    int changed = 0;
    bool found = cache_.UpdateMessage(message, &changed);
    // The update reports two things: whether the message was found and whether its record changed.
    // A notification that leaves the cached record as it was posts nothing.
    if (found && changed) {
        cache_.SortByTime();
        PostTotalCountChange();
    }
    DebugTrace(L"P2D SmsMmsMinotor::HandleMessageStatusChanged-(%d, %d)", found ? 1 : 0, changed);
}

bool MySmsManager::FindCacheMessage(CmapiMessage* message) {
    if (message == nullptr) {
        DebugTrace(L"P2D SmsMmsMinotor::FindCacheMessage: null params-");
        return false;
    }
    return cache_.FindMessage(message->GetEntryID());
}

// ---- ISmsManager -------------------------------------------------------------------------------

int MySmsManager::GetSmsInfos(SmsInfo** infos, int* count) {
    if (lock_ == nullptr) return 0;
    CAutoLock guard(lock_);
    return cache_.GetSmsInfos(infos, count);
}

int MySmsManager::GetSmsInfoIndex(BYTE** ids, int* count) {
    if (lock_ == nullptr) return 0;
    CAutoLock guard(lock_);
    return cache_.GetSmsInfoIndex(ids, count);
}

int MySmsManager::GetSmsInfo(const BYTE* id, SmsInfo* info) {
    // Unlike the two list calls, this one hands the tree to the cache, so it needs tree_ as well
    // as the lock.
    if (lock_ == nullptr || tree_ == nullptr) return 0;
    CAutoLock guard(lock_);
    return cache_.GetSmsInfo(id, info, tree_);
}

// The name serves the trace only. The work runs with the lock held and finishes before the return,
// so the lambdas may capture their arguments by reference. Any success code, S_FALSE included,
// becomes 1.
template <class Work>
int MySmsManager::Act(const wchar_t* name, bool traceResult, Work work) {
    DebugTrace(L"P2D MySmsManager::%s+", name);
    if (lock_ == nullptr) return 0;
    CAutoLock guard(lock_);
    HRESULT hr = work();
    if (traceResult)
        DebugTrace(L"P2D MySmsManager::%s-(%x)", name, unsigned(hr));
    else
        DebugTrace(L"P2D MySmsManager::%s-", name);
    return SUCCEEDED(hr) ? 1 : 0;
}

int MySmsManager::CallShowSms(const BYTE* id) {
    return Act(L"CallShowSms", true, [&] { return cache_.CallShowSms(id); });
}

int MySmsManager::CallReplySms(const BYTE* id) {
    return Act(L"CallReplySms", false, [&] { return cache_.CallReplySms(id); });
}

int MySmsManager::CallReplyMms(const BYTE* id) {
    return Act(L"CallReplyMms", true, [&] { return cache_.CallReplyMms(id); });
}

int MySmsManager::SetReadStatus(const BYTE* id, int read) {
    return Act(L"SetReadStatus", false, [&] { return cache_.SetReadStatus(id, read); });
}

int MySmsManager::DeleteMessage(const BYTE* id) {
    return Act(L"DeleteMessage", false, [&] { return cache_.DeleteMessage(id); });
}

BOOL MySmsManager::CanForwardWithUI() {
    // Takes no lock because it asks the client library and touches no member of the manager.
    return GetMmsClientLibrary().CanForward() ? TRUE : FALSE;
}

int MySmsManager::ForwordMessage(const BYTE* id) {
    return Act(L"ForwordMessage", false, [&] { return cache_.ForwordMessage(id); });
}

int MySmsManager::NewMessage(int kind) {
    return Act(L"NewMessage", false, [&] { return cache_.NewMessage(kind); });
}
