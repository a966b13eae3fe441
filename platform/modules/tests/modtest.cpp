// ModTest.dll: exports by name and by ordinal, resources, and a DllMain that records its calls.
#include <windows.h>

#include <string>

#include "handset/host/text.h"
#include "recorder.h"

namespace {
// Built by the module's static initialisation, which the platform runs before DllMain.
bool g_initialised = false;
struct Initialiser {
    Initialiser() { g_initialised = true; }
} g_initialiser;
}  // namespace

extern "C" {
int ModTestAdd(int a, int b) {
    return a + b;
}
const wchar_t* ModTestName() {
    return L"ModTest";
}
int ModTestHidden() {
    return 240;
}
int ModTestByNameOnly() {
    return 1;
}
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    std::string line = "ModTest ";
    line += reason == DLL_PROCESS_ATTACH ? "attach" : reason == DLL_PROCESS_DETACH ? "detach" : "other";
    line += reserved ? " reserved=set" : " reserved=null";
    if (reason == DLL_PROCESS_ATTACH) {
        // The instance handle works with the module's own file name and resources.
        wchar_t path[MAX_PATH] = L"";
        wchar_t text[32] = L"";
        GetModuleFileNameW(instance, path, MAX_PATH);
        LoadStringW(instance, 1, text, 32);
        line += std::string(" init=") + (g_initialised ? "1" : "0");
        line += " file=" + hs::ToUtf8(path) + " string=" + hs::ToUtf8(text);
    }
    RecordEvent(line.c_str());
    return TRUE;
}
