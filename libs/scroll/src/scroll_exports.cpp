// The module's exports. Compiled once per module: QOR_SCROLL_VERSION 2 makes QorScroll2.dll, whose
// objects carry OnGesture.
#include <cstdint>
#include <cstdio>
#include <new>

#include "QorScroll.h"
#include "scroll_instance.h"

#if QOR_SCROLL_VERSION == 2
using ModuleInstance = qorscroll::ScrollInstance2;
#else
using ModuleInstance = qorscroll::ScrollInstance;
#endif

namespace {
// Widens the address to unsigned long long because %llX reads 64 bits even where a pointer has 32.
void TracePointer(const wchar_t* format, const void* pointer) {
    wchar_t line[64];
    swprintf(line, sizeof(line) / sizeof(line[0]), format,
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
    OutputDebugStringW(line);
}
}  // namespace

extern "C" QOR_SCROLL_API HRESULT CreateQorScrollInstance(IQorScroll** out) {
    if (!out) return E_FAIL;
    IQorScroll* scroll = new (std::nothrow) ModuleInstance();
    *out = scroll;
    // A failed allocation is traced too, with an address of zeros.
    TracePointer(L"[QS] Create Scroll[%08llX].\n", scroll);
    return scroll ? S_OK : E_FAIL;
}

extern "C" QOR_SCROLL_API HRESULT DestroyQorScrollInstance(IQorScroll* scroll) {
    // IQorScroll has no virtual destructor, so the cast to this module's concrete class picks the
    // destructor; the object must come from the same module.
    delete static_cast<ModuleInstance*>(scroll);
    // Only the address is printed; the object is gone by now.
    TracePointer(L"[QS] Destroy Scroll[%08llX].\n", scroll);
    return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
