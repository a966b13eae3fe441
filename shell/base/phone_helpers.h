// Hand-overs to the phone's own programs: the dialer and the e-mail setup program.
#pragma once

#include <windows.h>

// Hands the number to the running phone program's dialer window ("PhoneCanvasWorkerCls" titled
// "PhoneCanvasWorker") by WM_COPYDATA; starts "\Windows\cprog.exe" instead when the text is empty
// or no such window exists. A number longer than 259 UTF-16 units is cut.
void SendDigitsToDialer(LPCWSTR digits);

// The path of the e-mail setup program ("SetEmailAPPath" of HKLM "SOFTWARE\Qor\Postwright"),
// read through the state service; TRUE when the read succeeded.
BOOL GetMailSetupProgramPath(LPWSTR buffer, int size);
