// Waiting for a worker from a thread that owns windows. Workers of the shell send messages to the
// user-interface thread and wait for the answer; a plain wait for such a worker on that thread
// would never end. This wait answers the messages sent to the calling thread meanwhile.
#pragma once

#include <windows.h>

// WAIT_OBJECT_0 when the thread ended, WAIT_TIMEOUT after timeoutMs (INFINITE: no limit), or
// WAIT_FAILED. Only sent messages are handled; posted ones stay queued.
DWORD JoinAnsweringSends(HANDLE thread, DWORD timeoutMs);
