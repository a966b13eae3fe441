#include "sends.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "handset/handles.h"
#include "handset/host/kernel.h"
#include "handset/kernel.h"
#include "handset/user.h"
#include "processes.h"
#include "queue.h"
#include "window_table.h"

namespace hs::user {

namespace {
constexpr DWORD kNoTimeout = INFINITE;

// What a send carries besides its parameters, worked out before the target is known.
struct Cargo {
    Marshal kind = kMarshalNone;
    const void* in = nullptr;  // bytes that travel to the receiver
    uint32_t inBytes = 0;
    uint32_t outBytes = 0;  // room the receiver fills (WM_GETTEXT)
    uint64_t dwData = 0;
};

Cargo CargoOf(UINT message, WPARAM wParam, LPARAM lParam) {
    Cargo c;
    switch (message) {
        case WM_COPYDATA:
            if (auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam)) {
                c.kind = kMarshalCopyData;
                c.in = cds->lpData;
                c.inBytes = cds->lpData ? cds->cbData : 0;
                c.dwData = cds->dwData;
            }
            break;
        case WM_SETTEXT:
        case WM_SETTINGCHANGE:
            if (auto* text = reinterpret_cast<const wchar_t*>(lParam)) {
                c.kind = kMarshalStringIn;
                c.in = text;
                c.inBytes = uint32_t((std::wcslen(text) + 1) * sizeof(wchar_t));
            }
            break;
        case WM_WINDOWPOSCHANGING:
        case WM_WINDOWPOSCHANGED:
            if (lParam) {
                c.kind = kMarshalInOut;
                c.in = reinterpret_cast<const void*>(lParam);
                c.inBytes = sizeof(WINDOWPOS);
            }
            break;
        case WM_GETTEXT:
            if (lParam && wParam) {
                c.kind = kMarshalTextOut;
                c.outBytes =
                    uint32_t(std::min<WPARAM>(wParam, kPayloadPages * (kPayloadPage / sizeof(wchar_t)))) *
                    sizeof(wchar_t);
            }
            break;
        default:
            break;
    }
    return c;
}

// Payload pages: a run of free pages, or false when the pool has no such run.
bool AllocPayload(SendRecord& r, uint32_t bytes) {
    r.payloadBytes = bytes;
    r.payloadPages = (bytes + kPayloadPage - 1) / kPayloadPage;
    r.payloadPage = 0;
    if (!r.payloadPages) return true;
    Section& s = State();
    uint32_t run = 0;
    for (uint32_t p = 0; p < kPayloadPages; ++p) {
        run = s.payloadUsed[p] ? 0 : run + 1;
        if (run == r.payloadPages) {
            r.payloadPage = p + 1 - run;
            std::memset(&s.payloadUsed[r.payloadPage], 1, run);
            return true;
        }
    }
    r.payloadPages = 0;
    return false;
}

uint8_t* PayloadOf(const SendRecord& r) {
    return PayloadPool() + size_t(r.payloadPage) * kPayloadPage;
}

void FreeSend(SendRecord& r) {
    Section& s = State();
    if (r.payloadPages) std::memset(&s.payloadUsed[r.payloadPage], 0, r.payloadPages);
    if (r.state == kSendPending && QueueAlive(r.receiver) && Queue(r.receiver).sendCount)
        --Queue(r.receiver).sendCount;
    r = SendRecord{};
}

SendRecord* RecordOf(uint32_t index, uint64_t seq) {
    SendRecord& r = State().sends[index];
    return (r.state != kSendFree && r.seq == seq) ? &r : nullptr;
}

// The receiver's answer goes into the record, which the sender frees, or is dropped when nobody
// waits for it any more.
void Finish(uint32_t index, uint64_t seq, LRESULT result, const wchar_t* text,
            const std::vector<uint8_t>* block) {
    Lock lock;
    SendRecord* r = RecordOf(index, seq);
    if (!r || r->state != kSendProcessing) return;
    if (r->flags & (kSendNoReply | kSendAbandoned)) {
        FreeSend(*r);
        return;
    }
    r->result = result;
    if (r->marshal == kMarshalTextOut && text && r->payloadBytes) {
        size_t room = r->payloadBytes / sizeof(wchar_t);
        size_t n = std::min(std::wcslen(text), room - 1);
        auto* out = reinterpret_cast<wchar_t*>(PayloadOf(*r));
        std::wmemcpy(out, text, n);
        out[n] = 0;
    }
    if (r->marshal == kMarshalInOut && block && block->size() >= r->payloadBytes) {
        std::memcpy(PayloadOf(*r), block->data(), r->payloadBytes);
    }
    r->state = kSendDone;
    lock.Wake(r->sender);
}

WNDPROC ProcOfMine(const WindowRecord& w) {
    return w.proc == JoinedProc() ? reinterpret_cast<WNDPROC>(w.wndProc) : nullptr;
}
}  // namespace

bool CarriesPointer(UINT message) {
    return message == WM_COPYDATA || message == WM_SETTEXT || message == WM_GETTEXT;
}

bool Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, SendMode mode, DWORD timeoutMs,
          LRESULT* result) {
    *result = 0;
    MyProc();
    uint32_t myQueue = mode == SendMode::Wait ? EnsureQueue() : MyQueue();
    if (mode == SendMode::Wait && !myQueue) return false;
    const Cargo cargo = CargoOf(message, wParam, lParam);
    const uint32_t h = HandleValue(hwnd);
    WNDPROC direct = nullptr;
    uint32_t index = 0, targetPid = 0;
    uint64_t seq = 0;
    {
        Lock lock;
        WindowRecord* w = WinOrFail(h);
        if (!w) return false;
        if (myQueue && w->queue == myQueue) {
            direct = ProcOfMine(*w);
        } else {
            Section& s = State();
            targetPid = w->pid;
            const bool crossProcess = targetPid != MyPid();
            Marshal marshal = crossProcess ? cargo.kind : kMarshalNone;
            if (mode == SendMode::Notify && CarriesPointer(message)) {
                SetLastError(ERROR_MESSAGE_SYNC_ONLY);
                return false;
            }
            SendRecord* r = nullptr;
            for (uint32_t i = 0; i < kMaxSends && !r; ++i) {
                if (s.sends[i].state == kSendFree) {
                    r = &s.sends[i];
                    index = i;
                }
            }
            if (!r) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return false;
            }
            *r = SendRecord{};
            uint32_t bytes = marshal == kMarshalTextOut ? cargo.outBytes
                             : marshal != kMarshalNone  ? cargo.inBytes
                                                        : 0;
            if (!AllocPayload(*r, bytes)) {
                *r = SendRecord{};
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return false;
            }
            if (marshal != kMarshalNone && marshal != kMarshalTextOut && bytes) {
                std::memcpy(PayloadOf(*r), cargo.in, bytes);
            }
            seq = r->seq = ++s.sendSeq;
            r->state = kSendPending;
            r->flags = mode == SendMode::Notify ? uint32_t(kSendNoReply) : 0u;
            r->sender = mode == SendMode::Notify ? 0 : myQueue;
            r->receiver = w->queue;
            r->senderPid = MyPid();
            r->hwnd = h;
            r->message = message;
            r->marshal = marshal;
            r->wParam = wParam;
            r->lParam = marshal == kMarshalNone ? lParam : 0;
            r->dwData = cargo.dwData;
            QueueRecord& q = Queue(w->queue);
            ++q.sendCount;
            q.changed |= QS_SENDMESSAGE;
            lock.Wake(w->queue);
        }
    }
    if (!seq) {
        if (direct) *result = direct(hwnd, message, wParam, lParam);
        return true;
    }
    if (mode == SendMode::Notify) return true;

    // The receiver's process is watched too, so that its death ends the wait.
    HANDLE process = nullptr;
    if (targetPid != MyPid() && !(process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, targetPid))) {
        ReapDeadProcesses();  // gone already: its records fail now
    }
    HANDLE handles[2] = {Me().event, process};
    const int64_t deadline = timeoutMs == kNoTimeout ? -1 : NowMs() + timeoutMs;
    bool ok = false, done = false;
    while (!done) {
        DispatchSentMessages();
        {
            Lock lock;
            SendRecord* r = RecordOf(index, seq);
            if (!r) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                done = true;
            } else if (r->state == kSendDone) {
                ok = !(r->flags & kSendFailed);
                *result = ok ? r->result : 0;
                if (ok && r->marshal == kMarshalTextOut && r->payloadBytes) {
                    size_t room = std::min<size_t>(wParam, r->payloadBytes / sizeof(wchar_t));
                    auto* text = reinterpret_cast<const wchar_t*>(PayloadOf(*r));
                    size_t n = std::min(wcsnlen(text, room), room - 1);
                    std::wmemcpy(reinterpret_cast<wchar_t*>(lParam), text, n);
                    reinterpret_cast<wchar_t*>(lParam)[n] = 0;
                }
                if (ok && r->marshal == kMarshalInOut && r->payloadBytes) {
                    std::memcpy(reinterpret_cast<void*>(lParam), PayloadOf(*r), r->payloadBytes);
                }
                if (!ok) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                FreeSend(*r);
                done = true;
            }
        }
        if (done) break;
        DWORD wait = INFINITE;
        if (deadline >= 0) {
            int64_t left = deadline - NowMs();
            wait = left > 0 ? DWORD(left) : 0;
        }
        DWORD rc = WaitForMultipleObjects(process ? 2 : 1, handles, FALSE, wait);
        if (rc == WAIT_OBJECT_0 + 1) {
            ReapDeadProcesses();
            // Whatever the reaping did not answer, the receiver never will.
            Lock lock;
            if (SendRecord* r = RecordOf(index, seq); r && r->state != kSendDone) {
                if (r->state == kSendPending) {
                    FreeSend(*r);
                    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                    done = true;
                } else {
                    r->state = kSendDone;
                    r->flags |= kSendFailed;
                }
            }
            CloseHandle(process);
            process = nullptr;
        } else if (rc == WAIT_TIMEOUT || rc == WAIT_FAILED) {
            Lock lock;
            SendRecord* r = RecordOf(index, seq);
            if (r && r->state == kSendDone) continue;  // answered at the last moment
            if (r && r->state == kSendPending) {
                FreeSend(*r);
            } else if (r) {
                r->flags |= kSendAbandoned;
            }
            SetLastError(rc == WAIT_TIMEOUT ? DWORD(ERROR_TIMEOUT) : GetLastError());
            done = true;
        }
    }
    if (process) CloseHandle(process);
    return ok;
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
    bool any = false;
    for (;;) {
        SendRecord copy;
        uint32_t index = 0;
        std::vector<uint8_t> data;
        WNDPROC proc = nullptr;
        {
            Lock lock;
            QueueRecord& q = Queue(queue);
            if (!q.sendCount) return any;
            Section& s = State();
            SendRecord* oldest = nullptr;
            for (uint32_t i = 0; i < kMaxSends; ++i) {
                SendRecord& r = s.sends[i];
                if (r.state == kSendPending && r.receiver == queue && (!oldest || r.seq < oldest->seq)) {
                    oldest = &r;
                    index = i;
                }
            }
            if (!oldest) {
                q.sendCount = 0;
                return any;
            }
            oldest->state = kSendProcessing;
            --q.sendCount;
            copy = *oldest;
            if (copy.marshal != kMarshalNone && copy.marshal != kMarshalTextOut && copy.payloadBytes) {
                data.assign(PayloadOf(copy), PayloadOf(copy) + copy.payloadBytes);
            }
            if (WindowRecord* w = Win(copy.hwnd); w && w->queue == queue) proc = ProcOfMine(*w);
        }
        any = true;
        LPARAM lParam = copy.lParam;
        COPYDATASTRUCT cds{};
        std::vector<wchar_t> text;
        switch (copy.marshal) {
            case kMarshalCopyData:
                cds = COPYDATASTRUCT{ULONG_PTR(copy.dwData), copy.payloadBytes,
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
                text.assign(copy.payloadBytes / sizeof(wchar_t) + 1, 0);
                lParam = reinterpret_cast<LPARAM>(text.data());
                break;
            default:
                break;
        }
        const uint32_t prevSend = ts.currentSend;
        const uint64_t prevSeq = ts.currentSeq;
        const bool prevReplied = ts.replied, prevNotification = ts.notification;
        ts.currentSend = index + 1;
        ts.currentSeq = copy.seq;
        ts.replied = false;
        ts.notification = (copy.flags & kSendNoReply) != 0;
        LRESULT result = proc ? proc(ToHwnd(copy.hwnd), copy.message, WPARAM(copy.wParam), lParam) : 0;
        const bool replied = ts.replied;
        ts.currentSend = prevSend;
        ts.currentSeq = prevSeq;
        ts.replied = prevReplied;
        ts.notification = prevNotification;
        if (!replied) {
            Finish(index, copy.seq, result, copy.marshal == kMarshalTextOut ? text.data() : nullptr,
                   copy.marshal == kMarshalInOut ? &data : nullptr);
        }
    }
}

bool ReplyToCurrent(LRESULT result) {
    ThreadState& ts = Me();
    if (!ts.currentSend) return false;
    if (!ts.replied) {
        ts.replied = true;
        Finish(ts.currentSend - 1, ts.currentSeq, result, nullptr, nullptr);
    }
    return true;
}

void FailSendsTo(Lock& lock, uint32_t queue) {
    for (SendRecord& r : State().sends) {
        if (r.state == kSendFree || r.state == kSendDone || r.receiver != queue) continue;
        if (r.flags & (kSendNoReply | kSendAbandoned)) {
            FreeSend(r);
            continue;
        }
        if (r.state == kSendPending && QueueAlive(queue) && Queue(queue).sendCount) --Queue(queue).sendCount;
        r.state = kSendDone;
        r.flags |= kSendFailed;
        r.result = 0;
        lock.Wake(r.sender);
    }
}

void AbandonSendsFrom(Lock& lock, uint32_t queue) {
    (void)lock;
    for (SendRecord& r : State().sends) {
        if (r.state == kSendFree || r.sender != queue) continue;
        if (r.state == kSendProcessing) {
            r.flags |= kSendAbandoned;
            r.sender = 0;
        } else {
            FreeSend(r);
        }
    }
}

}  // namespace hs::user
