// CSmsMmsPanelCache: the messaging tab's records, one CLogInfo per message of the SMS and MMS
// inboxes (and the MMS client's custom inboxes), newest first, each named by a GUID; and the
// tab's actions on a message (show, reply, forward, mark read, delete, compose) through the
// platform's messaging calls, the MMS client or the messaging program "tmail.exe". No lock of its
// own: the SMS manager calls it under its lock.
#pragma once

#include <windows.h>

#include <list>
#include <string>

#include "data/log_info.h"
#include "data/mapi_tree.h"

class MySmsManager;
class CmapiMessage;
struct SmsInfo;

class CSmsMmsPanelCache {
public:
    CSmsMmsPanelCache() = default;
    ~CSmsMmsPanelCache();
    CSmsMmsPanelCache(const CSmsMmsPanelCache&) = delete;
    CSmsMmsPanelCache& operator=(const CSmsMmsPanelCache&) = delete;

    bool Init(CmapiTree* tree, MySmsManager* owner);
    bool ReloadCategory(CmapiTree* tree, int type);
    bool ReloadFolder(CmapiCategory* category, int index);
    bool ReloadSMailFolder(CmapiCategory* category, int kind);

    bool AddMessage(CmapiMessage* message);
    bool RemoveMessage(const CEntryID* id);
    bool UpdateMessage(CmapiMessage* message, int* changed);
    bool FindMessage(const CEntryID& id);
    bool FindByGuid(const BYTE* id, CLogInfo* out);
    void SortByTime();
    void DumpMsg();
    int Count() const { return int(records_.size()); }

    int GetSmsInfos(SmsInfo** infos, int* count);
    int GetSmsInfoIndex(BYTE** ids, int* count);
    int GetSmsInfo(const BYTE* id, SmsInfo* info, CmapiTree* tree);

    HRESULT CallShowSms(const BYTE* id);
    HRESULT CallReplySms(const BYTE* id);
    HRESULT CallReplyMms(const BYTE* id);
    HRESULT SetReadStatus(const BYTE* id, int read);
    HRESULT DeleteMessage(const BYTE* id);
    HRESULT ForwordMessage(const BYTE* id);
    HRESULT NewMessage(int kind);

    static bool IsThreadingEnabled();
    static bool IsPhoneNumber(const wchar_t* text);
    // The reply's command line for "tmail.exe" (at most 126 characters, never cut inside a field).
    static std::wstring ReplyCommandLine(const wchar_t* phone, const wchar_t* name, const wchar_t* body);

private:
    void AddToCache(CmapiMessage* message);
    CLogInfo* LogInfoFactory(CmapiMessage* message);
    CLogInfo* FindRecord(const CEntryID& id);
    HRESULT ComposeSms(const wchar_t* recipient, const wchar_t* subject);
    HRESULT ComposeMms(const wchar_t* recipient, const wchar_t* subject);
    HRESULT Compose(const wchar_t* className, const wchar_t* accountName, const wchar_t* recipient,
                    const wchar_t* subject);
    HRESULT ForwardSms(const CLogInfo& record);
    int GetSignature(wchar_t* buffer, const CLogInfo& record, BOOL* forReplies);
    bool IsArcMsgMgr() const;

    CmapiTree* tree_ = nullptr;
    std::list<CLogInfo*> records_;
    MySmsManager* owner_ = nullptr;
};
