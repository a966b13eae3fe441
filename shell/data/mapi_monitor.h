// CmapiMonitor: the SMS side's watch over the phone's message stores. It logs on with a session of
// its own, takes every notification of that session, knows the folders that matter (the SMS and
// MMS inboxes, outboxes and sent items, the MMS client's custom inbox folders) and turns each
// message notification into HandleMessage(source, where, what, entry id) calls on its listeners.
#pragma once

#include <windows.h>

#include <list>

#include "base/registry_notify_container.h"
#include "data/mapi_tree.h"
#include "data/no_op.h"
#include "handset/mapi.h"

// Where a message went (the first number of a listener call) and what happened to it.
enum MapiWhere { kWhereNone = 0, kWhereLeft = 1, kWhereCame = 2 };
enum MapiWhat { kWhatArrived = 0, kWhatChanged = 1, kWhatRemoved = 2, kWhatCopied = 3 };

class ListenerArray;

class MapiEventListener {
public:
    // `id` is valid for the call only.
    virtual void HandleMessage(ListenerArray* source, int where, int what, const CEntryID* id) = 0;
    virtual ~MapiEventListener() = default;
};

// Five listener slots; listeners are never taken out.
class ListenerArray {
public:
    static constexpr int kCapacity = 5;

    ListenerArray();
    ~ListenerArray();
    ListenerArray(const ListenerArray&) = delete;
    ListenerArray& operator=(const ListenerArray&) = delete;

    // True when the listener is in a slot already or was put into the first empty one.
    bool AddListener(MapiEventListener* listener);
    void NotifyListeners(int where, int what, const CEntryID* id);

private:
    MapiEventListener** slots_;
    int capacity_ = kCapacity;
};

class MapiEventSource : public CJRegistryNotifyListener,
                        public CJRegistryNotifyContainer,
                        public ListenerArray {
public:
    // Nothing is subscribed in the registry.
    void OnRegistryChange(HREGNOTIFY, const BYTE*, UINT) override { NoOp(); }
    virtual bool Init() = 0;
    bool IsInitialized() const { return initialized_ != 0; }

protected:
    int initialized_ = 0;
};

class CmapiMonitor : public MapiEventSource, public IMAPIAdviseSink {
public:
    CmapiMonitor() = default;
    ~CmapiMonitor() override;

    // The process's monitor; while it is not initialised every call tries Init again.
    static CmapiMonitor* GetCmapiMonitor();

    bool Init() override;
    bool IsCustomInboxFolder(const CEntryID& id) const;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    ULONG STDMETHODCALLTYPE OnNotify(ULONG count, LPNOTIFICATION notifications) override;

private:
    struct Ids {  // of one notification, copied
        CEntryID id, parent, oldParent;
    };

    bool LoadFolderIDs();
    void HandleOne(const NOTIFICATION& notification);
    void HandleObjectCreated(const Ids& ids);
    void HandleObjectDelete(const Ids& ids);
    void HandleObjectCopy(const Ids& ids);
    void HandleObjectMove(const Ids& ids);
    void HandleMessageStatusChanged(const Ids& ids);
    // The rules of a message that left or entered the SMS inbox or a custom inbox, shared by
    // moves and modifications; false when none applied (never with custom folders).
    bool FollowInboxes(const Ids& ids);
    void HandleNewMessageArrived(const Ids& ids);
    void HandleCreateInboxFolder(const Ids& ids);
    void HandleDeleteInboxFolder(const Ids& ids);
    // The message was reported created and is not yet seen modified; takes it out when asked.
    bool TakeCreated(const CEntryID& id, bool remove);
    bool InCustom(const CEntryID& id) const { return IsCustomInboxFolder(id); }

    IMAPIAdviseSink* sink_ = this;
    IMAPISession* session_ = nullptr;  // owned
    LONG references_ = 0;
    ULONG connection_ = 0;
    CEntryID smsInbox_, smsOutbox_, smsSent_, mmsInbox_, mmsOutbox_, mmsSent_;
    std::list<CEntryID*> created_;
    std::list<CEntryID*> customInboxes_;
    CEntryID customParent_;
};

// The monitor every caller shares (built before the entry point, not initialised).
CmapiMonitor& GlobalCmapiMonitor();
