// The phone's radio and call state, kept in the phone store beside the data links. Every change
// publishes the state values that programs read and watch:
//   HKLM System\State\Phone "Current Operator Name"   the operator's name (empty: none)
//   HKLM System\State\Phone "Status"                  the status bits below (the other bits stay)
//   HKCU System\State\Phone "Missed Call Count"       missed calls
//   HKCU System\State\Phone "Voice Mail Count"        waiting voice mails
//   HKCU \ControlPanel\QorSTK "IdleModeText"          the SIM toolkit's idle-mode text (empty: none)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "handset/base.h"

namespace hs::phone {

// One named bit of "Status".
struct StatusFlag {
    const char* name;
    uint32_t bit;
};
// no-sim, searching, no-service, emergency-only, sim-locked, flight-mode, roaming, no-network,
// radio-off.
const StatusFlag* StatusFlags(size_t* count);
std::optional<uint32_t> ParseStatusFlag(std::string_view name);

struct PhoneState {
    std::optional<std::wstring> operatorName;
    uint32_t status = 0;
    uint32_t missedCalls = 0;
    uint32_t voiceMails = 0;
    std::optional<std::wstring> idleText;
    // The last cell-broadcast text and how many were sent: the radio layer tells its clients of each.
    std::wstring broadcast;
    uint32_t broadcasts = 0;
};

// Texts are 1 to 255 printable characters.
constexpr size_t kMaxPhoneTextChars = 255;
bool ValidPhoneText(std::wstring_view text, std::string* error);

bool ReadPhoneState(PhoneState* state, std::string* error = nullptr);
bool SetOperatorName(const std::optional<std::wstring>& name, std::string* error = nullptr);
bool SetStatusFlag(uint32_t bit, bool on, std::string* error = nullptr);
bool SetMissedCalls(uint32_t count, std::string* error = nullptr);
bool SetVoiceMails(uint32_t count, std::string* error = nullptr);
bool SetIdleText(const std::optional<std::wstring>& text, std::string* error = nullptr);
// A cell-broadcast message received by the radio: the radio layer's clients get it as its
// device-specific notification RIL_NOTIFY_CELLBROADCAST.
bool SendCellBroadcast(const std::wstring& text, std::string* error = nullptr);

}  // namespace hs::phone
