// The notification bubbles shown on the handset (handset/notification_bubbles.h), as the tool and
// tests read and press them.
#pragma once

#include <string>
#include <vector>

#include "handset/base.h"

namespace hs::shell {

struct ShownBubble {
    DWORD id = 0;
    std::wstring clsid;  // "{85FE47C2-...}"
    std::wstring title;
    std::wstring body;                                    // the text of its HTML
    std::vector<std::pair<std::wstring, DWORD>> buttons;  // label, command
    HWND sink = nullptr;
    HWND window = nullptr;  // the bubble's own, in the process that shows it
};

std::vector<ShownBubble> ShownBubbles();
// A tap on the button of `command`: WM_COMMAND (command, id) to the sink, and the bubble closes.
// ERROR_NOT_FOUND without such a bubble, ERROR_INVALID_PARAMETER without such a button.
DWORD PressBubble(DWORD id, DWORD command);

}  // namespace hs::shell
