#include "frame/messages.h"

// Registered at static construction, before the entry point, as every user of them expects.
UINT WM_EMAIL_ACCOUNTCOUNT_CHANGE = RegisterWindowMessageW(kEmailAccountCountChangeName);
UINT WM_EMAIL_UNREADCOUNT_CHANGE = RegisterWindowMessageW(kEmailUnreadCountChangeName);
UINT WM_EMAIL_TOTALCOUNT_CHANGE = RegisterWindowMessageW(kEmailTotalCountChangeName);
UINT WM_EMAIL_REFRESH = RegisterWindowMessageW(kEmailRefreshName);
UINT WM_SMS_TOTALCOUNT_CHANGE = RegisterWindowMessageW(kSmsTotalCountChangeName);
