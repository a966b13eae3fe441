// The host's endpoint of the handset's calls: every process's device call arrives here and is
// served on a thread of a pool that grows while all its threads are busy (a driver may block).
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "handset/host/calls.h"
#include "host_server.h"

namespace hs::devices {

class HostEndpoint {
public:
    static constexpr int kMaxThreads = 64;

    explicit HostEndpoint(HostServer& server) : server_(server) {}
    ~HostEndpoint();
    HostEndpoint(const HostEndpoint&) = delete;
    HostEndpoint& operator=(const HostEndpoint&) = delete;

    // Opens the endpoint kHostEndpoint, so that no second host loads its drivers; false with the
    // error when another host has it or it cannot be opened. Calls wait there until Serve.
    bool Open(DWORD* error);
    void Serve();
    // Closes the endpoint and waits for the calls being served.
    void Stop();

private:
    void ServeCalls();
    void AddThread();

    HostServer& server_;
    kernel::EndpointId endpoint_ = 0;
    std::mutex lock_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;  // under lock_: no thread is added once Stop has begun
    std::atomic<int> idle_{0};
};

}  // namespace hs::devices
