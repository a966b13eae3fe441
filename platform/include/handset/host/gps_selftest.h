// The GPS driver's self-test as the handset plays it: the settings the handset tool writes, and
// where every code "GPS0:" received is recorded.
//
// HKLM Software\Handset\Devices\GPS0\SelfTest:
//   "Result"  DWORD  the result word the test reads from now on (1 a fix, 0 none; missing: 1)
//   "After"   DWORD  milliseconds from each start to the registered event (missing: 2000;
//                    0xFFFFFFFF: never)
//   "Refuse"  DWORD  nonzero: opening "GPS0:" fails with ERROR_NOT_READY
// Each code becomes a line "0xCODE<TAB>PROGRAM" of GpsCallLogPath() (PROGRAM the caller's CE path),
// then kGpsCalledEvent is set.
#pragma once

#include <string>

#include "handset/base.h"

namespace hs::devices {

constexpr wchar_t kGpsSelfTestKey[] = L"Software\\Handset\\Devices\\GPS0\\SelfTest";
constexpr DWORD kGpsSelfTestNever = 0xFFFFFFFFu;
constexpr DWORD kGpsSelfTestDefaultAfter = 2000;
constexpr wchar_t kGpsCalledEvent[] = L"Device.GPS0.Called";
std::string GpsCallLogPath();

// The driver's self-test codes.
constexpr DWORD kGpsSelfTestRegisterEvent = 0x01076DD8u;  // in: 4 bytes, an event handle
constexpr DWORD kGpsSelfTestStart = 0x01076DD0u;
constexpr DWORD kGpsSelfTestStop = 0x01076DD4u;
constexpr DWORD kGpsSelfTestFinish = 0x01076DDCu;
constexpr DWORD kGpsSelfTestResult = 0x01076DE0u;  // out: 4 bytes, nonzero when a fix was had

}  // namespace hs::devices
