// What the panel's window and the panel's calls share inside the layer.
#pragma once

#include "handset/base.h"
#include "handset/user.h"
#include "keyboard.h"

namespace hs::sip {

constexpr const wchar_t* kPanelProgram = L"\\Windows\\inputpanel.exe";
constexpr const wchar_t* kPanelReadyEvent = L"handset.InputPanel.Ready";
constexpr const wchar_t* kPanelClass = L"SipWndClass";
// To the panel window: show or hide as the state says (sent; wParam the process it follows),
// look at the focus again (posted).
constexpr UINT kApplyMessage = WM_APP + 0x51;
constexpr UINT kRefreshMessage = WM_APP + 0x52;

bool PanelOn();
RECT PanelRect();
// Makes `panel` the handset's panel window; false when another live one has the place.
bool ClaimPanel(HWND panel);
// Gives the place up while the panel is off; false when it is on again (the window stays).
bool ReleasePanel(HWND panel);
void SetPanelOn(bool on);
// Shows or hides the panel; a shown panel hides when the process `ownerPid` ends (0: never).
bool ShowPanel(bool on, DWORD ownerPid);
// Letters, or digits for a digits-only field or a "phone" input context.
Layout FieldLayout();

}  // namespace hs::sip
