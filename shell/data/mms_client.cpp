/*
 * Binds functions of two MMS libraries by name at run time and passes calls on through the stored
 * pointers. Loading has to come first: a wrapper whose pointer is still null answers E_FAIL or 0
 * instead of calling. The transport is tried again when a forward finds it unloaded, while the
 * message tool is loaded only on request. The registry flag is read separately and takes no part
 * in the binding.
 */
#include "data/mms_client.h"

namespace {

// An export that is not found leaves null in the pointer, which is what the wrappers test.
template <class Function>
void Bind(HMODULE module, const wchar_t* name, Function* out) {
    *out = reinterpret_cast<Function>(GetProcAddress(module, name));
}

}  // namespace

bool ReadIsArcMsgMgr() {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Qor\\QorHome\\SMSMMS", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, value = 0, size = sizeof value;
    // Only a REG_DWORD counts, so a missing value or a string "1" reads as off.
    bool on = RegQueryValueExW(key, L"IsArcMsgMgr", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                  ERROR_SUCCESS &&
              type == REG_DWORD && value != 0;
    RegCloseKey(key);
    return on;
}

MmsClientLibrary::~MmsClientLibrary() {
    if (transport_ != nullptr) FreeLibrary(transport_);
    transport_ = nullptr;
}

// True tells that the library is loaded, not that the function was found; CanForward answers that.
// With the library loaded and the function missing, another call just repeats the lookup.
bool MmsClientLibrary::BindTransport() {
    if (transport_ != nullptr && forwardMsgWithUI_ != nullptr) return false;
    if (transport_ == nullptr) transport_ = LoadLibraryW(L"MMSTransport.dll");
    if (transport_ == nullptr) return false;
    Bind(transport_, L"ForwardMsgWithUI", &forwardMsgWithUI_);
    return true;
}

bool MmsClientLibrary::LoadMessageTool() {
    if (messageTool_ != nullptr) return false;
    messageTool_ = LoadLibraryW(L"MessageTool.Dll");
    if (messageTool_ == nullptr) return false;
    Bind(messageTool_, L"MMSSDK_GetInboxMsgType", &getInboxMsgType_);
    Bind(messageTool_, L"MMSSDK_UnwarpInboxMessage", &unwarpInboxMessage_);
    Bind(messageTool_, L"MMSSDK_LaunchPlayInboxMessage", &launchPlayInboxMessage_);
    Bind(messageTool_, L"MMSSDK_GetCustomFolderCount", &getCustomFolderCount_);
    Bind(messageTool_, L"MMSSDK_GetCustomFolderIDbyIndex", &getCustomFolderIDbyIndex_);
    Bind(messageTool_, L"MMSSDK_GetJunkMailFolderID", &getJunkMailFolderID_);
    return true;
}

HRESULT MmsClientLibrary::ForwardMsgWithUI(BYTE* bytes, ULONG size) {
    if (transport_ == nullptr) BindTransport();
    if (forwardMsgWithUI_ == nullptr) return E_FAIL;
    return forwardMsgWithUI_(bytes, size);
}

HRESULT MmsClientLibrary::LaunchPlayInboxMessage(BYTE* bytes, ULONG size) {
    if (launchPlayInboxMessage_ == nullptr) {
        OutputDebugStringW(L"MmsClientLibrary: the MMS client has no MMSSDK_LaunchPlayInboxMessage\n");
        return E_FAIL;
    }
    return launchPlayInboxMessage_(bytes, size);
}

BOOL MmsClientLibrary::GetCustomFolderCount(DWORD* count) {
    if (getCustomFolderCount_ == nullptr) {
        OutputDebugStringW(L"MmsClientLibrary: the MMS client has no MMSSDK_GetCustomFolderCount\n");
        return 0;
    }
    return getCustomFolderCount_(count);
}

BOOL MmsClientLibrary::GetCustomFolderIDbyIndex(DWORD index, DWORD* id) {
    if (getCustomFolderIDbyIndex_ == nullptr) {
        OutputDebugStringW(L"MmsClientLibrary: the MMS client has no MMSSDK_GetCustomFolderIDbyIndex\n");
        return 0;
    }
    return getCustomFolderIDbyIndex_(index, id);
}
