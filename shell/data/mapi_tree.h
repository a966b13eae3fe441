// The SMS and MMS side's view of CE MAPI: a tree of wrappers with the session at the root, one
// category per message store, the store's standard folders (inbox, drafts, sent items, outbox)
// under it and, loaded on demand, a folder's messages (CmapiMessage). Every node carries the
// entry id of what it wraps. The tree has no lock: the SMS manager uses it under its own.
#pragma once

#include <windows.h>

#include <list>

#include "handset/mapi.h"

// Trace lines of the SMS side: "[hh:mm:ss]: text" (errors with "[ERROR] " before the text) to the
// debug output; a text of 260 characters or more is dropped.
void MapiTrace(const wchar_t* text);
void MapiTraceError(const wchar_t* text);

class CEntryID {
public:
    CEntryID() = default;
    CEntryID(ULONG size, const BYTE* bytes);
    CEntryID(const CEntryID& other);
    CEntryID& operator=(const CEntryID& other);
    ~CEntryID();

    bool SetID(ULONG size, const BYTE* bytes);
    // Same size and bytes; false when the other holds none.
    bool Equal(const CEntryID* other) const;
    bool NotEqual(const CEntryID* other) const { return !Equal(other); }
    ULONG GetSize() const { return size_; }
    const BYTE* GetID() const { return id_; }
    LPENTRYID AsEntryId() const { return reinterpret_cast<LPENTRYID>(id_); }

private:
    ULONG size_ = 0;
    BYTE* id_ = nullptr;  // size + 4 bytes, zero-filled
};

class CmapiObject {
public:
    CmapiObject() = default;
    virtual ~CmapiObject();
    CmapiObject(const CmapiObject&) = delete;
    CmapiObject& operator=(const CmapiObject&) = delete;

    virtual int ChildCount() { return int(children_.size()); }
    virtual CmapiObject* GetChild(int index);
    virtual bool LoadChild(bool deep) { return true; }

    bool GetName(wchar_t* buffer, int capacity) const;
    const wchar_t* Name() const { return name_ ? name_ : L""; }
    bool SetObjectName(const wchar_t* name);
    bool AddChild(CmapiObject* child);
    void RemoveAllChildren(bool destroy, bool recursive);
    bool SetEntryID(ULONG size, const BYTE* bytes) { return entryId_.SetID(size, bytes); }
    const CEntryID& GetEntryID() const { return entryId_; }

private:
    CEntryID entryId_;
    std::list<CmapiObject*> children_;
    wchar_t* name_ = nullptr;
};

enum MapiCategoryType {
    enMAPI_CATEGORY_NONE = 0,
    enMAPI_CATEGORY_SMS = 1,
    enMAPI_CATEGORY_MMS = 2,
    enMAPI_CATEGORY_ACTIVESYNC = 3,
};

enum MapiFolderKind {
    kFolderInbox = 0,
    kFolderDrafts = 1,
    kFolderSentItems = 2,
    kFolderOutbox = 3,
    kFolderCustom = 5,
    kFolderNone = 6,
};

// The category names, each into a buffer of at least 260 characters; false for a null buffer.
namespace CmapiCategoryName {
bool GetSMSCategoryName(wchar_t* buffer);   // "ARCMSG" with the IsArcMsgMgr setting on, else "SMS"
bool GetMMSCategoryName(wchar_t* buffer);   // "MMS"
bool GetMMSCategoryName2(wchar_t* buffer);  // "Multimedia Messages"
bool GetActiveSyncCategoryName(wchar_t* buffer);
}  // namespace CmapiCategoryName

class CmapiRoot : public CmapiObject {
public:
    bool Init(IMAPISession* session);
    bool LoadChild(bool deep) override;
    IMAPISession* GetSession() const { return session_; }

protected:
    IMAPISession* session_ = nullptr;  // not owned
};

class CmapiFolder;

class CmapiCategory : public CmapiObject {
public:
    ~CmapiCategory() override;
    bool Init(IMsgStore* store);
    bool LoadChild(bool deep) override;
    int GetCategoryType() const;
    IMsgStore* GetStore() const { return store_; }
    // Copies of the MMS client's custom folder ids (only of the client's own store), and the
    // first one's parent when asked for; the number appended.
    int CollectCustomFolders(std::list<CEntryID*>* list, CEntryID* parent);
    // The folders of the kind, not copies.
    int CollectFolders(int kind, std::list<CmapiFolder*>* list);

private:
    bool IsClientStore() const;
    int LoadCustomFolders(bool deep);

    IMsgStore* store_ = nullptr;  // owned
};

class CmapiFolder : public CmapiObject {
public:
    ~CmapiFolder() override;
    bool Init(IMsgStore* store, int kind);
    // A custom folder by the store property that holds its entry id; true also when the folder
    // cannot be opened (it then has no id, name or contents).
    bool Init(IMsgStore* store, ULONG propertyTag, int kind);
    int GetChildCount();
    bool LoadChild(bool deep) override;
    bool GetParentID(CEntryID* out);
    // Deletes from the folder also when the SIM's copy could not be deleted, which is a failure.
    bool DeleteMessage(ULONG size, const BYTE* bytes, bool onSim);
    // The "use a signature" setting; the text after two line feeds into buffer.
    int GetSignature(wchar_t* buffer, int capacity, BOOL* forReplies);
    int GetKind() const { return kind_; }
    IMAPIFolder* GetFolder() const { return folder_; }

private:
    bool Prepare(IMsgStore* store, int kind);
    bool ReadName();
    bool DeleteSimMessage(ULONG size, const BYTE* bytes);

    IMsgStore* store_ = nullptr;     // the category's
    IMAPIFolder* folder_ = nullptr;  // owned
    int kind_ = kFolderNone;
};

class CmapiMessage;

class CmapiTree : public CmapiRoot {
public:
    ~CmapiTree() override;

    // The process's tree; the first call logs on and loads the stores and their folders (once:
    // a failed start leaves an empty tree).
    static CmapiTree* GetCmapiTree();

    bool Init();
    bool WasAttempted() const { return attempted_; }
    bool CreateCategory(CmapiObject* object);
    bool CreateFolder(CmapiObject* category);
    CmapiCategory* FindCategory(int type);
    CmapiFolder* GetFolder(int type, int index);
    bool CompareEntryID(const CEntryID& a, const CEntryID& b);
    bool SearchMessageObject(ULONG size, const BYTE* bytes, CmapiMessage* message);
    // The loaded folder that holds the message now, or null.
    CmapiFolder* FindFolderOfMessage(const CEntryID& message);

private:
    IMAPISession* ownSession_ = nullptr;
    bool attempted_ = false;
};

// The tree every caller shares (built before the entry point).
CmapiTree& GlobalCmapiTree();
