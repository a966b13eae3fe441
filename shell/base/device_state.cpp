/*
 * Answers yes-or-no questions about the phone's state, mostly from registry values. The questions
 * go through ReadMachineInt to ReadRegistryInt, which opens the key anew for each value, so
 * nothing is cached here and two answers in a row may differ. Some values are counts, where
 * nonzero means yes; others are bit fields tested with a mask.
 */
#include "base/device_state.h"

#include "base/paths.h"
#include "base/reg_helper.h"
#include "base/trace.h"

namespace {

constexpr wchar_t kPhoneKey[] = L"System\\State\\Phone";
constexpr wchar_t kHardwareKey[] = L"System\\State\\Hardware";
constexpr wchar_t kDesktopKey[] = L"System\\State\\Connections\\Desktop";
constexpr wchar_t kNetworkKey[] = L"System\\State\\Connections\\Network";
constexpr wchar_t kModemKey[] = L"System\\State\\Connections\\Modem";

constexpr int kRoamingBit = 0x200;
constexpr int kWifiConnectedBit = 0x10;

int ReadMachineInt(const wchar_t* subkey, const wchar_t* name) {
    return ReadRegistryInt(HKEY_LOCAL_MACHINE, subkey, name);
}

bool IsWifiConnected() {
    // Other bits do not matter: 0x11 & 0x10 is nonzero, while 0x01 gives false.
    return (ReadMachineInt(kHardwareKey, L"WiFi") & kWifiConnectedBit) != 0;
}

}  // namespace

int ReadRegistryInt(HKEY root, const wchar_t* subkey, const wchar_t* name) {
    // -1 has every bit set, so a caller that tests a mask must not pass null.
    if (root == nullptr || subkey == nullptr || name == nullptr) return -1;
    CRegHelper reg;
    if (!reg.Open(root, subkey)) return 0;
    // QueryInt's result is not looked at; 0 stands when it writes nothing.
    int value = 0;
    reg.QueryInt(name, &value);
    return value;
}

bool IsDesktopConnected() {
    return ReadMachineInt(kDesktopKey, L"Count") != 0;
}

bool IsDeviceCradled() {
    DebugTrace(L"IsDeviceCradled()");
    return IsDesktopConnected();
}

bool IsDeviceRoaming() {
    DebugTrace(L"IsDeviceRoaming()");
    return (ReadMachineInt(kPhoneKey, L"Status") & kRoamingBit) != 0;
}

bool IsConnectedDesktopOrWifi() {
    if (IsDesktopConnected()) {
        DebugTrace(L"QorHome IsConnectedDesktopOrWifi() Desktop connection is available");
        return true;
    }
    if (IsWifiConnected()) {
        DebugTrace(L"QorHome IsConnectedDesktopOrWifi() Wifi connection is available");
        return true;
    }
    DebugTrace(L"QorHome IsConnectedDesktopOrWifi() NoConnected");
    return false;
}

// The first source that answers yes ends the search, so later keys are not opened.
bool IsDeviceConnected() {
    if (ReadMachineInt(kPhoneKey, L"Cellular System Connected") != 0) {
        DebugTrace(L"IsDeviceConnected() Call Network connection is available");
        return true;
    }
    if (ReadMachineInt(kNetworkKey, L"Count") != 0) {
        DebugTrace(L"IsDeviceConnected() Network connection is available");
        return true;
    }
    if (IsDesktopConnected()) {
        DebugTrace(L"IsDeviceConnected() Desktop connection is available");
        return true;
    }
    if (ReadMachineInt(kModemKey, L"Count") != 0) {
        DebugTrace(L"IsDeviceConnected() Modem connection is available");
        return true;
    }
    if (IsWifiConnected()) {
        DebugTrace(L"IsDeviceConnected() Wifi connection is available");
        return true;
    }
    return false;
}

bool IsHopperRunning() {
    // Only the exact value 1 counts; the log file is looked for when the value is anything else,
    // and its presence alone is enough.
    return ReadMachineInt(L"\\Software\\Qor", L"IsHopperRunning") == 1 ||
           FileExists(L"\\testlog\\hopper.log");
}
