// The games API's key claim: counted per process, so that every open has its close. The hardware
// keys already reach the foreground window as plain keys when no hook takes them.
#include <windows.h>

#include <atomic>

namespace {
std::atomic<int> g_claims{0};
}  // namespace

extern "C" int GXOpenInput(void) {
    if (g_claims.fetch_add(1) == 0) OutputDebugStringW(L"GX: hardware keys claimed\n");
    return 1;
}

extern "C" int GXCloseInput(void) {
    int claims = g_claims.load();
    while (claims > 0 && !g_claims.compare_exchange_weak(claims, claims - 1)) {
    }
    if (claims <= 0) return 0;
    if (claims == 1) OutputDebugStringW(L"GX: hardware keys released\n");
    return 1;
}
