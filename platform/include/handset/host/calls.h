// Calls between the threads and processes of a handset: a client hands a server's endpoint a
// request with flat in and out buffers and waits for the reply. What the client passes is copied
// into the handset's payload pool, the server reads it and writes its answer there, and the
// answer is copied back; no pointer crosses. A server whose process ends fails its calls at once.
// SendMessage between threads is a call; so is every I/O control the device host serves.
//
// Server:
//     EndpointId id = OpenEndpoint(L"DeviceHost");
//     IncomingCall call;
//     while (NextCall(id, &call, INFINITE)) {
//         ... read call.in(), write up to call.outCapacity() bytes to call.out() ...
//         call.Reply(result, bytesWritten, error);
//     }
// Client:
//     CallRequest request{function, {arg0, arg1}, in, inBytes, out, outBytes};
//     CallReply reply;
//     CallStatus status = Call(FindEndpoint(L"DeviceHost"), request, &reply, timeoutMs);
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset/base.h"

namespace hs::kernel {

// Names an endpoint anywhere in the handset; ids are never reused, 0 names none.
using EndpointId = uint64_t;

enum class CallStatus : uint32_t {
    Ok = 0,
    TimedOut,         // no reply in time; a reply that comes later is dropped
    NoServer,         // the endpoint does not exist, or was closed before the call reached it
    ServerGone,       // the server's process ended before it replied
    Dropped,          // the server let the call go without replying
    TooLarge,         // in and out bytes together exceed kMaxCallBytes
    NoResources,      // every call record of the handset is in use
    InvalidArgument,  // a buffer pointer missing for its byte count, or a wake event that is none
};

// The payload pool holds the in and out bytes of every call in flight: one call carries at most
// this much, in and out together. Calls that fit wait while the pool is busy with others.
constexpr size_t kMaxCallBytes = size_t(8) << 20;
constexpr uint32_t kCallArgs = 4;
constexpr size_t kEndpointNameChars = 64;  // with the terminating zero

// A short text for logs and errors ("the server ended before it replied").
const char* CallStatusText(CallStatus status);
// The platform error for a status, for SetLastError: ERROR_SUCCESS, ERROR_TIMEOUT,
// ERROR_FILE_NOT_FOUND (no server), ERROR_BROKEN_PIPE (gone, dropped), ERROR_BUFFER_OVERFLOW,
// ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_PARAMETER.
DWORD CallStatusError(CallStatus status);

struct CallRequest {
    uint32_t function = 0;          // what the server is asked: an I/O control code, a message
    uint64_t args[kCallArgs] = {};  // small values that go with it (an open context, parameters)
    const void* in = nullptr;       // copied to the server
    uint32_t inBytes = 0;
    void* out = nullptr;  // room for the server's answer, filled up to reply.outBytes
    uint32_t outBytes = 0;
};

struct CallReply {
    int64_t result = 0;     // the server's answer
    uint32_t error = 0;     // the server's error code, for the client's SetLastError
    uint32_t outBytes = 0;  // bytes of `out` the server filled
};

// For clients that must keep answering while they wait (a thread that sends a message answers
// the messages sent to it meanwhile).
struct CallOptions {
    bool noReply = false;        // a notification: Call returns once it is queued
    HANDLE wakeEvent = nullptr;  // an auto-reset event of this process, set when the reply comes;
                                 // the call waits on it in place of its own word
    void (*onWake)(void* context) = nullptr;  // run before each look at the reply
    void* context = nullptr;
};

// Calls `endpoint` and waits up to `timeoutMs` (INFINITE: as long as the server lives) for the
// reply. Ok fills `reply`; any other status leaves it zero and `out` untouched. A terminated
// thread ends in here and the call is let go.
CallStatus Call(EndpointId endpoint, const CallRequest& request, CallReply* reply, DWORD timeoutMs);
CallStatus Call(EndpointId endpoint, const CallRequest& request, CallReply* reply, DWORD timeoutMs,
                const CallOptions& options);

// Opens an endpoint served by this process. `name` (nullptr for none) lets clients find it and
// is unique in the handset; `wakeEvent` (optional) is an event of this process set whenever a
// call arrives, for servers that wait on more than calls. 0 with the error set:
// ERROR_ALREADY_EXISTS, ERROR_INVALID_PARAMETER (name too long), ERROR_NOT_ENOUGH_MEMORY.
EndpointId OpenEndpoint(const wchar_t* name = nullptr, HANDLE wakeEvent = nullptr);
// Closes an endpoint of this process (others' are left alone): calls not yet taken fail with
// NoServer; calls being served still get their reply. The end of a process closes its endpoints.
void CloseEndpoint(EndpointId endpoint);
// The endpoint with this name, or 0.
EndpointId FindEndpoint(const wchar_t* name);
// Calls queued at the endpoint and not yet taken.
uint32_t PendingCalls(EndpointId endpoint);

// A call taken by the server. Move only; one Reply answers it, and a call let go without one
// fails the client's Call with Dropped.
class IncomingCall {
public:
    IncomingCall() = default;
    ~IncomingCall();
    IncomingCall(IncomingCall&& other) noexcept;
    IncomingCall& operator=(IncomingCall&& other) noexcept;
    IncomingCall(const IncomingCall&) = delete;
    IncomingCall& operator=(const IncomingCall&) = delete;

    explicit operator bool() const { return index_ != 0; }
    uint32_t function() const { return function_; }
    uint64_t arg(uint32_t i) const { return i < kCallArgs ? args_[i] : 0; }
    const void* in() const { return in_; }
    uint32_t inBytes() const { return inBytes_; }
    void* out() const { return out_; }
    uint32_t outCapacity() const { return outCapacity_; }
    bool expectsReply() const { return expectsReply_; }  // false for a notification
    DWORD callerPid() const { return callerPid_; }
    DWORD callerTid() const { return callerTid_; }
    // The caller's entry in the handset's process table (see kernel.h): unlike its pid, never
    // another process's, so what a server keeps per caller is best kept by it.
    uint64_t callerKey() const { return callerKey_; }

    // Answers the call; `outBytes` (at most outCapacity()) of out() go back to the client.
    void Reply(int64_t result, uint32_t outBytes = 0, uint32_t error = 0);

private:
    friend bool NextCall(EndpointId endpoint, IncomingCall* call, DWORD timeoutMs);
    void Finish(int64_t result, uint32_t outBytes, uint32_t error, bool dropped);

    uint32_t index_ = 0;  // call record + 1
    uint32_t gen_ = 0;
    uint32_t function_ = 0;
    uint64_t args_[kCallArgs] = {};
    const void* in_ = nullptr;
    uint32_t inBytes_ = 0;
    void* out_ = nullptr;
    uint32_t outCapacity_ = 0;
    bool expectsReply_ = false;
    DWORD callerPid_ = 0;
    DWORD callerTid_ = 0;
    uint64_t callerKey_ = 0;
};

// Takes the oldest call queued at `endpoint` (one of this process's), waiting up to `timeoutMs`
// (0 only looks). False when none came in time (the last error is left alone), or with
// ERROR_INVALID_HANDLE when the endpoint is closed or not this process's. Any number of threads
// may serve one endpoint.
bool NextCall(EndpointId endpoint, IncomingCall* call, DWORD timeoutMs);

}  // namespace hs::kernel
