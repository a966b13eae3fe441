/*
 * Builds and searches a tree of MAPI objects: the root's children are message stores, theirs are
 * folders, and a folder's are its messages. GetCmapiTree starts the shared tree once: it logs on,
 * opens every store and then each store's folders, while messages are read only when a folder's
 * LoadChild is called. Parents own their children and must destroy them before releasing the MAPI
 * object the children were opened from. Sessions and stores are passed down as plain pointers
 * without an added reference. Entry IDs are copied into CEntryID, so they outlive the MAPI buffers
 * they came from.
 */
#include "data/mapi_tree.h"

#include <cstring>
#include <new>

#include "data/mapi_message.h"
#include "data/mms_client.h"
#include "handset/modules.h"
#include "handset/sim.h"

namespace {

// Text of 260 characters or more is dropped, not cut. The longest line is then 12 characters of
// time, 8 of error prefix and 259 of text, 279 in all, which fits in 300, and the line end still
// fits in 304.
void WriteTrace(const wchar_t* prefix, const wchar_t* text) {
    if (text == nullptr || wcslen(text) >= 260) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t line[300];
    StringCchPrintfW(line, 300, L"[%02d:%02d:%02d]: %s%s", now.wHour, now.wMinute, now.wSecond, prefix, text);
    wchar_t out[304];
    StringCchPrintfW(out, 304, L"%s\r\n", line);
    OutputDebugStringW(out);
}

// Returns null both for null text and for a failed allocation; otherwise the caller owns the copy
// and frees it with delete[].
wchar_t* Copy(const wchar_t* text) {
    if (text == nullptr) return nullptr;
    size_t n = wcslen(text) + 1;
    auto* copy = new (std::nothrow) wchar_t[n];
    if (copy != nullptr) std::wmemcpy(copy, text, n);
    return copy;
}

// The size of the buffer is not passed in: callers must provide room for 260 characters.
bool CopyName(const wchar_t* name, wchar_t* buffer) {
    if (buffer == nullptr) {
        MapiTraceError(L"CmapiCategoryName: null buffer.");
        return false;
    }
    StringCchCopyW(buffer, 260, name);
    return true;
}

// Display name of the one store that can hold custom folders. It is also the SMS category's name
// when ReadIsArcMsgMgr says so.
constexpr wchar_t kClientStoreName[] = L"ARCMSG";

}  // namespace

void MapiTrace(const wchar_t* text) {
    WriteTrace(L"", text);
}

void MapiTraceError(const wchar_t* text) {
    WriteTrace(L"[ERROR] ", text);
}

// ---- CEntryID ----------------------------------------------------------------------------------

CEntryID::CEntryID(ULONG size, const BYTE* bytes) {
    SetID(size, bytes);
}

// An empty source is skipped, which leaves the copy empty without a trace line about null
// parameters.
CEntryID::CEntryID(const CEntryID& other) {
    if (other.id_ != nullptr) SetID(other.size_, other.id_);
}

// Assigning an empty ID keeps the old value instead of clearing it. The self test is needed
// because SetID frees the old bytes before it copies the new ones.
CEntryID& CEntryID::operator=(const CEntryID& other) {
    if (this != &other && other.id_ != nullptr) SetID(other.size_, other.id_);
    return *this;
}

CEntryID::~CEntryID() {
    delete[] id_;
}

// Null bytes leave the present ID as it was. Otherwise the old buffer goes first, so `bytes` must
// not point into it. After a failed allocation size_ already has the new value but id_ is null,
// which Equal treats as an empty ID.
bool CEntryID::SetID(ULONG size, const BYTE* bytes) {
    if (bytes == nullptr) {
        MapiTrace(L"CEntryID::SetID: null params.");
        return false;
    }
    size_ = size;
    delete[] id_;
    // Four zero bytes follow the ID. They are not counted in size_, so comparisons ignore them.
    id_ = new (std::nothrow) BYTE[size_t(size) + 4]();
    if (id_ == nullptr) {
        MapiTraceError(L"CEntryID::SetID: allocation failed.");
        return false;
    }
    std::memcpy(id_, bytes, size);
    return true;
}

// Compares byte for byte, and two empty IDs are not equal. CmapiTree::CompareEntryID asks MAPI
// instead, which can also match two different IDs of one object.
bool CEntryID::Equal(const CEntryID* other) const {
    if (other == nullptr) {
        MapiTraceError(L"CEntryID::Equal: null params.");
        return false;
    }
    return size_ == other->size_ && other->id_ != nullptr && id_ != nullptr &&
           std::memcmp(id_, other->id_, size_) == 0;
}

// ---- CmapiObject -------------------------------------------------------------------------------

CmapiObject::~CmapiObject() {
    RemoveAllChildren(true, true);
    delete[] name_;
}

// Walks the list from its start, so the cost grows with the index. The child stays owned by this
// object.
CmapiObject* CmapiObject::GetChild(int index) {
    if (index < 0 || index >= ChildCount()) {
        MapiTraceError(L"CmapiObject::GetChild: invalid params.");
        return nullptr;
    }
    auto it = children_.begin();
    std::advance(it, index);
    return *it;
}

// An object without a name gives an empty string and false. A name longer than the buffer is cut
// and still gives true.
bool CmapiObject::GetName(wchar_t* buffer, int capacity) const {
    if (buffer == nullptr) {
        MapiTraceError(L"CmapiObject::GetName: null param.");
        return false;
    }
    if (name_ == nullptr) {
        if (capacity > 0) buffer[0] = L'\0';
        return false;
    }
    StringCchCopyW(buffer, size_t(capacity), name_);
    return true;
}

// The old name is freed before the new one is copied, so `name` must not be this object's own
// name. If the copy fails, the object is left without a name.
bool CmapiObject::SetObjectName(const wchar_t* name) {
    if (name == nullptr) {
        MapiTraceError(L"CmapiObject::SetObjectName: null param.");
        return false;
    }
    delete[] name_;
    name_ = Copy(name);
    if (name_ == nullptr) {
        MapiTraceError(L"CmapiObject::SetObjectName: new null.");
        return false;
    }
    return true;
}

// The child passes into this object's ownership and must come from new, because RemoveAllChildren
// deletes it.
bool CmapiObject::AddChild(CmapiObject* child) {
    if (child == nullptr) {
        MapiTraceError(L"CmapiObject::AddChild: null params.");
        return false;
    }
    children_.push_back(child);
    return true;
}

// Each child leaves the list before it is deleted, so the list never holds a dangling pointer.
// Without `destroy` the pointers are merely dropped and `recursive` has no effect.
void CmapiObject::RemoveAllChildren(bool destroy, bool recursive) {
    while (!children_.empty()) {
        CmapiObject* child = children_.front();
        children_.pop_front();
        if (destroy) {
            if (recursive) child->RemoveAllChildren(true, true);
            delete child;
        }
    }
}

// ---- Category names ----------------------------------------------------------------------------

namespace CmapiCategoryName {

// Only one of the two names is valid at a time, so GetCategoryType recognises a store named SMS
// only while the flag is off.
bool GetSMSCategoryName(wchar_t* buffer) {
    return CopyName(ReadIsArcMsgMgr() ? kClientStoreName : L"SMS", buffer);
}

bool GetMMSCategoryName(wchar_t* buffer) {
    return CopyName(L"MMS", buffer);
}

// A second name for the same category: GetCategoryType accepts either one as MMS.
bool GetMMSCategoryName2(wchar_t* buffer) {
    return CopyName(L"Multimedia Messages", buffer);
}

bool GetActiveSyncCategoryName(wchar_t* buffer) {
    return CopyName(L"ActiveSync", buffer);
}

}  // namespace CmapiCategoryName

// ---- CmapiRoot ---------------------------------------------------------------------------------

bool CmapiRoot::Init(IMAPISession* session) {
    if (session == nullptr) {
        MapiTraceError(L"CmapiRoot::Init: null params.");
        return false;
    }
    // No reference is added; the owner must keep the session alive for as long as the root uses
    // it.
    session_ = session;
    return true;
}

// Opens the stores one table row at a time. A store that fails to open ends the load with false,
// and the categories added before it stay. A failed or empty query simply ends the loop and counts
// as the end of the table.
bool CmapiRoot::LoadChild(bool deep) {
    RemoveAllChildren(true, true);
    if (session_ == nullptr) {
        MapiTraceError(L"CmapiRoot::LoadChild: m_pSession- == null.");
        return false;
    }
    IMAPITable* table = nullptr;
    if (FAILED(session_->GetMsgStoresTable(0, &table)) || table == nullptr) {
        MapiTraceError(L"CmapiRoot::LoadChild: m_pSession->GetMsgStoresTable failed.");
        return false;
    }
    // With the entry ID as the only column, it is what lpProps[0] of each row holds.
    SizedSPropTagArray(1, columns) = {1, {PR_ENTRYID}};
    if (FAILED(table->SetColumns(reinterpret_cast<LPSPropTagArray>(&columns), 0))) {
        MapiTraceError(L"CmapiRoot::LoadChild: pTable->SetColumns failed.");
        table->Release();
        return false;
    }
    bool ok = true;
    for (;;) {
        LPSRowSet rows = nullptr;
        if (FAILED(table->QueryRows(1, 0, &rows)) || rows == nullptr || rows->cRows == 0) {
            FreeProws(rows);
            break;
        }
        const SPropValue& id = rows->aRow[0].lpProps[0];
        IMsgStore* store = nullptr;
        if (FAILED(session_->OpenMsgStore(0, id.Value.bin.cb, reinterpret_cast<LPENTRYID>(id.Value.bin.lpb),
                                          nullptr, 0, &store)) ||
            store == nullptr) {
            MapiTraceError(L"CmapiRoot::LoadChild: m_pSession->OpenMsgStore failed.");
            FreeProws(rows);
            ok = false;
            break;
        }
        // The category takes over the store's reference and releases it in its destructor. It
        // joins the tree even if its name could not be read.
        auto* category = new CmapiCategory;
        category->Init(store);
        AddChild(category);
        if (deep) category->LoadChild(true);
        FreeProws(rows);
    }
    table->Release();
    return ok;
}

// ---- CmapiCategory -----------------------------------------------------------------------------

CmapiCategory::~CmapiCategory() {
    RemoveAllChildren(true, true);  // the folders use the store
    if (store_ != nullptr) store_->Release();
}

// The store belongs to the category as soon as it is stored here, even when reading its name then
// fails.
bool CmapiCategory::Init(IMsgStore* store) {
    if (store == nullptr) {
        MapiTraceError(L"CmapiCategory::Init: null param");
        return false;
    }
    store_ = store;
    SizedSPropTagArray(1, tags) = {1, {PR_DISPLAY_NAME}};
    ULONG count = 0;
    LPSPropValue name = nullptr;
    if (FAILED(store_->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), MAPI_UNICODE, &count, &name))) {
        MapiTraceError(L"CmapiCategory::Init: m_pMsgStore->GetProp failed.");
        return false;
    }
    // GetProps can succeed although a property is missing; the returned tag then carries an error
    // type, so the tag must be checked before the value is used.
    if (count == 1 && name[0].ulPropTag == PR_DISPLAY_NAME && name[0].Value.lpszW != nullptr)
        SetObjectName(name[0].Value.lpszW);
    MAPIFreeBuffer(name);
    return true;
}

// Adds the standard folders in the order of their kinds, and callers rely on that order to find
// one by index. The first folder that fails ends the load with false, leaving those already added.
bool CmapiCategory::LoadChild(bool deep) {
    RemoveAllChildren(true, true);
    for (int kind = kFolderInbox; kind <= kFolderOutbox; ++kind) {
        auto* folder = new (std::nothrow) CmapiFolder;
        if (folder == nullptr) {
            MapiTraceError(L"CmapiCategory::LoadChild: memory allocation failed.");
            return false;
        }
        if (!folder->Init(store_, kind)) {
            MapiTraceError(L"CmapiCategory::LoadChild: pFolder->Init(m_pMsgStore, i) failed.");
            delete folder;
            return false;
        }
        if (!AddChild(folder)) return false;
        if (deep) folder->LoadChild(true);
    }
    // Custom folders come after the standard ones, so the indexes of the standard folders do not
    // shift.
    if (GetMmsClientLibrary().IsMessageToolLoaded()) LoadCustomFolders(deep);
    return true;
}

bool CmapiCategory::IsClientStore() const {
    wchar_t name[128];
    StringCchCopyW(name, 128, Name());
    return wcscmp(name, kClientStoreName) == 0;
}

// Returns the number the client reports, not the number loaded: with three reported and one
// without a tag, two folders are added and the result is 3.
int CmapiCategory::LoadCustomFolders(bool deep) {
    if (!IsClientStore()) return 0;
    MmsClientLibrary& client = GetMmsClientLibrary();
    DWORD count = 0;
    if (!client.GetCustomFolderCount(&count) || count == 0) return int(count);
    // The client numbers its folders from 1.
    for (DWORD index = 1; index <= count; ++index) {
        DWORD tag = 0;
        if (!client.GetCustomFolderIDbyIndex(index, &tag) || tag == 0) continue;
        auto* folder = new (std::nothrow) CmapiFolder;
        if (folder == nullptr) break;
        // The client's value is a property tag of the store, and the property holds the folder's
        // entry ID.
        if (!folder->Init(store_, ULONG(tag), kFolderCustom)) {
            delete folder;
            MapiTraceError(L"CmapiCategory::LoadChild: pFolder->Init(m_pMsgStore, i) failed.");
            break;
        }
        if (!AddChild(folder)) break;
        if (deep) folder->LoadChild(true);
    }
    return int(count);
}

// The caller owns the copies and must delete them. The parent is taken from the first custom
// folder only, which presumes that they all lie under the same one.
int CmapiCategory::CollectCustomFolders(std::list<CEntryID*>* list, CEntryID* parent) {
    if (list == nullptr || !IsClientStore()) return 0;
    int appended = 0;
    for (int i = 0; i < ChildCount(); ++i) {
        auto* folder = static_cast<CmapiFolder*>(GetChild(i));
        if (folder->GetKind() != kFolderCustom) continue;
        auto* copy = new (std::nothrow) CEntryID(folder->GetEntryID());
        if (copy == nullptr) break;
        list->push_back(copy);
        if (appended++ == 0 && parent != nullptr) folder->GetParentID(parent);
    }
    return appended;
}

// Unlike CollectCustomFolders this hands out the folders themselves. They stay owned by the
// category and are gone after its next LoadChild.
int CmapiCategory::CollectFolders(int kind, std::list<CmapiFolder*>* list) {
    if (list == nullptr) return 0;
    int appended = 0;
    for (int i = 0; i < ChildCount(); ++i) {
        auto* folder = static_cast<CmapiFolder*>(GetChild(i));
        if (folder->GetKind() != kind) continue;
        list->push_back(folder);
        ++appended;
    }
    return appended;
}

// The type is not stored but worked out from the display name on each call, so a store with any
// other name is enMAPI_CATEGORY_NONE.
int CmapiCategory::GetCategoryType() const {
    wchar_t name[260];
    if (CmapiCategoryName::GetSMSCategoryName(name) && wcscmp(Name(), name) == 0) return enMAPI_CATEGORY_SMS;
    if ((CmapiCategoryName::GetMMSCategoryName(name) && wcscmp(Name(), name) == 0) ||
        (CmapiCategoryName::GetMMSCategoryName2(name) && wcscmp(Name(), name) == 0))
        return enMAPI_CATEGORY_MMS;
    if (CmapiCategoryName::GetActiveSyncCategoryName(name) && wcscmp(Name(), name) == 0)
        return enMAPI_CATEGORY_ACTIVESYNC;
    return enMAPI_CATEGORY_NONE;
}

// ---- CmapiFolder -------------------------------------------------------------------------------

CmapiFolder::~CmapiFolder() {
    // The messages were opened through folder_, so they go before it is released.
    RemoveAllChildren(true, true);
    if (folder_ != nullptr) folder_->Release();
}

// Finds a standard folder in two steps: the store's property for this kind gives an entry ID, and
// the store opens that ID. For kFolderOutbox, for example, the property is PR_IPM_OUTBOX_ENTRYID.
// The order of kTags must therefore follow the folder kinds.
bool CmapiFolder::Init(IMsgStore* store, int kind) {
    if (!Prepare(store, kind)) return false;
    static constexpr ULONG kTags[] = {PR_CE_IPM_INBOX_ENTRYID, PR_CE_IPM_DRAFTS_ENTRYID,
                                      PR_IPM_SENTMAIL_ENTRYID, PR_IPM_OUTBOX_ENTRYID};
    // The kind is used as an index into kTags below, so it must be checked first.
    if (kind < kFolderInbox || kind > kFolderOutbox) {
        MapiTraceError(L"CmapiFolder::GetPropArray: invalid params.");
        return false;
    }
    SizedSPropTagArray(1, tags) = {1, {kTags[kind]}};
    ULONG count = 0;
    LPSPropValue id = nullptr;
    HRESULT hr = store_->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &id);
    ULONG type = 0;
    // The order of the tests matters: `id` may be read only once the call has succeeded and
    // returned one value.
    if (FAILED(hr) || count != 1 || id[0].ulPropTag != kTags[kind] ||
        FAILED(store_->OpenEntry(id[0].Value.bin.cb, reinterpret_cast<LPENTRYID>(id[0].Value.bin.lpb),
                                 nullptr, 0, &type, reinterpret_cast<LPUNKNOWN*>(&folder_)))) {
        MapiTraceError(L"CmapiFolder::Init: m_pMsgStore->OpenEntry failed");
        folder_ = nullptr;
        MAPIFreeBuffer(id);
        return false;
    }
    SetEntryID(id[0].Value.bin.cb, id[0].Value.bin.lpb);
    MAPIFreeBuffer(id);
    if (!ReadName()) {
        MapiTraceError(L"CmapiFolder::Init: m_pMAPIFolder->GetProps failed.");
        return false;
    }
    return true;
}

// Releases a folder from an earlier Init, so that Init may be called again. The store is borrowed
// and must outlive this folder.
bool CmapiFolder::Prepare(IMsgStore* store, int kind) {
    if (store == nullptr) {
        MapiTraceError(L"CmapiFolder::Init: null params.");
        return false;
    }
    kind_ = kind;
    store_ = store;
    if (folder_ != nullptr) {
        folder_->Release();
        folder_ = nullptr;
    }
    return true;
}

// True means that the properties could be read; a folder without a display name also gives true
// and keeps the name it had.
bool CmapiFolder::ReadName() {
    SizedSPropTagArray(1, names) = {1, {PR_DISPLAY_NAME}};
    ULONG count = 0;
    LPSPropValue name = nullptr;
    if (FAILED(folder_->GetProps(reinterpret_cast<LPSPropTagArray>(&names), MAPI_UNICODE, &count, &name)))
        return false;
    if (count == 1 && name[0].ulPropTag == PR_DISPLAY_NAME && name[0].Value.lpszW != nullptr)
        SetObjectName(name[0].Value.lpszW);
    MAPIFreeBuffer(name);
    return true;
}

// Opens a folder whose entry ID lies in a property chosen by the caller. Unlike the other Init it
// returns true even if the folder could not be opened; folder_ is then null and methods such as
// LoadChild refuse to work.
bool CmapiFolder::Init(IMsgStore* store, ULONG propertyTag, int kind) {
    if (!Prepare(store, kind)) return false;
    SizedSPropTagArray(1, tags) = {1, {propertyTag}};
    ULONG count = 0;
    LPSPropValue id = nullptr;
    if (FAILED(store_->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &id))) return false;
    ULONG type = 0;
    // The tag comes from outside, so its type is checked too: Value.bin is meaningful only for a
    // binary property.
    if (count == 1 && id[0].ulPropTag == propertyTag && PROP_TYPE(propertyTag) == PT_BINARY &&
        SUCCEEDED(store_->OpenEntry(id[0].Value.bin.cb, reinterpret_cast<LPENTRYID>(id[0].Value.bin.lpb),
                                    nullptr, MAPI_MODIFY, &type, reinterpret_cast<LPUNKNOWN*>(&folder_))) &&
        folder_ != nullptr) {
        SetEntryID(id[0].Value.bin.cb, id[0].Value.bin.lpb);
        ReadName();
    } else {
        folder_ = nullptr;
    }
    MAPIFreeBuffer(id);
    return true;
}

// Asks MAPI for the present number of messages in the folder. ChildCount gives only those loaded
// into the tree, which may be none.
int CmapiFolder::GetChildCount() {
    if (folder_ == nullptr) {
        MapiTraceError(L"CmapiFolder::GetChildCount: Init do not being called.");
        return 0;
    }
    IMAPITable* table = nullptr;
    if (FAILED(folder_->GetContentsTable(0, &table)) || table == nullptr) {
        MapiTraceError(L"CmapiFolder::GetChildCount: m_pMAPIFolder->GetContentsTable failed.");
        return 0;
    }
    ULONG count = 0;
    HRESULT hr = table->GetRowCount(0, &count);
    table->Release();
    if (FAILED(hr)) {
        MapiTraceError(L"CmapiFolder::GetChildCount: pFoldertable->GetRowCount failed.");
        return 0;
    }
    return int(count);
}

// Messages have no children to load, so the depth argument is not used. Earlier message objects
// are deleted first, and pointers to them become invalid.
bool CmapiFolder::LoadChild(bool) {
    RemoveAllChildren(true, true);
    if (folder_ == nullptr) {
        MapiTraceError(L"CmapiFolder::LoadChild: Init do not being called.");
        return false;
    }
    IMAPITable* table = nullptr;
    if (FAILED(folder_->GetContentsTable(0, &table)) || table == nullptr) {
        MapiTraceError(L"CmapiFolder::LoadChild: m_pMAPIFolder->GetContentsTable failed.");
        return false;
    }
    // The count is fixed before reading, so messages that arrive meanwhile cannot prolong the
    // loop. If rows run out sooner, the loop ends early.
    int wanted = GetChildCount();
    SizedSPropTagArray(1, columns) = {1, {PR_ENTRYID}};
    table->SetColumns(reinterpret_cast<LPSPropTagArray>(&columns), 0);
    int taken = 0;
    while (taken < wanted) {
        LPSRowSet rows = nullptr;
        if (FAILED(table->QueryRows(1, 0, &rows)) || rows == nullptr || rows->cRows == 0) {
            FreeProws(rows);
            break;
        }
        const SPropValue& id = rows->aRow[0].lpProps[0];
        // The message is added whatever its Init returned, so one that cannot be read still has
        // its place among the children.
        auto* message = new CmapiMessage;
        message->Init(folder_, id.Value.bin.cb, id.Value.bin.lpb);
        AddChild(message);
        FreeProws(rows);
        ++taken;
    }
    wchar_t line[64];
    StringCchPrintfW(line, 64, L"CmapiFolder::LoadChild(%d)\n", taken);
    OutputDebugStringW(line);
    table->Release();
    return true;
}

// True does not promise a parent: if the property is missing, `out` keeps its earlier value.
bool CmapiFolder::GetParentID(CEntryID* out) {
    if (folder_ == nullptr || out == nullptr) return false;
    SizedSPropTagArray(1, tags) = {1, {PR_PARENT_ENTRYID}};
    ULONG count = 0;
    LPSPropValue id = nullptr;
    if (FAILED(folder_->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &id))) return false;
    if (count == 1 && id[0].ulPropTag == PR_PARENT_ENTRYID)
        out->SetID(id[0].Value.bin.cb, id[0].Value.bin.lpb);
    MAPIFreeBuffer(id);
    return true;
}

// Opens the folder's copy of the message to read its slot number, then deletes that slot on the
// SIM. True needs both a successful deletion and a successful close.
bool CmapiFolder::DeleteSimMessage(ULONG size, const BYTE* bytes) {
    if (folder_ == nullptr) return false;
    // The SIM manager of the cellular core library, by ordinal: initialise, delete a message,
    // close.
    static HMODULE cellcore = LoadLibraryW(L"cellcore.dll");
    if (cellcore == nullptr) return false;
    auto initialize =
        reinterpret_cast<decltype(&SimInitialize)>(GetProcAddress(cellcore, MAKEINTRESOURCE(1)));
    auto remove =
        reinterpret_cast<decltype(&SimDeleteMessage)>(GetProcAddress(cellcore, MAKEINTRESOURCE(16)));
    auto close = reinterpret_cast<decltype(&SimDeinitialize)>(GetProcAddress(cellcore, MAKEINTRESOURCE(2)));
    HSIM sim = nullptr;
    if (initialize == nullptr || remove == nullptr || close == nullptr ||
        FAILED(initialize(0, nullptr, 0, &sim)) || sim == nullptr)
        return false;
    bool ok = false;
    ULONG type = 0;
    IMessage* message = nullptr;
    if (SUCCEEDED(folder_->OpenEntry(size, reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(bytes)), nullptr, 0,
                                     &type, reinterpret_cast<LPUNKNOWN*>(&message))) &&
        message != nullptr) {
        SizedSPropTagArray(1, tags) = {1, {0x825C0003}};  // the message's slot on the SIM
        ULONG count = 0;
        LPSPropValue slot = nullptr;
        if (SUCCEEDED(message->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &slot)) &&
            count == 1 && slot[0].ulPropTag == 0x825C0003)
            ok = SUCCEEDED(remove(sim, SIM_SMSSTORAGE_SIM, DWORD(slot[0].Value.ul)));
        MAPIFreeBuffer(slot);
        message->Release();
    }
    // close must stand first: with `ok` in front, a failed deletion would skip it and leave the
    // SIM handle open.
    return SUCCEEDED(close(sim)) && ok;
}

// The SIM must come first because DeleteSimMessage reads the slot number from the folder's copy.
// If the SIM deletion fails and the folder's succeeds, the result is false although the message is
// gone from the folder.
bool CmapiFolder::DeleteMessage(ULONG size, const BYTE* bytes, bool onSim) {
    // The SIM's copy goes first; the folder's goes whatever became of it, but a copy left on the
    // SIM is a failure.
    bool simDeleted = !onSim || (bytes != nullptr && DeleteSimMessage(size, bytes));
    if (folder_ == nullptr || bytes == nullptr) {
        OutputDebugStringW(L"CmapiFolder::DeleteMessage-0\n");
        return false;
    }
    SBinary entry = {size, const_cast<BYTE*>(bytes)};
    ENTRYLIST list = {1, &entry};
    // Compared with S_OK on purpose strict terms: MAPI reports a partly completed deletion with a
    // success code, which SUCCEEDED would accept.
    if (folder_->DeleteMessages(&list, 0, nullptr, 0) == S_OK) {
        OutputDebugStringW(L"CmapiFolder::DeleteMessage-1\n");
        return simDeleted;
    }
    OutputDebugStringW(L"CmapiFolder::DeleteMessage-0\n");
    return false;
}

// Returns the first property, the flag for using the signature, and 0 on failure. The text is
// written even when that flag is 0, so callers must look at the result. It is cut to the capacity:
// "Regards" needs 10 characters with its two line breaks and the terminator, and a capacity of 6
// leaves the breaks and "Reg". Without a text the buffer is not touched.
int CmapiFolder::GetSignature(wchar_t* buffer, int capacity, BOOL* forReplies) {
    if (store_ == nullptr || buffer == nullptr || capacity < 1) return 0;
    SizedSPropTagArray(3, tags) = {3, {0x811A000B, 0x811B000B, 0x8119001F}};
    ULONG count = 0;
    LPSPropValue values = nullptr;
    if (FAILED(store_->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), MAPI_UNICODE, &count, &values)) ||
        count < 3) {
        MAPIFreeBuffer(values);
        return 0;
    }
    // Each value is used only if its tag came back unchanged, since a missing property returns an
    // error in its place.
    int use = values[0].ulPropTag == 0x811A000B ? values[0].Value.b : 0;
    if (values[1].ulPropTag == 0x811B000B && forReplies != nullptr) *forReplies = values[1].Value.b;
    if (values[2].ulPropTag == 0x8119001F && values[2].Value.lpszW != nullptr)
        StringCchPrintfW(buffer, size_t(capacity), L"\n\n%s", values[2].Value.lpszW);
    MAPIFreeBuffer(values);
    return use;
}

// ---- CmapiTree ---------------------------------------------------------------------------------

CmapiTree::~CmapiTree() {
    // The stores were opened through the session, so the whole tree goes before the session is
    // released and MAPI is shut down.
    RemoveAllChildren(true, true);
    if (ownSession_ != nullptr) {
        ownSession_->Release();
        MAPIUninitialize();
    }
}

// Init is tried only once here, whether or not it succeeds. After a failure callers still get the
// tree, possibly without categories, and must expect FindCategory to return null.
CmapiTree* CmapiTree::GetCmapiTree() {
    CmapiTree& tree = GlobalCmapiTree();
    if (!tree.attempted_) tree.Init();
    return &tree;
}

bool CmapiTree::Init() {
    attempted_ = true;
    if (ownSession_ != nullptr) return true;
    if (FAILED(MAPIInitialize(nullptr))) {
        MapiTraceError(L"CmapiTree::Init: MAPIInitialize failed.");
        return false;
    }
    if (FAILED(MAPILogonEx(0, nullptr, nullptr, 0, &ownSession_)) || ownSession_ == nullptr) {
        MapiTraceError(L"CmapiTree::Init: MAPILogonEx failed.");
        ownSession_ = nullptr;
        return false;
    }
    // Gives the base class the session that its LoadChild and CompareEntryID use; ownSession_
    // remains the owner.
    CmapiRoot::Init(ownSession_);
    return CreateCategory(this);
}

// Loads two levels: the object's LoadChild creates the categories, and CreateFolder fills each
// with its folders. Passing false keeps the messages out. The first failure stops the work, and
// what was loaded by then stays.
bool CmapiTree::CreateCategory(CmapiObject* object) {
    if (object == nullptr) {
        MapiTraceError(L"CmapiTree::CreateCategory: null params.");
        return false;
    }
    if (!object->LoadChild(false)) return false;
    for (int i = 0; i < object->ChildCount(); ++i) {
        if (!CreateFolder(object->GetChild(i))) return false;
    }
    return true;
}

bool CmapiTree::CreateFolder(CmapiObject* category) {
    if (category == nullptr) {
        MapiTraceError(L"CmapiTree::CreateFolder: null params.");
        return false;
    }
    return category->LoadChild(false);
}

// The first match wins if several stores have the same type.
CmapiCategory* CmapiTree::FindCategory(int type) {
    for (int i = 0; i < ChildCount(); ++i) {
        auto* category = static_cast<CmapiCategory*>(GetChild(i));
        if (category->GetCategoryType() == type) return category;
    }
    return nullptr;
}

// For a standard folder the index is its kind; higher indexes reach the custom folders. Null if
// the category or the index does not exist.
CmapiFolder* CmapiTree::GetFolder(int type, int index) {
    CmapiCategory* category = FindCategory(type);
    return category ? static_cast<CmapiFolder*>(category->GetChild(index)) : nullptr;
}

// Lets MAPI decide, because one object may have entry IDs that differ in their bytes. A failed
// comparison counts as not the same.
bool CmapiTree::CompareEntryID(const CEntryID& a, const CEntryID& b) {
    if (session_ == nullptr) return false;
    ULONG same = 0;
    if (FAILED(session_->CompareEntryIDs(a.GetSize(), a.AsEntryId(), b.GetSize(), b.AsEntryId(), 0, &same))) {
        MapiTraceError(L"CmapiTree::CompareEntryID: m_pSession->CompareEntryIDs failed.");
        return false;
    }
    return same != 0;
}

// Fills a message object that the caller provides and keeps; it is not added to the tree.
bool CmapiTree::SearchMessageObject(ULONG size, const BYTE* bytes, CmapiMessage* message) {
    if (size == 0 || bytes == nullptr || message == nullptr) {
        OutputDebugStringW(L"P2D CSmsMmsPanelCache::SearchMessageObject-0\n");
        MapiTraceError(L"CmapiMonitor::SearchMessageObject: null params.");
        return false;
    }
    return message->Init(ownSession_, size, bytes);
}

// Opens the message to learn its parent's entry ID, then looks for that folder among those already
// loaded. The result belongs to the tree, and it is null if the message lies in a folder the tree
// does not hold.
CmapiFolder* CmapiTree::FindFolderOfMessage(const CEntryID& message) {
    if (ownSession_ == nullptr || message.GetID() == nullptr) return nullptr;
    ULONG type = 0;
    IMessage* opened = nullptr;
    if (FAILED(ownSession_->OpenEntry(message.GetSize(), message.AsEntryId(), nullptr, 0, &type,
                                      reinterpret_cast<LPUNKNOWN*>(&opened))) ||
        opened == nullptr)
        return nullptr;
    SizedSPropTagArray(1, tags) = {1, {PR_PARENT_ENTRYID}};
    ULONG count = 0;
    LPSPropValue value = nullptr;
    CEntryID parent;
    if (SUCCEEDED(opened->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &value)) &&
        count == 1 && value[0].ulPropTag == PR_PARENT_ENTRYID)
        parent.SetID(value[0].Value.bin.cb, value[0].Value.bin.lpb);
    // The parent's ID has been copied by now, so the buffer and the message can go before the
    // search.
    MAPIFreeBuffer(value);
    opened->Release();
    if (parent.GetID() == nullptr) return nullptr;
    for (int c = 0; c < ChildCount(); ++c) {
        CmapiObject* category = GetChild(c);
        for (int f = 0; f < category->ChildCount(); ++f) {
            auto* folder = static_cast<CmapiFolder*>(category->GetChild(f));
            // Folders that were never opened have no entry ID and are passed over before MAPI is
            // asked.
            if (folder->GetEntryID().GetID() != nullptr && CompareEntryID(folder->GetEntryID(), parent))
                return folder;
        }
    }
    return nullptr;
}
