// The logger record of one DebLog copy. Internal to the copy's sources.
#pragma once

#include <atomic>

#include "DebLog.h"

// One per zone identifier.
struct DebLogZoneRecord {
    DWORD flags;  // the zone's OutputEnable: bit 0 enabled, bit 1 thread identifier in its lines
    WORD severity;
    WCHAR name[32];  // at most 31 characters; empty: not registered
};

// Kept by DebLogSetLocation for the next DebLogPrint.
struct DebLogLocation {
    int zone;
    int severity;
    DWORD error;
    const wchar_t* file;
    int line;
};

struct DebLogger {
    HANDLE file;
    WORD fileMode;    // 0: delete the old log file at start; other: append
    WORD severity;    // global minimum severity, every zone's default
    WORD outputType;  // bit 0 debug output, bit 1 log file
    WORD timeFormat;  // 0: tick count; other: clock time
    CRITICAL_SECTION lock;
    DWORD registered[MAX_ZONE_ID];
    DebLogZoneRecord zones[MAX_ZONE_ID];
    DWORD initialised;
    DWORD timeBase;  // milliseconds to add to GetTickCount for the time of day
    DebLogLocation pending;
    // The thread that holds the lock between DebLogSetLocation and DebLogPrint (0: none), so that an
    // unpaired call can never leave or enter the lock twice.
    std::atomic<DWORD> owner;
};
