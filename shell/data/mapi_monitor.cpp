/*
 * Turns the notifications of one MAPI session into calls on registered listeners. Init starts
 * MAPI, logs on, registers the monitor as the session's sink and takes the folders' entry IDs from
 * the tree. After that OnNotify hands each notification to HandleOne, which copies its IDs and
 * picks a handler. The handlers compare the parent and old parent with the stored folder IDs and
 * call NotifyListeners when a rule fits. Two lists carry state between notifications and own their
 * entries: created_ holds messages reported created but not yet modified, customInboxes_ the
 * custom folders known so far.
 */
#include "data/mapi_monitor.h"

#include <new>

#include "data/mms_client.h"

namespace {

// The low ten bits, 0x3FF, cover the events from critical error (0x1) up to status object modified
// (0x200); the top bit adds extended events.
constexpr ULONG kEventMask = 0x800003FF;  // every event of the session
constexpr ULONG kCriticalError = 0x1;
constexpr ULONG kSearchComplete = 0x80;
constexpr ULONG kTableModified = 0x100;
constexpr ULONG kStatusObjectModified = 0x200;
constexpr ULONG kExtended = 0x80000000;

// Notifications may lack an ID; `out` then stays empty, and an empty ID equals nothing in Same.
void Copy(CEntryID* out, ULONG size, LPENTRYID bytes) {
    if (bytes != nullptr) out->SetID(size, reinterpret_cast<const BYTE*>(bytes));
}

// False when either side is empty, so a folder whose ID was never found matches no message.
bool Same(const CEntryID& a, const CEntryID& b) {
    return a.Equal(&b);
}

// Traces a handler's begin and end lines.
class HandlerTrace {
public:
    explicit HandlerTrace(const wchar_t* name) : name_(name) { Line(L"begin."); }
    ~HandlerTrace() { Line(L"end."); }

private:
    void Line(const wchar_t* what) {
        wchar_t text[128];
        StringCchPrintfW(text, 128, L"CmapiMonitor::%s %s", name_, what);
        MapiTrace(text);
    }
    const wchar_t* name_;
};

}  // namespace

// ---- ListenerArray -----------------------------------------------------------------------------

ListenerArray::ListenerArray() : slots_(new MapiEventListener*[kCapacity]()) {}

// Only the slot table is freed; the listeners belong to whoever added them.
ListenerArray::~ListenerArray() {
    delete[] slots_;
}

// The whole table is searched for the listener before an empty slot is used, so adding it twice
// still gives one call per event. False means that all five slots hold other listeners.
bool ListenerArray::AddListener(MapiEventListener* listener) {
    for (int i = 0; i < capacity_; ++i) {
        if (slots_[i] == listener) return true;
    }
    for (int i = 0; i < capacity_; ++i) {
        if (slots_[i] == nullptr) {
            slots_[i] = listener;
            return true;
        }
    }
    return false;
}

void ListenerArray::NotifyListeners(int where, int what, const CEntryID* id) {
    for (int i = 0; i < capacity_; ++i) {
        if (slots_[i] != nullptr) slots_[i]->HandleMessage(this, where, what, id);
    }
}

// ---- CmapiMonitor ------------------------------------------------------------------------------

CmapiMonitor* CmapiMonitor::GetCmapiMonitor() {
    CmapiMonitor& monitor = GlobalCmapiMonitor();
    if (!monitor.IsInitialized()) monitor.Init();
    return &monitor;
}

// Teardown runs in reverse of Init: the sink is withdrawn first, because it points at this object,
// then the session is logged off and released, and MAPI is shut down after its last user is gone.
CmapiMonitor::~CmapiMonitor() {
    OutputDebugStringW(L"P2D ~CmapiMonitor+\n");
    if (session_ != nullptr) {
        if (connection_ != 0) {
            OutputDebugStringW(L"P2D ~CmapiMonitor-Unadvise\n");
            session_->Unadvise(connection_);
            connection_ = 0;
        }
        session_->Logoff(0, 0, 0);
        session_->Release();
        session_ = nullptr;
    }
    if (initialized_) MAPIUninitialize();
    for (CEntryID* id : created_) delete id;
    created_.clear();
    for (CEntryID* id : customInboxes_) delete id;
    customInboxes_.clear();
    OutputDebugStringW(L"P2D ~CmapiMonitor-\n");
}

// Each step is skipped if its result is already held, so a retry neither logs on twice nor
// registers a second sink. initialized_ is set only at the very end, which makes GetCmapiMonitor
// call again after a failure at any step.
bool CmapiMonitor::Init() {
    if (FAILED(MAPIInitialize(nullptr))) {
        MapiTraceError(L"CmapiMonitor::Init: MAPIInitialize failed.");
        return false;
    }
    // A retry keeps what an earlier attempt got.
    if (session_ == nullptr &&
        (FAILED(MAPILogonEx(0, nullptr, nullptr, 0, &session_)) || session_ == nullptr)) {
        session_ = nullptr;
        MapiTraceError(L"CmapiMonitor::Init: MAPILogonEx failed.");
        return false;
    }
    if (connection_ == 0 && FAILED(session_->Advise(0, nullptr, kEventMask, sink_, &connection_))) {
        connection_ = 0;
        MapiTraceError(L"CmapiMonitor::Init: m_pSession->Advise failed.");
        return false;
    }
    if (!LoadFolderIDs()) return false;
    initialized_ = 1;
    return true;
}

// Reads the IDs from the shared tree, not from this monitor's session. A missing category or
// folder is no error: its ID stays empty and its rules never match.
bool CmapiMonitor::LoadFolderIDs() {
    CmapiTree* tree = CmapiTree::GetCmapiTree();
    // CmapiCategory::LoadChild adds the standard folders in the order of their kinds, so a kind
    // serves as a child index here.
    auto idOf = [](CmapiCategory* category, int index, CEntryID* out) {
        if (CmapiObject* folder = category->GetChild(index)) *out = folder->GetEntryID();
    };
    if (CmapiCategory* sms = tree->FindCategory(enMAPI_CATEGORY_SMS)) {
        idOf(sms, kFolderInbox, &smsInbox_);
        idOf(sms, kFolderOutbox, &smsOutbox_);
        idOf(sms, kFolderSentItems, &smsSent_);
        // The copies put in the list belong to the monitor from here on. The parent ID lets it
        // recognise custom folders that are created or deleted later.
        sms->CollectCustomFolders(&customInboxes_, &customParent_);
    }
    if (CmapiCategory* mms = tree->FindCategory(enMAPI_CATEGORY_MMS)) {
        idOf(mms, kFolderInbox, &mmsInbox_);
        idOf(mms, kFolderOutbox, &mmsOutbox_);
        idOf(mms, kFolderSentItems, &mmsSent_);
    }
    return true;
}

bool CmapiMonitor::IsCustomInboxFolder(const CEntryID& id) const {
    for (const CEntryID* folder : customInboxes_) {
        if (folder->Equal(&id)) return true;
    }
    return false;
}

HRESULT STDMETHODCALLTYPE CmapiMonitor::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (!IsEqualIID(iid, IID_IMAPIAdviseSink)) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = sink_;
    // The caller receives a counted reference, as COM requires, although the count does not govern
    // this object's lifetime.
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE CmapiMonitor::AddRef() {
    return ULONG(InterlockedIncrement(&references_));
}

ULONG STDMETHODCALLTYPE CmapiMonitor::Release() {
    return ULONG(InterlockedDecrement(&references_));  // the global is never freed by its count
}

ULONG STDMETHODCALLTYPE CmapiMonitor::OnNotify(ULONG count, LPNOTIFICATION notifications) {
    if (notifications == nullptr) {
        MapiTraceError(L"CmapiMonitor::OnNotify: null params.");
        return 0;
    }
    // One commit can carry several changes: each is followed, in order.
    for (ULONG i = 0; i < count; ++i) HandleOne(notifications[i]);
    return 0;
}

// Folder events only maintain the list of custom inboxes and never reach the listeners; message
// events go to the handlers below.
void CmapiMonitor::HandleOne(const NOTIFICATION& n) {
    const OBJECT_NOTIFICATION& o = n.info.obj;
    Ids ids;
    Copy(&ids.id, o.cbEntryID, o.lpEntryID);
    Copy(&ids.parent, o.cbParentID, o.lpParentID);
    // For other events oldParent stays empty and so matches no folder.
    if (n.ulEventType == fnevObjectMoved || n.ulEventType == fnevObjectModified)
        Copy(&ids.oldParent, o.cbOldParentID, o.lpOldParentID);
    if (o.ulObjType == MAPI_FOLDER) {
        // Custom inbox folders are followed only while the MMS client's library is loaded, the
        // same condition under which the tree loads them.
        if (!GetMmsClientLibrary().IsMessageToolLoaded()) return;
        if (n.ulEventType == fnevObjectCreated)
            HandleCreateInboxFolder(ids);
        else if (n.ulEventType == fnevObjectDeleted || n.ulEventType == fnevObjectMoved)
            HandleDeleteInboxFolder(ids);
        return;
    }
    if (o.ulObjType != MAPI_MESSAGE) return;
    switch (n.ulEventType) {
        case kCriticalError:
            MapiTrace(L"OnNotify: fnevCriticalError\n");
            break;
        // Listeners hear nothing here; an arrival is reported through the created and modified
        // events.
        case fnevNewMail: {
            MapiTrace(L"CmapiMonitor::HandleNewMail begin.");
            MapiTrace(L"CmapiMonitor::HandleNewMail end.");
            break;
        }
        case fnevObjectCreated:
            HandleObjectCreated(ids);
            break;
        case fnevObjectDeleted:
            HandleObjectDelete(ids);
            break;
        case fnevObjectModified:
            // The first modification after a creation counts as the arrival, later ones as status
            // changes. This call only looks; HandleNewMessageArrived takes the entry out.
            if (TakeCreated(ids.id, false))
                HandleNewMessageArrived(ids);
            else
                HandleMessageStatusChanged(ids);
            break;
        case fnevObjectMoved:
            HandleObjectMove(ids);
            break;
        case fnevObjectCopied:
            HandleObjectCopy(ids);
            break;
        case kSearchComplete:
            MapiTrace(L"OnNotify: fnevSearchComplete\n");
            break;
        case kTableModified:
            MapiTrace(L"OnNotify: fnevTableModified\n");
            break;
        case kStatusObjectModified:
            MapiTrace(L"OnNotify: fnevStatusObjectModified\n");
            break;
        case kExtended:
            MapiTrace(L"OnNotify: fnevExtended\n");
            break;
        default:
            break;
    }
}

bool CmapiMonitor::TakeCreated(const CEntryID& id, bool remove) {
    for (auto it = created_.begin(); it != created_.end(); ++it) {
        if ((*it)->Equal(&id)) {
            if (remove) {
                delete *it;
                created_.erase(it);
            }
            return true;
        }
    }
    return false;
}

// Creation alone tells the listeners nothing. The ID is copied because `ids` lives only as long as
// this notification.
void CmapiMonitor::HandleObjectCreated(const Ids& ids) {
    HandlerTrace trace(L"HandleObjectCreated");
    if (ids.id.GetID() == nullptr) return;
    if (auto* copy = new (std::nothrow) CEntryID(ids.id)) created_.push_back(copy);
}

// The parent is not checked, so listeners hear of deletions in any folder and must decide whether
// the message concerns them.
void CmapiMonitor::HandleObjectDelete(const Ids& ids) {
    HandlerTrace trace(L"HandleObjectDelete");
    if (ids.id.GetID() != nullptr) NotifyListeners(kWhereNone, kWhatRemoved, &ids.id);
}

void CmapiMonitor::HandleObjectCopy(const Ids& ids) {
    HandlerTrace trace(L"HandleObjectCopy");
    if (ids.id.GetID() != nullptr && Same(ids.parent, smsInbox_))
        NotifyListeners(kWhereCame, kWhatCopied, &ids.id);
}

// The entry is taken out before the folder is checked, so a message created elsewhere, such as a
// draft, is dropped from created_ without a call.
void CmapiMonitor::HandleNewMessageArrived(const Ids& ids) {
    HandlerTrace trace(L"HandleNewMessageArrived");
    TakeCreated(ids.id, true);
    if (Same(ids.parent, smsInbox_)) {
        MapiTrace(L"mapiMessageMgr::HandleNewMessageArrived: SMS_INBOX.");
        NotifyListeners(kWhereCame, kWhatArrived, &ids.id);
    } else if (Same(ids.parent, mmsInbox_)) {
        MapiTrace(L"mapiMessageMgr::HandleNewMessageArrived: MMS_INBOX.");
        NotifyListeners(kWhereCame, kWhatArrived, &ids.id);
    } else if (InCustom(ids.parent)) {
        NotifyListeners(kWhereCame, kWhatArrived, &ids.id);
    }
}

// The SMS inbox and the custom inboxes count as one area, and only crossing its border is
// reported. With custom folders, a move from the SMS inbox to a custom inbox gives no call, while
// one from a custom inbox to the sent items gives kWhereLeft with kWhatRemoved.
bool CmapiMonitor::FollowInboxes(const Ids& ids) {
    const CEntryID& p = ids.parent;
    const CEntryID& o = ids.oldParent;
    if (customInboxes_.empty()) {
        if (Same(o, smsInbox_) && !Same(p, smsInbox_)) {
            NotifyListeners(kWhereLeft, kWhatRemoved, &ids.id);
            return true;
        }
        if (Same(p, smsInbox_) && !Same(o, smsInbox_)) {
            NotifyListeners(kWhereCame, kWhatArrived, &ids.id);
            return true;
        }
        return false;
    }
    if (Same(o, smsInbox_) || InCustom(o)) {
        if (!Same(p, smsInbox_) && !InCustom(p)) NotifyListeners(kWhereLeft, kWhatRemoved, &ids.id);
    } else if (Same(p, smsInbox_) || InCustom(p)) {
        NotifyListeners(kWhereCame, kWhatArrived, &ids.id);
    }
    return true;
}

// A modification can also carry a change of folder, so the border rules run first and their result
// is not needed. A message that enters the SMS inbox this way gives two calls: kWhereCame with
// kWhatArrived, then kWhereNone with kWhatChanged.
void CmapiMonitor::HandleMessageStatusChanged(const Ids& ids) {
    HandlerTrace trace(L"HandleMessageStatusChanged");
    FollowInboxes(ids);
    const CEntryID& p = ids.parent;
    if (Same(p, smsInbox_) || Same(p, mmsInbox_)) NotifyListeners(kWhereNone, kWhatChanged, &ids.id);
    if (InCustom(p)) NotifyListeners(kWhereNone, kWhatChanged, &ids.id);
}

void CmapiMonitor::HandleObjectMove(const Ids& ids) {
    HandlerTrace trace(L"HandleObjectMove");
    if (FollowInboxes(ids)) return;
    // Without custom folders only: sending moves a message from an outbox to its sent items.
    const CEntryID& p = ids.parent;
    const CEntryID& o = ids.oldParent;
    // Left and arrived are combined here: the message left the outbox and arrived in the sent
    // items of the same kind.
    if ((Same(o, smsOutbox_) && Same(p, smsSent_)) || (Same(o, mmsOutbox_) && Same(p, mmsSent_)))
        NotifyListeners(kWhereLeft, kWhatArrived, &ids.id);
}

void CmapiMonitor::HandleCreateInboxFolder(const Ids& ids) {
    MapiTrace(L"CmapiMonitor::HandleCreateInboxFolder+.");
    // The InCustom test keeps a folder from being listed twice. The first entry in the list also
    // switches FollowInboxes to its rules for custom folders.
    if (Same(ids.parent, customParent_) && ids.id.GetID() != nullptr && !InCustom(ids.id)) {
        if (auto* copy = new (std::nothrow) CEntryID(ids.id)) customInboxes_.push_back(copy);
    }
    MapiTrace(L"CmapiMonitor::HandleCreateInboxFolder-.");
}

void CmapiMonitor::HandleDeleteInboxFolder(const Ids& ids) {
    MapiTrace(L"CmapiMonitor::HandleDeleteInboxFolder+.");
    if (Same(ids.parent, customParent_)) {
        for (auto it = customInboxes_.begin(); it != customInboxes_.end(); ++it) {
            if ((*it)->Equal(&ids.id)) {
                delete *it;
                customInboxes_.erase(it);
                // Erasing invalidates the iterator, so the loop must end here.
                break;
            }
        }
    }
    MapiTrace(L"CmapiMonitor::HandleDeleteInboxFolder-.");
}
