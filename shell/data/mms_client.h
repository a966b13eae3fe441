// The MMS client's libraries, bound by name at run time: the shell links neither, and falls back
// to the platform's messaging calls wherever a library or one of its functions is missing. One
// process-wide binding, filled at start-up on the user-interface thread and only read afterwards
// (a forward may bind the transport again).
#pragma once

#include <windows.h>

#include "handset/mms_client.h"

// HKLM "\SOFTWARE\Qor\QorHome\SMSMMS" "IsArcMsgMgr": on for a non-zero DWORD; the key is made
// when it is missing.
bool ReadIsArcMsgMgr();

class MmsClientLibrary {
public:
    constexpr MmsClientLibrary() = default;
    virtual ~MmsClientLibrary();
    MmsClientLibrary(const MmsClientLibrary&) = delete;
    MmsClientLibrary& operator=(const MmsClientLibrary&) = delete;

    // False when already bound or when the library cannot be loaded.
    bool BindTransport();
    bool LoadMessageTool();
    bool CanForward() const { return forwardMsgWithUI_ != nullptr; }
    bool IsMessageToolLoaded() const { return messageTool_ != nullptr; }

    HRESULT ForwardMsgWithUI(BYTE* bytes, ULONG size);
    HRESULT LaunchPlayInboxMessage(BYTE* bytes, ULONG size);
    BOOL GetCustomFolderCount(DWORD* count);
    BOOL GetCustomFolderIDbyIndex(DWORD index, DWORD* id);

private:
    PFN_ForwardMsgWithUI forwardMsgWithUI_ = nullptr;
    HMODULE transport_ = nullptr;
    HMODULE messageTool_ = nullptr;  // stays loaded to the end of the process
    PFN_MMSSDK_GetInboxMsgType getInboxMsgType_ = nullptr;
    PFN_MMSSDK_UnwarpInboxMessage unwarpInboxMessage_ = nullptr;
    PFN_MMSSDK_LaunchPlayInboxMessage launchPlayInboxMessage_ = nullptr;
    PFN_MMSSDK_GetCustomFolderCount getCustomFolderCount_ = nullptr;
    PFN_MMSSDK_GetCustomFolderIDbyIndex getCustomFolderIDbyIndex_ = nullptr;
    PFN_MMSSDK_GetJunkMailFolderID getJunkMailFolderID_ = nullptr;
};

// The process's binding (constant-initialised, destroyed after the entry point returns).
MmsClientLibrary& GetMmsClientLibrary();
