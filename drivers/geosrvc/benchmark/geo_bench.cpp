// The geo service's command 2 from another process against the same call to a service that only
// copies its 848 bytes; a network's privacy request to its bubble drawn on the screen; and a key
// vibration event set to the vibrator switched on. Runs on
// a handset of its own with the device host alone (no shell), booted by the handset tool.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>
#include <filesystem>
#include <string>

#include "GeoSrvc.h"
#include "handset/devices.h"
#include "handset/gps_privacy.h"
#include "handset/host/bubbles.h"
#include "handset/host/devices.h"
#include "handset/notification_bubbles.h"

namespace {

int Tool(const std::string& arguments) {
    const std::string command = std::string(HANDSET_TOOL) + " " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str());
}

GeoSrvcRequest Request(uint32_t command) {
    GeoSrvcRequest request{};
    request.cbSize = sizeof request;
    request.command = command;
    request.longitude = 13.405;
    request.latitude = 52.52;
    return request;
}

void CallService(benchmark::State& state, const wchar_t* name) {
    HANDLE service = GetServiceHandle(const_cast<LPWSTR>(name), nullptr, nullptr);
    if (service == INVALID_HANDLE_VALUE) {
        state.SkipWithError("the service is not running");
        return;
    }
    GeoSrvcRequest init = Request(GEOSRVC_INIT);
    ServiceIoControl(service, IOCTL_SERVICE_CONTROL, &init, sizeof init, nullptr, 0, nullptr, nullptr);
    GeoSrvcRequest request = Request(GEOSRVC_NETWORK_POSITION);
    GeoSrvcReply reply{};
    for (auto _ : state) {
        reply.cbSize = sizeof reply;
        reply.result = int32_t(E_FAIL);
        DWORD actual = 0;
        if (!ServiceIoControl(service, IOCTL_SERVICE_CONTROL, &request, sizeof request, &reply, sizeof reply,
                              &actual, nullptr) ||
            actual != sizeof reply) {
            state.SkipWithError("the call failed");
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
    CloseHandle(service);
}

void BM_GeoServiceNetworkPosition(benchmark::State& state) {
    CallService(state, L"QGS0:");
}
BENCHMARK(BM_GeoServiceNetworkPosition)->Unit(benchmark::kMicrosecond);

void BM_CopyOnlyService(benchmark::State& state) {
    CallService(state, L"CPY0:");
}
BENCHMARK(BM_CopyOnlyService)->Unit(benchmark::kMicrosecond);

// From the request given to GPS0: to its bubble drawn (the window paints before the bubble is
// announced); the bubble is answered between iterations.
void BM_PrivacyRequestToBubbleDrawn(benchmark::State& state) {
    HANDLE gps = CreateFileW(L"GPS0:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, kBubblesChangedEvent);
    HANDLE answered = CreateEventW(nullptr, FALSE, FALSE, hs::devices::kGpsAnswerRecordedEvent);
    GPS_READ_NOTIFY_VERIFY request{};
    const uint32_t type = GPS_USER_NOTIFY_VERIFY_ALLOW_NO_RESP;
    std::memcpy(request.NotifyVerifyInfo, &type, 4);
    for (auto _ : state) {
        DWORD id = 0;
        DeviceIoControl(gps, hs::devices::kGpsPrivacyRequestControl, &request, sizeof request, &id, sizeof id,
                        nullptr, nullptr);
        if (WaitForSingleObject(changed, 5000) != WAIT_OBJECT_0) {
            state.SkipWithError("no bubble");
            break;
        }
        state.PauseTiming();
        for (const hs::shell::ShownBubble& bubble : hs::shell::ShownBubbles())
            hs::shell::PressBubble(bubble.id, 107);
        WaitForSingleObject(answered, 5000);
        WaitForSingleObject(changed, 5000);  // the pressed bubble gone
        state.ResumeTiming();
    }
    CloseHandle(answered);
    CloseHandle(changed);
    CloseHandle(gps);
}
BENCHMARK(BM_PrivacyRequestToBubbleDrawn)->Unit(benchmark::kMillisecond)->Iterations(50);

// From a key's vibration event set in this process to the vibrator switched on by the service's
// worker in the device host, over 500 pulses (each waited out before the next): the median and
// the 99th percentile, in milliseconds (the iteration times include the pulses).
void BM_VibrationEventToVibratorOn(benchmark::State& state) {
    HANDLE service = ActivateService(L"qorDevService", 0);
    HANDLE on = CreateEventW(nullptr, FALSE, FALSE, hs::devices::kVibratorOnEvent);
    HANDLE pulsed = CreateEventW(nullptr, FALSE, FALSE, hs::devices::kVibratorRecordedEvent);
    HANDLE key = OpenEventW(EVENT_ALL_ACCESS, FALSE, L"APPLICATION_BTN_VIBRATE1");
    if (!service || !key) {
        state.SkipWithError("the key vibration service did not start");
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        // A set that lands while the worker drops the signals of its last pulse is lost, as it
        // should be: it is set again, and timed from there.
        auto set = std::chrono::steady_clock::now();
        SetEvent(key);
        int tries = 0;
        while (WaitForSingleObject(on, 200) != WAIT_OBJECT_0 && ++tries < 25) {
            set = std::chrono::steady_clock::now();
            SetEvent(key);
        }
        if (tries == 25) {
            state.SkipWithError("the vibrator did not come on");
            break;
        }
        latencies.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - set).count());
        state.PauseTiming();
        WaitForSingleObject(pulsed, 5000);
        state.ResumeTiming();
    }
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        state.counters["p99_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    CloseHandle(key);
    CloseHandle(pulsed);
    CloseHandle(on);
    DeactivateDevice(service);
}
BENCHMARK(BM_VibrationEventToVibratorOn)->Unit(benchmark::kMillisecond)->Iterations(500);

}  // namespace

int main(int argc, char** argv) {
    std::string root = (std::filesystem::temp_directory_path() / "geo-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) return 2;
    setenv("HANDSET_ROOT", root.c_str(), 1);
    setenv("HANDSET_TEST_PROGRAMS", TEST_PROGRAMS, 1);  // where the copy-only service is
    int failed = Tool("init") || Tool("reg delete 'HKLM\\Init' Launch50") ||
                 Tool("reg delete 'HKLM\\Init' Depend50") ||
                 Tool("reg set 'HKLM\\Services\\CopyOnly' Dll sz geobench_copy.dll") ||
                 Tool("reg set 'HKLM\\Services\\CopyOnly' Prefix sz CPY") ||
                 Tool("reg set 'HKLM\\Services\\CopyOnly' Index dword 0") || Tool("boot");
    if (!failed) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    Tool("stop");
    std::filesystem::remove_all(root);
    return failed ? 1 : 0;
}
