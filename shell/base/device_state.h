// Readers of the phone's state values under HKEY_LOCAL_MACHINE: connections, roaming and the
// automated stress run. Each opens its own key, so any thread may call them.
#pragma once

#include <windows.h>

// The REG_DWORD value; 0 when it is missing or of another type, -1 when an argument is null. The
// key is created when missing.
int ReadRegistryInt(HKEY root, const wchar_t* subkey, const wchar_t* name);

bool IsDesktopConnected();
bool IsDeviceCradled();
bool IsDeviceRoaming();
bool IsConnectedDesktopOrWifi();
// Any data path: the cellular system, a network, the desktop, a modem or Wi-Fi.
bool IsDeviceConnected();
// An automated stress run is going on; callers leave out or slow down what would disturb it.
bool IsHopperRunning();
