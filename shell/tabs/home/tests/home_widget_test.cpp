// The home widget over the default image's pictures and a layout fixture of its own: what the
// first paint shows, the next appointment chosen, the next alarm, the phone status line, the clock
// animation arbitration, the change routines and the weather texts.
#include <cstring>

#include "handset/host/starts.h"
#include "home_fixture.h"

namespace {

using namespace home_test;

// Drives a real HomeWidget through the registry, taps and direct calls, then checks its texts, its
// painted pixels and the programs it starts. Most tests call Build and then change one input;
// those that rely on a change routine, a log line or a started program wait for it before they
// check. State that the widget is to show from the start is written before Build. The two
// HomeParts tests need no widget, as they call static functions with tables of inputs and results.
TEST_F(HomeWidgetTest, TheFirstPaintShowsTheClockTheDateTheOperatorAndTheNextAppointment) {
    SetString(HKEY_LOCAL_MACHINE, L"System\\State\\Phone", L"Current Operator Name", L"Pelara Mobile");
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME start = Utc(now.wYear, now.wMonth, now.wDay, 9, 0);
    FILETIME end = Utc(now.wYear, now.wMonth, now.wDay, 10, 30);
    SetAppointment(L"Next", L"Review", L"Room 4", start, end);

    HomeWidget& home = Build();
    EXPECT_STREQ(home.GetTitle().GetText().GetBuffer(), L"Pelara Mobile");
    wchar_t date[64] = {};
    GetDateFormatW(0, 0, &now, L"MMM dd, yyyy", date, 64);
    EXPECT_STREQ(home.GetDateText().GetText().GetBuffer(), date);
    ASSERT_TRUE(home.GetCalendar().HasAppointment());
    EXPECT_STREQ(home.GetCalendar().GetSubjectText().GetText().GetBuffer(), L"Review (Room 4)");
    std::wstring line = home.GetCalendar().GetTimeText().GetText().GetBuffer();
    EXPECT_NE(line.find(L" - "), std::wstring::npos) << std::string(line.begin(), line.end());

    // The bitmap has the size Build gave the widget, so its coordinates are the layout's own.
    Dib565 screen(480, 484);
    ASSERT_TRUE(screen.ok());
    // The same colour is handed to CountInk below as the background, so fill and counts must
    // change together.
    screen.Fill(0x0841);
    CPosRect all(0, 0, 480, 484);
    home.Render(screen.dc(), &all);
    Keep(screen, "home_480x640");
    // The cards and their digits, the title line and the appointment line carry ink.
    EXPECT_GT(screen.CountInk(0x0841, 48, 52, 232, 212), 5000);
    EXPECT_GT(screen.CountInk(0x0841, 240, 52, 424, 212), 5000);
    EXPECT_GT(screen.CountInk(0x0841, 0, 0, 480, 56), 50);
    EXPECT_GT(screen.CountInk(0x0841, 28, 412, 452, 460), 50);
    const int* digits = home.GetClock().GetShownDigits();
    // The loop starts at 1, so the first entry is not held to the range 0 to 9.
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(digits[i] >= 0 && digits[i] <= 9);
}

TEST_F(HomeWidgetTest, TheAppointmentShownFollowsTheTableOfPresentStates) {
    struct Case {
        bool current, next, event;
        int currentHour, nextHour, eventHour;
        const wchar_t* shown;  // null: none
    };
    // The subject is the first letter of the kind, so the expected letter names the state chosen.
    // The ties matter: with all three present, Current and Event both at 10 give C, but without
    // Next the same tie gives E. Next beats Event only when it starts earlier: 8 against 9 gives
    // N, 9 against 9 gives E. Current wins over Next even when Next is earlier, as with 10 against
    // 8.
    const Case cases[] = {
        {true, true, true, 10, 12, 9, L"E"},  {true, true, true, 10, 12, 11, L"C"},
        {true, true, true, 10, 12, 10, L"C"}, {false, true, true, 0, 8, 9, L"N"},
        {false, true, true, 0, 9, 9, L"E"},   {true, true, false, 10, 8, 0, L"C"},
        {true, false, true, 10, 0, 9, L"E"},  {true, false, true, 10, 0, 10, L"E"},
        {false, true, false, 0, 8, 0, L"N"},  {false, false, false, 0, 0, 0, nullptr},
    };
    HomeWidget& home = Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << c.next << c.event << c.currentHour << c.eventHour);
        const struct {
            bool on;
            const wchar_t* kind;
            int hour;
        } states[] = {{c.current, L"Current", c.currentHour},
                      {c.next, L"Next", c.nextHour},
                      {c.event, L"Event", c.eventHour}};
        // An absent state loses only its flag in the parent key. Subject and times from an earlier
        // case stay behind, so the widget must go by the flag and not by the details.
        for (auto& s : states) {
            if (s.on)
                SetAppointment(s.kind, std::wstring(1, s.kind[0]).c_str(), L"", Utc(2027, 3, 4, s.hour, 0),
                               Utc(2027, 3, 4, s.hour + 1, 0));
            else
                DeleteValue(HKEY_CURRENT_USER, L"System\\State\\Appointments", s.kind);
        }
        {
            // The update is called directly, so the result does not depend on when the change
            // routines run; the state lock is held around it.
            std::lock_guard<std::recursive_mutex> guard(home.StateLock());
            home.UpdateAppointment();
        }
        if (c.shown == nullptr) {
            EXPECT_FALSE(home.GetCalendar().HasAppointment());
        } else {
            ASSERT_TRUE(home.GetCalendar().HasAppointment());
            EXPECT_STREQ(home.GetCalendar().GetSubjectText().GetText().GetBuffer(), c.shown);
        }
    }
}

TEST_F(HomeWidgetTest, AChangeOfTheOperatorOrOfTheCurrentAppointmentIsShown) {
    HomeWidget& home = Build();
    {
        // The watch is made after Build, so it comes behind the widget's own, and before the write
        // that is to fire it.
        AfterTheWidget after(HKEY_LOCAL_MACHINE, L"System\\State\\Phone", L"Current Operator Name");
        SetString(HKEY_LOCAL_MACHINE, L"System\\State\\Phone", L"Current Operator Name", L"Kolva Net");
        ASSERT_TRUE(after.Wait());
        EXPECT_STREQ(home.GetTitle().GetText().GetBuffer(), L"Kolva Net");
    }
    {
        // The whole appointment is written before the watch is made, so the wait below is for the
        // change to "Planning" and not for this first subject.
        SetAppointment(L"Current", L"Standup", L"", Utc(2027, 3, 4, 9, 0), Utc(2027, 3, 4, 9, 15));
        AfterTheWidget after(HKEY_CURRENT_USER, L"System\\State\\Appointments\\Current", L"Subject");
        SetString(HKEY_CURRENT_USER, L"System\\State\\Appointments\\Current", L"Subject", L"Planning");
        ASSERT_TRUE(after.Wait());
        std::lock_guard<std::recursive_mutex> guard(home.StateLock());
        EXPECT_STREQ(home.GetCalendar().GetSubjectText().GetText().GetBuffer(), L"Planning");
    }
}

TEST_F(HomeWidgetTest, TheNextAlarmWithinADayIsShownWithItsTime) {
    HomeWidget& home = Build();
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Indexed by wDayOfWeek, where Sunday is 0: Monday has the lowest bit and Sunday the highest,
    // 0x40. On a Saturday, tomorrow is (6 + 1) % 7 = 0, which gives Sunday's bit.
    const DWORD kDayBits[7] = {0x40, 0x1, 0x2, 0x4, 0x8, 0x10, 0x20};
    DWORD today = kDayBits[now.wDayOfWeek];
    DWORD tomorrow = kDayBits[(now.wDayOfWeek + 1) % 7];
    int minutes = now.wHour * 60 + now.wMinute;
    struct Case {
        DWORD days;
        int at;  // minutes after midnight
        bool found;
    };
    // The first row also holds late in the evening: at 23:45 minutes is 1425, the alarm wraps to
    // 15, and 00:15 of today is already past, so none is expected.
    const Case cases[] = {
        {today, (minutes + 30) % 1440, minutes + 30 < 1440},  // 30 minutes away today
        {today, minutes, false},                              // now: next week's
        {tomorrow, (minutes + 60) % 1440, false},             // 25 hours away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        DWORD flags = 1, time = DWORD(c.at);
        // The three values are stored as four bytes of binary data each, not as DWORD values.
        SetBinary(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Clock\\0", L"AlarmFlags", &flags, 4);
        SetBinary(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Clock\\0", L"AlarmDays", &c.days, 4);
        SetBinary(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Clock\\0", L"AlarmTime", &time, 4);
        wchar_t text[64] = {};
        // Starting at -1 makes the time check below fail if the call reports an alarm but leaves
        // the hour or minute unset.
        int hour = -1, minute = -1;
        EXPECT_EQ(home.GetNextAlarmText(text, 64, &hour, &minute), c.found);
        if (c.found) {
            EXPECT_EQ(hour * 60 + minute, c.at);
            EXPECT_NE(text[0], 0);
        }
    }
}

TEST(HomeParts, PhoneStatusTakesTheFirstRowThatShares) {
    // 0x12 carries the bits 0x10 and 0x2. As 0x2 alone gives 2 and 0x12 gives 1, the row for 0x10
    // must come first; a status of 0 shares no bit and gives 0.
    const struct {
        DWORD status;
        int state;
    } cases[] = {{0x12, 1}, {0x2, 2}, {0, 0}, {0x800000, 6}, {0x4000000, 9}, {0x1000000, 8}, {0x200, 7}};
    for (auto& c : cases) EXPECT_EQ(CPhoneStatus::StateOf(c.status), c.state) << c.status;
}

TEST(HomeParts, FahrenheitBecomesCelsiusRoundedDown) {
    // The formula is (F - 32) * 5 / 9, rounded towards minus infinity: 75 gives 23.9 and so 23, 31
    // gives -0.6 and so -1. Text that is no number counts as 0, which gives -17.8 and so -18.
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {{L"75", L"23"}, {L"32", L"0"}, {L"31", L"-1"}, {L"-40", L"-40"}, {L"rain", L"-18"}};
    for (auto& c : cases) {
        CStr text(c.in);
        // The text is converted in place, so each case needs its own copy.
        ClockBtn::ConvertToCelsius(text);
        EXPECT_STREQ(text.GetBuffer(), c.out);
    }
}

TEST_F(HomeWidgetTest, ClockAnimationsRunOneAtATime) {
    HomeWidget& home = Build();
    // The pointer leads to the widget's live counts, so it is fetched once and shows the state
    // after each later call. The index is the kind of animation passed first to OnClockRedraw; the
    // second argument is 0 to ask for one and 1 to report its end.
    const DWORD* requests = home.GetClockRequests();
    home.OnClockRedraw(1, 0);  // a time update starts
    home.OnClockRedraw(0, 0);  // a flip waits
    home.OnClockRedraw(0, 0);  // and is merged
    home.OnClockRedraw(2, 0);  // a weather fade waits
    EXPECT_EQ(requests[0], 1u);
    EXPECT_EQ(requests[1], 1u);
    EXPECT_EQ(requests[2], 1u);
    // The flip that waited has nothing left to show, but the fade is kept and now has its turn.
    home.OnClockRedraw(1, 1);  // the end of the time update drops the flip
    EXPECT_EQ(requests[0], 0u);
    EXPECT_EQ(requests[1], 0u);
    EXPECT_EQ(requests[2], 1u);
    home.OnClockRedraw(0, 0);  // recorded behind the fade
    EXPECT_EQ(requests[0], 1u);
    home.OnClockRedraw(2, 1);  // inactive: the flip is dropped, not started
    EXPECT_EQ(requests[0], 0u);
    EXPECT_EQ(requests[2], 0u);
}

TEST_F(HomeWidgetTest, WithoutAWindowToFadeOnTheNewWeatherShowsAtOnce) {
    HomeWidget& home = Build();
    // The log watch is made before the redraw is asked for, so the end line can't slip by before
    // anyone listens.
    LogWatch log;
    home.GetClock().SetWeatherChanged(true);
    home.OnClockRedraw(2, 0);
    ASSERT_TRUE(log.Wait("Pelara2D ClockBtn::DoAnimation() End"));
    // Checked only after the end line, when the animation is over.
    EXPECT_FALSE(home.GetClock().IsFading());
}

TEST_F(HomeWidgetTest, TapsStartTheProgramsWithTheirCommandLines) {
    HomeWidget& home = Build();
    struct Case {
        RECT at;
        const char* program;
        const char* line;
    } taps[] = {
        {{48, 52, 424, 212}, "ctlpnl", "start\tcplmain.cpl,16,2\n"},   // the clock
        {{32, 216, 272, 252}, "ctlpnl", "start\tcplmain.cpl,16,2\n"},  // the date
        {{16, 364, 464, 468}, "calendar", "start\t\n"},                // the appointment
    };
    for (const Case& tap : taps) {
        // Made anew for each tap and before it, so the event exists when the program records its
        // start.
        StandIn started(tap.program);
        Tap(home, tap.at);
        std::string log = started.Log();
        // The length is checked first because the subtraction below is unsigned and would wrap on
        // a shorter log. Only the end is compared, as the clock and the date start the same
        // program and its log keeps the earlier lines.
        ASSERT_GE(log.size(), strlen(tap.line)) << tap.program;
        EXPECT_EQ(log.substr(log.size() - strlen(tap.line)), tap.line) << tap.program;
    }
    // The weather opens the sound settings on their weather page; the started program is ended
    // here, it would wait for its user.
    LogWatch log;
    Tap(home, {32, 256, 448, 352});
    // The start is looked up only after this line is logged, so the newest record is the one this
    // tap made.
    ASSERT_TRUE(log.Wait("QorSoundSettings.exe: "));
    const std::vector<hs::kernel::StartRecord> starts = hs::kernel::ReadStarts();
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.back().program, "QorSoundSettings.exe");
    EXPECT_EQ(starts.back().commandLine, "-currentweather");
    HANDLE started = OpenProcess(0, FALSE, DWORD(starts.back().pid));
    ASSERT_NE(started, nullptr);
    TerminateProcess(started, 0);
    // TerminateProcess does not wait for the process to be gone, so the test does, for up to five
    // seconds.
    WaitForSingleObject(started, 5000);
    CloseHandle(started);
}

}  // namespace
