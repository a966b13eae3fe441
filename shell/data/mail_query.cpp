/*
 * Keeps one account's messages in a sorted list, with a second list for messages whose headers
 * cannot be read yet. Store notifications put new entries on the waiting list and remove or
 * refresh known ones; a worker thread, when woken, fetches the waiting ones and moves the readable
 * ones into the sorted list. The changes are reported through event methods, which the derived
 * class passes to its listener. Requests copy the fields out of the records into arrays or
 * structures for the caller. Ticks, notifications and requests share both lists under lock_, and
 * the worker must be stopped without holding it.
 */
#include "data/mail_query.h"

#include <cstring>
#include <new>

#include "base/trace.h"
#include "data/email_manager.h"
#include "data/mail_database.h"

namespace {

constexpr ULONG kMessageFlagRead = 0x1;
constexpr ULONG kMessageFlagUnsent = 0x8;

int64_t Ticks(const FILETIME& t) {
    // The high half is widened before the shift, or its bits would be lost: high 1 and low 2 give
    // 4294967298.
    return int64_t((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

// Holds the section for a scope. Unlock lets it go earlier, so that events can be raised without
// it, and clears the pointer so that the destructor does not leave a second time.
class Lock {
public:
    explicit Lock(CRITICAL_SECTION* section) : section_(section) { EnterCriticalSection(section_); }
    ~Lock() { Unlock(); }
    void Unlock() {
        if (section_ != nullptr) LeaveCriticalSection(section_);
        section_ = nullptr;
    }

private:
    CRITICAL_SECTION* section_;
};

}  // namespace

// Copies at most `limit` characters, terminated, never ending on the first half of a pair.
void CopyMailField(wchar_t* out, size_t limit, const wchar_t* text) {
    // The buffer needs room for limit + 1 characters, because the terminator may land at
    // out[limit]. A null text gives an empty string.
    size_t n = 0;
    if (text != nullptr) {
        while (n < limit && text[n] != L'\0') ++n;
        // Applies only when text is really cut off. With limit 62, a first half of a pair at index
        // 61 is dropped and 61 characters remain; the pair would otherwise be split.
        if (n == limit && n > 0 && text[n] != L'\0' && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) --n;
        std::memcpy(out, text, n * sizeof(wchar_t));
    }
    out[n] = L'\0';
}

// ---- MailSortKey and MailWCond ---------------------------------------------------------------------

void MailSortKey::Set(const wchar_t* keyName, int descend) {
    CopyMailField(name, 254, keyName);
    descending = descend;
}

void MailWCond::SetBool(const wchar_t*, int, BOOL) {
    DebugTrace(L"P2D MailWCond::There are no bool properties on Mail Messages");
}

void MailWCond::SetBool2(const wchar_t*, int, BOOL) {
    DebugTrace(L"P2D MailWCond::There are no bool properties on Mail Messages");
}

void MailWCond::SetValue(const wchar_t* name, int op, LONGLONG value) {
    // A later call replaces the earlier leaf, while the pairs already added stay.
    leaf_ = std::make_unique<Leaf>();
    CopyMailField(leaf_->name, 62, name);
    leaf_->op = op;
    leaf_->value = value;
}

void MailWCond::SetText(const wchar_t* name, int op, const wchar_t* text) {
    leaf_ = std::make_unique<Leaf>();
    CopyMailField(leaf_->name, 62, name);
    leaf_->op = op;
    leaf_->isText = true;
    CopyMailField(leaf_->text, 254, text);
}

void MailWCond::AddPair(int op, std::unique_ptr<MailWCond> child) {
    // Takes ownership of the child. A null child is allowed and counts as false in Evaluate.
    pairs_.emplace_back(op, std::move(child));
}

// Copies the whole tree, so the query can keep its condition after the caller has changed or
// destroyed the original.
std::unique_ptr<MailWCond> MailWCond::Clone() const {
    auto copy = std::make_unique<MailWCond>();
    copy->readSentItems = readSentItems;
    if (leaf_) copy->leaf_ = std::make_unique<Leaf>(*leaf_);
    for (const auto& [op, child] : pairs_) copy->AddPair(op, child ? child->Clone() : nullptr);
    return copy;
}

bool MailWCond::Evaluate(MailMessage* message) const {
    if (!leaf_) return false;
    bool result = false;
    for (const auto& [op, child] : pairs_) {
        if (op != 0 && op != 1) {
            DebugTrace(L"MailComparerMatchResult::Value2 Unexcpected boolean operator");
            continue;
        }
        // Op 0 evaluates its child only while the result so far is false, op 1 only while it is
        // true. The first pair that fails this test ends the loop with the result as it stands.
        bool goOn = op == 0 ? !result : result;
        if (!goOn) break;
        result = child != nullptr && child->Evaluate(message);
    }
    return result;
}

// ---- CWorkerThread -----------------------------------------------------------------------------

CWorkerThread::CWorkerThread(IWorkerCallback* callback)
    : callback_(callback),
      stop_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CWorkerThread::~CWorkerThread() {
    // The thread waits on both events, so it has to end before their handles are closed.
    Stop();
    CloseHandle(stop_);
    CloseHandle(wake_);
}

BOOL CWorkerThread::Start() {
    if (thread_ != nullptr) return TRUE;
    // Created suspended so that thread_ and self_ are set before the first line of ThreadProc
    // runs.
    HANDLE thread = CreateThread(nullptr, 0, ThreadProc, this, CREATE_SUSPENDED, nullptr);
    if (thread == nullptr) return FALSE;
    SetThreadPriority(thread, THREAD_PRIORITY_NORMAL);
    thread_ = thread;
    // If the previous thread ended by itself, nobody consumed the stop event that Stop set for it.
    // Left signalled, it would end the new thread at once.
    ResetEvent(stop_);
    self_ = this;
    ResumeThread(thread_);
    return TRUE;
}

// Must be called from another thread, and without a lock that a tick needs: the caller waits up to
// five seconds for the running callback to end. A thread still alive after that is terminated, and
// its OnStop may not have run.
void CWorkerThread::Stop() {
    if (thread_ == nullptr) return;
    SetEvent(stop_);
    if (WaitForSingleObject(thread_, 5000) != WAIT_OBJECT_0) {
        DWORD code = 0;
        if (GetExitCodeThread(thread_, &code) && code == STILL_ACTIVE) TerminateThread(thread_, DWORD(-1));
    }
    CloseHandle(thread_);
    thread_ = nullptr;
    self_ = nullptr;
}

// The wake event resets itself and does not count, so several calls made during one tick lead to a
// single further tick. A tick therefore has to work through everything that waits.
BOOL CWorkerThread::Wake() {
    if (thread_ == nullptr) return FALSE;
    DWORD code = 0;
    if (!GetExitCodeThread(thread_, &code) || code != STILL_ACTIVE) return FALSE;
    SetEvent(wake_);
    return TRUE;
}

DWORD WINAPI CWorkerThread::ThreadProc(LPVOID parameter) {
    auto* worker = static_cast<CWorkerThread*>(parameter);
    // A failed start ends the thread without OnStop, which is called only after a successful
    // OnStart.
    if (FAILED(worker->callback_->OnStart())) return 0;
    // When both events are signalled the wait reports the lower index, so with stop in first place
    // a stop wins over a wake.
    const HANDLE events[2] = {worker->stop_, worker->wake_};
    HRESULT last = S_OK;
    while (SUCCEEDED(last)) {
        DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        // Anything but the wake event ends the loop, a failed wait included. No tick happens
        // before the first Wake.
        if (which != WAIT_OBJECT_0 + 1) break;
        last = worker->callback_->OnTimerTT();
    }
    worker->callback_->OnStop();
    return 0;
}

// ---- MailQueryResult ---------------------------------------------------------------------------

MailQueryResult::MailQueryResult() {
    InitializeCriticalSection(&lock_);
}

MailQueryResult::~MailQueryResult() {
    // The worker calls back into this object, so it has to be gone before anything else is taken
    // down.
    StopWorker();
    if (session_ != nullptr) session_->Logoff(0, 0, 0);
    if (mapiInitialized_) MAPIUninitialize();
    // Detached before the records and the lock go, because notifications from the sink use both.
    if (sink_ != nullptr) sink_->SetListener(nullptr);
    DeleteAll();
    DeleteCriticalSection(&lock_);
    if (sink_ != nullptr) sink_->Release();
    if (store_ != nullptr) store_->Release();
    if (session_ != nullptr) session_->Release();
}

void MailQueryResult::StopWorker() {
    // Not under the lock: a tick that holds it ends first.
    if (worker_) worker_->Stop();
    worker_.reset();
}

void MailQueryResult::DeleteAll() {
    // Both lists own their records through plain pointers, and a record stands in only one of them
    // at a time. The caller holds the lock or is the last user.
    for (MailMessage* m : messages_) delete m;
    for (MailMessage* m : waiting_) delete m;
    messages_.clear();
    waiting_.clear();
    folders_.clear();
}

BOOL MailQueryResult::Init(const MailAccountRecord& account) {
    account_ = account;
    if (FAILED(MAPIInitialize(nullptr))) {
        DebugTrace(L"P2D MailQRes::MailQueryResult=-1");
        return FALSE;
    }
    // Noted right after the success, so that the destructor balances the call even if the logon
    // below fails.
    mapiInitialized_ = true;
    if (FAILED(MAPILogonEx(0, nullptr, nullptr, 0, &session_)) || session_ == nullptr) {
        // With a null session the destructor skips the logoff, and SameId finds no two ids equal.
        session_ = nullptr;
        DebugTrace(L"P2D MailQRes::MailQueryResult=-2");
        return FALSE;
    }
    return TRUE;
}

void MailQueryResult::SetCondition(const MailWCond* condition, const MailSortKey* key) {
    // Both arguments are copied, and a null one leaves the current setting in place.
    if (condition != nullptr) condition_ = condition->Clone();
    if (key != nullptr) sortKey_ = std::make_unique<MailSortKey>(*key);
}

void MailQueryResult::SetStoreAndSink(IMsgStore* store, MailAdviseSink* sink) {
    // References on the new objects are taken before the old ones are released, so the same store
    // or sink can be passed again.
    if (store != nullptr) store->AddRef();
    if (store_ != nullptr) store_->Release();
    store_ = store;
    if (sink != nullptr) sink->AddRef();
    if (sink_ != nullptr) {
        // The old sink loses its listener before the new one gets it. If both are the same sink,
        // the order leaves this object as its listener.
        sink_->SetListener(nullptr);
        sink_->Release();
    }
    sink_ = sink;
    if (sink_ != nullptr) sink_->SetListener(this);
}

BOOL MailQueryResult::AddFolder(ULONG length, const BYTE* id) {
    DebugTrace(L"P2D MailQRes::AddFolder");
    folders_.emplace_back();
    folders_.back().Init(length, id);
    // The empty entry stays in the list but matches no folder, since SameId refuses null bytes.
    if (folders_.back().GetLength() == 0) DebugTrace(L"P2D MailQRes::AddFolder-1");
    DebugTrace(L"P2D MailQRes::AddFolder-");
    return TRUE;
}

void MailQueryResult::AddWaiting(MailMessage* message) {
    // Takes over the record. Callers hold the lock if the worker or the sink may already be
    // active.
    waiting_.push_back(message);
    ++waitingCount_;
}

int MailQueryResult::GetCount() {
    Lock lock(&lock_);
    return int(messages_.size());
}

BOOL MailQueryResult::IsClosed() const {
    return !worker_ || !worker_->IsRunning();
}

BOOL MailQueryResult::HasName(const wchar_t* name) const {
    return name != nullptr && _wcsicmp(account_.name, name) == 0;
}

BOOL MailQueryResult::StartWorker() {
    if (!worker_) {
        worker_ = std::make_unique<CWorkerThread>(this);
        worker_->Start();
    }
    return TRUE;
}

BOOL MailQueryResult::Wake() {
    return worker_ && worker_->Wake();
}

BOOL MailQueryResult::Close() {
    // Comes before the lock: a tick blocked on it could not finish, and Stop would wait out its
    // five seconds.
    StopWorker();
    Lock lock(&lock_);
    DeleteAll();
    return TRUE;
}

// Asks MAPI instead of comparing bytes, because two different entry ids can name the same object.
// A missing id, a missing session or a failed comparison counts as different.
bool MailQueryResult::SameId(ULONG length1, const BYTE* id1, ULONG length2, const BYTE* id2) const {
    if (session_ == nullptr || id1 == nullptr || id2 == nullptr) return false;
    ULONG same = 0;
    if (FAILED(session_->CompareEntryIDs(length1, reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(id1)),
                                         length2, reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(id2)), 0,
                                         &same)))
        return false;
    return same != 0;
}

// Whether `added` goes before `listed`.
bool MailQueryResult::Inserts(MailMessage* added, MailMessage* listed) {
    // Only the value 1 means descending; any other sorts ascending.
    const bool descending = sortKey_->descending == 1;
    bool earlier = false;
    if (_wcsicmp(sortKey_->name, L"DeliveryTime") == 0) {
        FILETIME a = {}, b = {};
        added->GetDeliveryTime(&a, nullptr);
        listed->GetDeliveryTime(&b, nullptr);
        // A record without a time counts as later than the listed one, and a dated record as
        // earlier than an undated one. Ascending order thus puts undated mail last, and descending
        // order puts it first.
        if (Ticks(a) == 0)
            earlier = false;
        else if (Ticks(b) == 0)
            earlier = true;
        else
            earlier = Ticks(a) < Ticks(b);
    } else if (_wcsicmp(sortKey_->name, L"Sender") == 0 || _wcsicmp(sortKey_->name, L"Receiver") == 0 ||
               _wcsicmp(sortKey_->name, L"Subject") == 0) {
        const wchar_t* key = sortKey_->name;
        // The getters are called without a fetch counter, so comparing does not force a second
        // read of records that are already complete.
        auto text = [&](MailMessage* m) {
            return _wcsicmp(key, L"Sender") == 0     ? m->GetSenderName(nullptr)
                   : _wcsicmp(key, L"Receiver") == 0 ? m->GetTo(0)
                                                     : m->GetSubject(nullptr);
        };
        earlier =
            CompareStringW(LOCALE_SYSTEM_DEFAULT, 0, text(added), -1, text(listed), -1) == CSTR_LESS_THAN;
    } else {
        // With an unknown key name nothing is compared: ascending puts the new record at the
        // front, descending at the end.
        return !descending;
    }
    // Turning the answer round also decides ties: a record equal to a listed one goes after it in
    // ascending order and before it in descending order.
    return descending ? !earlier : earlier;
}

// Runs under the caller's lock. FALSE means that the condition turned the record away; it is then
// in neither list and the caller has to delete it.
BOOL MailQueryResult::AddAsyncMessage(MailMessage* message) {
    --waitingCount_;
    if (condition_ && condition_->Evaluate(message)) return FALSE;
    // Inserts reads the sort key without a check, so a query without one must be caught here. Its
    // records stay in order of arrival.
    if (!sortKey_ || messages_.empty()) {
        messages_.push_back(message);
        return TRUE;
    }
    int position = 0;
    for (auto it = messages_.begin(); it != messages_.end(); ++it, ++position) {
        // Relies on the list being sorted already and stops at the first record the new one
        // precedes. In descending order, a time of 25 added to 30, 20, 10 passes 30 and goes in
        // before 20, at position 1.
        if (!Inserts(message, *it)) continue;
        FILETIME a = {}, b = {};
        SYSTEMTIME sa = {}, sb = {};
        message->GetDeliveryTime(&a, nullptr);
        (*it)->GetDeliveryTime(&b, nullptr);
        FileTimeToSystemTime(&a, &sa);
        FileTimeToSystemTime(&b, &sb);
        wchar_t subjectA[63], subjectB[63];
        CopyMailField(subjectA, 62, message->GetSubject(nullptr));
        CopyMailField(subjectB, 62, (*it)->GetSubject(nullptr));
        DebugTrace(
            L"MailQueryResult::AddAsyncMessage (%d, %d) %02d,%02d,%02d,%02d(%s)  %02d,%02d,%02d,%02d(%s)",
            position, int(messages_.size()), sa.wMonth, sa.wDay, sa.wHour, sa.wMinute, subjectA, sb.wMonth,
            sb.wDay, sb.wHour, sb.wMinute, subjectB);
        messages_.insert(it, message);
        return TRUE;
    }
    messages_.push_back(message);
    return TRUE;
}

// One pass over the waiting list for each wake. It answers S_OK in every case, since a failure
// code would end the worker's loop.
HRESULT MailQueryResult::OnTimerTT() {
    Lock lock(&lock_);
    DebugTrace(L"P2D MailQRes::OnTimerTT(%s, %d, %d)+", account_.name, int(messages_.size()),
               int(waiting_.size()));
    const size_t before = messages_.size();
    if (waiting_.empty()) return S_OK;
    std::list<MailMessage*> retry;
    bool lastUnread = false;
    while (!waiting_.empty()) {
        MailMessage* m = waiting_.front();
        waiting_.pop_front();
        if (worker_ && worker_->StopAsked()) {  // closing: the rest stays waiting
            // Moved over instead of dropped, so the record keeps an owner and its place in the
            // order.
            retry.push_back(m);
            continue;
        }
        int state = m->FetchDataFromStore(0);
        // A draft is taken even when its header is incomplete, because it may never become so.
        if (state == 1 || (m->GetFlags() & kMessageFlagUnsent)) {
            // Follows the last record accepted in this pass, not whether any of them is unread.
            lastUnread = (m->GetFlags() & kMessageFlagRead) == 0;
            if (!AddAsyncMessage(m)) {
                DebugTrace(L"P2D MailQRes::OnTimerTT::Delete+(%s)", account_.name);
                delete m;
                DebugTrace(L"P2D MailQRes::OnTimerTT::Delete-(%s)", account_.name);
            }
        } else if (state == 0) {
            // Not readable yet: the record waits for the next wake, which this pass does not ask
            // for.
            retry.push_back(m);
        } else {
            delete m;
        }
    }
    // The waiting list is empty at this point, so the swap puts the records to retry back in their
    // old order.
    waiting_.swap(retry);
    const size_t after = messages_.size();
    DebugTrace(L"P2D MailQRes::OnTimerTT-(%s,%d,%d,%d,%d, %d)", account_.name, int(after), int(before),
               int(waiting_.size()), lastUnread ? 1 : 0, int(waiting_.size()));
    // Released before the events, so that a listener waiting for another thread does not block one
    // that needs this lock.
    lock.Unlock();
    // Nothing removes records during the pass, so a larger count means that at least one was
    // added. One event covers them all.
    if (after > before) OnNewMailEvent(0);
    if (lastUnread) OnStatusEvent(0);
    return S_OK;
}

// ---- Store notifications -------------------------------------------------------------------------

HRESULT MailQueryResult::OnObjectCreated(ULONG idLength, LPENTRYID id, ULONG parentLength, LPENTRYID parent,
                                         ULONG) {
    OnMessageCreated(idLength, id, parentLength, parent);
    return 0;
}

HRESULT MailQueryResult::OnObjectDeleted(ULONG idLength, LPENTRYID id, ULONG) {
    OnMessageDeleted(idLength, id);
    return 0;
}

// Queues the message only if its parent is one of the query's folders. The header is not read here
// and the worker is not woken, so the record reaches the sorted list with the tick of a later
// Wake.
void MailQueryResult::OnMessageCreated(ULONG idLength, LPENTRYID id, ULONG parentLength, LPENTRYID parent) {
    Lock lock(&lock_);
    DebugTrace(L"P2D MailQRes::OnMessageCreated+(%s, %d)", account_.name, waitingCount_);
    for (const MessageID& folder : folders_) {
        if (!SameId(folder.GetLength(), folder.GetBytes(), parentLength,
                    reinterpret_cast<const BYTE*>(parent)))
            continue;
        auto* message = new (std::nothrow) MailMessage;
        if (message == nullptr) break;
        MessageID entry;
        entry.Init(idLength, reinterpret_cast<const BYTE*>(id));
        // Copies the entry id, empties the local one and takes a reference on the store of its
        // own.
        message->Init(entry, store_);
        AddWaiting(message);
    }
    lock.Unlock();
    DebugTrace(L"P2D MailQRes::OnMessageCreated-");
}

bool MailQueryResult::OnWaitingMessageDeleted(ULONG idLength, LPENTRYID id) {
    Lock lock(&lock_);
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        const MessageID& entry = (*it)->GetEntryId();
        if (!SameId(entry.GetLength(), entry.GetBytes(), idLength, reinterpret_cast<const BYTE*>(id)))
            continue;
        delete *it;
        waiting_.erase(it);
        DebugTrace(L"P2D MailQRes::OnWaitingMessageDeleted-(%d)", 1);
        // Returns at once, as the iterator is no longer valid after the erase.
        return true;
    }
    return false;
}

void MailQueryResult::OnMessageDeleted(ULONG idLength, LPENTRYID id) {
    DebugTrace(L"P2D MailQRes::OnMessageDeleted+(%s)", account_.name);
    bool removed = false;
    {
        Lock lock(&lock_);
        for (auto it = messages_.begin(); it != messages_.end(); ++it) {
            const MessageID& entry = (*it)->GetEntryId();
            if (!SameId(entry.GetLength(), entry.GetBytes(), idLength, reinterpret_cast<const BYTE*>(id)))
                continue;
            delete *it;
            messages_.erase(it);
            removed = true;
            break;
        }
    }
    // Called outside the block above and takes the lock itself. The message may still be waiting,
    // in which case the sorted list did not hold it.
    OnWaitingMessageDeleted(idLength, id);
    // Raised whether or not a record was found; `removed` serves only the trace.
    OnDeleteEvent(0);
    DebugTrace(L"P2D MailQRes::OnMessageDeleted-(%d)", removed ? 1 : 0);
}

// A waiting record is only reported, and its header is left to the next tick. A listed one is read
// again at once, but keeps its place even if its sort field has changed.
HRESULT MailQueryResult::OnObjectModified(ULONG idLength, LPENTRYID id, LPSPropTagArray, ULONG) {
    Lock lock(&lock_);
    bool waits = false;
    for (MailMessage* m : waiting_) {
        const MessageID& entry = m->GetEntryId();
        if (SameId(entry.GetLength(), entry.GetBytes(), idLength, reinterpret_cast<const BYTE*>(id))) {
            waits = true;
            break;
        }
    }
    bool readChanged = false, statusChanged = false;
    for (MailMessage* m : messages_) {
        const MessageID& entry = m->GetEntryId();
        if (!SameId(entry.GetLength(), entry.GetBytes(), idLength, reinterpret_cast<const BYTE*>(id)))
            continue;
        // The old values have to be saved first, because the forced fetch overwrites them.
        ULONG read = m->GetFlags() & kMessageFlagRead;
        ULONG status = m->GetStatus();
        m->FetchDataFromStore(1);
        readChanged = read != (m->GetFlags() & kMessageFlagRead);
        statusChanged = status != m->GetStatus();
        break;
    }
    lock.Unlock();
    // Kind 0 reports a change of the read flag and kind 1 a change of the status word; one
    // modification can raise both.
    if (readChanged) OnStatusEvent(0);
    if (statusChanged) OnStatusEvent(1);
    if (waits) OnWaitingEvent(0);
    return 0;
}

// Sorts a move by whether the old and the new parent belong to the query. Leaving it is handled as
// a deletion and entering it as a creation; the remaining moves go on to the id comparison below.
HRESULT MailQueryResult::OnObjectMoved(ULONG idLength, LPENTRYID id, ULONG parentLength, LPENTRYID parent,
                                       ULONG oldIdLength, LPENTRYID oldId, ULONG oldParentLength,
                                       LPENTRYID oldParent, ULONG) {
    DebugTrace(L"Notification received: message moved on the backend.");
    bool oldIn = false, newIn = false;
    {
        Lock lock(&lock_);
        for (const MessageID& folder : folders_) {
            if (!oldIn && SameId(folder.GetLength(), folder.GetBytes(), oldParentLength,
                                 reinterpret_cast<const BYTE*>(oldParent))) {
                oldIn = true;
                DebugTrace(L"Previous folder is part of selected query.");
            }
            if (!newIn && SameId(folder.GetLength(), folder.GetBytes(), parentLength,
                                 reinterpret_cast<const BYTE*>(parent))) {
                newIn = true;
                DebugTrace(L"New folder is part of selected query.");
            }
            // Both answers are known, so the remaining folders need no comparison.
            if (oldIn && newIn) break;
        }
    }
    if (oldIn && !newIn) {
        OnMessageDeleted(idLength, id);
        return 0;
    }
    if (newIn && !oldIn) {
        DebugTrace(L"Adding moved message to the query.");
        OnMessageCreated(idLength, id, parentLength, parent);
        // OnMessageCreated only queues the record, so the worker is woken here to fetch it.
        Wake();
        return 0;
    }
    if (SameId(idLength, reinterpret_cast<const BYTE*>(id), oldIdLength,
               reinterpret_cast<const BYTE*>(oldId))) {
        OnWaitingMessageDeleted(idLength, id);
        return 0;
    }
    Lock lock(&lock_);
    for (MailMessage* m : messages_) {
        const MessageID& entry = m->GetEntryId();
        if (!SameId(entry.GetLength(), entry.GetBytes(), oldIdLength, reinterpret_cast<const BYTE*>(oldId)))
            continue;
        MessageID moved;
        moved.Init(idLength, reinterpret_cast<const BYTE*>(id));
        // The record also gets a new 16-byte identity, so an id handed out before the move no
        // longer finds it, and its header is due to be read again.
        m->Init(moved, store_);
        OnStatusEvent(0);
        Wake();
        break;
    }
    return 0;
}

// ---- Record requests ---------------------------------------------------------------------------------

int MailQueryResult::GetMyEmailInfos(EmailInfo** infos, int* count) {
    Lock lock(&lock_);
    // Neither output is written for an empty list, so the caller has to set both beforehand.
    if (messages_.empty()) return 0;
    // Zeroed on allocation, so fields not filled below, and a body without text, read as empty.
    // The array belongs to the caller and needs delete[].
    auto* out = new (std::nothrow) EmailInfo[messages_.size()]();
    if (out == nullptr) {
        *count = 0;
        return 0;
    }
    int filled = 0;
    for (MailMessage* m : messages_) {
        EmailInfo& info = out[filled++];
        // This getter fetches the header if that is still due, and with it the status bits by
        // which GetBody chooses a body.
        m->GetDeliveryTime(&info.deliveryTime, nullptr);
        CopyMailField(info.senderName, 126, m->GetSenderName(nullptr));
        CopyMailField(info.subject, 62, m->GetSubject(nullptr));
        m->GetBody(info.body, 255);
        // This is the record's own identity, not its MAPI entry id; GetMyEmailInfo and
        // CallShowEmail look records up by it.
        std::memcpy(info.id, &m->GetMessageId(), 16);
    }
    *infos = out;
    *count = filled;
    return filled;
}

int MailQueryResult::GetEmailIndex(BYTE (**ids)[16], int* count) {
    Lock lock(&lock_);
    DebugTrace(L"P2D MailQueryResult::GetEmailIndex+(%s, %d)", account_.name, int(messages_.size()));
    if (messages_.empty()) return 0;
    auto* out = new (std::nothrow) BYTE[messages_.size()][16]();
    if (out == nullptr) {
        *count = 0;
        return 0;
    }
    int n = 0;
    // The ids come in list order and without any read from the store, which makes this far cheaper
    // than GetMyEmailInfos.
    for (MailMessage* m : messages_) std::memcpy(out[n++], &m->GetMessageId(), 16);
    *ids = out;
    *count = n;
    DebugTrace(L"P2D MailQueryResult::GetEmailIndex-");
    return n;
}

// The caller holds the lock, and id must point to 16 bytes. If nothing matches, the position is
// the number of records, one past the last valid index.
MailMessage* MailQueryResult::FindById(const BYTE* id, int* position) {
    int at = 0;
    for (MailMessage* m : messages_) {
        if (std::memcmp(&m->GetMessageId(), id, 16) == 0) {
            if (position) *position = at;
            return m;
        }
        ++at;
    }
    if (position) *position = at;
    return nullptr;
}

HRESULT MailQueryResult::GetMyEmailInfo(const BYTE* id, EmailInfo* info) {
    Lock lock(&lock_);
    MailMessage* m = FindById(id, nullptr);
    // An unknown id leaves the caller's structure as it was.
    if (m == nullptr) return 0;
    // Shared by the four getters below, so one request forces at most one extra read. If the
    // missing time uses it up, an empty subject is then taken as it is.
    int once = 1;
    m->GetDeliveryTime(&info->deliveryTime, &once);
    CopyMailField(info->senderName, 126, m->GetSenderName(&once));
    CopyMailField(info->subject, 62, m->GetSubject(&once));
    CopyMailField(info->senderAddress, 94, m->GetSenderAddress(&once));
    // The result tells only how the body read went; the header fields are filled in either case.
    HRESULT body = m->GetBody(info->body, 255);
    std::memcpy(info->id, &m->GetMessageId(), 16);
    return body;
}

int MailQueryResult::CallShowEmail(const BYTE* id) {
    Lock lock(&lock_);
    if (messages_.empty()) return 0;
    int position = 0;
    MailMessage* m = FindById(id, &position);
    if (m != nullptr) m->Display();
    // The position is returned even if nothing was displayed: with five records a hit gives 0 to 4
    // and an unknown id gives 5.
    return position;
}

// ---- MyMailQueryResult -------------------------------------------------------------------------

void MyMailQueryResult::OnNewMailEvent(DWORD kind) {
    // Without a listener the event is dropped. The context word is 0 here and in the three events
    // below.
    if (listener_ != nullptr) listener_->OnNewEmail(kind, 0);
}

void MyMailQueryResult::OnStatusEvent(DWORD kind) {
    if (listener_ != nullptr) listener_->OnEmailStatusChange(kind, 0);
}

void MyMailQueryResult::OnDeleteEvent(DWORD kind) {
    if (listener_ != nullptr) listener_->OnEmailDelete(kind, 0);
}

void MyMailQueryResult::OnWaitingEvent(DWORD kind) {
    if (listener_ != nullptr) listener_->OnWaitEmailStatusChange(kind, 0);
}
