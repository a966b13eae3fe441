// qorFrame.dll's entry point: the zone, the style library and the D-pad setting.
#include <cstring>

#include "library.h"
#include "qfwDraw.h"
#include "trace.h"

namespace qfw {

// Keeps one process-wide state record and answers style questions from an optional style library.
// Loading the DLL resolves that library's entry points into the record and reads the D-pad
// setting. The Ask functions then go through these pointers and report false when one is null or
// its call returns non-zero, so that callers can fall back on their own defaults. Unloading clears
// the pointers before the library goes.
LibraryState& Library() {
    static LibraryState state;
    return state;
}

bool AskImageGauge(int id, ImageGaugeRecord* record) {
    std::memset(record, 0, sizeof(*record));
    return Library().imageEntry && Library().imageEntry(id, record) == 0;
}

bool AskFontGauge(int id, FontGaugeRecord* record) {
    std::memset(record, 0, sizeof(*record));
    return Library().fontEntry && Library().fontEntry(id, record) == 0;
}

bool AskStyleGauge(int id, DWORD* value) {
    DWORD answer = 0;
    // The answer lands in a local first, so a call that declines cannot disturb the caller's
    // value.
    if (!Library().styleEntry || Library().styleEntry(id, &answer) != 0) return false;
    *value = answer;
    return true;
}

}  // namespace qfw

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    qfw::LibraryState& state = qfw::Library();
    if (reason == DLL_PROCESS_ATTACH) {
        state.module = instance;
        DEBLOG_REGISTER_ZONE(DEBLOG_ZONE_QORFRAME, L"qorFrame");
        state.styleEntry = nullptr;
        state.fontEntry = nullptr;
        state.imageEntry = nullptr;
        state.styleLibrary = LoadLibraryW(L"qorStyleGauge.dll");
        if (state.styleLibrary) {
            state.styleEntry = reinterpret_cast<QorGetStyleGaugeProc>(
                GetProcAddressW(state.styleLibrary, L"qorGetStyleGauge"));
            state.fontEntry = reinterpret_cast<QorGetFontGaugeProc>(
                GetProcAddressW(state.styleLibrary, L"qorGetFontGauge"));
            state.imageEntry = reinterpret_cast<QorGetImageGaugeProc>(
                GetProcAddressW(state.styleLibrary, L"qorGetImageGauge"));
        }
        DWORD dpad = 0;
        // Only a value of exactly 1 switches this on; a failed read counts as off.
        state.dpadSupport =
            RegDwordValue(HKEY_LOCAL_MACHINE, qfw::kSettingsKey, L"DPadSupport", &dpad, FALSE) && dpad == 1;
    } else if (reason == DLL_PROCESS_DETACH && state.styleLibrary) {
        // Cleared before FreeLibrary, so that no entry points into an unloaded module.
        state.styleEntry = nullptr;
        state.fontEntry = nullptr;
        state.imageEntry = nullptr;
        FreeLibrary(state.styleLibrary);
        state.styleLibrary = nullptr;
    }
    return TRUE;
}
