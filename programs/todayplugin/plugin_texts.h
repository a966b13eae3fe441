// The item's status texts in the user's interface language, and which one each state shows.
#pragma once

#include <windows.h>

#include <cstdint>

namespace today {

// What the item is doing about the shell; the window shows one text per state.
enum TodayItemState : int32_t {
    kWaiting = 0,       // waiting for the system
    kStartSkipped = 1,  // an automatic start came too soon after the last launch
    kLaunching = 2,     // the shell process is being created
    kRunning = 3,       // a shell window was found
    kShellEnded = 4,    // the watched process ended
    kStartFailed = 5,   // no shell window, or no process or worker
};

class CPluginLocalization {
public:
    // Chooses the row: the identifier itself, then its primary language, then 1033.
    explicit CPluginLocalization(LANGID language);

    // Text 0 tap to launch, 1 launching, 2 failed (tap again), 3 please wait; null above 3.
    const wchar_t* GetText(int index) const;
    LANGID Language() const { return language_; }
    int Row() const { return row_; }

private:
    uint32_t language_;
    int row_;
};

// The text the item window shows in a state; null for none.
const wchar_t* TextForState(const CPluginLocalization& texts, int32_t state);

}  // namespace today
