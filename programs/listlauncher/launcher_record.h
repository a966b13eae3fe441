// The launcher record the shell's launcher tab reads, and the slot of the command line.
#pragma once

#include <string>

#include "handset/base.h"

namespace listlauncher {

constexpr int kSlotCount = 18;  // slots 0 to 17 take a record

// The whole command line read as a decimal number (leading blanks and a sign, up to the first
// non-digit); an empty or non-numeric line gives 0. A number beyond the int range keeps its sign
// (INT_MAX or INT_MIN): it must not wrap into a slot.
int SlotOfCommandLine(const wchar_t* commandLine);

struct LauncherChoice {
    DWORD type = 0;
    std::wstring path;
    std::wstring iconPath;
    std::wstring displayName;
};

// "Type", then "Path", "IconPath" and "DispName" as far as they are not empty, then "UpTime" (UTC)
// last, under HKLM "\SOFTWARE\Qor\Pelara2D\Launcher\<slot>". False when the key cannot be had.
bool WriteLauncherRecord(int slot, const LauncherChoice& choice);

}  // namespace listlauncher
