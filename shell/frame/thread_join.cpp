#include "frame/thread_join.h"

DWORD JoinAnsweringSends(HANDLE thread, DWORD timeoutMs) {
    if (thread == nullptr) return WAIT_FAILED;
    const DWORD start = GetTickCount();
    for (;;) {
        // Sends that arrived before the wait began count too: they are answered first, and the
        // wait looks at what is pending, not at what changed since the last look.
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
        DWORD wait = INFINITE;
        if (timeoutMs != INFINITE) {
            DWORD elapsed = GetTickCount() - start;
            wait = elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
        }
        DWORD woke = MsgWaitForMultipleObjectsEx(1, &thread, wait, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
        if (woke != WAIT_OBJECT_0 + 1) return woke;
    }
}
