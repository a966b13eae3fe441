// The geo service's command 2 from another process against the same call to a service that only
// copies its 848 bytes; and a network's privacy request to its bubble drawn on the screen. Runs on
// a handset of its own with the device host alone (no shell), booted by the handset tool.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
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
