// DebLogger: the module's logger, its registry settings, log file and line writer.
//
// Contents: constants and state - debug output helpers - log file - registry settings - zones -
// initialisation and exit - line writer - the logging calls - program name and version.
//
// Compiled into every module that logs; DEBLOG_VARIANT_* (see DebLog.h) selects the copy.
#include "DebLogger.h"

#include <stdlib.h>

#include <new>

namespace {

// ---- Constants and state -------------------------------------------------------------------------

#if defined(DEBLOG_VARIANT_NETFETCH)
constexpr bool kOlderCopy = true;  // NetFetch's copy: its own texts, most failures silent
#else
// Tested with if constexpr inside ordinary functions, so both branches must compile in every copy,
// although just one of them ends up in the module.
constexpr bool kOlderCopy = false;
#endif

// Buffers for such text are declared with kMaxText + 1 elements, the extra one for the terminator.
constexpr int kMaxText = 1024;  // characters of a message body and of a file line
constexpr int kMaxHeader = 512;
constexpr DWORD kDayMs = 86400000;

const wchar_t kQorPath[] = L"SOFTWARE\\Qor\\";
const wchar_t kDebLoggerPath[] = L"SOFTWARE\\Qor\\DebLogger";
const wchar_t kZonePath[] = L"SOFTWARE\\Qor\\DebLogger\\Zone";
const wchar_t kLogFolder[] = L"\\DebLogger\\";
const wchar_t kOwnSource[] = L"..\\DebLog\\DebLogger";

// The record is built here by placement new, so no destructor call is generated for it. DebLogExit
// closes the file and deletes the lock instead.
alignas(DebLogger) unsigned char g_loggerStorage[sizeof(DebLogger)];
DebLogger* g_logger;  // the constructed record, NULL before DebLogGetInstance first ran

WCHAR g_exeTitle[MAX_PATH];
bool g_exeTitleFound;

// Guards the indexing of registered and zones. The identifier is signed, so the lower bound is
// needed as well.
bool ZoneInRange(int zone) {
    return zone >= 0 && zone < MAX_ZONE_ID;
}

// For the %s arguments of the line formats, which need a string even when the program's name could
// not be found.
const wchar_t* ProgramOrEmpty() {
    const wchar_t* title = GetExeFileTitle();
    return title ? title : L"";
}

// ---- Debug output helpers ------------------------------------------------------------------------

void VFormatText(wchar_t* buffer, size_t capacity, const wchar_t* format, va_list args) {
    // Should the formatting fail before it writes anything, the caller still prints an empty text
    // and not uninitialised memory.
    buffer[0] = L'\0';
    StringCchVPrintfW(buffer, capacity, format, args);  // a cut text stays terminated
}

// A text of the logger to the debug output as it stands.
void DebugText(const wchar_t* format, ...) {
    wchar_t text[kMaxText + 1];
    va_list args;
    va_start(args, format);
    VFormatText(text, _countof(text), format, args);
    va_end(args);
    // The finished text goes through %s and not as the format itself, so a percent sign in it is
    // printed and not interpreted.
    NKDbgPrintfW(L"%s", text);
}

// Registry diagnostics carry the local time, the program and the thread.
void RegistryDiagnostic(const wchar_t* format, ...) {
    wchar_t text[kMaxText + 1];
    va_list args;
    va_start(args, format);
    VFormatText(text, _countof(text), format, args);
    va_end(args);
    if constexpr (kOlderCopy) {
        NKDbgPrintfW(L"%s", text);
        return;
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    const wchar_t* program = GetExeFileTitle();
    if (program) {
        NKDbgPrintfW(L"[%02d:%02d:%02d][%s.exe][%u]%s\n", now.wHour, now.wMinute, now.wSecond, program,
                     GetCurrentThreadId(), text);
    } else {
        NKDbgPrintfW(L"[%02d:%02d:%02d][%u]%s\n", now.wHour, now.wMinute, now.wSecond, GetCurrentThreadId(),
                     text);
    }
}

// The time of day by the logger's clock.
struct ClockTime {
    int hours, minutes, seconds, milliseconds;
};

// Adds the time base to the tick count and wraps at midnight. With a base of 86,399,000 and a tick
// of 5,000 the sum is 86,404,000, which leaves 4,000 ms after the modulo and so gives
// 00:00:04:000.
ClockTime LoggerClock(const DebLogger& logger, DWORD tick) {
    // In 64 bits so that adding the time base never wraps before the tick count does.
    DWORD ms = static_cast<DWORD>((static_cast<ULONGLONG>(tick) + logger.timeBase) % kDayMs);
    return {static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
            static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000)};
}

// Self-errors of the logger carry its clock (time base 0 while it initialises).
void SelfError(const DebLogger& logger, const wchar_t* format, ...) {
    wchar_t text[kMaxText + 1];
    va_list args;
    va_start(args, format);
    VFormatText(text, _countof(text), format, args);
    va_end(args);
    if constexpr (kOlderCopy) {
        NKDbgPrintfW(L"%s", text);
        return;
    }
    ClockTime t = LoggerClock(logger, GetTickCount());
    NKDbgPrintfW(L"[%02d:%02d:%02d:%03d][%s.exe][%u]%s\n", t.hours, t.minutes, t.seconds, t.milliseconds,
                 ProgramOrEmpty(), GetCurrentThreadId(), text);
}

// The DebLog texts that carry only the local time.
void LocalTimeText(const wchar_t* format, const wchar_t* argument) {
    // The format must take three numbers first. The argument follows them, and callers whose
    // format has no %s pass NULL because it is then not read.
    if constexpr (kOlderCopy) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    NKDbgPrintfW(format, now.wHour, now.wMinute, now.wSecond, argument);
}

// ---- Log file ------------------------------------------------------------------------------------

// The file holds UTF-16LE; text in memory is 32-bit wchar_t. out needs 4 bytes per character.
DWORD ToUtf16Le(const wchar_t* text, size_t length, BYTE* out) {
    BYTE* o = out;
    auto put = [&o](uint32_t unit) {
        *o++ = static_cast<BYTE>(unit & 0xFF);
        *o++ = static_cast<BYTE>(unit >> 8);
    };
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        // Lone surrogates and values beyond Unicode have no valid UTF-16 form, so the replacement
        // character U+FFFD stands in for them.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c >= 0x10000) {
            // Splits the character into a surrogate pair. U+1F600 becomes 0xF600 here; its upper
            // ten bits, 0x3D, give 0xD83D and its lower ten bits, 0x200, give 0xDE00, stored as
            // the bytes 3D D8 00 DE.
            c -= 0x10000;
            put(0xD800 | (c >> 10));
            put(0xDC00 | (c & 0x3FF));
        } else {
            put(c);
        }
    }
    return static_cast<DWORD>(o - out);
}

// Every write goes to the end: another copy or process may have written since.
void AppendText(HANDLE file, const wchar_t* text, size_t length) {
    BYTE bytes[(kMaxText + 1) * 4];
    // The byte buffer is sized for the worst case of a surrogate pair for each character, 1025 * 4
    // = 4100 bytes. The cut keeps a longer text from running past it.
    if (length > kMaxText + 1) length = kMaxText + 1;
    DWORD size = ToUtf16Le(text, length, bytes);
    DWORD written = 0;
    SetFilePointer(file, 0, NULL, FILE_END);
    WriteFile(file, bytes, size, &written, NULL);  // write errors are ignored
}

// A plain file of the same name does not count as the folder, hence the test of the directory
// attribute.
bool LogFolderExists() {
    DWORD attributes = GetFileAttributesW(kLogFolder);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Called by InitialiseLocked with the lock held and after ReadSettings, because fileMode decides
// whether the old file is deleted. A false result makes the whole initialisation fail.
bool OpenLogFile(DebLogger& logger) {
    const wchar_t* program = GetExeFileTitle();
    if constexpr (kOlderCopy) {
        if (!program || !*program) {
            DebugText(L"Failed to get exe file title, cannot create log file");
            return false;
        }
    }
    wchar_t path[MAX_PATH];
    // When the program name is too long for the buffer, both the deletion and the opening are
    // skipped, so a shortened path is not used to touch some other file. The failure is then
    // reported like any other.
    bool pathFits =
        SUCCEEDED(StringCchPrintfW(path, _countof(path), L"%s%s.log", kLogFolder, program ? program : L""));

    // A second process may create the folder between the test and the creation.
    if (!LogFolderExists() && !CreateDirectoryW(kLogFolder, NULL) && !LogFolderExists()) {
        if constexpr (!kOlderCopy) SelfError(logger, L"Create the log foder %s unsuccessfully\n", kLogFolder);
        return false;
    }

    if (logger.file != INVALID_HANDLE_VALUE) {
        CloseHandle(logger.file);
        logger.file = INVALID_HANDLE_VALUE;
    }
    if (pathFits && logger.fileMode == 0)
        DeleteFileW(path);  // fails while another handle holds it: append then
    // OPEN_ALWAYS keeps the contents of a file that is still there, and the sharing flags let
    // other copies of the logger in the same program hold the same log open for writing.
    HANDLE file = pathFits ? CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL)
                           : INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE) {
        if constexpr (kOlderCopy) {
            DebugText(L"Failed to create the log file %s", path);
        } else {
            SelfError(logger, L"Failed to create log file %s\n", path);
            SelfError(logger, L"Create the log file %s unsuccessfully\n", path);
        }
        return false;
    }
    // The byte order mark belongs at the start of the file only, so it is written just when the
    // file is empty and not when an existing log is continued.
    if (GetFileSize(file, NULL) == 0) {
        static const BYTE kByteOrderMark[] = {0xFF, 0xFE};
        DWORD written = 0;
        WriteFile(file, kByteOrderMark, sizeof(kByteOrderMark), &written, NULL);
    }
    SetFilePointer(file, 0, NULL, FILE_END);
    // Stored only after the opening succeeded; on each failure path above, the field is left at
    // INVALID_HANDLE_VALUE, which WriteLine and DebLogExit test for.
    logger.file = file;
    WriteExeInfo(file);
    return true;
}

// ---- Registry settings ---------------------------------------------------------------------------

// A value counts only as a DWORD of 4 bytes; otherwise the caller keeps its default.
bool ReadDword(HKEY key, const wchar_t* name, DWORD* value) {
    DWORD type = REG_NONE;
    DWORD data = 0;
    DWORD size = sizeof(data);
    if (RegQueryValueExW(key, name, NULL, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS)
        return false;
    if (type != REG_DWORD || size != sizeof(DWORD)) return false;
    *value = data;
    return true;
}

// A missing or malformed value leaves its field untouched. ReadSettings relies on this to lay one
// key's settings over another's.
void ReadSettingsFrom(DebLogger& logger, HKEY key) {
    DWORD value;
    if (ReadDword(key, L"OutputType", &value)) logger.outputType = static_cast<WORD>(value);
    if (ReadDword(key, L"Severity", &value)) logger.severity = static_cast<WORD>(value);
    if (ReadDword(key, L"FileMode", &value)) logger.fileMode = static_cast<WORD>(value);
    // Just the low byte counts: a stored 0x100 becomes 0 and selects the tick count.
    if (ReadDword(key, L"TimeFormat", &value)) logger.timeFormat = static_cast<WORD>(value & 0xFF);
}

// Settings come in three layers: the defaults from ConstructLogger, then the global key, then the
// subkey named after the program. With a global Severity of 3 and a program key that holds only
// Severity 1, the result is severity 1 with the global output type.
void ReadSettings(DebLogger& logger) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDebLoggerPath, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        ReadSettingsFrom(logger, key);
        RegCloseKey(key);
    }
    const wchar_t* program = GetExeFileTitle();
    // An empty name would lead back to the global key and not to a key of the program, so the
    // global settings stand.
    if (!program || !*program) return;
    wchar_t path[MAX_PATH + _countof(kDebLoggerPath) + 1];
    if (FAILED(StringCchPrintfW(path, _countof(path), L"%s\\%s", kDebLoggerPath, program))) return;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        ReadSettingsFrom(logger, key);  // only the values present override
        RegCloseKey(key);
    }
}

struct DefaultValue {
    const wchar_t* name;
    DWORD value;
};
// The same values as in ConstructLogger. Keep the two in step, or a first run that writes the key
// would behave differently from a run that finds the values missing.
const DefaultValue kDefaults[] = {{L"OutputType", 1}, {L"Severity", 3}, {L"FileMode", 0}, {L"TimeFormat", 0}};

// Fills a newly created "DebLogger" key with the defaults and the empty "Zone" key.
bool WriteDefaults(HKEY debLogger) {
    for (const DefaultValue& d : kDefaults) {
        LONG status = RegSetValueExW(debLogger, d.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d.value),
                                     sizeof(d.value));
        if (status != ERROR_SUCCESS) {
            if constexpr (!kOlderCopy) {
                RegistryDiagnostic(L"Set value of %s in registry key %s unsuccessfully, Last Error = 0x%08X",
                                   d.name, kDebLoggerPath, status);
            }
            return false;
        }
        if constexpr (kOlderCopy) {
            DebugText(L"Succeed to set %s value\r\n", d.name);
        } else {
            RegistryDiagnostic(L"Succeed to set value of %s in registry key %s\r\n", d.name, kDebLoggerPath);
        }
    }
    HKEY zone;
    DWORD disposition = 0;
    // OpenZoneKey opens this key without creating it, so no zone can be registered until it
    // exists.
    LONG status = RegCreateKeyExW(debLogger, L"Zone", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &zone, &disposition);
    if (status != ERROR_SUCCESS) {
        if constexpr (kOlderCopy) {
            DebugText(L"Fail to create root of zone key\r\n");
        } else {
            RegistryDiagnostic(L"Failed to create subkey %s of %s, Last Error = 0x%08X\r\n", L"Zone",
                               kDebLoggerPath, status);
        }
        return false;
    }
    RegCloseKey(zone);
    if constexpr (kOlderCopy) {
        DebugText(L"Succeed to create root of zone key\r\n");
    } else {
        RegistryDiagnostic(L"Succeed to create subkey %s of %s\r\n", L"Zone", kDebLoggerPath);
    }
    return true;
}

// Opens SOFTWARE\Qor\ and creates SOFTWARE\Qor\DebLogger with its defaults on the first run.
bool CreateGlobalSettings() {
    if constexpr (kOlderCopy) {
        DebugText(L"DEB_QOR_PATH = %s \r\n", kQorPath);
    } else {
        RegistryDiagnostic(L"DEB_QOR_PATH = %s", kQorPath);
    }
    HKEY qor;
    // This key is opened and not created: where it does not exist already, the logger does not
    // initialise.
    LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kQorPath, 0, KEY_ALL_ACCESS, &qor);
    if (status != ERROR_SUCCESS) {
        if constexpr (kOlderCopy) {
            DebugText(L"Last Error = 0x%08X \r\n", status);
        } else {
            RegistryDiagnostic(L"Open registry key %s unsuccessfully, Last Error = 0x%08X", kQorPath, status);
        }
        return false;
    }
    HKEY debLogger;
    DWORD disposition = 0;
    status = RegCreateKeyExW(qor, L"DebLogger", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &debLogger, &disposition);
    // Closed before the status is looked at, so that both outcomes release it. The DebLogger
    // handle stays valid without its parent.
    RegCloseKey(qor);
    if (status != ERROR_SUCCESS) {
        if constexpr (!kOlderCopy) {
            RegistryDiagnostic(L"Create registry key %s unsuccessfully, Last Error = 0x%08X", kDebLoggerPath,
                               status);
        }
        return false;
    }
    bool ok =
        disposition != REG_CREATED_NEW_KEY || WriteDefaults(debLogger);  // existing keys stay as they are
    RegCloseKey(debLogger);
    return ok;
}

// ---- Zones ---------------------------------------------------------------------------------------

// Opens (creating it with OutputEnable 1 when missing) the zone's key below SOFTWARE\Qor\DebLogger\Zone.
bool OpenZoneKey(const wchar_t* name, HKEY* zoneKey) {
    HKEY zones;
    LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kZonePath, 0, KEY_ALL_ACCESS, &zones);
    if (status != ERROR_SUCCESS) {
        if constexpr (!kOlderCopy) {
            RegistryDiagnostic(L"Failed to open registry key %s, Last Error = 0x%08X\r\n", kZonePath, status);
        }
        return false;
    }
    DWORD disposition = 0;
    status = RegCreateKeyExW(zones, name, 0, NULL, 0, KEY_ALL_ACCESS, NULL, zoneKey, &disposition);
    RegCloseKey(zones);
    if (status != ERROR_SUCCESS) {
        if constexpr (!kOlderCopy) {
            RegistryDiagnostic(L"Failed to create subkey %s of %s, Last Error = 0x%08X\r\n", name, kZonePath,
                               status);
        }
        return false;
    }
    // A new zone gets only OutputEnable. With no Severity value of its own, RegisterZoneIn gives
    // it the global one.
    if (disposition == REG_CREATED_NEW_KEY) {
        const DWORD enabled = 1;
        status = RegSetValueExW(*zoneKey, L"OutputEnable", 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&enabled), sizeof(enabled));
        if (status != ERROR_SUCCESS) {
            if constexpr (!kOlderCopy) {
                RegistryDiagnostic(
                    L"Failed to set value of %s in registry key %s\\%s, Last Error = 0x%08X\r\n",
                    L"OutputEnable", kZonePath, name, status);
            }
            // The caller owns the zone key only after a true result, so on this failure it has to
            // be closed here.
            RegCloseKey(*zoneKey);
            return false;
        }
    }
    return true;
}

// The caller holds the logger's lock, which makes the test for an earlier registration and the
// filling of the record one step. The record is written only after the registry has been read, so
// a refused call leaves the zone as it was.
BOOL RegisterZoneIn(DebLogger& logger, int zone, const wchar_t* name, const wchar_t* file, int line) {
    // An empty name would read the settings of the Zone key itself; it is refused like a missing one.
    if (!name || !*name || !file) {
        if constexpr (!kOlderCopy)
            DebugText(L"[%s#%d][%d][%s]Zonename or Filename is NULL\n", file, line, zone, name);
        return FALSE;
    }
    if (!ZoneInRange(zone)) {
        if constexpr (kOlderCopy) {
            DebugText(L"[%s#%d]DebLog ZONEID exceed MAX_ZONE_ID", file, line);
        } else {
            DebugText(L"[%s#%d][%d][%s]DebLog ZONEID exceed MAX_ZONE_ID\n", file, line, zone, name);
        }
        return FALSE;
    }
    DebLogZoneRecord& record = logger.zones[zone];
    // The stored name marks a zone as taken. The first registration wins, and a later one is
    // refused even if it brings the same name.
    if (record.name[0]) {
        if constexpr (kOlderCopy) {
            DebugText(L"\nDebLog SourcID %d already registered with name %s\n", zone, record.name);
        } else {
            DebugText(L"[%s#%d][%d][%s]DebLog SourcID %d already registered with name %s\n", file, line, zone,
                      name, zone, record.name);
        }
        return FALSE;
    }
    HKEY key;
    if (!OpenZoneKey(name, &key)) {
        if constexpr (!kOlderCopy)
            DebugText(L"[%s#%d][%d][%s]Create zone setting unsuccessfully\n", file, line, zone, name);
        return FALSE;
    }
    DWORD flags = 0;
    bool readable = ReadDword(key, L"OutputEnable", &flags);
    // Severity is optional and OutputEnable is not: ReadDword leaves this default in place when
    // the value is missing, whereas an unreadable OutputEnable refuses the zone.
    DWORD severity = logger.severity;
    if (readable) ReadDword(key, L"Severity", &severity);
    RegCloseKey(key);
    if (!readable) {
        if constexpr (!kOlderCopy) {
            RegistryDiagnostic(L"Read value from registry key %s\\%s with zone name %s unsuccessfully",
                               kZonePath, name, name);
            DebugText(L"[%s#%d][%d][%s]Read zone setting unsuccessfully\n", file, line, zone, name);
        }
        return FALSE;
    }
    record.flags = flags;
    record.severity = static_cast<WORD>(severity);
    // Cuts the name to 31 characters for the log lines. The registry key was opened under the full
    // name.
    lstrcpynW(record.name, name, _countof(record.name));
    // Must stay the last write. The release store pairs with the acquire load in IsRegistered, so
    // a thread that sees 1 here also sees the flags, severity and name written before it.
    std::atomic_ref<DWORD>(logger.registered[zone]).store(1, std::memory_order_release);
    return TRUE;
}

// ---- Initialisation and exit ---------------------------------------------------------------------

std::atomic<DebLogger*> g_module;  // the module's logger: set at load, NULL when initialisation failed

// Registered by ConstructLogger. The order matters: the module pointer is cleared before the file
// is closed and the lock deleted, so that later logging calls return early and do not enter a
// deleted lock.
void DebLogExit() {
    DebLogger* logger = g_logger;
    g_module.store(NULL);  // nothing logs through the record once it is gone
    if (!logger) return;
    if (logger->file != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(logger->file);
        CloseHandle(logger->file);
        logger->file = INVALID_HANDLE_VALUE;
    }
    DeleteCriticalSection(&logger->lock);
}

DebLogger* ConstructLogger() {
    // The empty parentheses zero the whole record, so zone names, registration flags, pending
    // location and owner begin as unset. The assignments below give the starting values that
    // ReadSettings may replace.
    DebLogger* logger = new (g_loggerStorage) DebLogger();
    logger->file = INVALID_HANDLE_VALUE;
    logger->fileMode = 0;
    logger->severity = 3;
    logger->outputType = 1;
    logger->timeFormat = 0;
    // Matters for a location set without the DebLogIsZoneEnabled test: FormatLine reads the flags
    // of an unregistered zone too, and with bit 1 clear it leaves out the thread identifier.
    for (DebLogZoneRecord& zone : logger->zones) zone.flags = 1;
    InitializeCriticalSection(&logger->lock);
    g_logger = logger;
    // Comes after g_logger is set, since DebLogExit finds the record through it.
    atexit(DebLogExit);  // runs when the module unloads
    return logger;
}

// Runs under the lock that Initialise holds, hence the call to RegisterZoneIn and not to
// DebLogRegisterZone, which needs the module pointer that is not set yet at load.
bool RegisterOwnZones(DebLogger& logger) {
    struct OwnZone {
        int zone;
        const wchar_t* name;
        const wchar_t* failure;
    };
    static const OwnZone kOwnZones[] = {
        {DEBLOG_ZONE_DEBLOG, L"DebLog", L"Create zone setting for DebLog unsuccessfully\n"},
        {DEBLOG_ZONE_WIN32, L"Win32", L"Create zone setting for Win32 unsuccessfully\n"},
        {DEBLOG_ZONE_DEFAULT, L"DefaultZone", L"Create zone setting for DefaultZone unsuccessfully\n"},
    };
    for (const OwnZone& own : kOwnZones) {
        if (!RegisterZoneIn(logger, own.zone, own.name, kOwnSource, __LINE__)) {
            if constexpr (!kOlderCopy) SelfError(logger, L"%s", own.failure);
            return false;
        }
    }
    return true;
}

// The steps build on each other. The registry keys must exist before settings and zones are read,
// the settings decide whether a log file is opened, and the zones take the global severity as
// their default.
bool InitialiseLocked(DebLogger& logger) {
    if (!CreateGlobalSettings()) {
        if constexpr (!kOlderCopy) SelfError(logger, L"Create global setting in registry unsuccessfully");
        return false;
    }
    ReadSettings(logger);
    if ((logger.outputType & 2) && !OpenLogFile(logger)) return false;
    if (!RegisterOwnZones(logger)) return false;

    SYSTEMTIME now;
    GetLocalTime(&now);
    // The milliseconds of the local time are left out, so the logger's clock can run up to a
    // second behind it.
    LONGLONG dayMs = ((now.wHour * 60LL + now.wMinute) * 60 + now.wSecond) * 1000;
    // The difference between local time and tick count, within one day. At 10:00:00, or 36,000,000
    // ms, with a tick count of 50,000,000 it is -14,000,000, corrected to 72,400,000. LoggerClock
    // then gets 122,400,000, which wraps to 36,000,000 again.
    LONGLONG base = dayMs - GetTickCount() % kDayMs;
    if (base < 0) base += kDayMs;
    logger.timeBase = static_cast<DWORD>(base);
    // Set last, because DebLogGetInstance hands out the record on the strength of this flag alone.
    logger.initialised = 1;
    return true;
}

bool Initialise(DebLogger& logger) {
    EnterCriticalSection(&logger.lock);
    // Tested again under the lock: of two threads that arrive together, the second finds the work
    // done and does not repeat it.
    bool ok = logger.initialised || InitialiseLocked(logger);
    LeaveCriticalSection(&logger.lock);
    return ok;
}

// The static initialiser: the module asks for its logger once, at load.
const bool g_moduleSet = [] {
    // A failed initialisation stores NULL, and the logging calls then return FALSE. Apart from
    // DebLogExit, nothing else writes this pointer, so a later DebLogGetInstance call does not
    // switch logging on.
    g_module.store(DebLogGetInstance());
    return true;
}();

DebLogger* ModuleLogger() {
    return g_module.load(std::memory_order_acquire);
}

// ---- Line writer ---------------------------------------------------------------------------------

#if !defined(DEBLOG_VARIANT_IMAGE)

const wchar_t* const kSeverityNames[] = {L"Regression", L"Info", L"Warning", L"Error", L"Fatal"};

// The const_cast is there because the atomic_ref binds to a non-const DWORD. The flag is only
// loaded, so the record stays unchanged. The zone must already be known to be in range.
bool IsRegistered(const DebLogger& logger, int zone) {
    // Written once by the registration, after the zone's record; read without the lock.
    DWORD& flag = const_cast<DWORD&>(logger.registered[zone]);
    return std::atomic_ref<DWORD>(flag).load(std::memory_order_acquire) != 0;
}

// Gives an empty text for an identifier out of range and for an unregistered zone, so the line
// keeps its brackets with nothing between them.
const wchar_t* ZoneName(const DebLogger& logger, int zone) {
    return ZoneInRange(zone) ? logger.zones[zone].name : L"";
}

// Maps 0 to 4 to the names, 3 for example to Error. Any other number gives an empty text, since
// DebLogSetLocation accepts every severity.
const wchar_t* SeverityName(int severity) {
    return severity >= 0 && severity < static_cast<int>(_countof(kSeverityNames)) ? kSeverityNames[severity]
                                                                                  : L"";
}

// Calls emit with the line's format and arguments for the pending location: eight forms by time
// format, source file and thread flag.
template <class Emit>
void FormatLine(const DebLogger& logger, DWORD tick, const wchar_t* body, Emit&& emit) {
    // Read through a reference, which holds as long as the caller keeps the lock: another thread
    // cannot replace the location before the line is out.
    const DebLogLocation& at = logger.pending;
    const wchar_t* program = ProgramOrEmpty();
    const wchar_t* zone = ZoneName(logger, at.zone);
    const wchar_t* severity = SeverityName(at.severity);
    // The range test has to come first, because DebLogSetLocation stores the zone unchecked and it
    // is used as an index here.
    bool withThread = ZoneInRange(at.zone) && (logger.zones[at.zone].flags & 2);
    DWORD thread = withThread ? GetCurrentThreadId() : 0;
    if (logger.timeFormat != 0) {
        ClockTime t = LoggerClock(logger, tick);
        if (at.file) {
            if (withThread) {
                emit(L"[%02d:%02d:%02d:%03d][%s][%s][%s][%s#%d][%u]%s\n", t.hours, t.minutes, t.seconds,
                     t.milliseconds, program, zone, severity, at.file, at.line, thread, body);
            } else {
                emit(L"[%02d:%02d:%02d:%03d][%s][%s][%s][%s#%d]%s\n", t.hours, t.minutes, t.seconds,
                     t.milliseconds, program, zone, severity, at.file, at.line, body);
            }
        } else if (withThread) {
            emit(L"[%02d:%02d:%02d:%03d][%s][%s][%s][%u]%s\n", t.hours, t.minutes, t.seconds, t.milliseconds,
                 program, zone, severity, thread, body);
        } else {
            emit(L"[%02d:%02d:%02d:%03d][%s][%s][%s]%s\n", t.hours, t.minutes, t.seconds, t.milliseconds,
                 program, zone, severity, body);
        }
    } else {
        int ticks = static_cast<int>(tick);
        if (at.file) {
            if (withThread) {
                emit(L"[%d][%s][%s][%s][%s#%d][%u]%s\n", ticks, program, zone, severity, at.file, at.line,
                     thread, body);
            } else {
                emit(L"[%d][%s][%s][%s][%s#%d]%s\n", ticks, program, zone, severity, at.file, at.line, body);
            }
        } else if (withThread) {
            emit(L"[%d][%s][%s][%s][%u]%s\n", ticks, program, zone, severity, thread, body);
        } else {
            emit(L"[%d][%s][%s][%s]%s\n", ticks, program, zone, severity, body);
        }
    }
}

// Filtering is the caller's DebLogIsZoneEnabled test; only OutputType decides here.
void WriteLine(const DebLogger& logger, const wchar_t* body) {
    // Taken once for both outputs, so that the debug output and the log file show the same time
    // for a message.
    DWORD tick = GetTickCount();
    if (logger.outputType & 1) {
        FormatLine(logger, tick, body,
                   [](const wchar_t* format, auto... args) { NKDbgPrintfW(format, args...); });
    }
    if ((logger.outputType & 2) && logger.file != INVALID_HANDLE_VALUE) {
        wchar_t line[kMaxText + 1];
        HRESULT result = S_OK;
        FormatLine(logger, tick, body, [&](const wchar_t* format, auto... args) {
            line[0] = L'\0';
            result = StringCchPrintfW(line, _countof(line), format, args...);
        });
        // When a 40-character prefix meets a body of 1024 characters, the buffer keeps 1024
        // characters in all: the prefix and 984 of the body. The last of these gives way to the
        // line end, so 983 remain.
        size_t length = wcslen(line);
        // A cut line still ends the line, so that the next one starts on its own.
        if (result == STRSAFE_E_INSUFFICIENT_BUFFER && length > 0) line[length - 1] = L'\n';
        AppendText(logger.file, line, length);
    }
}

#endif  // !DEBLOG_VARIANT_IMAGE

}  // namespace

// ---- The logging calls ---------------------------------------------------------------------------

DebLogger* DebLogGetInstance() {
    // The language guarantees that this runs once, even with several threads calling.
    // Initialisation is kept apart from it, so a call after a failed one tries again on the same
    // record.
    static DebLogger* const logger = ConstructLogger();
    if (logger->initialised) return logger;
    return Initialise(*logger) ? logger : NULL;
}

#if !defined(DEBLOG_VARIANT_ZUZU)
BOOL DebLogRegisterZone(int zone, const wchar_t* name, const wchar_t* file, int line) {
    DebLogger* logger = ModuleLogger();
    if (!logger) {
        if constexpr (kOlderCopy) {
            DebugText(L"Initialize DebLog Failed ! \r\n");
        } else {
            DebugText(L"[%s#%d][%d][%s]Initialize DebLog Failed ! \r\n", file, line, zone, name);
        }
        return FALSE;
    }
    // A critical section can be entered again by its owner, so a thread may register a zone
    // between its DebLogSetLocation and its DebLogPrint.
    EnterCriticalSection(&logger->lock);
    BOOL ok = RegisterZoneIn(*logger, zone, name, file, line);
    LeaveCriticalSection(&logger->lock);
    return ok;
}
#endif

#if !defined(DEBLOG_VARIANT_IMAGE)
BOOL DebLogIsZoneEnabled(int zone, unsigned severity) {
    const DebLogger* logger = ModuleLogger();
    // The range test protects the array access in IsRegistered, and the registered test in turn
    // must pass before the record is read, as no lock is taken here.
    if (!logger || !ZoneInRange(zone) || !IsRegistered(*logger, zone)) return FALSE;
    const DebLogZoneRecord& record = logger->zones[zone];
    // The zone's severity is a minimum: with 3, the severities 3 and 4 pass and 2 is refused. An
    // output type of 0 turns off every zone.
    return record.severity <= severity && logger->outputType != 0 && (record.flags & 1);
}

// Returns with the lock still held, so that location and message stay together. Other threads wait
// in their own call until this thread calls DebLogPrint, which must therefore follow on the same
// thread.
BOOL DebLogSetLocation(int zone, int severity, DWORD error, const wchar_t* file, int line) {
    DebLogger* logger = ModuleLogger();
    if (!logger) return FALSE;
    DWORD self = GetCurrentThreadId();
    // A second location before the print replaces the first and keeps one hold of the lock.
    if (logger->owner.load(std::memory_order_relaxed) != self) {
        EnterCriticalSection(&logger->lock);
        logger->owner.store(self, std::memory_order_relaxed);
    }
    // Only the pointer to the file name is kept, so the text must stay valid until DebLogPrint has
    // written the line.
    logger->pending = {zone, severity, error, file, line};
    return TRUE;
}

BOOL DebLogPrint(const wchar_t* format, ...) {
    DebLogger* logger = ModuleLogger();
    if (!logger) return FALSE;
    // Only the thread that set the location holds the lock; any other call has nothing to print.
    if (logger->owner.load(std::memory_order_relaxed) != GetCurrentThreadId()) return FALSE;

    wchar_t body[kMaxText + 1];
    body[0] = L'\0';
    // An error code takes the place of the message: the system's text for it is printed, and the
    // format and its arguments are ignored.
    if (logger->pending.error != 0) {
        // The inserts must be ignored because no arguments are passed for them. For an unknown
        // code the body stays empty, and the line is still written with its location.
        if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                           logger->pending.error, 0, body, _countof(body), NULL) == 0) {
            body[0] = L'\0';
        }
        body[kMaxText] = L'\0';
    } else if (format) {
        va_list args;
        va_start(args, format);
        VFormatText(body, _countof(body), format, args);
        va_end(args);
    }
    WriteLine(*logger, body);

    logger->pending = {};
    // Has to come before the lock is released. Afterwards another thread could already have stored
    // its identifier, and this 0 would erase it.
    logger->owner.store(0, std::memory_order_relaxed);
    LeaveCriticalSection(&logger->lock);
    return TRUE;
}
#endif

// ---- Program name and version --------------------------------------------------------------------

const wchar_t* GetExeFileTitle() {
    // Only a successful lookup is cached; after a failure the next call asks the system again.
    if (g_exeTitleFound) return g_exeTitle;
    WCHAR path[MAX_PATH];
    DWORD length = GetModuleFileNameW(NULL, path, _countof(path));
    if (length == 0) {
        LocalTimeText(L"[%02d:%02d:%02d][DebLog]Failed to GetModuleFileName in GetExeFileTitle\n", NULL);
        return NULL;
    }
    path[_countof(path) - 1] = L'\0';
    const wchar_t* slash = wcsrchr(path, L'\\');
    if (!slash) {
        // An empty title is cached like any other. ReadSettings then skips the program's key, and
        // the log file is named by the extension alone or, in the older copy, not created.
        g_exeTitle[0] = L'\0';
    } else {
        lstrcpynW(g_exeTitle, slash + 1, _countof(g_exeTitle));
        // Searched in the file name only, so a dot in a folder name has no effect, and only the
        // last extension goes: my.app.exe becomes my.app.
        wchar_t* dot = wcsrchr(g_exeTitle, L'.');
        if (dot) *dot = L'\0';
    }
    g_exeTitleFound = true;
    return g_exeTitle;
}

// Each output pointer may be NULL when the caller does not need that part. The outputs are written
// only on success, so defaults set by the caller survive a failure.
BOOL GetExeVersionInfo(WORD* major, WORD* minor, WORD* build, WORD* revision) {
    WCHAR path[MAX_PATH];
    DWORD length = GetModuleFileNameW(NULL, path, _countof(path));
    if (length == 0) {
        LocalTimeText(L"[%02d:%02d:%02d][DebLog]Failed to GetModuleFileName in GetExeVersionInfo\n", NULL);
        return FALSE;
    }
    path[_countof(path) - 1] = L'\0';
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    // A program without version information is an ordinary case, so it is not reported;
    // WriteExeInfo then writes its header without a version.
    if (size == 0) return FALSE;
    BYTE* data = static_cast<BYTE*>(malloc(size));
    if (!data) return FALSE;
    BOOL ok = FALSE;
    VS_FIXEDFILEINFO* info = NULL;
    UINT infoSize = 0;
    if (!GetFileVersionInfoW(path, 0, size, data)) {
        LocalTimeText(L"[%02d:%02d:%02d][DebLog]Failed to GetFileVersionInfo from %s\n", path);
    } else if (!VerQueryValueW(data, L"\\", reinterpret_cast<LPVOID*>(&info), &infoSize) || !info ||
               infoSize < sizeof(VS_FIXEDFILEINFO)) {
        LocalTimeText(L"[%02d:%02d:%02d][DebLog]Failed to VerQueryValue from %s\n", path);
    } else {
        // Each DWORD packs two numbers: 0x00010002 in the upper one means major 1 and minor 2. The
        // structure lies inside the data block, so it must be read before the block is freed.
        if (major) *major = HIWORD(info->dwFileVersionMS);
        if (minor) *minor = LOWORD(info->dwFileVersionMS);
        if (build) *build = HIWORD(info->dwFileVersionLS);
        if (revision) *revision = LOWORD(info->dwFileVersionLS);
        ok = TRUE;
    }
    free(data);
    return ok;
}

BOOL WriteExeInfo(HANDLE file) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    if (file == INVALID_HANDLE_VALUE || file == NULL) {
        if constexpr (!kOlderCopy) {
            NKDbgPrintfW(L"[%02d:%02d:%02d][%s.exe][DebLog]File handle is invalid in WriteExeInfo\n",
                         now.wHour, now.wMinute, now.wSecond, ProgramOrEmpty());
        }
        return FALSE;
    }
    wchar_t header[kMaxHeader];
    WORD major = 0, minor = 0, build = 0, revision = 0;
    if (GetExeVersionInfo(&major, &minor, &build, &revision)) {
        StringCchPrintfW(header, _countof(header), L"[%02d:%02d:%02d][%s.exe][Version : %d.%d.%d.%d]\r\n",
                         now.wHour, now.wMinute, now.wSecond, ProgramOrEmpty(), major, minor, build,
                         revision);
    } else {
        StringCchPrintfW(header, _countof(header), L"[%02d:%02d:%02d][%s.exe]\r\n", now.wHour, now.wMinute,
                         now.wSecond, ProgramOrEmpty());
    }
    // The text is converted to UTF-16LE and put at the end of the file, so a continued log gets a
    // new header after its older lines.
    AppendText(file, header, wcslen(header));
    // The header goes to the debug output as well, whether or not bit 0 of the output type is set.
    OutputDebugStringW(header);
    return TRUE;
}
