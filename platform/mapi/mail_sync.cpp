#include "handset/mail_sync.h"

#include <string>

#include "handset/errors.h"
#include "handset/handles.h"
#include "handset/kernel.h"

extern "C" HRESULT MailSyncMessages(LPCWSTR pszAccount, DWORD dwFlags) {
    constexpr DWORD kKnownFlags = MAILSYNC_ACCOUNT_IS_NAME | MAILSYNC_IN_BACKGROUND;
    if (pszAccount == nullptr || (dwFlags & ~kKnownFlags)) return E_INVALIDARG;
    std::wstring account(pszAccount);
    for (wchar_t c : account) {
        if (c == L'"' || c < 0x20 || c == 0x7F) return E_INVALIDARG;  // no argument of its own
    }
    std::wstring line = L"-sync \"" + account + L"\"";
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(L"\\Windows\\tmail.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        nullptr, &process))
        return E_FAIL;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return S_OK;
}
