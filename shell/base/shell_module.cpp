/*
 * Holds two process-wide handles in atomics, so one thread can read what another stores. Storing a
 * null instance brings back the fallback to the program's own module.
 */
#include "base/shell_module.h"

#include <atomic>

namespace {
std::atomic<HINSTANCE> g_instance{nullptr};
std::atomic<HWND> g_frameWindow{nullptr};
}  // namespace

HINSTANCE GetShellInstance() {
    HINSTANCE instance = g_instance.load();
    return instance != nullptr ? instance : GetModuleHandleW(nullptr);
}

void SetShellInstance(HINSTANCE instance) {
    g_instance.store(instance);
}

HWND GetShellFrameWindow() {
    return g_frameWindow.load();
}

void SetShellFrameWindow(HWND window) {
    g_frameWindow.store(window);
}
