// Per-thread message queues: what this process keeps of the calling thread, the queue records in
// the shared section, and putting messages into them from any process.
#pragma once

#include <cstdint>

#include "handset/base.h"
#include "handset/host/calls.h"
#include "user_state.h"

namespace hs::user {

// This process's view of the calling thread. The queue is made on the first call that needs
// one and released, with the thread's windows, when the thread ends.
struct ThreadState {
    uint32_t queue = 0;  // queue + 1
    uint32_t queueGen = 0;
    kernel::EndpointId endpoint = 0;  // where messages sent to the thread arrive
    uint32_t epoch = 0;
    HANDLE event = nullptr;
    // The sent message this thread is answering now, if it came from another thread.
    kernel::IncomingCall* currentSend = nullptr;
    bool replied = false;
    bool notification = false;
    DWORD lastTime = 0;
    POINT lastPos{};
    ~ThreadState();
};
ThreadState& Me();

// The calling thread's queue (+ 1), or 0 when it has none yet.
uint32_t MyQueue();
// The same, made when missing; 0 (with the error set) when no queue can be had.
uint32_t EnsureQueue();
uint32_t MyPid();
DWORD MyTid();

// Appends (or, for what TranslateMessage makes, puts first) and wakes the thread. False with
// ERROR_NOT_ENOUGH_QUOTA when the queue is full; a full queue takes a pointer move in place of
// the move before it.
bool Enqueue(Lock& lock, uint32_t queue, const QueuedMessage& m, bool front);
// A message as it is queued now: the tick count, where the pointer is. Under the lock.
QueuedMessage MakeMessage(uint32_t hwnd, UINT message, WPARAM wParam, LPARAM lParam, MessageKind kind);
void RemoveAt(QueueRecord& q, uint32_t index);  // index counts from the head
inline QueuedMessage& At(QueueRecord& q, uint32_t index) {
    return q.ring[(q.head + index) % kQueueCapacity];
}
uint32_t QueueOfThread(DWORD tid);
uint32_t QsBitsOf(uint32_t message);

// The thread or its process is gone: sends to it fail, its windows go without messages.
void ReleaseQueue(Lock& lock, uint32_t queue);

}  // namespace hs::user
