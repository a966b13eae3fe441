// DebLog: zoned, severity-filtered logging to the debug output and to \DebLogger\<program>.log,
// configured under HKEY_LOCAL_MACHINE\SOFTWARE\Qor\DebLogger.
//
// Every module that logs compiles its own copy (CMake: deblog_add_copy(<target> VARIANT ...)) and so
// has its own logger, lock and zones. The functions are hidden in each copy: nothing is exported,
// and a library's copy never binds to the program's copy or the other way round.
//
// Use:
//   in the module's entry point:  DEBLOG_REGISTER_ZONE(DEBLOG_ZONE_QORFRAME, L"qorFrame");
//   for a message:                DEBLOG_MSG(DEBLOG_ZONE_QORFRAME, DEBLOG_INFO, L"loaded %s", name);
//   for an error with its place:  DEBLOG_MSG_AT(DEBLOG_ZONE_QORFRAME, DEBLOG_ERROR, L"failed %d", n);
//   entry and exit traces:        DEBLOG_TRACE(DEBLOG_ZONE_QORFRAME, L"+Scene::Init");
//
// Variants (defined for the whole target by deblog_add_copy):
//   DEBLOG_VARIANT_IMAGE    qorImage's copy: initialisation and zone registration only, no lines.
//   DEBLOG_VARIANT_ZUZU     ZuzuConfig's copy: no DebLogRegisterZone; writes to DEBLOG_ZONE_DEFAULT.
//   DEBLOG_VARIANT_NETFETCH NetFetch's older copy: its own texts, most failures silent.
#pragma once

#include <windows.h>

#define DEBLOG_HIDDEN __attribute__((visibility("hidden")))

enum DebLogSeverity {
    DEBLOG_REGRESSION = 0,
    DEBLOG_INFO = 1,
    DEBLOG_WARNING = 2,
    DEBLOG_ERROR = 3,
    DEBLOG_FATAL = 4,
};

// Zone identifiers 0 .. MAX_ZONE_ID - 1.
#define MAX_ZONE_ID 128
enum DebLogZone {
    DEBLOG_ZONE_DEBLOG = 1,  // registered by the logger itself
    DEBLOG_ZONE_WIN32 = 2,   // registered by the logger itself
    DEBLOG_ZONE_QORFRAME = 10,
    DEBLOG_ZONE_QORIMAGE = 11,
    DEBLOG_ZONE_QORGEOSRVC = 42,
    DEBLOG_ZONE_QORGEOSERVICE = 43,
    DEBLOG_ZONE_QORGEOTOS = 43,
    DEBLOG_ZONE_DEFAULT = 65,  // "DefaultZone", registered by the logger itself
    DEBLOG_ZONE_NETFETCH = 105,
};

struct DebLogger;

// The module's logger: built and initialised on the first call (the copy's static initialiser makes
// that call at module load); NULL when the initialisation failed.
DEBLOG_HIDDEN DebLogger* DebLogGetInstance();

#if !defined(DEBLOG_VARIANT_ZUZU)
// Registers a zone under its name and reads its settings from SOFTWARE\Qor\DebLogger\Zone\<name>.
DEBLOG_HIDDEN BOOL DebLogRegisterZone(int zone, const wchar_t* name, const wchar_t* file, int line);
#endif

#if !defined(DEBLOG_VARIANT_IMAGE)
// TRUE when a line of this zone and severity would pass. Takes no lock.
DEBLOG_HIDDEN BOOL DebLogIsZoneEnabled(int zone, unsigned severity);
// Enters the logger's lock and keeps the location for the next DebLogPrint of this thread.
DEBLOG_HIDDEN BOOL DebLogSetLocation(int zone, int severity, DWORD error, const wchar_t* file, int line);
// Writes the line for the kept location and leaves the lock.
DEBLOG_HIDDEN BOOL DebLogPrint(const wchar_t* format, ...);
#endif

// The running program's file name without folder and extension, found once and kept; NULL when
// the module file name cannot be found, empty when it has no backslash.
DEBLOG_HIDDEN const wchar_t* GetExeFileTitle();
// The program file's version from its version resource.
DEBLOG_HIDDEN BOOL GetExeVersionInfo(WORD* major, WORD* minor, WORD* build, WORD* revision);
// Writes the header line (time, program, version) to the file and to the debug output.
DEBLOG_HIDDEN BOOL WriteExeInfo(HANDLE file);

#define DEBLOG_WIDEN2(s) L##s
#define DEBLOG_WIDEN(s) DEBLOG_WIDEN2(s)
#define DEBLOG_WFILE DEBLOG_WIDEN(__FILE__)

#if !defined(DEBLOG_VARIANT_ZUZU)
#define DEBLOG_REGISTER_ZONE(zone, name) DebLogRegisterZone((zone), (name), DEBLOG_WFILE, __LINE__)
#endif

#if !defined(DEBLOG_VARIANT_IMAGE)
#define DEBLOG_MSG(zone, severity, ...)                        \
    do {                                                       \
        if (DebLogIsZoneEnabled((zone), (severity))) {         \
            DebLogSetLocation((zone), (severity), 0, NULL, 0); \
            DebLogPrint(__VA_ARGS__);                          \
        }                                                      \
    } while (0)
#define DEBLOG_MSG_AT(zone, severity, ...)                                    \
    do {                                                                      \
        if (DebLogIsZoneEnabled((zone), (severity))) {                        \
            DebLogSetLocation((zone), (severity), 0, DEBLOG_WFILE, __LINE__); \
            DebLogPrint(__VA_ARGS__);                                         \
        }                                                                     \
    } while (0)
// The system's message text for a platform error code, in place of a format.
#define DEBLOG_ERROR_CODE(zone, severity, code)                                    \
    do {                                                                           \
        if (DebLogIsZoneEnabled((zone), (severity))) {                             \
            DebLogSetLocation((zone), (severity), (code), DEBLOG_WFILE, __LINE__); \
            DebLogPrint(L"");                                                      \
        }                                                                          \
    } while (0)
// Entry and exit traces pass whenever output is on, whatever the zone's settings.
#define DEBLOG_TRACE(zone, ...)                   \
    do {                                          \
        DebLogSetLocation((zone), 0, 0, NULL, 0); \
        DebLogPrint(__VA_ARGS__);                 \
    } while (0)
#endif
