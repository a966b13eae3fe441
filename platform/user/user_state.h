// The window system's part of the handset's shared region: the window table, every thread's
// message queue, the registered message names, and
// capture, foreground and key state. One robust, process-shared lock guards all of it. Nothing
// here is linked: records are found by scanning or by the slot a handle names, so a process that
// dies holding the lock leaves nothing half-linked behind.
//
// What only one process can use stays with that process: window procedures, class records and
// timer procedures are stored here as values that mean something in the owner alone.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "handset/base.h"

namespace hs::user {

// Bumped whenever the meaning of the section's bytes changes.
constexpr uint32_t kSectionLayout = 3;

constexpr uint32_t kMaxProcesses = 256;
constexpr uint32_t kMaxQueues = 256;
constexpr uint32_t kWindowSlotBits = 10;
constexpr uint32_t kMaxWindows = 1u << kWindowSlotBits;
constexpr uint32_t kQueueCapacity = 512;
constexpr uint32_t kMaxAtoms = 1024;
constexpr uint32_t kAtomChars = 256;   // with the terminating zero
constexpr uint32_t kClassChars = 256;  // with the terminating zero
constexpr uint32_t kTitleChars = 512;  // the shared copy of a window's text; longer texts are cut
constexpr uint32_t kMaxWindowExtra = 128;

// A window handle: slot << 1 with the slot's generation above it. Never 0, low bit clear, and
// a slot's next handle differs from its last.
constexpr uint32_t kGenShift = kWindowSlotBits + 1;
constexpr uint32_t kMaxGen = (1u << (31 - kGenShift)) - 1;  // handles stay below 2^31
constexpr uint32_t kDesktopHandle = 2;                      // slot 1, generation 0: no window

struct ProcessRecord {
    uint32_t used;
    uint32_t pid;
    uint64_t key;  // its entry in the kernel's process table, which says whether it lives
};

enum MessageKind : uint32_t {
    kPosted = 0,
    kInput,       // from InjectPointer/InjectKey: a button down activates its window when read
    kActivate,    // internal: activate `hwnd` with state wParam, lParam the window it replaces
    kDeactivate,  // internal: `hwnd` lost the foreground to lParam
};

struct QueuedMessage {
    uint32_t hwnd;
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
    uint32_t time;
    int32_t x;
    int32_t y;
    uint32_t kind;
};

struct QueueRecord {
    uint32_t used;
    uint32_t gen;
    uint32_t tid;
    uint32_t pid;
    uint32_t proc;  // process record + 1
    uint32_t head;
    uint32_t count;
    uint32_t quit;
    int32_t quitCode;
    uint32_t paintCount;  // windows of this queue with something to paint
    uint32_t changed;     // QS_* bits of what arrived since the thread last looked
    uint32_t focus;       // the thread's focus and active windows
    uint32_t active;
    uint64_t eventId;   // the thread's queue event (auto-reset), for SignalEventById
    uint64_t endpoint;  // where messages sent to the thread arrive, as calls
    QueuedMessage ring[kQueueCapacity];
};

enum UpdateFlags : uint32_t { kUpdateErase = 1, kUpdateInternal = 2 };

struct WindowRecord {
    uint32_t hwnd;  // 0 when the slot is free
    uint32_t gen;
    uint32_t proc;   // owner process record + 1
    uint32_t queue;  // owner thread's queue + 1
    uint32_t pid;
    uint32_t tid;
    uint32_t parent;  // handle of the parent (child windows)
    uint32_t owner;   // handle of the owner (top-level windows)
    uint32_t style;
    uint32_t exStyle;
    uint32_t classStyle;
    uint32_t destroying;
    int32_t x, y, cx, cy;  // in the parent's client coordinates (the screen for top-level windows)
    int64_t z;             // larger is nearer the top among siblings
    uint64_t id;           // GWL_ID: control id or menu
    uint64_t userData;
    uint64_t wndProc;    // valid in the owner process only
    uint64_t classInfo;  // the owner's class record
    uint64_t instance;
    uint64_t background;  // the class brush
    RECT update;          // client coordinates; empty when nothing is invalid
    uint32_t updateFlags;
    uint32_t extraBytes;
    uint8_t extra[kMaxWindowExtra];
};

struct WindowText {
    wchar_t className[kClassChars];
    wchar_t title[kTitleChars];
};

struct AtomRecord {
    uint32_t used;
    wchar_t name[kAtomChars];
};

struct Section {
    pthread_mutex_t lock;
    uint64_t generation;   // read without the lock
    uint64_t processEnds;  // the kernel's count of ended processes when the records were last judged
    int64_t zTop;
    int64_t zBottom;
    uint32_t windowHigh;  // slots below this may be in use
    uint32_t nextWindow;  // where the next search for a free slot starts
    uint32_t foreground;
    uint32_t capture;
    // Pointer state of the touch screen, for double clicks.
    uint32_t lastDownHwnd;
    uint32_t lastDownTime;
    int32_t lastDownX, lastDownY;
    uint32_t pointerDown;
    int32_t pointerX, pointerY;  // where the pointer was last
    uint8_t keys[256];           // bit 0: down, bit 1: toggled
    ProcessRecord procs[kMaxProcesses];
    AtomRecord atoms[kMaxAtoms];
    WindowRecord windows[kMaxWindows];
    WindowText texts[kMaxWindows];
    QueueRecord queues[kMaxQueues];
};

Section& State();

// The window system's lock. A holder that died is noticed here and the counters that can be
// recomputed are recomputed. Queue events to set are collected and set after the unlock.
class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void Wake(uint32_t queue);  // queue + 1; 0 does nothing

private:
    static constexpr int kInlineWakes = 32;
    uint64_t wakes_[kInlineWakes];
    int wakeCount_ = 0;
};

inline QueueRecord& Queue(uint32_t queue) {
    return State().queues[queue - 1];
}
inline bool QueueAlive(uint32_t queue) {
    return queue && queue <= kMaxQueues && Queue(queue).used;
}

void BumpGeneration();
int64_t NowMs();  // monotonic
DWORD TickNow();  // as GetTickCount gives it

// A feature that the layer does not support yet: said on stderr in a debug build.
void Unsupported(const char* what);

}  // namespace hs::user
