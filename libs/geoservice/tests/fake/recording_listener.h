// A GPS listener that keeps every position it is given, for the tests and geoprobe.
#pragma once

#include <windows.h>

#include <mutex>
#include <vector>

#include "QorGeoService.h"

// Calls may arrive on another thread than the test's, so lock_ guards the list and called_ wakes
// the waiting test.
class RecordingListener : public GPS_ListenerInterface {
public:
    // Auto-reset: several calls before a wait leave a single signal, which is why WaitUntil looks
    // at the list and does not count wakes.
    RecordingListener() : called_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~RecordingListener() { CloseHandle(called_); }
    RecordingListener(const RecordingListener&) = delete;
    RecordingListener& operator=(const RecordingListener&) = delete;

    void OnGPSPosition(GPS_POSITION position) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            seen_.push_back(position);
        }
        SetEvent(called_);
    }
    std::vector<GPS_POSITION> Seen() {
        std::lock_guard<std::mutex> hold(lock_);
        // A copy, so callers can examine it without holding the lock.
        return seen_;
    }
    std::vector<double> Latitudes() {
        std::vector<double> latitudes;
        for (const GPS_POSITION& position : Seen()) latitudes.push_back(position.dblLatitude);
        return latitudes;
    }
    // Waits on the calls until `done` holds for the positions seen; false after `ms`.
    template <typename Done>
    bool WaitUntil(Done done, DWORD ms = 20000) {
        const DWORD deadline = GetTickCount() + ms;
        while (!done(Seen())) {
            const DWORD now = GetTickCount();
            // Each round waits just for the time left, and a last look at the list after a timeout
            // still counts a position that arrived at the end.
            if (now >= deadline || WaitForSingleObject(called_, deadline - now) != WAIT_OBJECT_0)
                return done(Seen());
        }
        return true;
    }
    bool WaitFor(size_t calls, DWORD ms = 20000) {
        return WaitUntil([calls](const std::vector<GPS_POSITION>& seen) { return seen.size() >= calls; }, ms);
    }

private:
    HANDLE called_;
    std::mutex lock_;
    std::vector<GPS_POSITION> seen_;
};
