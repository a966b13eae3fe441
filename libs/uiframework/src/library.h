// The library's own state: its module, the style library's entries and the D-pad setting.
#pragma once

#include "qfwStyleGauge.h"

namespace qfw {

struct LibraryState {
    HINSTANCE module = nullptr;
    HMODULE styleLibrary = nullptr;
    QorGetStyleGaugeProc styleEntry = nullptr;
    QorGetFontGaugeProc fontEntry = nullptr;
    QorGetImageGaugeProc imageEntry = nullptr;
    bool dpadSupport = false;
    // The Watermark setting, read again by each new scene: bit 0 corner mark, bit 1 hit-area frames.
    DWORD watermark = 0;
};

LibraryState& Library();

// The style library's answers; false when it is missing or declines. The records are zeroed first.
bool AskImageGauge(int id, ImageGaugeRecord* record);
bool AskFontGauge(int id, FontGaugeRecord* record);
// A style metric; false when the library is missing or declines (*value is then untouched).
bool AskStyleGauge(int id, DWORD* value);

constexpr const wchar_t* kSettingsKey = L"Software\\Qor\\qorFrame\\";

}  // namespace qfw
