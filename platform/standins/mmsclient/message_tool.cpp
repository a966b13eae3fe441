// "MessageTool.Dll" of the MMS client: showing a message ("play<TAB><entry id in hex>") and the
// client's custom inbox folders, each asked index recorded ("folder<TAB><index>") in
// <root>/standins/MessageTool.log. The folders are those that the client's settings list (HKLM
// "SOFTWARE\ArcSoft\ArcSoft MMS UA\Config\Folders": "Count", and "Folder1" on, each the tag of the
// client store's property that holds the folder's entry id).
#include <windows.h>

#include <string>
#include <type_traits>

#include "entry_id_text.h"
#include "handset/mms_client.h"
#include "standin_log.h"

namespace {

bool ReadFolderValue(const std::wstring& name, DWORD* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ArcSoft\\ArcSoft MMS UA\\Config\\Folders", 0, 0,
                      &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = sizeof(DWORD);
    bool read = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                    ERROR_SUCCESS &&
                type == REG_DWORD;
    RegCloseKey(key);
    return read;
}

}  // namespace

extern "C" {

HRESULT MMSSDK_GetInboxMsgType(BYTE* pbEntryId, ULONG cbEntryId, DWORD* pdwType) {
    if (pbEntryId == nullptr || cbEntryId == 0 || pdwType == nullptr) return E_INVALIDARG;
    *pdwType = 0;
    return S_OK;
}

HRESULT MMSSDK_UnwarpInboxMessage(BYTE* pbEntryId, ULONG cbEntryId) {
    return pbEntryId != nullptr && cbEntryId != 0 ? S_OK : E_INVALIDARG;
}

HRESULT MMSSDK_LaunchPlayInboxMessage(BYTE* pbEntryId, ULONG cbEntryId) {
    if (pbEntryId == nullptr || cbEntryId == 0) return E_INVALIDARG;
    standin::Record("MessageTool", "play\t" + standin::HexBytes(pbEntryId, cbEntryId));
    return S_OK;
}

BOOL MMSSDK_GetCustomFolderCount(DWORD* pdwCount) {
    return pdwCount != nullptr && ReadFolderValue(L"Count", pdwCount);
}

BOOL MMSSDK_GetCustomFolderIDbyIndex(DWORD dwIndex, DWORD* pdwId) {
    if (pdwId == nullptr) return FALSE;
    standin::Record("MessageTool", "folder\t" + std::to_string(dwIndex));
    *pdwId = 0;
    return ReadFolderValue(L"Folder" + std::to_wstring(dwIndex), pdwId);
}

BOOL MMSSDK_GetJunkMailFolderID(DWORD* pdwId) {
    if (pdwId == nullptr) return FALSE;
    *pdwId = 0;
    return FALSE;
}

}  // extern "C"

// The shell calls them through these types.
static_assert(std::is_same_v<decltype(&MMSSDK_GetInboxMsgType), PFN_MMSSDK_GetInboxMsgType>);
static_assert(std::is_same_v<decltype(&MMSSDK_UnwarpInboxMessage), PFN_MMSSDK_UnwarpInboxMessage>);
static_assert(std::is_same_v<decltype(&MMSSDK_LaunchPlayInboxMessage), PFN_MMSSDK_LaunchPlayInboxMessage>);
static_assert(std::is_same_v<decltype(&MMSSDK_GetCustomFolderCount), PFN_MMSSDK_GetCustomFolderCount>);
static_assert(
    std::is_same_v<decltype(&MMSSDK_GetCustomFolderIDbyIndex), PFN_MMSSDK_GetCustomFolderIDbyIndex>);
static_assert(std::is_same_v<decltype(&MMSSDK_GetJunkMailFolderID), PFN_MMSSDK_GetJunkMailFolderID>);
