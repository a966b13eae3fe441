// The device host, \Windows\services.exe: loads the platform's built-in devices, the drivers and
// services the registry names, and serves them to every process of the handset. Started by the
// boot from the start list, with its launch number as the command line.
#include <windows.h>

#include <cwchar>

#include "device_manager.h"
#include "fault_guard.h"
#include "handset/devices.h"
#include "handset/init.h"
#include "host_endpoint.h"
#include "host_server.h"
#include "host_trace.h"
#include "gps_device.h"
#include "gps_intermediate.h"
#include "keyboard.h"
#include "vibrator.h"

int main() {
    hs::devices::InstallFaultGuard();
    hs::devices::DeviceManager devices;
    hs::devices::HostServer server(devices);
    hs::devices::HostEndpoint endpoint(server);
    DWORD error = 0;
    if (!endpoint.Open(&error)) {
        hs::devices::Trace(L"cannot serve (error %u): another host runs", unsigned(error));
        return 1;
    }
    devices.AddBuiltIn(L"KBD1:", std::make_shared<hs::devices::KeyboardDriver>());
    devices.AddBuiltIn(L"LED1:", std::make_shared<hs::devices::VibratorDriver>());
    devices.AddBuiltIn(L"GPS0:", std::make_shared<hs::devices::GpsDevice>());
    devices.AddBuiltIn(L"GPD0:", std::make_shared<hs::devices::GpsIntermediateDriver>());
    devices.LoadAtStart();
    endpoint.Serve();

    const wchar_t* commandLine = GetCommandLineW();
    wchar_t* end = nullptr;
    const unsigned long launch = std::wcstoul(commandLine, &end, 10);
    if (end != commandLine) SignalStarted(DWORD(launch));
    hs::devices::Trace(L"running");

    // Calls arrive on the endpoint's threads; this one only keeps the process.
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    WaitForSingleObject(never, INFINITE);
    return 0;
}
