// The SIM card of the handset, kept in the phone store beside the messages: its message slots,
// whether its PIN lock is on, whether the radio reports it ready (bit 8 of the state value HKLM
// System\State\Phone "Radio Ready State"), and whether deletions on it fail (a worn card).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "handset/base.h"

namespace hs::sim {

inline constexpr DWORD kRadioReadyBit = 0x100;
inline constexpr int kMaxSlot = 255;

struct SimSlot {
    int slot = 0;
    std::wstring address;
    std::wstring text;
};

struct SimState {
    bool pinLock = false;
    bool ready = false;
    bool failDeletes = false;
    std::vector<SimSlot> slots;  // by slot
};

bool ReadSimState(SimState* state, std::string* error = nullptr);
bool SetPinLock(bool on, std::string* error = nullptr);
// Sets or clears bit 8 of "Radio Ready State"; its other bits stay.
bool SetRadioReady(bool on, std::string* error = nullptr);
bool SetFailDeletes(bool on, std::string* error = nullptr);
// A message kept in `slot` (1 to kMaxSlot); one already there is replaced, as the SIM writes it.
bool WriteSlot(int slot, const std::wstring& address, const std::wstring& text, std::string* error = nullptr);

}  // namespace hs::sim
