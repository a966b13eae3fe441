/*
 * Delivers a sent message to its window's procedure: directly when the window is on the calling
 * thread's queue, otherwise as a kernel call to the owning queue's endpoint. Send finds the target
 * under the lock, then packs the parameters, with the data they point at if the target is in
 * another process. The receiving thread takes calls off its endpoint in DispatchSentMessages,
 * rebuilds the pointers, runs the procedure and answers. A waiting sender runs that same loop when
 * woken, so two threads sending to each other do not block for good. ThreadState holds the call
 * being answered, which lets ReplyToCurrent answer early.
 */
#include "sends.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "handset/handles.h"
#include "handset/host/calls.h"
#include "handset/host/kernel.h"
#include "handset/kernel.h"
#include "handset/user.h"
#include "processes.h"
#include "queue.h"
#include "window_table.h"

namespace hs::user {

namespace {
// What a send carries besides its parameters, worked out before the target is known.
enum Marshal : uint32_t {
    // The kind crosses to the receiver as a number, so sender and receiver must agree on these
    // values.
    kMarshalNone = 0,
    kMarshalCopyData,
    kMarshalStringIn,
    kMarshalTextOut,
    kMarshalInOut
};

// Owns nothing: both pointers are the sender's own buffers and must stay valid until kernel::Call
// returns.
struct Cargo {
    Marshal kind = kMarshalNone;
    const void* in = nullptr;  // bytes that travel to the receiver
    uint32_t inBytes = 0;
    void* out = nullptr;  // where the receiver's answer goes
    uint32_t outBytes = 0;
    uint64_t dwData = 0;
};

// A null data pointer leaves the kind at kMarshalNone, and the message then travels as plain
// numbers.
Cargo CargoOf(UINT message, WPARAM wParam, LPARAM lParam) {
    Cargo c;
    switch (message) {
        case WM_COPYDATA:
            if (auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam)) {
                c.kind = kMarshalCopyData;
                c.in = cds->lpData;
                // A null block counts as no bytes whatever cbData claims, so nothing is read
                // through it.
                c.inBytes = cds->lpData ? cds->cbData : 0;
                c.dwData = cds->dwData;
            }
            break;
        case WM_SETTEXT:
        case WM_SETTINGCHANGE:
            if (auto* text = reinterpret_cast<const wchar_t*>(lParam)) {
                c.kind = kMarshalStringIn;
                c.in = text;
                // The terminator travels too: "abc" counts as four characters.
                c.inBytes = uint32_t((std::wcslen(text) + 1) * sizeof(wchar_t));
            }
            break;
        case WM_WINDOWPOSCHANGING:
        case WM_WINDOWPOSCHANGED:
            if (lParam) {
                c.kind = kMarshalInOut;
                // The same block goes both ways, so the receiver's changes to the WINDOWPOS land
                // in the sender's own structure.
                c.in = c.out = reinterpret_cast<void*>(lParam);
                c.inBytes = c.outBytes = sizeof(WINDOWPOS);
            }
            break;
        case WM_GETTEXT:
            if (lParam && wParam) {
                c.kind = kMarshalTextOut;
                c.out = reinterpret_cast<void*>(lParam);
                // wParam counts characters. It is capped before it is narrowed and multiplied,
                // which keeps the byte count within kMaxCallBytes.
                c.outBytes = uint32_t(std::min<WPARAM>(wParam, kernel::kMaxCallBytes / sizeof(wchar_t))) *
                             sizeof(wchar_t);
            }
            break;
        default:
            break;
    }
    return c;
}

// A sent message as a call: the message is the function, the window and the parameters its
// arguments; the marshalled kind rides above the window handle.
constexpr uint32_t kMarshalShift = 32;

// A procedure address means something only in its own process, so another process's record gives
// null. Both callers then take 0 as the result.
WNDPROC ProcOfMine(const WindowRecord& w) {
    return w.proc == JoinedProc() ? reinterpret_cast<WNDPROC>(w.wndProc) : nullptr;
}

// The receiver's answer: the result, and the text or block that goes back with it.
void Answer(kernel::IncomingCall& call, LRESULT result, const wchar_t* text,
            const std::vector<uint8_t>* block) {
    uint32_t outBytes = 0;
    if (text && call.outCapacity() >= sizeof(wchar_t)) {
        const size_t room = call.outCapacity() / sizeof(wchar_t);
        // One place is held back for the terminator: room for 10 characters takes 9 of text.
        const size_t n = std::min(std::wcslen(text), room - 1);
        auto* out = static_cast<wchar_t*>(call.out());
        std::wmemcpy(out, text, n);
        out[n] = 0;
        outBytes = uint32_t((n + 1) * sizeof(wchar_t));
    }
    // A block shorter than the sender's buffer is not copied, since the copy takes the full
    // capacity and would read past its end.
    if (block && call.outCapacity() && block->size() >= call.outCapacity()) {
        std::memcpy(call.out(), block->data(), call.outCapacity());
        outBytes = call.outCapacity();
    }
    call.Reply(result, outBytes);
}

void DispatchWhileWaiting(void*) {
    DispatchSentMessages();
}

// True when the call failed, with the status turned into a last error; success leaves the last
// error alone.
bool Failed(kernel::CallStatus status) {
    switch (status) {
        case kernel::CallStatus::Ok:
            return false;
        case kernel::CallStatus::TimedOut:
            SetLastError(ERROR_TIMEOUT);
            break;
        case kernel::CallStatus::TooLarge:
        case kernel::CallStatus::NoResources:
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            break;
        default:
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);  // the receiver went away without answering
            break;
    }
    return true;
}
}  // namespace

bool CarriesPointer(UINT message) {
    return message == WM_COPYDATA || message == WM_SETTEXT || message == WM_GETTEXT;
}

bool Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, SendMode mode, DWORD timeoutMs,
          LRESULT* result) {
    hs::kernel::CheckTerminated();
    *result = 0;
    MyProc();
    // Waiting needs a queue, because its event is what wakes the wait. A notification makes do
    // with none, and then no window counts as the thread's own.
    uint32_t myQueue = mode == SendMode::Wait ? EnsureQueue() : MyQueue();
    if (mode == SendMode::Wait && !myQueue) return false;
    const uint32_t h = HandleValue(hwnd);
    WNDPROC direct = nullptr;
    bool mine = false;
    kernel::EndpointId receiver = 0;
    Marshal marshal = kMarshalNone;
    {
        // The lock ends with this block, before the procedure runs or the call goes out: a window
        // procedure can send again and come back to this same lock.
        Lock lock;
        WindowRecord* w = WinOrFail(h);
        if (!w) return false;
        if (myQueue && w->queue == myQueue) {
            mine = true;
            direct = ProcOfMine(*w);
        } else {
            // The sender would go on before the receiver had read the data, and its buffer might
            // be gone by then. Windows of this thread took the branch above, where the procedure
            // finishes before Send returns.
            if (mode == SendMode::Notify && CarriesPointer(message)) {
                SetLastError(ERROR_MESSAGE_SYNC_ONLY);
                return false;
            }
            QueueRecord& q = Queue(w->queue);
            receiver = q.endpoint;
            q.changed |= QS_SENDMESSAGE;
            if (w->pid != MyPid()) marshal = CargoOf(message, wParam, lParam).kind;
        }
    }
    if (mine) {
        // With no procedure to call the send still succeeds, and the result stays 0.
        if (direct) *result = direct(hwnd, message, wParam, lParam);
        return true;
    }
    // Within the process the parameters are pointers the receiver can use as they are.
    const Cargo cargo = marshal == kMarshalNone ? Cargo{} : CargoOf(message, wParam, lParam);
    kernel::CallRequest request;
    request.function = message;
    // Window 0x50 with kMarshalTextOut, which is 3, becomes 0x300000050. The kind is widened to 64
    // bits first, as a 32-bit value cannot be shifted by 32.
    request.args[0] = h | (uint64_t(marshal) << kMarshalShift);
    request.args[1] = wParam;
    // A marshalled pointer is left out, since it means nothing in the other process; the receiver
    // puts in one of its own.
    request.args[2] = uint64_t(marshal == kMarshalNone ? lParam : 0);
    request.args[3] = cargo.dwData;
    request.in = cargo.in;
    request.inBytes = cargo.inBytes;
    request.out = cargo.out;
    request.outBytes = cargo.outBytes;
    kernel::CallOptions options;
    if (mode == SendMode::Notify) {
        options.noReply = true;
    } else {
        // Waits on the thread's queue event, answering what is sent to it meanwhile.
        options.wakeEvent = Me().event;
        options.onWake = DispatchWhileWaiting;
    }
    kernel::CallReply reply;
    if (Failed(kernel::Call(receiver, request, &reply, timeoutMs, options))) return false;
    *result = LRESULT(reply.result);
    if (marshal == kMarshalTextOut) {
        // Whatever came back ends within the caller's buffer.
        auto* text = reinterpret_cast<wchar_t*>(lParam);
        // Counts characters, held to the caller's size. Four characters back put the zero at index
        // 3; nothing back puts it at index 0, which exists because this kind needs a non-zero
        // wParam.
        const size_t n = std::min<size_t>(reply.outBytes / sizeof(wchar_t), wParam);
        text[n ? n - 1 : 0] = 0;
    }
    return true;
}

LRESULT SendWaiting(uint32_t hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    Send(ToHwnd(hwnd), message, wParam, lParam, SendMode::Wait, INFINITE, &result);
    return result;
}

LRESULT SendQuietly(uint32_t hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    uint32_t myQueue = MyQueue();
    bool mine = false;
    {
        Lock lock;
        WindowRecord* w = Win(hwnd);
        if (!w) return 0;
        // Send looks the window up again, so one destroyed after this block simply fails there.
        mine = myQueue && w->queue == myQueue;
    }
    LRESULT result = 0;
    Send(ToHwnd(hwnd), message, wParam, lParam, mine ? SendMode::Wait : SendMode::Notify, INFINITE, &result);
    return result;
}

bool DispatchSentMessages() {
    const uint32_t queue = MyQueue();
    if (!queue) return false;
    ThreadState& ts = Me();
    const kernel::EndpointId endpoint = ts.endpoint;
    if (!kernel::PendingCalls(endpoint)) return false;
    bool any = false;
    kernel::IncomingCall call;
    // Takes calls without waiting until none is left. The procedure run below may itself send and
    // wait, which enters this function again for later calls.
    while (kernel::NextCall(endpoint, &call, 0)) {
        any = true;
        const uint32_t hwnd = uint32_t(call.arg(0));
        const auto marshal = Marshal(call.arg(0) >> kMarshalShift);
        WNDPROC proc = nullptr;
        {
            Lock lock;
            // If the window has gone or is on another queue, the procedure stays null and the call
            // is answered with 0, so its sender is not left waiting.
            if (WindowRecord* w = Win(hwnd); w && w->queue == queue) proc = ProcOfMine(*w);
        }
        std::vector<uint8_t> data;
        // The copy gives the procedure writable memory that lasts until the answer has been made.
        if (call.inBytes()) {
            auto* in = static_cast<const uint8_t*>(call.in());
            data.assign(in, in + call.inBytes());
        }
        LPARAM lParam = LPARAM(call.arg(2));
        COPYDATASTRUCT cds{};
        std::vector<wchar_t> text;
        switch (marshal) {
            case kMarshalCopyData:
                // Both the structure and its bytes belong to this pass of the loop, so a procedure
                // that wants the data later must copy it.
                cds = COPYDATASTRUCT{ULONG_PTR(call.arg(3)), DWORD(data.size()),
                                     data.empty() ? nullptr : data.data()};
                lParam = reinterpret_cast<LPARAM>(&cds);
                break;
            case kMarshalInOut:
                lParam = reinterpret_cast<LPARAM>(data.data());
                break;
            case kMarshalStringIn:
                data.resize(data.size() + sizeof(wchar_t), 0);  // a terminator whatever came
                lParam = reinterpret_cast<LPARAM>(data.data());
                break;
            case kMarshalTextOut:
                text.assign(call.outCapacity() / sizeof(wchar_t) + 1, 0);
                lParam = reinterpret_cast<LPARAM>(text.data());
                break;
            default:
                break;
        }
        // Kept on the stack because these calls nest: without the restore, an outer message would
        // lose track of its own call and of whether it was answered.
        kernel::IncomingCall* const prevSend = ts.currentSend;
        const bool prevReplied = ts.replied, prevNotification = ts.notification;
        ts.currentSend = &call;
        ts.replied = false;
        ts.notification = !call.expectsReply();
        const LRESULT result = proc ? proc(ToHwnd(hwnd), call.function(), WPARAM(call.arg(1)), lParam) : 0;
        // Read before the restore, which overwrites it with the outer message's flag.
        const bool replied = ts.replied;
        ts.currentSend = prevSend;
        ts.replied = prevReplied;
        ts.notification = prevNotification;
        // A procedure that used ReplyToCurrent has answered already; its return value is dropped.
        if (!replied) {
            Answer(call, result, marshal == kMarshalTextOut ? text.data() : nullptr,
                   marshal == kMarshalInOut ? &data : nullptr);
        }
    }
    return any;
}

// Answers ahead of the procedure's return, with the result alone and no text or block. False when
// the thread is not answering another thread's message; a second reply to the same message returns
// true but sends nothing.
bool ReplyToCurrent(LRESULT result) {
    ThreadState& ts = Me();
    if (!ts.currentSend) return false;
    if (!ts.replied) {
        ts.replied = true;
        Answer(*ts.currentSend, result, nullptr, nullptr);
    }
    return true;
}

}  // namespace hs::user
