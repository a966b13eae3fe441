/*
 * Start stores a tick reading; Stop subtracts it from a new one, adds the milliseconds to the
 * total and reports them as debug text.
 */
#include "base/duration_timer.h"

#include "base/cstr.h"

void CDurationTimer::Start() {
    startTick_ = GetTickCount();
}

void CDurationTimer::Stop(const wchar_t* label) {
    // Unsigned difference: right across the tick counter's wrap.
    DWORD elapsed = GetTickCount() - startTick_;
    // startTick_ stays as it is, so a second Stop without a new Start measures from the same tick.
    total_ += elapsed;
    CStr text;
    BOOL formatted = label != nullptr ? text.Format(L"%s - Time Duration: %d\n", label, int(elapsed))
                                      : text.Format(L"Time Duration: %d\n", int(elapsed));
    if (formatted) OutputDebugStringW(text.GetBuffer());
}
