// CDurationTimer: a stopwatch on GetTickCount that reports each measured interval to the debug
// output and keeps the running total.
#pragma once

#include <windows.h>

class CDurationTimer {
public:
    void Start();
    // Adds the interval since Start to the total and writes "<label> - Time Duration: <ms>" (or
    // "Time Duration: <ms>" without a label).
    void Stop(const wchar_t* label);

    DWORD GetStartTick() const { return startTick_; }
    // Milliseconds of all intervals measured so far.
    DWORD GetTotal() const { return total_; }

private:
    DWORD startTick_ = 0;
    DWORD total_ = 0;
};
