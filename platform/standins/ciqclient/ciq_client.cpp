// CIQClient.dll's stand-in: the device's metrics client. Every call and every record it is handed
// goes to <root>/standins/CIQClient.log as "<call> ..." with the record's bytes in hex; each call
// answers the DWORD "<call>" under HKLM\Software\Handset\StandIns\CIQClient (0 when unset).
#include <windows.h>

#include <cstdio>
#include <string>

#include "standin_log.h"

namespace {

int Answer(const wchar_t* call) {
    DWORD value = 0;
    DWORD type = 0;
    DWORD bytes = sizeof value;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Handset\\StandIns\\CIQClient", 0, 0, &key) !=
        ERROR_SUCCESS)
        return 0;
    if (RegQueryValueExW(key, call, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        value = 0;
    RegCloseKey(key);
    return static_cast<int>(value);
}

}  // namespace

extern "C" int IQ_InitClient() {
    int answer = Answer(L"IQ_InitClient");
    standin::Record("CIQClient", "IQ_InitClient -> " + std::to_string(answer));
    return answer;
}

extern "C" int IQ_SubmitMetric(DWORD metric, const void* record, DWORD size) {
    int answer = Answer(L"IQ_SubmitMetric");
    char head[48];
    std::snprintf(head, sizeof head, "IQ_SubmitMetric 0x%08X %u", static_cast<unsigned>(metric),
                  static_cast<unsigned>(size));
    std::string line = head;
    line += " ";
    const auto* bytes = static_cast<const unsigned char*>(record);
    for (DWORD i = 0; bytes && i < size && i < 256; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        line += hex;
    }
    standin::Record("CIQClient", line + " -> " + std::to_string(answer));
    return answer;
}

extern "C" int IQ_Shutdown() {
    int answer = Answer(L"IQ_Shutdown");
    standin::Record("CIQClient", "IQ_Shutdown -> " + std::to_string(answer));
    return answer;
}
