// The phone's start list: HKLM "Init" names the programs the boot starts ("LaunchNN") and which
// of them each waits for ("DependNN"). A program started from it gets NN as its command line and
// tells the boot that it is ready with SignalStarted(NN).
#pragma once

#include "handset/base.h"

extern "C" {
void SignalStarted(DWORD dw);
}
