// Sent messages: a call on the window's own thread, or a kernel call to the receiving thread's
// endpoint that it answers while the sender waits and answers what is sent to it meanwhile. Between processes
// the data that WM_COPYDATA, WM_SETTEXT, WM_SETTINGCHANGE and WM_GETTEXT point at travels with the record.
#pragma once

#include <cstdint>

#include "handset/base.h"
#include "user_state.h"

namespace hs::user {

enum class SendMode { Wait, Notify };

// The core of every SendMessage form. False (with the error set) when the window does not exist,
// the time-out passed or the receiver went away; *result is then 0.
bool Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, SendMode mode, DWORD timeoutMs,
          LRESULT* result);
// SendMessage for the layer's own use: the answer, 0 when the window is gone.
LRESULT SendWaiting(uint32_t hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Sends to a window of this thread, or to one of another thread without waiting for it.
LRESULT SendQuietly(uint32_t hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Messages whose parameters point at data: they cannot be posted or sent without waiting.
bool CarriesPointer(UINT message);

// Answers every message sent to this thread; true when there was one.
bool DispatchSentMessages();
bool ReplyToCurrent(LRESULT result);

}  // namespace hs::user
