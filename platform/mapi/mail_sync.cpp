/*
 * Starts the messaging program with -sync and the account in double quotes, after refusing unknown
 * flags and characters that could end the quoted argument or are controls.
 */
#include "handset/mail_sync.h"

#include <string>

#include "mail_program.h"

extern "C" HRESULT MailSyncMessages(LPCWSTR pszAccount, DWORD dwFlags) {
    constexpr DWORD kKnownFlags = MAILSYNC_ACCOUNT_IS_NAME | MAILSYNC_IN_BACKGROUND;
    if (pszAccount == nullptr || (dwFlags & ~kKnownFlags)) return E_INVALIDARG;
    std::wstring account(pszAccount);
    for (wchar_t c : account) {
        if (c == L'"' || c < 0x20 || c == 0x7F) return E_INVALIDARG;  // no argument of its own
    }
    return hs::mapi::StartMessagingProgram(L"-sync \"" + account + L"\"");
}
