// The mail side's view of the MMS client: HKLM "\SOFTWARE\Qor\QorHome\SMSMMS" "IsArcMsgMgr" turns
// it on, and its message tool library, loaded once, then hides the client's store from the mail
// accounts.
#include <atomic>

#include "data/mail_account_db.h"

namespace {
std::atomic<HMODULE> g_messageTool{nullptr};
}  // namespace

bool MailMmsClientEnabled() {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Qor\\QorHome\\SMSMMS", 0, nullptr, 0, 0, nullptr,
                        &key, &disposition) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, value = 0, size = sizeof(value);
    bool on = RegQueryValueExW(key, L"IsArcMsgMgr", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                  ERROR_SUCCESS &&
              type == REG_DWORD && value != 0;
    RegCloseKey(key);
    return on;
}

void MailLoadMmsClient() {
    if (g_messageTool.load() != nullptr) return;
    HMODULE module = LoadLibraryW(L"MessageTool.Dll");
    HMODULE none = nullptr;
    if (module != nullptr && !g_messageTool.compare_exchange_strong(none, module)) FreeLibrary(module);
}

bool MailMmsClientLoaded() {
    return g_messageTool.load() != nullptr;
}
