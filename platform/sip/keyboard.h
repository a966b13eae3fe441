// The panel's keyboard: which keys it has in each mode, where each one sits in the panel, and
// how it is drawn. Nothing here knows about windows.
#pragma once

#include <string>
#include <vector>

#include "handset/base.h"

namespace hs::sip {

enum class Layout { Letters, Symbols, Digits };

enum class KeyKind { Character, Shift, Backspace, Enter, Space, ToSymbols, ToLetters };

struct Key {
    KeyKind kind;
    wchar_t character;  // Character keys (lower case on the letters)
    RECT rect;          // in the panel's client coordinates
    bool enabled;
};

// The panel's height on a screen of this size (the keyboard is shorter when the screen lies).
int PanelHeight(int screenWidth, int screenHeight);

// The keys of `layout` laid out over a panel of width x height. `digitsOnly` dims the keys that
// a digits-only field would refuse.
std::vector<Key> LayOut(Layout layout, int width, int height, bool digitsOnly);
// The key a touch at (x, y) means: the one under it, else the nearest in its row; null when
// the point is outside the panel.
const Key* KeyAt(const std::vector<Key>& keys, int x, int y);

// Draws the panel's background and keys; `pressed` (or null) shows as held down, `shifted`
// shows capitals.
void DrawKeyboard(HDC dc, int width, int height, const std::vector<Key>& keys, const Key* pressed,
                  bool shifted);

}  // namespace hs::sip
