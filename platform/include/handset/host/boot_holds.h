// Signals of the boot that a test can hold back (`handset boot --hold`) until it releases them
// (`handset release`): "shellapi" (the Today screen's SYSTEM/ShellAPIReady), "awake" (All_Awake),
// "booted" (the key SYSTEM\Shell\Booted) and "statestore" (the state store's window). Who owns a
// signal asks before giving it; a held one waits on the release, never by polling.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hs::init {

// The signals' names, as the tool takes them.
const std::vector<std::wstring>& BootSignals();
bool IsBootSignal(std::wstring_view signal);
// Holds exactly these signals from now on; the others are released (their waiters go on).
bool SetBootHolds(const std::vector<std::wstring>& signals, std::string* error = nullptr);
bool IsHeld(std::wstring_view signal);
// Returns once the signal is not held (at once when it is not).
void WaitUntilReleased(std::wstring_view signal);
// False with the reason when the signal is unknown or not held.
bool ReleaseHold(std::wstring_view signal, std::string* error = nullptr);

}  // namespace hs::init
