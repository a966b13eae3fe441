// The input panel as the rest of the layer and the handset tool see it.
#pragma once

#include <string>

#include "handset/base.h"

namespace hs::sip {

// The input-context class of a window ("phone", "url", "email", "urlbookmark", "abconly"; empty:
// the default), as the shell library's input-context call sets it. The panel shows digits for
// "phone" and for fields with ES_NUMBER.
bool SetInputClass(HWND hwnd, const std::wstring& inputClass);
std::wstring InputClassOf(HWND hwnd);

struct PanelState {
    bool on = false;
    RECT rect{};              // where the panel is (or would be) on the screen
    std::wstring inputClass;  // of the window keys go to now; "default" when it has none
};
PanelState CurrentPanel();
// Shows or hides the panel for a person (the handset tool): it stays until hidden or the handset
// stops. SipShowIM's panel hides when the program that showed it ends.
bool ShowPanelForUser(bool on);

// One character as the panel types it: a line break as the Return key, Backspace as its key,
// anything else as a character. False when no window has the foreground.
bool TypeAsPanel(wchar_t c);

// The focus moved: a shown panel looks again whether it should show letters or digits.
void FocusChanged();

// The panel's own program: makes the panel window and serves it until the handset stops.
int RunPanelHost();

}  // namespace hs::sip
