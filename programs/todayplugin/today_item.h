// The item's own messages on top of the Today screen's protocol.
#pragma once

#include <windows.h>

#include "handset/today.h"

namespace today {

constexpr UINT kShellProcessEnded = WM_USER;
constexpr UINT kGetState = WM_USER + 1;
constexpr UINT kQueryRefreshCache = WM_TODAYCUSTOM_QUERYREFRESHCACHE;
constexpr UINT kReceivedSelection = WM_TODAYCUSTOM_RECEIVEDSELECTION;
constexpr UINT kLostSelection = WM_TODAYCUSTOM_LOSTSELECTION;

}  // namespace today
