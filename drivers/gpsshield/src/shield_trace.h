// GpsShield's trace lines on the debug output: a prefix with the local time, the source file,
// the line and the function, then the message, then a line end.
#pragma once

#include <windows.h>

namespace gpsshield {

void TraceAt(const char* file, int line, const char* function, const wchar_t* format, ...);

// "[Enter]", then on leaving "[Exit]" and "[Duration]" in milliseconds.
class TraceScope {
public:
    TraceScope(const char* file, int line, const char* function);
    ~TraceScope();
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

private:
    const char* file_;
    int line_;
    const char* function_;
    DWORD start_;
};

}  // namespace gpsshield

#define SHIELD_TRACE(...) ::gpsshield::TraceAt(__FILE__, __LINE__, __func__, __VA_ARGS__)
#define SHIELD_SCOPE() ::gpsshield::TraceScope shieldScope(__FILE__, __LINE__, __func__)
