// The window of a notification bubble: drawn over the screen by a thread of the process that
// shows it, its buttons tapped there (or pressed by the tool through kBubblePress).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "handset/base.h"
#include "handset/user.h"

namespace hs::shell {

struct BubbleLook {
    DWORD id = 0;
    std::wstring keyPath;  // the bubble's key below HKLM, which goes when the bubble does
    std::wstring title;
    std::wstring body;
    std::vector<std::pair<std::wstring, DWORD>> buttons;  // label, command
    HWND sink = nullptr;
    HICON icon = nullptr;
};

// wParam: the command of the button pressed.
constexpr UINT kBubblePress = WM_APP + 0x51;

// The bubble's window, shown on this process's bubble thread; null when it cannot be made.
HWND ShowBubbleWindow(const BubbleLook& look);
// A press: WM_COMMAND (command, id) to the sink; the bubble and its key go.
void PressBubbleWindow(HWND window, DWORD command);
void CloseBubbleWindow(HWND window);
// What the bubble's key is gone for: a press, or a removal. Sets the bubbles' change event.
void SignalBubblesChanged();

}  // namespace hs::shell
