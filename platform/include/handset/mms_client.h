// The MMS client's libraries as the shell finds them by name: "MMSTransport.dll" (forwarding with
// the client's own window) and "MessageTool.Dll" (showing a message, the client's custom inbox
// folders). A phone without the client has neither.
#pragma once

#include "handset/base.h"

extern "C" {
// "MMSTransport.dll": shows the client's forwarding window for the message.
typedef HRESULT (*PFN_ForwardMsgWithUI)(BYTE* pbEntryId, ULONG cbEntryId);

// "MessageTool.Dll".
typedef HRESULT (*PFN_MMSSDK_GetInboxMsgType)(BYTE* pbEntryId, ULONG cbEntryId, DWORD* pdwType);
typedef HRESULT (*PFN_MMSSDK_UnwarpInboxMessage)(BYTE* pbEntryId, ULONG cbEntryId);
// Shows (plays) the message.
typedef HRESULT (*PFN_MMSSDK_LaunchPlayInboxMessage)(BYTE* pbEntryId, ULONG cbEntryId);
// Non-zero on success.
typedef BOOL (*PFN_MMSSDK_GetCustomFolderCount)(DWORD* pdwCount);
// dwIndex from 1 to the count; *pdwId is the tag of the client store's property that holds the
// folder's entry id (0: no folder).
typedef BOOL (*PFN_MMSSDK_GetCustomFolderIDbyIndex)(DWORD dwIndex, DWORD* pdwId);
typedef BOOL (*PFN_MMSSDK_GetJunkMailFolderID)(DWORD* pdwId);
}
