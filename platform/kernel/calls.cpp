// Calls between threads and processes. A call record travels Filling (the client copies its
// bytes in) -> Pending (on its endpoint's list) -> Serving (a server thread has it) -> Done (the
// client collects the reply and frees it). Records the client let go are freed by the reply;
// the end of a process fails or frees what it left, under the kernel lock.
#include "calls.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <utility>
#include <vector>

#include "futex.h"
#include "handset/errors.h"
#include "handset/host/kernel.h"
#include "handset/host/region.h"
#include "handset/kernel.h"
#include "objects.h"
#include "process_table.h"
#include "thread_record.h"
#include "waits.h"

namespace hs::kernel {

namespace {
// Carries function calls from a client thread to a server thread through records and payload pages
// in shared sections. Call takes a record and pages under the kernel lock, copies the input
// outside it, queues the record and sleeps until the record's word says answered. NextCall pops
// the oldest record for the process that owns the endpoint, and Reply or the destruction of the
// IncomingCall ends it. List links and page marks change under the lock, while the word is also
// read without it. Generations tell a reused slot from the one an id or a holder meant.
enum CallState : uint32_t { kCallFree = 0, kCallFilling, kCallPending, kCallServing, kCallDone };
// With either flag set no client will collect the record, so whoever ends the call frees it
// instead of marking it Done.
enum CallFlags : uint32_t { kNoReply = 1, kAbandoned = 2 };
// The client's word: asleep, answered, or woken to look whether its thread was terminated.
enum CallWord : uint32_t { kWordWaiting = 0, kWordAnswered = 1, kWordLook = 2 };

struct EndpointRecord {
    // Raised by each open, not by a close, so an id from an earlier opening of the slot no longer
    // matches.
    uint32_t gen;
    uint32_t open;
    uint32_t proc;
    uint32_t arrivals;  // futex word: bumped by every arrival (and by a close, and a termination)
    uint32_t sleepers;  // server threads asleep on it
    uint32_t head;      // pending calls, oldest first
    uint32_t tail;
    // Changed under the lock, but PendingCalls reads it without.
    uint32_t pending;
    uint64_t wakeEvent;
    wchar_t name[kEndpointNameChars];
};

struct CallRecord {
    uint32_t state;
    // Survives the wiping of the record and goes up with each free, which is how ClientHold and
    // IncomingCall notice that the slot was reused.
    uint32_t gen;
    uint32_t word;
    uint32_t flags;
    // Drawn from Tables::seq when the record is taken; RebuildCalls sorts by it to restore the
    // queue order.
    uint64_t seq;
    uint32_t endpoint;  // endpoint + 1
    uint32_t next;
    uint32_t nextFree;
    // 0 once the client is gone, which Fail and Finish treat like an abandoned call.
    uint32_t clientProc;
    uint32_t serverProc;
    uint32_t callerPid;
    uint32_t callerTid;
    uint64_t callerKey;
    uint32_t function;
    uint64_t args[kCallArgs];
    uint32_t status;
    uint32_t error;
    int64_t result;
    // First pool page of the payload, meaningful only while pages is not 0.
    uint32_t page;
    uint32_t pages;
    uint32_t inBytes;
    // Distance from the start of the payload to the reply bytes: the input size rounded up to 16.
    uint32_t outOffset;
    uint32_t outCapacity;
    uint32_t outBytes;
    uint64_t wakeEvent;
};

struct Tables {
    uint32_t endpointHigh;
    // Highest slot ever handed out. Scans stop here, and slots above it have never been used.
    uint32_t callHigh;
    uint32_t callFree;
    uint32_t freed;        // futex word: bumped when pool pages come free
    uint32_t poolWaiters;  // clients asleep on it
    // A hint for where TakePages starts. It may be lower than the first free page, which costs a
    // longer scan, but must not be higher, or free pages would be missed.
    uint32_t lowestFree;   // no page below it is free
    uint64_t seq;
    uint8_t pageUsed[kPayloadPages];
    EndpointRecord endpoints[kMaxEndpoints];
    CallRecord calls[kMaxCalls];
};

// Set by the first call of T(), so nothing may use it before T() has run in this process.
uint8_t* g_pool = nullptr;

Tables& T() {
    static Tables* tables = [] {
        Shared();  // the kernel's section first: its reset and its lock
        g_pool = static_cast<uint8_t*>(RegionSection("kernel.payload", kMaxCallBytes));
        return static_cast<Tables*>(RegionSection("kernel.calls", sizeof(Tables)));
    }();
    return *tables;
}

uint8_t* Payload(const CallRecord& r) {
    return g_pool + size_t(r.page) * kPayloadPage;
}

// Generation in the high half, slot + 1 in the low half: slot 3 (counted from 1) in generation 2
// gives 0x200000003. Since index is at least 1, an id is not 0.
uint64_t EndpointIdOf(uint32_t index) {
    return (uint64_t(T().endpoints[index - 1].gen) << 32) | index;
}

// The open endpoint an id names (+ 1), or 0. Under the lock.
uint32_t OpenIndex(EndpointId id) {
    const uint32_t index = uint32_t(id);
    if (index == 0 || index > kMaxEndpoints) return 0;
    const EndpointRecord& e = T().endpoints[index - 1];
    return e.open && e.gen == uint32_t(id >> 32) ? index : 0;
}

void WakeWord(KernelLock& lock, uint32_t* word) {
    lock.WakeLater(word);
}

// Sets an event by its global id, split like an endpoint id into generation and object. An id of
// 0, an object that is no longer alive, another kind or one without references is passed over
// silently, since the event may have gone before the call ended.
void SignalLocked(KernelLock& lock, uint64_t eventId) {
    if (!eventId) return;
    const uint32_t object = uint32_t(eventId);
    const uint32_t gen = uint32_t(eventId >> 32);
    if (!Alive(object, gen) || Obj(object).kind != kEvent || Obj(object).refs == 0) return;
    Obj(object).u.event.signalled = 1;
    Kick(lock, object);
}

// Payload pages: the lowest run of `pages` free pages, or false. The lowest, so that the pages
// in use stay few and warm in every process's mapping.
bool TakePages(CallRecord& r, uint32_t pages) {
    Tables& t = T();
    r.page = 0;
    r.pages = pages;
    if (!pages) return true;
    uint32_t run = 0;
    // Counts free pages in a row and starts again at each used one. For 3 pages with 5, 6 and 7
    // free, the run reaches 3 at p = 7 and the payload starts at 7 + 1 - 3 = 5.
    for (uint32_t p = t.lowestFree; p < kPayloadPages; ++p) {
        run = t.pageUsed[p] ? 0 : run + 1;
        if (run == pages) {
            r.page = p + 1 - run;
            std::memset(&t.pageUsed[r.page], 1, run);
            // Only a run that starts at the hint moves it; after any other run the pages at the
            // hint may still be free.
            if (r.page == t.lowestFree) t.lowestFree = p + 1;
            return true;
        }
    }
    // Without this the record would claim pages it never got, and a later free would clear marks
    // that belong to others.
    r.pages = 0;
    return false;
}

// Returns the pages and the slot. The record must already be off its endpoint's list, because the
// wipe clears its next link and would cut off the calls behind it.
void FreeCall(KernelLock& lock, uint32_t index) {
    Tables& t = T();
    CallRecord& r = t.calls[index - 1];
    if (r.pages) {
        std::memset(&t.pageUsed[r.page], 0, r.pages);
        t.lowestFree = std::min(t.lowestFree, r.page);
        // Bumped even with no waiter counted: a client that read the old value under the lock then
        // finds the word changed and does not sleep.
        ++t.freed;
        if (t.poolWaiters) WakeWord(lock, &t.freed);
    }
    const uint32_t gen = r.gen + 1;
    r = CallRecord{};
    r.gen = gen;
    r.nextFree = t.callFree;
    t.callFree = index;
}

// Takes a freed slot first and raises the high mark only when there is none; 0 means every slot is
// in use. The state stays Free until the caller sets it, so a holder of the lock that dies in
// between loses no slot: RebuildCalls lists it as free again.
uint32_t AllocCall() {
    Tables& t = T();
    if (t.callFree) {
        const uint32_t index = t.callFree;
        t.callFree = t.calls[index - 1].nextFree;
        return index;
    }
    return t.callHigh < kMaxCalls ? ++t.callHigh : 0;
}

// Takes a pending call out of the middle of its list, for a client that gives up. The links go one
// way, so it walks from the head. With 4, 7, 9 queued, unlinking 9 leaves prev at 7, which becomes
// the tail; unlinking the only call leaves head and tail 0.
void Unlink(uint32_t index) {
    Tables& t = T();
    CallRecord& r = t.calls[index - 1];
    EndpointRecord& e = t.endpoints[r.endpoint - 1];
    uint32_t* link = &e.head;
    uint32_t prev = 0;
    while (*link && *link != index) {
        prev = *link;
        link = &t.calls[*link - 1].next;
    }
    // Not on the list, so the count must not be lowered either.
    if (!*link) return;
    *link = r.next;
    if (e.tail == index) e.tail = prev;
    r.next = 0;
    if (e.pending) --e.pending;
}

// Ends a call without the server's reply. A call nobody waits for just goes.
void Fail(KernelLock& lock, uint32_t index, CallStatus status) {
    CallRecord& r = T().calls[index - 1];
    if (r.flags & (kNoReply | kAbandoned) || !r.clientProc) {
        FreeCall(lock, index);
        return;
    }
    r.status = uint32_t(status);
    r.state = kCallDone;
    // Stored after status and state, and with release: Call reads the word with acquire and no
    // lock, and then relies on the status. The record can still be read below, because the client
    // needs the kernel lock to free it.
    __atomic_store_n(&r.word, kWordAnswered, __ATOMIC_RELEASE);
    WakeWord(lock, &r.word);
    // A client that waits on its own event does not sleep on the word, so both are signalled.
    SignalLocked(lock, r.wakeEvent);
}

void Append(uint32_t index, EndpointRecord& e) {
    Tables& t = T();
    t.calls[index - 1].next = 0;
    if (e.tail) {
        t.calls[e.tail - 1].next = index;
    } else {
        e.head = index;
    }
    e.tail = index;
    ++e.pending;
}

void Enqueue(KernelLock& lock, uint32_t index, uint32_t endpoint) {
    Tables& t = T();
    CallRecord& r = t.calls[index - 1];
    EndpointRecord& e = t.endpoints[endpoint - 1];
    r.endpoint = endpoint;
    // Kept in the record so that EndCallsOf finds the calls a process was serving even after its
    // endpoint has closed.
    r.serverProc = e.proc;
    r.state = kCallPending;
    Append(index, e);
    // Changed under the lock that NextCall reads it under, so a server about to sleep sees either
    // the call in the list or a changed word.
    ++e.arrivals;
    if (e.sleepers) WakeWord(lock, &e.arrivals);
    SignalLocked(lock, e.wakeEvent);
}

// Fails what is still queued and frees the slot for another opening. Calls already being served
// are not touched: their servers can still reply after CloseEndpoint, and EndCallsOf fails them
// itself when the process ends.
void Close(KernelLock& lock, uint32_t endpoint, CallStatus status) {
    Tables& t = T();
    EndpointRecord& e = t.endpoints[endpoint - 1];
    while (e.head) {
        const uint32_t index = e.head;
        // Popped before Fail, which may free the record and wipe its link.
        e.head = t.calls[index - 1].next;
        t.calls[index - 1].next = 0;
        Fail(lock, index, status);
    }
    e.tail = 0;
    e.pending = 0;
    e.open = 0;
    e.wakeEvent = 0;
    e.name[0] = 0;
    ++e.arrivals;  // servers asleep on it look again and find it closed
    WakeWord(lock, &e.arrivals);
}

// Both pointers stay null for a thread without a kernel object or control word; SleepOn then shows
// no token.
struct ThreadWait {
    uint32_t* callWait = nullptr;
    uint32_t* control = nullptr;
};

// The calling thread's record in the kernel, where TerminateThread looks for a sleeping call.
ThreadWait MyThreadWait() {
    ThreadRecord& me = CurrentThread();
    ThreadWait w;
    if (me.object && me.control) {
        w.callWait = &Obj(me.object).u.thread.callWait;
        w.control = me.control;
    }
    return w;
}

// Sleeps on `word` while it holds `expected`, shown to TerminateThread as `token`. False when
// the deadline passed.
bool SleepOn(uint32_t* word, uint32_t expected, uint32_t token, const Deadline& deadline) {
    ThreadWait w = MyThreadWait();
    if (w.callWait) {
        // Sequentially consistent, so that the token is out before control is read. A termination
        // asked for too early to see the token is then caught by the check below instead of being
        // slept through.
        __atomic_store_n(w.callWait, token, __ATOMIC_SEQ_CST);
        if (__atomic_load_n(w.control, __ATOMIC_SEQ_CST) & 1) {
            __atomic_store_n(w.callWait, 0, __ATOMIC_RELAXED);
            CheckTerminated();
        }
    }
    // Returns at once if the word no longer holds expected. The callers read that value before
    // they let go of the lock or check it just before, so a change in between is not missed.
    bool inTime = FutexWait(word, expected, deadline, FutexScope::Shared);
    if (w.callWait) __atomic_store_n(w.callWait, 0, __ATOMIC_RELAXED);
    CheckTerminated();
    return inTime;
}

// A count of sleepers, raised under the lock before the sleep and lowered after it, on every way
// out of it (a terminated thread unwinds).
class Sleeper {
public:
    explicit Sleeper(uint32_t* count) : count_(count) {}
    ~Sleeper() {
        KernelLock lock;
        --*count_;
    }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;

private:
    uint32_t* count_;
};

// The client's hold on its record: let go on every path but the one that collects the reply,
// the unwinding of a terminated thread included.
class ClientHold {
public:
    ClientHold(uint32_t index, uint32_t gen) : index_(index), gen_(gen) {}
    ~ClientHold() {
        if (!index_) return;
        KernelLock lock;
        CallRecord& r = T().calls[index_ - 1];
        // The slot was freed by someone else, and may already carry another call.
        if (r.gen != gen_ || r.state == kCallFree) return;
        if (r.state == kCallPending) Unlink(index_);
        if (r.state == kCallServing) {
            // The server may still be reading the input or writing its reply in the payload pages,
            // so the record and its pages stay until Finish frees them.
            r.flags |= kAbandoned;
            r.clientProc = 0;
            r.wakeEvent = 0;
        } else {
            FreeCall(lock, index_);
        }
    }
    // After a no-reply call is queued the client must not touch the record: a server may have
    // finished and freed it already.
    void Release() { index_ = 0; }

private:
    uint32_t index_;
    uint32_t gen_;
};

// How long is left of a deadline, in whole milliseconds rounded up.
DWORD MsLeft(const Deadline& deadline) {
    if (deadline.infinite) return INFINITE;
    int64_t ns = (int64_t(deadline.at.tv_sec) * 1000000000 + deadline.at.tv_nsec) - MonotonicNs();
    // Rounded up so that a wait does not end short of the deadline and spin: 1,500,000 ns left
    // gives 2 ms, and 1 ns gives 1 ms.
    return ns <= 0 ? 0 : DWORD((ns + 999999) / 1000000);
}
}  // namespace

namespace {
struct StatusInfo {
    const char* text;
    DWORD error;
};
// In the order of CallStatus.
constexpr StatusInfo kStatuses[] = {
    {"the call was answered", ERROR_SUCCESS},
    {"no reply came in time", ERROR_TIMEOUT},
    {"no server has this endpoint", ERROR_FILE_NOT_FOUND},
    {"the server ended before it replied", ERROR_BROKEN_PIPE},
    {"the server let the call go without a reply", ERROR_BROKEN_PIPE},
    {"the call carries more than the payload pool can hold", ERROR_BUFFER_OVERFLOW},
    {"every call record of the handset is in use", ERROR_NOT_ENOUGH_MEMORY},
    {"a buffer is missing for its byte count", ERROR_INVALID_PARAMETER},
};
// The status is used as an index, so a status added before InvalidArgument without its row stops
// the build.
static_assert(std::size(kStatuses) == size_t(CallStatus::InvalidArgument) + 1);
}  // namespace

const char* CallStatusText(CallStatus status) {
    return size_t(status) < std::size(kStatuses) ? kStatuses[size_t(status)].text : "unknown call status";
}

DWORD CallStatusError(CallStatus status) {
    return size_t(status) < std::size(kStatuses) ? kStatuses[size_t(status)].error : DWORD(ERROR_GEN_FAILURE);
}

CallStatus Call(EndpointId endpoint, const CallRequest& request, CallReply* reply, DWORD timeoutMs) {
    return Call(endpoint, request, reply, timeoutMs, CallOptions{});
}

// Blocks until the reply, the end of the server or the deadline, which also covers the wait for
// pool pages. With noReply it returns Ok once the call is queued, which says nothing about whether
// a server will take it.
CallStatus Call(EndpointId endpoint, const CallRequest& request, CallReply* reply, DWORD timeoutMs,
                const CallOptions& options) {
    if (reply) *reply = CallReply{};
    if ((request.inBytes && !request.in) || (request.outBytes && !request.out))
        return CallStatus::InvalidArgument;
    // Input and output share one payload, with the output starting on a 16-byte boundary. In 64
    // bits, so that large sizes cannot wrap below the limit. 20 bytes in and 100 out give 32 + 100
    // = 132 bytes and one page; 4096 in and 1 out give 4097 bytes and two pages.
    const uint64_t inRoom = (uint64_t(request.inBytes) + 15) & ~uint64_t(15);
    const uint64_t total = inRoom + request.outBytes;
    if (total > kMaxCallBytes) return CallStatus::TooLarge;
    const uint32_t pages = uint32_t((total + kPayloadPage - 1) / kPayloadPage);
    CheckTerminated();
    const uint32_t me = MyProc();
    Tables& t = T();
    const Deadline deadline = Deadline::AfterMs(timeoutMs);
    const uint64_t wakeId = options.wakeEvent ? GlobalObjectId(options.wakeEvent) : 0;

    // A record and its pages; a busy pool is waited for.
    uint32_t index = 0, gen = 0;
    // The endpoint is looked up again in each round, so a close ends the wait for pages as soon as
    // the client wakes.
    for (;;) {
        uint32_t seen = 0;
        {
            KernelLock lock;
            if (!OpenIndex(endpoint)) return CallStatus::NoServer;
            // Read under the same lock hold that raises poolWaiters below: a free that comes later
            // sees the waiter and changes the word, so its wake is not lost.
            seen = t.freed;
            index = AllocCall();
            if (!index) return CallStatus::NoResources;
            CallRecord& r = t.calls[index - 1];
            if (TakePages(r, pages)) {
                gen = r.gen;
                r.state = kCallFilling;
                r.flags = options.noReply ? uint32_t(kNoReply) : 0u;
                r.seq = ++t.seq;
                r.clientProc = me;
                r.callerPid = uint32_t(getpid());
                r.callerTid = CurrentTid();
                // Slot and generation of the calling process, so two processes that use the same
                // slot one after the other have different keys.
                r.callerKey = (uint64_t(Slot(me).gen) << 32) | me;
                r.function = request.function;
                std::memcpy(r.args, request.args, sizeof r.args);
                r.inBytes = request.inBytes;
                r.outOffset = uint32_t(inRoom);
                r.outCapacity = request.outBytes;
                r.wakeEvent = options.noReply ? 0 : wakeId;
                break;
            }
            // No pages, so the slot goes back while the client sleeps; holding it would keep
            // other, smaller calls from having a record.
            r.nextFree = t.callFree;  // back unused
            t.callFree = index;
            ++t.poolWaiters;
        }
        const Sleeper sleeper(&t.poolWaiters);
        // The bare bit, with no endpoint index in it, is the token WakeCallWait reads as waiting
        // for the pool.
        if (!SleepOn(&t.freed, seen, kCallWaitEndpoint, deadline)) return CallStatus::TimedOut;
    }
    ClientHold hold(index, gen);
    CallRecord& r = t.calls[index - 1];
    // Copied without the kernel lock, so a large input does not hold up the system. The Filling
    // state keeps the record off every list, and its pages are already marked used.
    if (request.inBytes) std::memcpy(Payload(r), request.in, request.inBytes);

    WatchRequest server{};
    {
        KernelLock lock;
        // The endpoint may have closed during the copy. The hold then frees the record, which is
        // still Filling.
        const uint32_t at = OpenIndex(endpoint);
        if (!at) return CallStatus::NoServer;
        Enqueue(lock, index, at);
        // Read while the lock is held, so slot and generation belong to the process that has the
        // endpoint now. A process calling itself needs no watch.
        if (r.serverProc != me) server = WatchRequest{r.serverProc, Slot(r.serverProc).gen};
    }
    if (options.noReply) {
        hold.Release();  // the server frees it
        return CallStatus::Ok;
    }
    // The server's process is watched, so that its end fails the call at once.
    if (server.proc) WatchProcesses(&server, 1);

    for (;;) {
        // Runs before each look at the word, the first one included, so the callback must cope
        // with being called when nothing has happened.
        if (options.onWake) options.onWake(options.context);
        if (__atomic_load_n(&r.word, __ATOMIC_ACQUIRE) == kWordAnswered) break;
        bool inTime;
        if (options.wakeEvent) {
            // The event may be set for reasons of its own; the loop goes round and only the word
            // decides whether the call was answered.
            const DWORD rc = WaitForSingleObject(options.wakeEvent, MsLeft(deadline));
            if (rc == WAIT_FAILED) return CallStatus::InvalidArgument;  // the hold lets the record go
            inTime = rc != WAIT_TIMEOUT;
        } else {
            inTime = SleepOn(&r.word, kWordWaiting, index, deadline);
            if (__atomic_load_n(&r.word, __ATOMIC_ACQUIRE) == kWordLook) {
                KernelLock lock;
                uint32_t look = kWordLook;
                // Back to Waiting, or the next SleepOn would return at once and the loop would
                // spin. Compare-and-exchange, because an answer may have landed since the load and
                // must not be overwritten.
                __atomic_compare_exchange_n(&r.word, &look, kWordWaiting, false, __ATOMIC_ACQ_REL,
                                            __ATOMIC_ACQUIRE);
            }
        }
        // An answer that came in just as the time ran out is still collected by the next round.
        if (!inTime && __atomic_load_n(&r.word, __ATOMIC_ACQUIRE) != kWordAnswered) {
            return CallStatus::TimedOut;  // the hold lets the record go
        }
    }
    // Answered: the record is the client's alone until it frees it.
    const auto status = CallStatus(r.status);
    if (status == CallStatus::Ok && reply) {
        reply->result = r.result;
        reply->error = r.error;
        // The server's count is held to the size of the caller's buffer before the copy.
        reply->outBytes = std::min(r.outBytes, request.outBytes);
        if (reply->outBytes) std::memcpy(request.out, Payload(r) + r.outOffset, reply->outBytes);
    }
    return status;
}

// Opens an endpoint for the calling process, with an optional name that must be unique among the
// open ones. A null or empty name gives an endpoint that FindEndpoint cannot return, so its id has
// to be passed on some other way.
EndpointId OpenEndpoint(const wchar_t* name, HANDLE wakeEvent) {
    const size_t length = name ? std::wcslen(name) : 0;
    // One character is kept for the terminator.
    if (length >= kEndpointNameChars) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const uint32_t me = MyProc();
    const uint64_t wakeId = wakeEvent ? GlobalObjectId(wakeEvent) : 0;
    if (wakeEvent && !wakeId) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    Tables& t = T();
    KernelLock lock;
    uint32_t index = 0;
    for (uint32_t i = 1; i <= t.endpointHigh; ++i) {
        const EndpointRecord& e = t.endpoints[i - 1];
        if (!e.open) {
            // Remembers the first closed slot but keeps scanning, since a later slot may hold the
            // same name.
            if (!index) index = i;
            continue;
        }
        if (length && std::wcscmp(e.name, name) == 0) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return 0;
        }
    }
    if (!index) {
        if (t.endpointHigh == kMaxEndpoints) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        index = ++t.endpointHigh;
    }
    EndpointRecord& e = t.endpoints[index - 1];
    e.gen += 1;
    e.open = 1;
    e.proc = me;
    // Arrivals and sleepers are left alone: servers from the previous opening may not have woken
    // yet, and each still lowers the count it raised.
    e.head = e.tail = e.pending = 0;
    e.wakeEvent = wakeId;
    if (length) std::wmemcpy(e.name, name, length);
    e.name[length] = 0;
    return EndpointIdOf(index);
}

void CloseEndpoint(EndpointId endpoint) {
    const uint32_t me = MyProc();
    Tables& t = T();
    KernelLock lock;
    const uint32_t index = OpenIndex(endpoint);
    // Only the process that opened the endpoint can close it; for any other caller nothing
    // happens.
    if (index && t.endpoints[index - 1].proc == me) Close(lock, index, CallStatus::NoServer);
}

EndpointId FindEndpoint(const wchar_t* name) {
    if (!name || !*name) return 0;
    Tables& t = T();
    KernelLock lock;
    for (uint32_t i = 1; i <= t.endpointHigh; ++i) {
        const EndpointRecord& e = t.endpoints[i - 1];
        if (e.open && std::wcscmp(e.name, name) == 0) return EndpointIdOf(i);
    }
    return 0;
}

// Takes no lock, so the number may be out of date when it is returned. A closed endpoint gives 0,
// as Close clears the count, and so does an id from an earlier opening.
uint32_t PendingCalls(EndpointId endpoint) {
    const uint32_t index = uint32_t(endpoint);
    if (index == 0 || index > kMaxEndpoints) return 0;
    const EndpointRecord& e = T().endpoints[index - 1];
    if (__atomic_load_n(&e.gen, __ATOMIC_ACQUIRE) != uint32_t(endpoint >> 32)) return 0;
    return __atomic_load_n(&e.pending, __ATOMIC_ACQUIRE);
}

// Waits for the oldest pending call and hands it over as Serving. False means either that the
// endpoint is closed or belongs to another process, with ERROR_INVALID_HANDLE set, or that the
// time ran out, with no error set here. A timeout of 0 only looks.
bool NextCall(EndpointId endpoint, IncomingCall* call, DWORD timeoutMs) {
    *call = IncomingCall{};
    const uint32_t me = MyProc();
    Tables& t = T();
    const Deadline deadline = Deadline::AfterMs(timeoutMs);
    for (;;) {
        CheckTerminated();
        uint32_t seen = 0, at = 0;
        {
            KernelLock lock;
            at = OpenIndex(endpoint);
            if (!at || t.endpoints[at - 1].proc != me) {
                SetLastError(ERROR_INVALID_HANDLE);
                return false;
            }
            EndpointRecord& e = t.endpoints[at - 1];
            if (const uint32_t index = e.head) {
                CallRecord& r = t.calls[index - 1];
                e.head = r.next;
                // Append goes by the tail, so a stale one would link the next call behind a record
                // that is no longer queued.
                if (!e.head) e.tail = 0;
                r.next = 0;
                --e.pending;
                r.state = kCallServing;
                call->index_ = index;
                call->gen_ = r.gen;
                call->function_ = r.function;
                std::memcpy(call->args_, r.args, sizeof r.args);
                // Points straight into the shared pool, not at a copy. After Reply the pages can
                // be freed and given to another call, so the server must be done with both buffers
                // by then.
                call->in_ = r.inBytes ? Payload(r) : nullptr;
                call->inBytes_ = r.inBytes;
                call->out_ = r.outCapacity ? Payload(r) + r.outOffset : nullptr;
                call->outCapacity_ = r.outCapacity;
                call->expectsReply_ = !(r.flags & kNoReply);
                call->callerPid_ = r.callerPid;
                call->callerTid_ = r.callerTid;
                call->callerKey_ = r.callerKey;
                return true;
            }
            if (timeoutMs == 0 || deadline.Passed()) return false;
            seen = e.arrivals;
            ++e.sleepers;
        }
        const Sleeper sleeper(&t.endpoints[at - 1].sleepers);
        // The result is ignored on purpose: a call that arrived right at the deadline is taken by
        // the next round before the time is checked.
        SleepOn(&t.endpoints[at - 1].arrivals, seen, at | kCallWaitEndpoint,
                deadline);  // the next look decides
    }
}

// A call let go without Reply ends as Dropped, so that its client does not wait out its timeout.
IncomingCall::~IncomingCall() {
    if (index_) Finish(0, 0, 0, true);
}

IncomingCall::IncomingCall(IncomingCall&& other) noexcept {
    *this = std::move(other);
}

IncomingCall& IncomingCall::operator=(IncomingCall&& other) noexcept {
    if (this == &other) return *this;
    if (index_) Finish(0, 0, 0, true);
    // Leaves the source with no call, so its destructor does not end the one that moved here.
    index_ = std::exchange(other.index_, 0);
    gen_ = other.gen_;
    function_ = other.function_;
    std::memcpy(args_, other.args_, sizeof args_);
    in_ = other.in_;
    inBytes_ = other.inBytes_;
    out_ = other.out_;
    outCapacity_ = other.outCapacity_;
    expectsReply_ = other.expectsReply_;
    callerPid_ = other.callerPid_;
    callerTid_ = other.callerTid_;
    callerKey_ = other.callerKey_;
    return *this;
}

void IncomingCall::Reply(int64_t result, uint32_t outBytes, uint32_t error) {
    if (index_) Finish(result, outBytes, error, false);
}

void IncomingCall::Finish(int64_t result, uint32_t outBytes, uint32_t error, bool dropped) {
    // Cleared first, which makes a second Reply, or the destructor after a Reply, do nothing.
    const uint32_t index = std::exchange(index_, 0);
    KernelLock lock;
    CallRecord& r = T().calls[index - 1];
    // The call was ended elsewhere, for instance by EndCallsOf, and the slot may be in use again.
    if (r.gen != gen_ || r.state != kCallServing) return;
    if (r.flags & (kNoReply | kAbandoned) || !r.clientProc) {
        FreeCall(lock, index);
        return;
    }
    r.status = uint32_t(dropped ? CallStatus::Dropped : CallStatus::Ok);
    r.result = result;
    r.error = error;
    // A server that reports more than the room it was given is cut to the capacity.
    r.outBytes = std::min(outBytes, r.outCapacity);
    r.state = kCallDone;
    __atomic_store_n(&r.word, kWordAnswered, __ATOMIC_RELEASE);
    WakeWord(lock, &r.word);
    SignalLocked(lock, r.wakeEvent);
}

// The order matters: the calls the process made go first, so that closing its endpoints does not
// mark Done a record whose client is gone. A call the process made to itself is freed in that
// first pass, even while being served.
void EndCallsOf(KernelLock& lock, uint32_t proc) {
    Tables& t = T();
    // What it asked: nobody is left to collect a reply.
    for (uint32_t i = 1; i <= t.callHigh; ++i) {
        CallRecord& r = t.calls[i - 1];
        if (r.state == kCallFree || r.clientProc != proc) continue;
        // A server in another process still uses the payload, so the record stays for its Finish
        // to free.
        if (r.state == kCallServing && r.serverProc != proc) {
            r.flags |= kAbandoned;
            r.clientProc = 0;
            r.wakeEvent = 0;
            continue;
        }
        if (r.state == kCallPending) Unlink(i);
        FreeCall(lock, i);
    }
    // What it served: the callers learn at once that no reply comes.
    for (uint32_t i = 1; i <= t.endpointHigh; ++i) {
        if (t.endpoints[i - 1].open && t.endpoints[i - 1].proc == proc)
            Close(lock, i, CallStatus::ServerGone);
    }
    // Serving calls are on no endpoint's list, so Close did not reach them.
    for (uint32_t i = 1; i <= t.callHigh; ++i) {
        CallRecord& r = t.calls[i - 1];
        if (r.state == kCallServing && r.serverProc == proc) Fail(lock, i, CallStatus::ServerGone);
    }
}

// Decodes the token SleepOn showed: 0x80000000 is the pool, 0x80000005 endpoint 5, and 7 call
// record 7. Each case changes the futex word as well as waking it, so a thread that has not quite
// fallen asleep does not sleep on the old value.
void WakeCallWait(KernelLock& lock, uint32_t callWait) {
    Tables& t = T();
    const uint32_t index = callWait & ~kCallWaitEndpoint;
    if (callWait == kCallWaitEndpoint) {
        ++t.freed;  // asleep until the pool has room
        WakeWord(lock, &t.freed);
    } else if (callWait & kCallWaitEndpoint) {
        if (index > kMaxEndpoints) return;
        ++t.endpoints[index - 1].arrivals;
        WakeWord(lock, &t.endpoints[index - 1].arrivals);
    } else if (index >= 1 && index <= kMaxCalls) {
        CallRecord& r = t.calls[index - 1];
        uint32_t waiting = kWordWaiting;
        // Only from Waiting, so an answer already stored is kept.
        __atomic_compare_exchange_n(&r.word, &waiting, kWordLook, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
        WakeWord(lock, &r.word);
    }
}

// Works from the states of the records alone, since the lists, the page map and the counts may
// have been left half changed. Filling, Serving and Done records keep their state and pages; the
// lists are built anew.
void RebuildCalls(KernelLock& lock) {
    Tables& t = T();
    std::vector<uint32_t> pending;
    for (uint32_t i = 1; i <= t.callHigh; ++i) {
        CallRecord& r = t.calls[i - 1];
        r.next = 0;
        if (r.state != kCallPending) continue;
        const uint32_t at = r.endpoint;
        if (at && at <= t.endpointHigh && t.endpoints[at - 1].open) {
            pending.push_back(i);
        } else if (r.flags & (kNoReply | kAbandoned) || !r.clientProc) {
            // Freed by hand rather than by FreeCall, as the free list and the page map are rebuilt
            // further down.
            const uint32_t gen = r.gen + 1;
            r = CallRecord{};
            r.gen = gen;
        } else {
            // Queued at an endpoint that closed meanwhile: its caller is told so now.
            r.status = uint32_t(CallStatus::NoServer);
            r.state = kCallDone;
            __atomic_store_n(&r.word, kWordAnswered, __ATOMIC_RELEASE);
            WakeWord(lock, &r.word);
            SignalLocked(lock, r.wakeEvent);
        }
    }
    std::memset(t.pageUsed, 0, sizeof t.pageUsed);
    t.lowestFree = 0;
    t.callFree = 0;
    // From the top down, so that the lowest free slot ends up at the head of the list.
    for (uint32_t i = t.callHigh; i >= 1; --i) {
        CallRecord& r = t.calls[i - 1];
        if (r.state == kCallFree) {
            r.nextFree = t.callFree;
            t.callFree = i;
        } else if (r.pages && r.page + r.pages <= kPayloadPages) {
            std::memset(&t.pageUsed[r.page], 1, r.pages);
        }
    }
    // Sleepers and pool waiters stay counted: a count too high costs a wake, one too low a hang.
    for (uint32_t i = 1; i <= t.endpointHigh; ++i) {
        EndpointRecord& e = t.endpoints[i - 1];
        e.head = e.tail = e.pending = 0;
    }
    std::sort(pending.begin(), pending.end(),
              [&t](uint32_t a, uint32_t b) { return t.calls[a - 1].seq < t.calls[b - 1].seq; });
    for (uint32_t index : pending) Append(index, t.endpoints[t.calls[index - 1].endpoint - 1]);
}

}  // namespace hs::kernel
