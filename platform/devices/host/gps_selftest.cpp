/*
 * Answers the self-test control codes of GPS0: and logs each control call with its caller. A test
 * is no more than a delay: start arms one timer thread, which sets the registered event when the
 * time is up, and the result is a number read from the registry. Settings are read afresh at each
 * use, so a change counts from the next call on. The event must be registered before the delay
 * ends, or nothing is signalled.
 */
#include "gps_selftest.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "device.h"
#include "device_record.h"
#include "handset/host/gps_selftest.h"
#include "handset/host/kernel.h"
#include "handset/host/text.h"
#include "host_trace.h"
#include "windows.h"

namespace hs::devices {

namespace {

// Gives `missing` when the key or value is absent, and also when the value is not a REG_DWORD of
// exactly four bytes.
DWORD ReadSetting(const wchar_t* name, DWORD missing) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kGpsSelfTestKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return missing;
    DWORD value = 0, type = 0, size = sizeof value;
    const LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? value : missing;
}

// Works only on the thread serving the control call, since CallerProcessId is per thread; a
// process that is not listed is logged as, for example, "pid 42".
std::string CallerProgram() {
    const DWORD pid = CallerProcessId();
    for (const kernel::ProcessEntry& p : kernel::ListProcesses()) {
        if (p.pid == pid) return ToUtf8(p.program);
    }
    return "pid " + std::to_string(pid);
}

// One test at a time: a start arms the event for its time; a later start, stop or finish disarms it.
class SelfTest {
public:
    // timer_ is the last member, so the lock, the condition and the flags exist before Run uses
    // them.
    SelfTest() : timer_([this] { Run(); }) {}

    void Register(uint64_t event) {
        std::lock_guard<std::mutex> guard(lock_);
        event_ = event;
    }
    // A second start replaces the first one's time: with a delay of 5000 ms, starts at 0 and 2000
    // give one event, at 7000.
    void Start(DWORD after) {
        std::lock_guard<std::mutex> guard(lock_);
        armed_ = after != kGpsSelfTestNever;
        due_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(armed_ ? after : 0);
        changed_.notify_all();
    }
    void Disarm() {
        std::lock_guard<std::mutex> guard(lock_);
        armed_ = false;
        changed_.notify_all();
    }

private:
    void Run() {
        std::unique_lock<std::mutex> guard(lock_);
        for (;;) {
            if (!armed_) {
                changed_.wait(guard);
                continue;
            }
            // The wait can time out just as Start or Disarm holds the lock, so the flag and the
            // time are checked again; an early wake loops and waits for the new due_.
            if (changed_.wait_until(guard, due_) == std::cv_status::timeout && armed_ &&
                std::chrono::steady_clock::now() >= due_) {
                armed_ = false;
                if (event_) kernel::SignalEventById(event_);
            }
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    uint64_t event_ = 0;
    bool armed_ = false;
    std::chrono::steady_clock::time_point due_;
    std::thread timer_;  // runs as long as the host
};

SelfTest& Test() {
    static SelfTest* test = new SelfTest;  // its thread outlives every static destructor
    return *test;
}

}  // namespace

bool GpsSelfTestRefusesOpen() {
    return ReadSetting(L"Refuse", 0) != 0;
}

bool GpsSelfTestControl(DWORD code, const uint8_t* in, DWORD inBytes, uint8_t* out, DWORD outBytes,
                        DWORD* actual, DWORD* result) {
    char line[96];
    std::snprintf(line, sizeof line, "0x%08X\t", unsigned(code));
    RecordDeviceLine(GpsCallLogPath(), line + CallerProgram() + "\n", kGpsCalledEvent, L"GPS0:");
    const bool none = !in && inBytes == 0 && !out && outBytes == 0;
    switch (code) {
        case kGpsSelfTestRegisterEvent: {
            // The event comes with the call, not in the buffer: the four input bytes are required
            // but never read.
            const uint64_t event = CallerEventId();
            *result = in && inBytes == 4 && outBytes == 0 && event ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
            if (*result == ERROR_SUCCESS) Test().Register(event);
            return true;
        }
        case kGpsSelfTestStart:
            *result = none ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
            if (none) Test().Start(ReadSetting(L"After", kGpsSelfTestDefaultAfter));
            return true;
        case kGpsSelfTestStop:
        case kGpsSelfTestFinish:
            *result = none ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
            if (none) Test().Disarm();
            return true;
        case kGpsSelfTestResult: {
            if (!out || outBytes != 4 || inBytes != 0) {
                *result = ERROR_INVALID_PARAMETER;
                return true;
            }
            const DWORD word = ReadSetting(L"Result", 1);
            std::memcpy(out, &word, 4);
            *actual = 4;
            *result = ERROR_SUCCESS;
            Trace(L"GPS0: self-test result %u", unsigned(word));
            return true;
        }
        // *result stays untouched here, so the caller must handle the code itself.
        default:
            return false;
    }
}

}  // namespace hs::devices
