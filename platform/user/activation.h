// Activation, focus and the foreground. The foreground window is handset-wide; each thread has
// its own active and focus windows. WM_ACTIVATE, WM_NCACTIVATE, WM_SETFOCUS and WM_KILLFOCUS are
// sent on the window's own thread: another thread asks it through an internal queue entry.
#pragma once

#include <cstdint>

#include "handset/base.h"

namespace hs::user {

// On the window's thread: makes `hwnd` this thread's active window (`other`: the window that
// loses the activation elsewhere).
void ActivateOnThread(uint32_t hwnd, WORD state, uint32_t other);
// On the window's thread: `hwnd` lost the foreground to `other`.
void DeactivateOnThread(uint32_t hwnd, uint32_t other);
// Any thread: `hwnd` (or its top-level window) becomes the foreground window, raised with the
// pop-ups it owns when `withOwned`. A disabled window hands the activation to its topmost
// visible owned pop-up.
bool BringToForeground(uint32_t hwnd, bool withOwned, WORD state);
// A button down read from the queue activates its top-level window.
void ClickActivate(uint32_t hwnd);
// `hwnd` (top-level) was hidden: when it was the foreground or active window, that passes on.
void ActivationLeaves(uint32_t hwnd);

}  // namespace hs::user
