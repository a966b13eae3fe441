// MySmsManager: the one way the messaging tab reaches SMS and MMS data. It starts the MAPI monitor
// and the object tree, fills its message cache from the SMS and MMS inboxes (and the MMS client's
// custom inboxes), keeps it current from the monitor's calls and posts WM_SMS_TOTALCOUNT_CHANGE to
// the tab's window on every change. Every operation but InitInstance, OnWindowMessage and
// CanForwardWithUI holds one lock, as does HandleMessage on the notification thread.
#pragma once

#include <windows.h>

#include "data/mapi_monitor.h"
#include "data/panel_cache.h"

// One message as the manager hands it to the tab; the caller zero-fills it before asking.
struct SmsInfo {
    FILETIME deliveryTime;
    wchar_t sender[64];  // the number of an SMS; an MMS's "name" <address>, or the address
    wchar_t text[256];
    BYTE read;
    BYTE id[16];  // the cache's GUID of the message
    BYTE isMms;   // 1 for an MMS, else as the caller set it
};

// Slots 4 to 8, 11 and 12 answer 1 when the work was done and 0 when it failed or the manager was
// not started.
class ISmsManager {
public:
    virtual BOOL InitInstance(HWND notifyWindow) = 0;
    virtual int GetSmsInfos(SmsInfo** infos, int* count) = 0;
    virtual int GetSmsInfoIndex(BYTE** ids, int* count) = 0;  // 16 bytes per message, newest first
    virtual int GetSmsInfo(const BYTE* id, SmsInfo* info) = 0;
    virtual int CallShowSms(const BYTE* id) = 0;
    virtual int CallReplySms(const BYTE* id) = 0;
    virtual int CallReplyMms(const BYTE* id) = 0;
    virtual int SetReadStatus(const BYTE* id, int read) = 0;
    virtual int DeleteMessage(const BYTE* id) = 0;
    virtual int OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual BOOL CanForwardWithUI() = 0;
    virtual int ForwordMessage(const BYTE* id) = 0;
    virtual int NewMessage(int kind) = 0;  // 0 an SMS, 1 an MMS

protected:
    ~ISmsManager() = default;
};

class MySmsManager : public MapiEventListener, public ISmsManager {
public:
    MySmsManager() = default;
    ~MySmsManager() override;
    MySmsManager(const MySmsManager&) = delete;
    MySmsManager& operator=(const MySmsManager&) = delete;

    void HandleMessage(ListenerArray* source, int where, int what, const CEntryID* id) override;

    BOOL InitInstance(HWND notifyWindow) override;
    int GetSmsInfos(SmsInfo** infos, int* count) override;
    int GetSmsInfoIndex(BYTE** ids, int* count) override;
    int GetSmsInfo(const BYTE* id, SmsInfo* info) override;
    int CallShowSms(const BYTE* id) override;
    int CallReplySms(const BYTE* id) override;
    int CallReplyMms(const BYTE* id) override;
    int SetReadStatus(const BYTE* id, int read) override;
    int DeleteMessage(const BYTE* id) override;
    int OnWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }
    BOOL CanForwardWithUI() override;
    int ForwordMessage(const BYTE* id) override;
    int NewMessage(int kind) override;

    bool IsArcMsgMgr() const { return arcMsgMgr_ != 0; }

private:
    void HandleDeleteMessage(const CEntryID* id);
    void HandleMessageStatusChanged(CmapiMessage* message);
    bool FindCacheMessage(CmapiMessage* message);
    void PostTotalCountChange();
    // One of the tab's actions under the lock, traced; 1 when its work succeeded.
    template <class Work>
    int Act(const wchar_t* name, bool traceResult, Work work);

    CmapiMonitor* monitor_ = nullptr;   // the global
    CmapiTree* tree_ = nullptr;         // the global
    CRITICAL_SECTION* lock_ = nullptr;  // made by InitInstance: the manager is started
    HWND window_ = nullptr;
    CSmsMmsPanelCache cache_;
    int arcMsgMgr_ = 0;
    bool comStarted_ = false;
};

// The messaging tab's interface of the process's manager.
ISmsManager* GetSmsManager();
// The manager itself (built before the entry point, not started).
MySmsManager& GlobalSmsManager();
