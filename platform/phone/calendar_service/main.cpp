// \Windows\calsvc.exe, started at boot: keeps the published current and next appointment true as
// time passes. It publishes, then waits until the next start or end of an appointment, a change of
// the calendar or a change of the clock, and publishes again.
#include <windows.h>

#include <cwchar>
#include <string>

#include "handset/host/calendar_store.h"
#include "handset/host/change_feed.h"
#include "handset/host/clock.h"
#include "../phone_store.h"

namespace {

// Milliseconds until a UTC time, at least 1; INFINITE for none.
DWORD Until(bool some, const FILETIME& when) {
    if (!some) return INFINITE;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    auto ticks = [](const FILETIME& t) { return (int64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    int64_t ms = (ticks(when) - ticks(now)) / 10000 + 1;
    if (ms < 1) return 1;
    return ms >= int64_t(INFINITE) ? INFINITE - 1 : DWORD(ms);
}

}  // namespace

int main() {
    HANDLE single = CreateMutexW(nullptr, FALSE, L"Handset.CalendarService");
    if (!single || GetLastError() == ERROR_ALREADY_EXISTS) return 0;
    hs::store::Database* db = hs::phone::PhoneDatabase();
    if (db == nullptr) return 1;
    HANDLE waits[2] = {CreateEventW(nullptr, FALSE, FALSE, nullptr),
                       CreateEventW(nullptr, FALSE, FALSE, hs::clock::kClockChangedEvent)};
    if (waits[0] == nullptr || waits[1] == nullptr) return 1;
    hs::feed::Subscription calendar(*db, {hs::phone::kAppointmentsTable, hs::phone::kPartnerAppointments},
                                    waits[0]);
    if (!calendar.ok()) return 1;

    const wchar_t* commandLine = GetCommandLineW();
    wchar_t* end = nullptr;
    const unsigned long launch = std::wcstoul(commandLine, &end, 10);
    if (end != commandLine) SignalStarted(DWORD(launch));
    for (;;) {
        std::string error;
        OutputDebugStringW(hs::phone::PublishAppointments(&error)
                               ? L"calsvc: published\r\n"
                               : L"calsvc: cannot publish the appointments\r\n");
        FILETIME when = {};
        bool some = hs::phone::NextPublishTime(&when);
        WaitForMultipleObjects(2, waits, FALSE, Until(some, when));
    }
}
