// WeatherSettings: the weather subsystem's settings under HKLM\SOFTWARE\Qor\Pelara2D\Weather\Settings.
// The static readers open the key themselves and need no instance; the connection manager and the
// weather tab share them, so they live in the base.
#pragma once

#include <windows.h>

class WeatherSettings {
public:
    // False only when "UsingProxy" exists as a DWORD and is 0.
    static bool IsUsingProxyByReg();
    // "UsingSocket" as a DWORD; 0 when missing or of another type.
    static DWORD IsUsingSocketByReg();
    // "ConnectSetOrder", comma-separated decimal numbers, into order[0..count-1]; entries it does
    // not give keep what the caller put there. True in every case.
    static BOOL GetConnectSetOrder(int* order, int count);
};
