// GpsShield's state and steps: the settings that decide a request, the answer written to "GPS0:",
// and the prompt that asks the user.
#pragma once

#include <windows.h>

#include "handset/gps_privacy.h"

namespace gpsshield {

enum PrivacyAnswerMode { kAcceptAtOnce = 0, kDenyAtOnce = 1, kAsk = 2 };

// Refreshes the mode and the prompt time-out from Software\Qor\SUPL ZUZU.
void ReadRegistry();
bool IsEnablePrivacyMethod();
int AnswerMode();
void SetAnswerMode(int mode);
DWORD PromptTimeoutMs();

// What the request thread does with one request: accept or deny at once, or ask.
enum class Decision { kAccept, kDeny, kAsk };
Decision Decide(const GPS_READ_NOTIFY_VERIFY& request);

// Opens "GPS0:" for this one answer.
void WritePrivacyToDriver(const GPS_WRITE_NOTIFY_VERIFY* answer);
// Shows the prompt for a request and owns its answer from then on.
void addSimpleNotification(HWND window, const GPS_READ_NOTIFY_VERIFY* request);

// The notification window's thread: registers "GPSShieldWnd", creates the window, runs its loop.
DWORD WINAPI NotificationWindowThread(LPVOID);
HWND NotificationWindow();
// Ends the window thread; pending prompts end as at their time-out.
void EndNotificationWindow(HANDLE thread);

HMODULE Module();

}  // namespace gpsshield
