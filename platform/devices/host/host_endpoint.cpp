/*
 * Takes calls from the kernel endpoint, has HostServer answer the bytes and copies the reply into
 * the caller's buffer. Open comes first, then Serve starts one thread, and ServeCalls adds more as
 * needed; they stay until Stop.
 */
#include "host_endpoint.h"

#include <cstring>

#include "../wire.h"
#include "handset/host/devices.h"

namespace hs::devices {

HostEndpoint::~HostEndpoint() {
    Stop();
}

bool HostEndpoint::Open(DWORD* error) {
    endpoint_ = kernel::OpenEndpoint(kHostEndpoint);
    if (!endpoint_) {
        *error = GetLastError();
        return false;
    }
    return true;
}

void HostEndpoint::Serve() {
    AddThread();
}

void HostEndpoint::Stop() {
    if (!endpoint_) return;
    // Closing comes first: it ends the NextCall loops, without which the joins below would not
    // return.
    kernel::CloseEndpoint(endpoint_);
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        threads.swap(threads_);
    }
    // Joined without lock_, because a serving thread may still need it in AddThread; endpoint_ is
    // cleared afterwards since the loops read it.
    for (std::thread& thread : threads) thread.join();
    endpoint_ = 0;
}

void HostEndpoint::AddThread() {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopping_ || threads_.size() >= size_t(kMaxThreads)) return;
    // Counted before the thread runs: the first call takes idle_ from 1 to 0, and the added thread
    // makes it 1 again.
    ++idle_;
    threads_.emplace_back([this] { ServeCalls(); });
}

void HostEndpoint::ServeCalls() {
    kernel::IncomingCall call;
    while (kernel::NextCall(endpoint_, &call, INFINITE)) {
        // The last idle thread took this call: the next one finds another waiting.
        if (--idle_ == 0) AddThread();
        if (call.function() != kHostCallFunction) {
            call.Reply(0, 0, ERROR_INVALID_FUNCTION);
        } else {
            std::string reply = server_.Serve(
                std::string_view(static_cast<const char*>(call.in()), call.inBytes()), call.callerPid());
            // A reply that is too long becomes a small encoded error; if even that does not fit,
            // only the bare code goes back.
            if (reply.size() > call.outCapacity()) {
                wire::Reply tooLong;
                tooLong.error = ERROR_INSUFFICIENT_BUFFER;
                reply = wire::Encode(tooLong);
            }
            if (reply.size() <= call.outCapacity()) {
                std::memcpy(call.out(), reply.data(), reply.size());
                call.Reply(0, uint32_t(reply.size()));
            } else {
                call.Reply(0, 0, ERROR_INSUFFICIENT_BUFFER);
            }
        }
        ++idle_;
    }
}

}  // namespace hs::devices
