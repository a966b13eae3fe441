// The calendar manager over the handset's calendar, changed by the handset tool as a person or a
// sync partner would.
#include "data/poom_mgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

using tool_runner::Result;
using tool_runner::RunTool;

// Returns the first line of the tool's output, which the tests use as the new item's id. EXPECT is
// used because ASSERT needs a function that returns void. Without a line break, find gives npos
// and substr keeps the whole output.
std::string Add(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"calendar", "add"};
    all.insert(all.end(), args.begin(), args.end());
    Result r = RunTool(all);
    EXPECT_EQ(r.exit, 0) << r.err;
    return r.out.substr(0, r.out.find('\n'));
}

// The year is fixed to the one SetUp gives the clock, and the day of the week stays 0, so the
// manager has to work from the date alone.
SYSTEMTIME At(int month, int day, int hour, int minute) {
    return SYSTEMTIME{2027, WORD(month), 0, WORD(day), WORD(hour), WORD(minute), 0, 0};
}

// Gives a short text to compare, such as "Review@5 14:00 (Room 4)". Only the minute is padded to
// two digits, and the month is left out, so days are told apart by number alone.
std::wstring Describe(const AppointmentRecord& r) {
    return std::wstring(r.subject) + L"@" + std::to_wstring(r.start.wDay) + L" " +
           std::to_wstring(r.start.wHour) + L":" + (r.start.wMinute < 10 ? L"0" : L"") +
           std::to_wstring(r.start.wMinute) + (r.location[0] ? L" (" + std::wstring(r.location) + L")" : L"");
}

class PoomMgr : public testing::Test {
protected:
    // The clock is set before any item exists, because the next appointment depends on it.
    // "--weekly 3" puts Standup on the 4th, 11th and 18th of March, the days the tests below count
    // on.
    void SetUp() override {
        ASSERT_EQ(RunTool({"time", "set", "2027-03-04T08:00:00"}).exit, 0);
        standup_ = Add({"2027-03-04T09:00", "2027-03-04T10:00", "Standup", "--weekly", "3"});
        Add({"2027-03-05T14:00", "2027-03-05T15:30", "Review", "--location", "Room 4"});
        Add({"2027-03-08T09:00", "2027-03-08T09:30", "Far"});
        manager_ = TPOOMMgr::Instance();
        ASSERT_NE(manager_, nullptr);
    }

    TPOOMMgr* manager_ = nullptr;
    std::string standup_;
};

TEST_F(PoomMgr, NextAndFollowingAppointmentsOfTheThreeDayWindow) {
    // The manager is one shared object, so a second call gives the pointer that SetUp got.
    EXPECT_EQ(TPOOMMgr::Instance(), manager_);
    SYSTEMTIME now = At(3, 4, 8, 0);
    AppointmentRecord record;
    ASSERT_EQ(manager_->GetNextAppointment(&now, &record), S_OK);
    EXPECT_EQ(Describe(record), L"Standup@4 9:00");
    EXPECT_EQ(record.end.wHour, 10);
    EXPECT_EQ(record.itemId, DWORD(std::stoul(standup_)));
    EXPECT_EQ(record.value, 60u);
    // The same record goes in and comes out, so each call continues after the appointment the
    // previous one stored.
    ASSERT_EQ(manager_->GetFollowingAppointment(&record), S_OK);
    EXPECT_EQ(Describe(record), L"Review@5 14:00 (Room 4)");
    // "Far" and the series' next week end after the window.
    EXPECT_EQ(manager_->GetFollowingAppointment(&record), E_FAIL);

    // From the 6th the window reaches the 8th and the series' second week.
    now = At(3, 6, 12, 0);
    ASSERT_EQ(manager_->GetNextAppointment(&now, &record), S_OK);
    EXPECT_EQ(Describe(record), L"Far@8 9:00");
    EXPECT_EQ(manager_->GetFollowingAppointment(&record), E_FAIL);
    // The 9th reaches the second Standup on the 11th, which was still out of reach from the 6th.
    now = At(3, 9, 0, 0);
    ASSERT_EQ(manager_->GetNextAppointment(&now, &record), S_OK);
    EXPECT_EQ(Describe(record), L"Standup@11 9:00");
    // The 20th lies behind the last Standup on the 18th, so the search finds nothing and fails.
    now = At(3, 20, 0, 0);
    EXPECT_EQ(manager_->GetNextAppointment(&now, &record), E_FAIL);
    // A null time is an error; it does not stand for the current time.
    EXPECT_EQ(manager_->GetNextAppointment(nullptr, &record), E_FAIL);
}

TEST_F(PoomMgr, DayFlagsAndCurrentAppointments) {
    SYSTEMTIME first = At(3, 1, 0, 0);
    BYTE* flags = nullptr;
    ASSERT_EQ(manager_->QueryAppointments(&first, 21, &flags), S_OK);
    ASSERT_NE(flags, nullptr);
    std::string days;
    // One byte for each day, counted from the first day asked for: index 3 is the 4th and index 17
    // is the 18th.
    for (int i = 0; i < 21; ++i) days += flags[i] ? '1' : '.';
    EXPECT_EQ(days, "...11..1..1......1...");  // 4, 5, 8, 11, 18
    BYTE* none = nullptr;
    // Zero days still succeed and give a pointer that is not null, whereas a missing first day
    // fails.
    EXPECT_EQ(manager_->QueryAppointments(&first, 0, &none), S_OK);
    EXPECT_NE(none, nullptr);
    EXPECT_EQ(manager_->QueryAppointments(nullptr, 3, &none), E_FAIL);

    bool found = false;
    SYSTEMTIME day = At(3, 18, 0, 0);
    EXPECT_EQ(manager_->HasAppointmentOn(&day, &found), S_OK);
    EXPECT_TRUE(found);
    day = At(3, 19, 0, 0);
    // The flag still holds true from the day before, so this shows that a free day writes false
    // and still returns S_OK.
    EXPECT_EQ(manager_->HasAppointmentOn(&day, &found), S_OK);
    EXPECT_FALSE(found);

    struct Case {
        SYSTEMTIME time;
        bool during;
        const wchar_t* what;
    };
    // Both ends of an appointment belong to it: Standup runs at 9:00 and still at 10:00, but no
    // longer at 10:01.
    const Case cases[] = {
        {At(3, 4, 9, 0), true, L"Standup@4 9:00"},
        {At(3, 4, 10, 0), true, L"Standup@4 9:00"},  // ending exactly now counts
        {At(3, 4, 10, 1), false, L""},
        {At(3, 11, 9, 30), true, L"Standup@11 9:00"},
        {At(3, 5, 15, 0), true, L"Review@5 14:00 (Room 4)"},
    };
    for (const Case& c : cases) {
        // Starting from the opposite answer makes a flag that the call never writes show up as a
        // failure.
        bool during = !c.during;
        AppointmentRecord record = {};
        HRESULT hr = manager_->IsDuringAppointment(&c.time, &during, &record);
        EXPECT_EQ(during, c.during) << c.what;
        EXPECT_EQ(hr, c.during ? S_OK : E_FAIL) << c.what;
        if (c.during) {
            EXPECT_EQ(Describe(record), c.what);
        }
    }
    bool during = false;
    SYSTEMTIME time = At(3, 4, 9, 30);
    // The record is optional; a caller that needs only the flag passes null.
    EXPECT_EQ(manager_->IsDuringAppointment(&time, &during, nullptr), S_OK);
    EXPECT_TRUE(during);
    EXPECT_EQ(manager_->FindFollowing(&found, nullptr), E_FAIL);
    EXPECT_FALSE(found);
}

// What the listeners heard, on any thread.
struct Heard {
    // Guarded by the lock, since listeners may run on another thread than the test. Changes of the
    // next start time only set the event and are not listed, so the expected counts depend on item
    // changes alone.
    std::vector<std::pair<DWORD, bool>> calls;  // code, with an item
    CRITICAL_SECTION lock;
    HANDLE startTime = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    Heard() { InitializeCriticalSection(&lock); }
    ~Heard() {
        CloseHandle(startTime);
        DeleteCriticalSection(&lock);
    }
    size_t Count() {
        EnterCriticalSection(&lock);
        size_t n = calls.size();
        LeaveCriticalSection(&lock);
        return n;
    }
};
// A listener gets no context argument, so the functions below reach the test's record through this
// pointer. It has to stay set for as long as either of them is registered.
Heard* g_heard = nullptr;

void Listen(DWORD code, IDispatch* item) {
    EnterCriticalSection(&g_heard->lock);
    if (code == kPoomNextStartChanged)
        SetEvent(g_heard->startTime);
    else
        g_heard->calls.emplace_back(code, item != nullptr);
    LeaveCriticalSection(&g_heard->lock);
}

// Adding 10 to the code tells its calls from Listen's in the shared list. Start time changes stop
// here, because with the offset Listen would no longer recognize them and would count them as item
// calls.
void Other(DWORD code, IDispatch* item) {
    if (code != kPoomNextStartChanged) Listen(code + 10, item);
}

// Runs this thread's messages, where the manager's window gets its notifications, until the
// listeners heard `count` item calls or 5 s passed.
void PumpUntil(size_t count) {
    DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps to 0. Running out of time is
    // not reported here, which is why callers check Count afterwards.
    while (g_heard->Count() < count && GetTickCount() - start < 5000) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (g_heard->Count() >= count) break;
        // Waiting at most 100 ms at a time lets the loop look at the count again even when a
        // listener ran on another thread and no message came to this one.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
}

TEST_F(PoomMgr, ListenersHearItemChangesAndTheNextStartTime) {
    Heard heard;
    g_heard = &heard;
    EXPECT_EQ(manager_->AddListener(nullptr), E_FAIL);
    ASSERT_EQ(manager_->AddListener(Listen), S_OK);
    ASSERT_EQ(manager_->AddListener(Listen), S_OK);
    ASSERT_EQ(manager_->AddListener(Other), S_OK);
    // Without folder notifications nothing is posted; local and remote changes once asked.
    ASSERT_EQ(manager_->SetFolderNotifications(olFolderCalendar, PIMFOLDERNOTIFICATION_ALL), S_OK);

    // At 8:30 this starts before Standup at 9:00 while the clock stands at 8:00, so the next start
    // time has to change too.
    std::string early = Add({"2027-03-04T08:30", "2027-03-04T08:45", "Early"});
    ASSERT_EQ(WaitForSingleObject(heard.startTime, 5000), WAIT_OBJECT_0);  // the next appointment moved
    PumpUntil(3);
    ASSERT_EQ(heard.Count(), 3u);
    EXPECT_EQ(heard.calls[0], std::make_pair(kPoomItemCreated, true));
    EXPECT_EQ(heard.calls[1], std::make_pair(kPoomItemCreated, true));  // registered twice, called twice
    EXPECT_EQ(heard.calls[2], std::make_pair(kPoomItemCreated + 10, true));

    // Only Other is left, so the deletion and the synced item add one call each and the total goes
    // from 3 to 5.
    ASSERT_EQ(manager_->RemoveListener(Listen), S_OK);  // both registrations go
    ASSERT_EQ(RunTool({"calendar", "delete", early}).exit, 0);
    Add({"2027-04-01T08:00", "2027-04-01T09:00", "Synced", "--remote"});
    PumpUntil(5);
    ASSERT_EQ(heard.Count(), 5u);
    // The code still arrives after a deletion, but a listener must expect a null item with it.
    EXPECT_EQ(heard.calls[3], std::make_pair(kPoomItemDeleted + 10, false));  // gone: no item
    EXPECT_EQ(heard.calls[4], std::make_pair(kPoomItemCreated + 10, true));

    ASSERT_EQ(manager_->AddListener(Listen), S_OK);
    ASSERT_EQ(manager_->RemoveListener(Other), S_OK);
    AppointmentRecord record = {};
    record.itemId = DWORD(std::stoul(standup_));
    // Acting on an appointment is reported as a change of that item, and with Listen registered
    // just once it makes the sixth call.
    ASSERT_EQ(manager_->InvokeAppointmentAction(&record), S_OK);
    PumpUntil(6);
    ASSERT_EQ(heard.Count(), 6u);
    EXPECT_EQ(heard.calls[5], std::make_pair(kPoomItemChanged, true));
    // Must come before g_heard is cleared, because Listen uses the pointer without checking it.
    ASSERT_EQ(manager_->RemoveListener(Listen), S_OK);
    record.itemId = 9999;
    EXPECT_TRUE(FAILED(manager_->InvokeAppointmentAction(&record)));
    g_heard = nullptr;
}

}  // namespace
