// The mail side's switchable step trace of body decoding: HKLM "\SOFTWARE\Qor\QorHome" "EmailLog"
// (a REG_DWORD 1) turns it on at start, and the file "\Temp\QorP2D_Email3.log" is then emptied
// and written one flushed line per step. Off, which is the default, it writes nothing. Separate
// from the always-on DebugTrace. Lines of two threads may interleave (prefix and text are two
// writes, as the stream keeps only single writes whole).
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdio>

class EmailLog {
public:
    // Reads the switch and opens the file; creates the key when it is missing.
    EmailLog();
    ~EmailLog();
    EmailLog(const EmailLog&) = delete;
    EmailLog& operator=(const EmailLog&) = delete;

    void Write(const wchar_t* format, ...);
    void WriteV(const wchar_t* format, va_list args);
    bool IsEnabled() const { return file_ != nullptr; }

private:
    void WriteTime();

    wchar_t path_[MAX_PATH] = {};
    FILE* file_ = nullptr;
};

// The process's log, built before the program's entry point.
EmailLog& GetEmailLog();

// One line to the process's log.
void EmailLogWrite(const wchar_t* format, ...);
