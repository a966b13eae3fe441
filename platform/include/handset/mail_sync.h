// CE MAPI's synchronisation call: MailSyncMessages asks the messaging program "\Windows\tmail.exe"
// to synchronise an account, as the program takes it on its command line.
#pragma once

#include "handset/base.h"

// dwFlags
#define MAILSYNC_ACCOUNT_IS_NAME 0x00000001
#define MAILSYNC_IN_BACKGROUND 0x00000008

extern "C" {
// S_OK once the program was started with "-sync" and the account's name in quotes; E_INVALIDARG
// for no account, a flag not known or a name holding a quote or a control character; E_FAIL when
// the program cannot be started.
HRESULT MailSyncMessages(LPCWSTR pszAccount, DWORD dwFlags);
}
