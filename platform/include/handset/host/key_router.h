// Keys that a window other than the focus takes: the menu bars' soft keys and the keys they
// override. Decided in the process that reads the key, when it is read.
#pragma once

#include "handset/base.h"

namespace hs::user {

// Given the top-level window a key would go to (the focus's) and its virtual key, the window of
// the same thread that takes it instead, or NULL. Called under the window system's lock: it must
// not call the window system; the answer is checked (it must be a shown window of that thread).
using KeyRouter = HWND (*)(HWND topLevel, UINT virtualKey);
void SetKeyRouter(KeyRouter router);

}  // namespace hs::user
