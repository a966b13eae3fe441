// NotifyTestChild.exe: another process of the test's handset that writes one value below HKLM.
//   dword KEY NAME N      RegistrySetDWORD
//   text KEY NAME TEXT    RegistrySetString
// Exits 0 when the write succeeded.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "handset/host/text.h"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    std::wstring key = hs::FromUtf8(argv[2]), name = hs::FromUtf8(argv[3]);
    HRESULT hr = E_INVALIDARG;
    if (std::strcmp(argv[1], "dword") == 0) {
        hr = RegistrySetDWORD(HKEY_LOCAL_MACHINE, key.c_str(), name.c_str(),
                              static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10)));
    } else if (std::strcmp(argv[1], "text") == 0) {
        hr = RegistrySetString(HKEY_LOCAL_MACHINE, key.c_str(), name.c_str(), hs::FromUtf8(argv[4]).c_str());
    }
    return SUCCEEDED(hr) ? 0 : 3;
}
