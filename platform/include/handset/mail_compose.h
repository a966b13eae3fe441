// CE MAPI's composer call: MailComposeMessage opens the messaging program's composer on a new
// message, as "\Windows\tmail.exe" takes it on its command line.
#pragma once

#include "handset/base.h"

// dwFlags
#define MCF_ACCOUNT_BY_NAME 0x00000001  // the mail and message managers' form of naming the account
#define MCF_ACCOUNT_IS_NAME 0x00000002
#define MCF_RUN_IN_BACKGROUND 0x00000004

typedef struct _MAILCOMPOSEFIELDS {
    DWORD cbSize;
    DWORD dwFlags;
    LPCWSTR pszTo;
    LPCWSTR pszCc;
    LPCWSTR pszBcc;
    LPCWSTR pszSubject;
    LPCWSTR pszBody;
    LPCWSTR* ppszAttachments;
    DWORD cAttachments;
    LPCWSTR pszAccount;  // with MCF_ACCOUNT_IS_NAME: "SMS", "MMS" or a mail account's name
    LPCWSTR pszMsgClass;
} MAILCOMPOSEFIELDS, *LPMAILCOMPOSEFIELDS;

extern "C" {
// S_OK once the composer was started; E_INVALIDARG for a record of another size or a flag not
// known; E_FAIL when the composer cannot be started.
HRESULT MailComposeMessage(MAILCOMPOSEFIELDS* pmcf);
}
