/*
 * Keeps one list of message records, filled from the SMS and MMS categories of the message tree,
 * and serves it to callers as flat arrays. Init has to run first, since it stores the tree that
 * loading, comparing and most actions depend on. Callers then name a message by the 16-byte GUID
 * of its record; an action looks the record up, takes its entry ID and goes back to the tree, the
 * MMS client or an external program. Reply and compose calls change course when the owner reports
 * the ArcMsg manager as active.
 */
#include "data/panel_cache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/trace.h"
#include "data/mapi_message.h"
#include "data/mms_client.h"
#include "data/reg_access.h"
#include "data/sms_manager.h"
#include "handset/mail_compose.h"

namespace {

constexpr wchar_t kClientUiKey[] = L"SOFTWARE\\ArcSoft\\ArcSoft MMS UA\\Config\\UI";
// Longest command line, in characters, that ReplyCommandLine accepts before it drops a part.
constexpr size_t kCommandLineLimit = 126;
constexpr DWORD kNewConsole = 0x10;

bool StartProgram(const wchar_t* program, const wchar_t* commandLine) {
    // CreateProcessW may write to its command line, so it gets a private, writable copy.
    std::wstring line(commandLine);
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, kNewConsole, nullptr, nullptr, nullptr,
                        &started))
        return false;
    // Closing the two handles does not end the program; it runs on, and true says only that it was
    // started.
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

// A text as one field of a command line: no quote (it would end the field) and no control
// character (it would split the line).
std::wstring CommandLineField(std::wstring_view text) {
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'"') continue;
        // A control character becomes a space instead of vanishing, so the words on either side
        // stay apart.
        out += (c < L' ' || c == 0x7F) ? L' ' : c;
    }
    return out;
}

// Takes null as an empty text and keeps at most the given number of characters.
std::wstring Cut(const wchar_t* text, size_t most) {
    std::wstring s(text ? text : L"");
    if (s.size() > most) s.resize(most);
    return s;
}

// The high halves are compared as signed numbers and decide first; the unsigned low halves count
// only when the high ones are equal.
bool Earlier(const FILETIME& a, const FILETIME& b) {
    if (LONG(a.dwHighDateTime) != LONG(b.dwHighDateTime))
        return LONG(a.dwHighDateTime) < LONG(b.dwHighDateTime);
    return a.dwLowDateTime < b.dwLowDateTime;
}

bool IsZero(const FILETIME& t) {
    return t.dwLowDateTime == 0 && t.dwHighDateTime == 0;
}

// Sets isMms but never clears it, so the caller must pass a zeroed structure. The copy limits of
// 62 and 254 characters leave room for the terminator in the fields of 64 and 256.
void Fill(const CLogInfo& record, SmsInfo* info) {
    info->deliveryTime = record.GetTime();
    StringCchCopyNW(info->sender, 64, record.Sender(), 62);
    StringCchCopyNW(info->text, 256, record.Text(), 254);
    info->read = record.IsRead() ? 1 : 0;
    std::memcpy(info->id, &record.GetGuid(), 16);
    if (record.GetLogType() == kLogMms) info->isMms = 1;
}

}  // namespace

// The cache owns its records; the tree and the owner are only borrowed.
CSmsMmsPanelCache::~CSmsMmsPanelCache() {
    for (CLogInfo* record : records_) delete record;
}

// ---- Loading -----------------------------------------------------------------------------------

bool CSmsMmsPanelCache::Init(CmapiTree* tree, MySmsManager* owner) {
    tree_ = tree;
    owner_ = owner;
    if (tree == nullptr) return false;
    // A category that fails to load is traced and skipped, so the other one is still tried and
    // Init succeeds. Only a null tree makes it fail.
    if (!ReloadCategory(tree, enMAPI_CATEGORY_SMS))
        DebugTrace(L"P2D SmsMmsPanelCache::Init::ReloadCategory(enMAPI_CATEGORY_SMS)=0");
    if (!ReloadCategory(tree, enMAPI_CATEGORY_MMS))
        DebugTrace(L"P2D SmsMmsPanelCache::Init::ReloadCategory(enMAPI_CATEGORY_MMS)=0");
    return true;
}

// The inbox is required, but the result of the custom folders is ignored because a category may
// have none. Both categories append to the same list, so the sort at the end of the second load
// merges them by time.
bool CSmsMmsPanelCache::ReloadCategory(CmapiTree* tree, int type) {
    CmapiCategory* category = tree ? tree->FindCategory(type) : nullptr;
    if (category == nullptr) return false;
    if (!ReloadFolder(category, kFolderInbox)) return false;
    ReloadSMailFolder(category, kFolderCustom);
    SortByTime();
    DumpMsg();
    return true;
}

bool CSmsMmsPanelCache::ReloadFolder(CmapiCategory* category, int index) {
    if (category == nullptr) {
        DebugTrace(L"P2D MessageTable::ReloadFolder: null params.");
        return false;
    }
    CmapiObject* folder = category->GetChild(index);
    if (folder == nullptr || !folder->LoadChild(false)) return false;
    DebugTrace(L"P2D SmsMmsPanelCache::ReloadFolder()+%d", folder->ChildCount());
    // Sent items are loaded and dropped again without entering the cache.
    if (index != kFolderSentItems) {
        for (int i = 0; i < folder->ChildCount(); ++i)
            AddToCache(static_cast<CmapiMessage*>(folder->GetChild(i)));
    }
    // The records have been filled by now, so the loaded message objects are no longer needed.
    folder->RemoveAllChildren(true, true);
    DebugTrace(L"P2D SmsMmsPanelCache::ReloadFolder()-");
    return true;
}

bool CSmsMmsPanelCache::ReloadSMailFolder(CmapiCategory* category, int kind) {
    if (category == nullptr) {
        DebugTrace(L"P2D MessageTable::ReloadFolder: null params.");
        return false;
    }
    std::list<CmapiFolder*> folders;
    if (category->CollectFolders(kind, &folders) == 0) return false;
    DebugTrace(L"CSmsMmsPanelCache::ReloadSMailFolder(%d, %d)", int(folders.size()), int(folders.size()));
    for (CmapiFolder* folder : folders) {
        // A custom folder that cannot be loaded is passed over, and the remaining ones still
        // count.
        if (!folder->LoadChild(false)) continue;
        for (int i = 0; i < folder->ChildCount(); ++i)
            AddToCache(static_cast<CmapiMessage*>(folder->GetChild(i)));
        folder->RemoveAllChildren(true, true);
    }
    return true;
}

void CSmsMmsPanelCache::AddToCache(CmapiMessage* message) {
    if (CLogInfo* record = LogInfoFactory(message)) records_.push_back(record);
}

// A failed conversion is only traced: the record is returned all the same. Null comes back only
// when memory runs out.
CLogInfo* CSmsMmsPanelCache::LogInfoFactory(CmapiMessage* message) {
    auto* record = new (std::nothrow) CLogInfo;
    if (record != nullptr && message != nullptr && !CActivityLogToolCat::MessageToLog(message, record))
        DebugTrace(L"P2D SmsMmsPanelCache::LogInfoFactory FAILSE");
    return record;
}

// ---- Records -----------------------------------------------------------------------------------

bool CSmsMmsPanelCache::AddMessage(CmapiMessage* message) {
    if (message == nullptr) return false;
    CLogInfo* record = LogInfoFactory(message);
    if (record == nullptr) return false;
    if (!CActivityLogToolCat::MessageToLog(message, record)) {
        delete record;
        return false;
    }
    // The new record goes to the end of the list, whatever its time; only a category reload sorts.
    records_.push_back(record);
    return true;
}

// Entry IDs are compared by the tree, so without a tree nothing is found. The pointer returned
// still belongs to the cache and is valid until the record is removed.
CLogInfo* CSmsMmsPanelCache::FindRecord(const CEntryID& id) {
    for (CLogInfo* record : records_) {
        if (tree_ != nullptr && tree_->CompareEntryID(record->GetEntryID(), id)) return record;
    }
    return nullptr;
}

bool CSmsMmsPanelCache::RemoveMessage(const CEntryID* id) {
    if (id == nullptr) return false;
    for (auto it = records_.begin(); it != records_.end(); ++it) {
        if (tree_ != nullptr && tree_->CompareEntryID((*it)->GetEntryID(), *id)) {
            // The record is freed before its list node goes, and the loop is left at once because
            // erasing invalidates the iterator. Only the first match is removed.
            delete *it;
            records_.erase(it);
            return true;
        }
    }
    return false;
}

// The record is refreshed in place and the list is not sorted again here. False means a null
// message, an unknown one or a failed refresh.
bool CSmsMmsPanelCache::UpdateMessage(CmapiMessage* message, int* changed) {
    if (message == nullptr) return false;
    CLogInfo* record = FindRecord(message->GetEntryID());
    return record != nullptr && record->Refresh(message, changed);
}

bool CSmsMmsPanelCache::FindMessage(const CEntryID& id) {
    return FindRecord(id) != nullptr;
}

// Hands out a copy, so what an action does to it leaves the cached record unchanged. A null out
// turns the call into a plain test for existence.
bool CSmsMmsPanelCache::FindByGuid(const BYTE* id, CLogInfo* out) {
    if (id == nullptr) return false;
    for (CLogInfo* record : records_) {
        if (std::memcmp(&record->GetGuid(), id, 16) == 0) {
            if (out != nullptr) *out = *record;
            return true;
        }
    }
    return false;
}

void CSmsMmsPanelCache::SortByTime() {
    // Newest first; records of equal times keep the order they were added in (a stable sort: an
    // exchange sort would swap them), a record without a time counts as the oldest.
    records_.sort([](const CLogInfo* a, const CLogInfo* b) {
        FILETIME ta = a->GetTime(), tb = b->GetTime();
        // The test asks whether a is newer than b. A zero time on the left is never newer, and a
        // real time always beats a zero one, so two records without a time count as equal, as the
        // sort's strict ordering requires.
        return !IsZero(ta) && (IsZero(tb) || Earlier(tb, ta));
    });
}

void CSmsMmsPanelCache::DumpMsg() {
    DebugTrace(L"P2D SmsMmsPanelCacheList::DumpMsg(%d)-", int(records_.size()));
}

// ---- Reading -----------------------------------------------------------------------------------

int CSmsMmsPanelCache::GetSmsInfos(SmsInfo** infos, int* count) {
    // The result is 0 on every path, so callers must go by the count. The array passes to the
    // caller, who has to release it with delete[]. An empty cache and a failed allocation both
    // give null and a count of 0.
    if (infos == nullptr || count == nullptr) return 0;
    *count = int(records_.size());
    *infos = records_.empty() ? nullptr : new (std::nothrow) SmsInfo[records_.size()]();
    if (*infos == nullptr) {
        *count = 0;
        return 0;
    }
    int at = 0;
    for (const CLogInfo* record : records_) Fill(*record, &(*infos)[at++]);
    return 0;
}

int CSmsMmsPanelCache::GetSmsInfoIndex(BYTE** ids, int* count) {
    DebugTrace(L"P2D SmsMmsPanelCacheList::GetSmsInfoIndex+");
    if (ids == nullptr || count == nullptr) return 0;
    *count = int(records_.size());
    *ids = records_.empty() ? nullptr : new (std::nothrow) BYTE[records_.size() * 16]();
    if (*ids == nullptr) {
        *count = 0;
        DebugTrace(L"P2D SmsMmsPanelCacheList::GetSmsInfoIndex-0");
        return 0;
    }
    int at = 0;
    // The IDs lie end to end in list order, the same order GetSmsInfos uses: the third record's ID
    // starts at byte 32.
    for (const CLogInfo* record : records_) std::memcpy(*ids + 16 * at++, &record->GetGuid(), 16);
    DebugTrace(L"P2D SmsMmsPanelCacheList::GetSmsInfoIndex-");
    return 0;
}

// Unlike the two list calls, this one answers 1 when the record was found and 0 otherwise.
int CSmsMmsPanelCache::GetSmsInfo(const BYTE* id, SmsInfo* info, CmapiTree* tree) {
    DebugTrace(L"SmsMmsPanelCacheList::GetSmsInfo+");
    if (id == nullptr || info == nullptr) return 0;
    CLogInfo* found = nullptr;
    // Works on the cached record itself, not on a FindByGuid copy, so that a type found out below
    // is kept.
    for (CLogInfo* record : records_) {
        if (std::memcmp(&record->GetGuid(), id, 16) == 0) {
            found = record;
            break;
        }
    }
    if (found == nullptr) {
        DebugTrace(L"SmsMmsPanelCacheList::GetSmsInfo-(%d, %x)", 0, 0);
        return 0;
    }
    Fill(*found, info);
    // A record of unknown type is settled on demand by opening its message. The answer is stored
    // in the record, so later calls skip the search and ForwordMessage can pick its route. If the
    // search fails, the type stays unknown and the call still returns 1.
    if (found->GetLogType() == kLogUnknown && tree != nullptr) {
        CmapiMessage message;
        int isMms = 0;
        const CEntryID& entry = found->GetEntryID();
        if (tree->SearchMessageObject(entry.GetSize(), entry.GetID(), &message) && message.IsMMS(&isMms)) {
            found->SetLogType(isMms ? kLogMms : kLogSms);
            if (isMms) info->isMms = 1;
        }
    }
    DebugTrace(L"SmsMmsPanelCacheList::GetSmsInfo-(%d, %x)", 1, unsigned(reinterpret_cast<uintptr_t>(found)));
    return 1;
}

// ---- Actions -----------------------------------------------------------------------------------

bool CSmsMmsPanelCache::IsArcMsgMgr() const {
    // Without an owner the ArcMsg manager counts as inactive.
    return owner_ != nullptr && owner_->IsArcMsgMgr();
}

HRESULT CSmsMmsPanelCache::CallShowSms(const BYTE* id) {
    DebugTrace(L"CSmsMmsPanelCache::CallShowSms+");
    CLogInfo record;
    if (!FindByGuid(id, &record)) return E_FAIL;
    // This copy keeps the ID's bytes alive until the call below returns.
    CEntryID entry = record.GetEntryID();
    BYTE* bytes = const_cast<BYTE*>(entry.GetID());
    HRESULT hr = GetMmsClientLibrary().IsMessageToolLoaded()
                     ? GetMmsClientLibrary().LaunchPlayInboxMessage(bytes, entry.GetSize())
                     : MailDisplayMessage(bytes, entry.GetSize());
    DebugTrace(L"CSmsMmsPanelCache::CallShowSms-(%x)", unsigned(hr));
    return hr;
}

// Builds the arguments for tmail.exe. A sender such as "Office" <+123> yields the display name
// between its first and last quote, so the recipient becomes Office <+123>; a sender without two
// quotes leaves the number alone.
std::wstring CSmsMmsPanelCache::ReplyCommandLine(const wchar_t* phone, const wchar_t* name,
                                                 const wchar_t* body) {
    std::wstring number = CommandLineField(Cut(phone, 94));
    std::wstring sender = Cut(name, 93);
    std::wstring display;
    size_t first = sender.find(L'"');
    size_t last = sender.rfind(L'"');
    bool named = first != std::wstring::npos && last > first;
    if (named) display = CommandLineField(std::wstring_view(sender).substr(first + 1, last - first - 1));
    // The body is the signature after the format's two line feeds.
    std::wstring signature(body ? body : L"");
    // Up to two leading line feeds are set aside, because CommandLineField would turn them into
    // spaces. Later ones do become spaces: two line feeds, "Bye", a line feed and "Office" end as
    // two line feeds and "Bye Office".
    std::wstring lead;
    while (!signature.empty() && signature[0] == L'\n' && lead.size() < 2) {
        lead += L'\n';
        signature.erase(0, 1);
    }
    signature = lead + CommandLineField(signature);
    auto line = [&](bool withName, bool withBody) {
        const std::wstring& text = withBody ? signature : std::wstring();
        return withName
                   ? L"-service \"SMS\" -to \"" + display + L" <" + number + L">\" -body \"" + text + L"\""
                   : L"-service \"SMS\" -to \"" + number + L"\" -body \"" + text + L"\"";
    };
    // Too long a line loses whole parts (the signature, then the name), never the end of a field.
    for (auto [withName, withBody] : {std::pair{true, true}, {true, false}, {false, true}, {false, false}}) {
        // The fixed text takes 33 characters with a name and 30 without. A name of 10 and a number
        // of 12 thus leave 126 - 33 - 22 = 71 for the signature. The last form always fits, as the
        // number was cut to 94 and 94 + 30 is 124; raising that cut above 96 would break this.
        if (withName && !named) continue;
        std::wstring candidate = line(withName, withBody);
        if (candidate.size() <= kCommandLineLimit) return candidate;
    }
    return line(false, false);
}

HRESULT CSmsMmsPanelCache::CallReplySms(const BYTE* id) {
    // The manager is started before the lookup and without the ID, so on this path an unknown
    // message does not fail.
    if (IsArcMsgMgr()) {
        DebugTrace(L"CSmsMmsPanelCache::CallReplySms+");
        bool started = StartProgram(L"ArcMsg.exe", L"-v");
        DebugTrace(L"CSmsMmsPanelCache::CallReplySms-(%d)", started ? 1 : 0);
        return started ? S_OK : E_FAIL;
    }
    CLogInfo record;
    if (!FindByGuid(id, &record)) return E_FAIL;
    // With threading on, a message that is not on the SIM and has a plain number is opened through
    // CallShowSms instead of a new reply window.
    if (IsThreadingEnabled() && !record.IsOnSim() && IsPhoneNumber(record.PhoneNumber()))
        return CallShowSms(id);
    wchar_t signature[256] = L"";
    BOOL forReplies = FALSE;
    std::wstring body;
    // The signature goes in only if it was read and is switched on for replies; otherwise the body
    // stays empty.
    if (GetSignature(signature, record, &forReplies) == 1 && forReplies == 1) body = signature;
    std::wstring line = ReplyCommandLine(record.PhoneNumber(), record.Sender(), body.c_str());
    DebugTrace(L"CSmsMmsPanelCache::CallReplySms+2");
    bool started = StartProgram(L"tmail.exe", line.c_str());
    DebugTrace(L"CSmsMmsPanelCache::CallReplySms-(%d)", started ? 1 : 0);
    return started ? S_OK : E_FAIL;
}

// The cached text becomes the subject after "RE: ". When the ArcMsg manager is active, ComposeMms
// uses neither the recipient nor the subject.
HRESULT CSmsMmsPanelCache::CallReplyMms(const BYTE* id) {
    CLogInfo record;
    if (!FindByGuid(id, &record)) return E_FAIL;
    std::wstring subject = std::wstring(L"RE: ") + record.Text();
    return ComposeMms(Cut(record.PhoneNumber(), 94).c_str(), subject.c_str());
}

HRESULT CSmsMmsPanelCache::SetReadStatus(const BYTE* id, int read) {
    CLogInfo record;
    if (!FindByGuid(id, &record) || tree_ == nullptr) return E_FAIL;
    CmapiMessage message;
    const CEntryID& entry = record.GetEntryID();
    // The state is read from the message in the store, not from the cached record, which this call
    // leaves as it is.
    if (!tree_->SearchMessageObject(entry.GetSize(), entry.GetID(), &message)) return E_FAIL;
    DebugTrace(L"P2D CSmsMmsPanelCache::SetReadStatus+(%d)", message.IsUnread() ? 1 : 0);
    if (!message.IsUnread()) return S_OK;  // a message once read stays read
    HRESULT hr = message.SetReadStatus(read);
    DebugTrace(L"P2D CSmsMmsPanelCache::SetReadStatus-(%x)", unsigned(hr));
    return hr;
}

// Deletes from the store only; the cached record stays until RemoveMessage is called for it.
HRESULT CSmsMmsPanelCache::DeleteMessage(const BYTE* id) {
    CLogInfo record;
    if (!FindByGuid(id, &record) || tree_ == nullptr) return E_FAIL;
    // Through the folder that holds it: the SMS inbox, the MMS inbox or a custom inbox.
    CmapiFolder* folder = tree_->FindFolderOfMessage(record.GetEntryID());
    if (folder == nullptr) return E_FAIL;
    const CEntryID& entry = record.GetEntryID();
    return folder->DeleteMessage(entry.GetSize(), entry.GetID(), record.IsOnSim()) ? S_OK : E_FAIL;
}

HRESULT CSmsMmsPanelCache::ForwordMessage(const BYTE* id) {
    CLogInfo record;
    // The SMS inbox must exist even when the message turns out to be an MMS.
    if (!FindByGuid(id, &record) || tree_ == nullptr ||
        tree_->GetFolder(enMAPI_CATEGORY_SMS, kFolderInbox) == nullptr)
        return E_FAIL;
    switch (record.GetLogType()) {
        case kLogMms: {
            CEntryID entry = record.GetEntryID();
            return GetMmsClientLibrary().ForwardMsgWithUI(const_cast<BYTE*>(entry.GetID()), entry.GetSize());
        }
        case kLogSms:
            return ForwardSms(record);
        default:
            return E_FAIL;  // not known as SMS or MMS: nothing was forwarded
    }
}

// Kind 0 opens an empty SMS and kind 1 an empty MMS; other values are refused.
HRESULT CSmsMmsPanelCache::NewMessage(int kind) {
    if (kind == 0) return ComposeSms(L"", L"");
    if (kind == 1) return ComposeMms(L"", L"");
    return E_FAIL;
}

HRESULT CSmsMmsPanelCache::Compose(const wchar_t* className, const wchar_t* accountName,
                                   const wchar_t* recipient, const wchar_t* subject) {
    wchar_t messageClass[63] = L"";
    wchar_t account[63] = L"";
    RegKeyAccess key;
    if (key.OpenOrCreate(HKEY_LOCAL_MACHINE, kClientUiKey, 1)) {
        // A value that cannot be read is reset to empty, so nothing left in the buffer by a failed
        // query is used.
        if (!key.QueryString(className, messageClass, 63)) messageClass[0] = L'\0';
        if (!key.QueryString(accountName, account, 63)) account[0] = L'\0';
    }
    key.Close();
    // One of the two names is enough to go on; only when both are empty is there nothing to tell
    // the mail client which service to use.
    if (messageClass[0] == L'\0' && account[0] == L'\0') return E_FAIL;
    MAILCOMPOSEFIELDS fields = {};
    fields.cbSize = sizeof fields;
    fields.dwFlags = MCF_ACCOUNT_BY_NAME;
    fields.pszTo = recipient;
    fields.pszSubject = subject;
    // The fields point into the local buffers and the caller's strings, which stay valid until the
    // compose call returns.
    fields.pszAccount = account;
    fields.pszMsgClass = messageClass;
    return MailComposeMessage(&fields);
}

HRESULT CSmsMmsPanelCache::ComposeSms(const wchar_t* recipient, const wchar_t* subject) {
    return Compose(L"SMSClassName", L"SMSAccountName", recipient, subject);
}

HRESULT CSmsMmsPanelCache::ComposeMms(const wchar_t* recipient, const wchar_t* subject) {
    if (IsArcMsgMgr()) return StartProgram(L"ArcMsg.exe", L"-c /MMS") ? S_OK : E_FAIL;
    return Compose(L"MMSClassName", L"MMSAccountName", recipient, subject);
}

HRESULT CSmsMmsPanelCache::ForwardSms(const CLogInfo& record) {
    if (IsArcMsgMgr()) return StartProgram(L"ArcMsg.exe", L"-c /SMS") ? S_OK : E_FAIL;
    InlineString text(L"");
    wchar_t signature[256] = L"";
    BOOL forReplies = FALSE;
    // The signature comes first, then two line feeds, then the original text. All of it travels as
    // the second argument of ComposeSms, and the recipient is left empty.
    if (GetSignature(signature, record, &forReplies) == 1 && forReplies == 1) {
        text.Assign(signature);
        text.Append(L"\n\n");
    }
    text.Append(record.Text());
    return ComposeSms(L"", text.c_str());
}

// The buffer must hold at least 256 characters, since 255 is passed on as the limit. The signature
// is always the SMS inbox's, whichever folder holds the message; the record only has to have an
// entry ID. The result is 0 without a tree, an ID or an inbox.
int CSmsMmsPanelCache::GetSignature(wchar_t* buffer, const CLogInfo& record, BOOL* forReplies) {
    if (tree_ == nullptr || record.GetEntryID().GetID() == nullptr) return 0;
    CmapiFolder* inbox = tree_->GetFolder(enMAPI_CATEGORY_SMS, kFolderInbox);
    return inbox ? inbox->GetSignature(buffer, 255, forReplies) : 0;
}

bool CSmsMmsPanelCache::IsThreadingEnabled() {
    RegKeyAccess key;
    DWORD disabled = 0;
    bool read = key.OpenOrCreate(HKEY_CURRENT_USER, L"\\Software\\Microsoft\\Inbox\\Settings\\OEM", 1) &&
                key.QueryDword(L"SMSInboxThreadingDisabled", &disabled);
    key.Close();
    // Threading counts as on unless a non-zero value was read, so a missing key or value leaves it
    // on.
    return !read || disabled == 0;
}

bool CSmsMmsPanelCache::IsPhoneNumber(const wchar_t* text) {
    if (text == nullptr) return false;
    size_t n = wcslen(text);
    // Accepts 1 to 31 characters. "+1(555)12-34" passes, while "555 1234" fails on its space and
    // "*100#" on its first character.
    if (n < 1 || n > 31) return false;
    return std::all_of(text, text + n, [](wchar_t c) {
        return (c >= L'0' && c <= L'9') || c == L'+' || c == L'(' || c == L')' || c == L'-';
    });
}
