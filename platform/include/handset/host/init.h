// The start list as the boot reads it, and the readiness of what it started.
#pragma once

#include <string>
#include <vector>

#include "handset/base.h"

namespace hs::init {

struct StartEntry {
    DWORD number = 0;            // the NN of "LaunchNN"
    std::wstring program;        // as the value names it: "services.exe"
    std::vector<DWORD> depends;  // the numbers of "DependNN": 16-bit little-endian words
};

// The entries of HKLM "Init" in the order of their numbers. Values that are not a LaunchNN of
// text, and DependNN that is not whole words, are left out with a line in `problems`.
std::vector<StartEntry> ReadStartList(std::vector<std::string>* problems);

// The event SignalStarted(number) sets: manual reset, named, held by the started process while
// it lives. The boot creates it before it starts the program.
std::wstring StartedEventName(DWORD number);

}  // namespace hs::init
