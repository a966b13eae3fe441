// The phone's keys by the names people and scripts use, and how a key press or a typed character
// reaches the foreground window.
#pragma once

#include <string_view>

#include "handset/base.h"

namespace handset_viewer {

// up, down, left, right, action, soft1, soft2, talk, end, home, back: the key's virtual-key code.
// False for any other name.
bool PhoneKeyByName(std::string_view name, UINT* virtualKey);
// The names PhoneKeyByName knows, for usage text: "up, down, ...".
const char* PhoneKeyNames();

// Key down then key up; false when no window has the foreground.
bool PressKey(UINT virtualKey);
// A character as a key press where a plain key gives it (a-z, 0-9, space: the window's
// TranslateMessage makes the WM_CHAR), else as a WM_CHAR alone, as the input panel sends it.
bool TypeCharacter(wchar_t character);

}  // namespace handset_viewer
