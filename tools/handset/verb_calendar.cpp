// handset calendar list | add START END SUBJECT [--location L] [--weekly N] [--remote] | delete ID:
// the phone's calendar. --weekly N makes a weekly series of N occurrences; --remote marks the
// addition as a sync partner's.
#include <cstdio>

#include "handset/clock.h"
#include "handset/host/calendar_store.h"
#include "handset/host/text.h"
#include "verbs.h"

namespace handset_tool {

namespace {

// YYYY-MM-DDTHH:MM in the handset's local time, as a UTC FILETIME.
bool ParseLocalMinute(const std::string& text, FILETIME* utc) {
    // The five numbers start unset, so they may be read only once sscanf has reported all five.
    // The variable tail catches a leftover character: "2024-01-05T9:300" has the right 16
    // characters, but gives hour 9, minute 30 and a tail of "0", which makes six fields and is
    // refused.
    int y, mo, d, h, mi;
    char tail;
    if (text.size() != 16 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%c", &y, &mo, &d, &h, &mi, &tail) != 5)
        return false;
    // The third member is the day of the week, which SystemTimeToFileTime ignores, so 0 will do
    // for every date.
    SYSTEMTIME local = {WORD(y), WORD(mo), 0, WORD(d), WORD(h), WORD(mi), 0, 0};
    // FILETIME counts from 1601, hence the lowest year. The limit of 31 days is the same for every
    // month; a date such as 30 February passes here and is refused by SystemTimeToFileTime below.
    if (y < 1601 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59) return false;
    FILETIME localTime;
    if (!SystemTimeToFileTime(&local, &localTime)) return false;
    return LocalFileTimeToFileTime(&localTime, utc) != FALSE;
}

// Turns a stored UTC time back into the form that ParseLocalMinute reads, so a time shown by list
// can be given to add as it stands.
std::string LocalText(const FILETIME& utc) {
    FILETIME local;
    SYSTEMTIME t = {};
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToSystemTime(&local, &t);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute);
    return text;
}

}  // namespace

// The batch verb calls this too, with the word "calendar" already removed. Any result other than 0
// there ends the batch and drops its earlier changes, so each failing path must return nonzero.
int RunCalendar(const Args& args) {
    std::string error;
    if (args.size() == 1 && args[0] == "list") {
        std::vector<hs::phone::Appointment> all;
        if (!hs::phone::ListAppointments(&all, &error)) return Failure("calendar", error);
        for (const auto& a : all) {
            // The id comes first because it is what delete takes. Place and series length follow
            // only when the appointment has them.
            std::printf("%lld %s %s %s", static_cast<long long>(a.id), LocalText(a.start).c_str(),
                        LocalText(a.end).c_str(), hs::ToUtf8(a.subject).c_str());
            if (!a.location.empty()) std::printf(" (%s)", hs::ToUtf8(a.location).c_str());
            if (a.weekly > 0) std::printf(" weekly %d", a.weekly);
            std::printf("\n");
        }
        return 0;
    }
    if (!args.empty() && args[0] == "add") {
        const char* kForm = "expected add START END SUBJECT [--location L] [--weekly N] [--remote]";
        if (args.size() < 4) return UsageError("calendar", kForm);
        hs::phone::Appointment a;
        if (!ParseLocalMinute(args[1], &a.start) || !ParseLocalMinute(args[2], &a.end))
            return UsageError("calendar", "START and END are YYYY-MM-DDTHH:MM");
        a.subject = hs::FromUtf8(args[3]);
        auto origin = hs::phone::ChangeOrigin::kPhone;
        // Options may come in any order, and a repeated one overrides the earlier. An option that
        // lacks its value as the last word fails the size test and ends in the usage error.
        for (size_t i = 4; i < args.size(); ++i) {
            if (args[i] == "--location" && i + 1 < args.size()) {
                a.location = hs::FromUtf8(args[++i]);
            } else if (args[i] == "--weekly" && i + 1 < args.size()) {
                // The count goes straight into the appointment; without --weekly the field keeps
                // the value that Appointment gives it.
                if (!ParseInteger(args[++i], 1, hs::phone::kMaxWeeklyOccurrences, &a.weekly))
                    return UsageError("calendar", "--weekly takes the number of occurrences, 1 to " +
                                                      std::to_string(hs::phone::kMaxWeeklyOccurrences));
            } else if (args[i] == "--remote") {
                origin = hs::phone::ChangeOrigin::kPartner;
            } else {
                return UsageError("calendar", kForm);
            }
        }
        int64_t id = 0;
        if (!hs::phone::AddAppointment(a, &id, &error, origin)) return UsageError("calendar", error);
        std::printf("%lld\n", static_cast<long long>(id));
        return 0;
    }
    if (args.size() == 2 && args[0] == "delete") {
        int id = 0;
        if (!ParseInteger(args[1], 1, 0x7FFFFFFF, &id)) return UsageError("calendar", "ID is a whole number");
        return hs::phone::DeleteAppointment(id, &error) ? 0 : Failure("calendar", error);
    }
    return UsageError("calendar", "expected list, add or delete");
}

}  // namespace handset_tool
