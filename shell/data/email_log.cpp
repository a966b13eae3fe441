/*
 * Opens the trace file once, in the constructor, and from then on a non-null file_ is the only
 * sign that tracing is on. A log that is switched off, or whose file could not be opened, drops
 * its lines silently.
 */
#include "data/email_log.h"

#include "data/reg_access.h"

namespace {
constexpr wchar_t kSwitchKey[] = L"\\SOFTWARE\\Qor\\QorHome";
constexpr wchar_t kSwitchValue[] = L"EmailLog";
constexpr wchar_t kLogPath[] = L"\\Temp\\QorP2D_Email3.log";
}  // namespace

EmailLog::EmailLog() {
    RegKeyAccess key;
    DWORD on = 0;
    bool enabled = false;
    if (key.OpenOrCreate(HKEY_LOCAL_MACHINE, kSwitchKey, 1))
        enabled = key.QueryDword(kSwitchValue, &on) && on == 1;
    key.Close();
    if (!enabled) return;
    StringCchCopyW(path_, MAX_PATH, kLogPath);
    file_ = _wfopen(path_, L"w+");
}

EmailLog::~EmailLog() {
    if (file_ != nullptr) {
        fclose(file_);
        file_ = nullptr;
    }
}

void EmailLog::WriteTime() {
    SYSTEMTIME now;
    GetSystemTime(&now);
    // The time is UTC, and the milliseconds are not padded: 09:05.07 and 42 ms come out as
    // "09:05.07 42" and a tab.
    fwprintf(file_, L"%.2d:%.2d.%.2d %d\t", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
}

void EmailLog::WriteV(const wchar_t* format, va_list args) {
    // Must stay ahead of WriteTime, which uses file_ without a test.
    if (file_ == nullptr) return;
    WriteTime();
    vfwprintf(file_, format, args);
    fputws(L"\n", file_);
    fflush(file_);
}

void EmailLog::Write(const wchar_t* format, ...) {
    if (file_ == nullptr) return;
    va_list args;
    va_start(args, format);
    WriteV(format, args);
    va_end(args);
}

void EmailLogWrite(const wchar_t* format, ...) {
    EmailLog& log = GetEmailLog();
    if (!log.IsEnabled()) return;
    va_list args;
    va_start(args, format);
    log.WriteV(format, args);
    va_end(args);
}
