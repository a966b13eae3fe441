// The shell's key-vibration client: a short pulse as touch feedback, through the named events of
// the key-vibration service or straight through the vibrator "LED1:", as the registry switch
// "UseService" under HKLM\Software\OEM\KeyState chooses.
#pragma once

#include <windows.h>

// 0 with both values read for level index + 1 (defaults 50 ms, 3000 mV); 1 for an index of 6 or more.
int ReadVibrationSetting(int index, WORD* duration, WORD* millivolt);
// Level 1 to 6. 0 done, 1 the service cannot be reached, 2 a bad level (direct way only).
int qorDevVibrate(int level);
// 0 done, 1 "LED1:" cannot be opened, 2 a voltage outside 2600 to 3400; with the service switch
// on, qorDevVibrate(3).
int qorDevVibrateEx(WORD duration, WORD millivolt);
