// ShellRegNotifyChild.exe KEY NAME N: another process of the test's handset that writes the DWORD
// N to KEY (below HKEY_LOCAL_MACHINE) NAME. Exits 0 when the write succeeded.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {
std::wstring Wide(const char* text) {
    return std::wstring(text, text + std::char_traits<char>::length(text));  // the tests pass ASCII
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    DWORD value = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10));
    HRESULT hr = RegistrySetDWORD(HKEY_LOCAL_MACHINE, Wide(argv[1]).c_str(), Wide(argv[2]).c_str(), value);
    return SUCCEEDED(hr) ? 0 : 3;
}
