// A scripted GPS for tests of the geo library's GPS side: "GPD0:" (the intermediate driver's
// device state and positions) and "GPS0:" (the reference-data control), hosted by a device host in
// the test process (InProcessGpsHost).
#pragma once

#include <windows.h>

#include <memory>

#include "handset/gpsapi.h"

struct FakeGpsState {
    DWORD serviceState = SERVICE_STATE_ON;
    bool multiplexer = true;  // the device state names "GPD0:"
    GPS_POSITION position{};  // what each read answers
    bool countUp = false;     // each read adds 0.001 degrees of latitude first
    int reads = 0, opens = 0, closes = 0;
    int deletions = 0;
    DWORD deleteInput[2] = {};
};

class TestDeviceHost;

// A device host in this process serving the fake as "GPD0:" and "GPS0:".
class InProcessGpsHost {
public:
    InProcessGpsHost();
    ~InProcessGpsHost();
    InProcessGpsHost(const InProcessGpsHost&) = delete;
    InProcessGpsHost& operator=(const InProcessGpsHost&) = delete;

    bool ok() const { return state_ != nullptr; }
    FakeGpsState* operator->() { return state_; }

private:
    std::unique_ptr<TestDeviceHost> host_;
    HMODULE fake_ = nullptr;
    FakeGpsState* state_ = nullptr;
};
