// handset animation startup|shutdown [--no-owner] [--stop MS]: the device's boot sequence as far as
// the animation library sees it. The tool loads QorAnimation.dll, calls the entry point with a
// full-screen owner window of its own (or none), gives it a stop event set MS milliseconds after the
// call (none without --stop) and prints the time from the call to the done event.
#include <windows.h>

#include <cstdio>
#include <thread>

#include "verbs.h"

namespace handset_tool {

int RunAnimation(const Args& args) {
    if (args.empty() || (args[0] != "startup" && args[0] != "shutdown"))
        return UsageError("animation", "expected startup or shutdown");
    bool owner = true;
    int stopMs = -1;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--no-owner") {
            owner = false;
        } else if (args[i] == "--stop" && i + 1 < args.size()) {
            if (!ParseInteger(args[++i], 0, 600000, &stopMs))
                return UsageError("animation", "MS must be 0 to 600000 milliseconds");
        } else {
            return UsageError("animation", "unknown argument \"" + args[i] + "\"");
        }
    }
    HMODULE library = LoadLibraryW(L"QorAnimation.dll");
    if (!library) return Failure("animation", "QorAnimation.dll is not there");
    using Entry = void (*)(HWND, HANDLE, HANDLE);
    auto entry = reinterpret_cast<Entry>(
        GetProcAddress(library, args[0] == "startup" ? "DoStartupAnimation" : "DoShutdownAnimation"));
    if (!entry) return Failure("animation", "QorAnimation.dll lacks its entry point");
    HWND window = nullptr;
    if (owner) {
        window =
            CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                            GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, nullptr, nullptr);
        if (!window) return Failure("animation", "cannot make the owner window");
    }
    // Without --stop the library gets no stop event: nothing would set it.
    HANDLE stop = stopMs >= 0 ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const DWORD start = GetTickCount();
    std::thread stopper;
    if (stopMs >= 0) {
        stopper = std::thread([&] {
            // Set at MS unless the animation ended first.
            if (WaitForSingleObject(finished, DWORD(stopMs)) == WAIT_TIMEOUT) SetEvent(stop);
        });
    }
    entry(window, stop, done);
    const bool doneSet = WaitForSingleObject(done, 0) == WAIT_OBJECT_0;
    const DWORD elapsed = GetTickCount() - start;
    SetEvent(finished);
    if (stopper.joinable()) stopper.join();
    if (window) DestroyWindow(window);
    for (HANDLE event : {stop, done, finished})
        if (event) CloseHandle(event);
    if (!doneSet) {
        std::printf("no done event\n");
        return 1;
    }
    std::printf("done after %u ms\n", static_cast<unsigned>(elapsed));
    return 0;
}

}  // namespace handset_tool
