// A held signal is a value of HKLM Software\Handset\BootHolds; its release deletes the value and
// sets the signal's named event, which every waiter holds open while it waits.
#include "handset/host/boot_holds.h"

#include <algorithm>

#include "handset/host/registry.h"
#include "handset/host/text.h"
#include "handset/handles.h"
#include "handset/kernel.h"
#include "handset/registry.h"

namespace hs::init {

namespace {
constexpr wchar_t kHoldsKey[] = L"Software\\Handset\\BootHolds";

// Waiter and releaser meet by this name alone: the signal "awake" gives
// "Handset.Boot.Released.awake".
std::wstring ReleaseEventName(std::wstring_view signal) {
    return L"Handset.Boot.Released." + std::wstring(signal);
}

// Wakes the waiters of a signal; a hold made later resets it.
void SetReleaseEvent(std::wstring_view signal, bool set) {
    // Opens the event the waiters already hold, or makes a new one, unset. It is manual-reset, so
    // one SetEvent lets every waiter through. When nobody else holds it, it goes with this handle;
    // a later waiter then goes by the registry value.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, ReleaseEventName(signal).c_str());
    if (!event) return;
    if (set) {
        SetEvent(event);
    } else {
        ResetEvent(event);
    }
    CloseHandle(event);
}
}  // namespace

const std::vector<std::wstring>& BootSignals() {
    static const std::vector<std::wstring> signals = {L"shellapi", L"awake", L"booted", L"statestore"};
    return signals;
}

bool IsBootSignal(std::wstring_view signal) {
    const auto& all = BootSignals();
    return std::find(all.begin(), all.end(), signal) != all.end();
}

// The hold is the value's presence: its type and data are read but not looked at. A value that
// cannot be read counts as not held.
bool IsHeld(std::wstring_view signal) {
    DWORD type = 0;
    std::string data;
    return registry::QueryStoredValue(HKEY_LOCAL_MACHINE, kHoldsKey, signal, &type, &data) == ERROR_SUCCESS;
}

bool SetBootHolds(const std::vector<std::wstring>& signals, std::string* error) {
    // All names are checked before anything is changed, so an unknown name leaves the holds as
    // they were. A failure further down does not undo the signals already handled.
    for (const std::wstring& signal : signals) {
        if (IsBootSignal(signal)) continue;
        if (error) *error = "\"" + ToUtf8(signal) + "\" is no signal of the boot";
        return false;
    }
    for (const std::wstring& signal : BootSignals()) {
        const bool hold = std::find(signals.begin(), signals.end(), signal) != signals.end();
        if (hold) {
            // Reset before the value is written. A waiter that saw the new value while the event
            // was still set from an earlier release would run round its loop without sleeping.
            SetReleaseEvent(signal, false);
            const DWORD one = 1;
            LONG rc = registry::SetStoredValue(HKEY_LOCAL_MACHINE, kHoldsKey, signal, REG_DWORD,
                                               std::string(reinterpret_cast<const char*>(&one), sizeof one));
            if (rc != ERROR_SUCCESS) {
                if (error) *error = "cannot hold " + ToUtf8(signal) + " (error " + std::to_string(rc) + ")";
                return false;
            }
        } else if (IsHeld(signal) && !ReleaseHold(signal, error)) {
            return false;
        }
    }
    return true;
}

void WaitUntilReleased(std::wstring_view signal) {
    // Opened before the look, so that a release between the two is not missed.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, ReleaseEventName(signal).c_str());
    while (IsHeld(signal) && event) WaitForSingleObject(event, INFINITE);
    if (event) CloseHandle(event);
}

bool ReleaseHold(std::wstring_view signal, std::string* error) {
    if (!IsBootSignal(signal)) {
        if (error) *error = "\"" + ToUtf8(signal) + "\" is no signal of the boot";
        return false;
    }
    if (!IsHeld(signal)) {
        if (error) *error = ToUtf8(signal) + " is not held";
        return false;
    }
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kHoldsKey, 0, 0, &key);
    if (rc == ERROR_SUCCESS) {
        rc = RegDeleteValueW(key, std::wstring(signal).c_str());
        RegCloseKey(key);
    }
    if (rc != ERROR_SUCCESS) {
        if (error) *error = "cannot release " + ToUtf8(signal) + " (error " + std::to_string(rc) + ")";
        return false;
    }
    // Set only after the value is gone: a woken waiter looks at the registry again and goes on
    // only if it finds no hold there.
    SetReleaseEvent(signal, true);
    return true;
}

}  // namespace hs::init
