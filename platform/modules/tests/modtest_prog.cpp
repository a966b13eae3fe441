// ModTestProg.exe: links ModTest.dll, so that its DllMain runs at start and at exit; with the
// argument "load" it also loads ModPlain.dll and ends without freeing it.
#include <windows.h>

#include <cstring>
#include <string>

#include "handset/host/text.h"
#include "recorder.h"

extern "C" int ModTestAdd(int a, int b);

namespace {
void RecordFileName(const char* what, HMODULE module) {
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(module, path, MAX_PATH);
    RecordEvent((std::string(what) + " file=" + hs::ToUtf8(path)).c_str());
}
}  // namespace

int main(int argc, char** argv) {
    RecordFileName("program", nullptr);
    RecordFileName("linked", GetModuleHandleW(L"ModTest.dll"));
    if (argc > 1 && std::strcmp(argv[1], "load") == 0) {
        RecordEvent(LoadLibraryW(L"\\Windows\\ModPlain.dll") ? "loaded" : "load failed");
    }
    RecordEvent(ModTestAdd(2, 3) == 5 ? "main end" : "main end badly");
    return 0;
}
