// The home widget over the default image's pictures and a layout fixture of its own: what the
// first paint shows, the next appointment chosen, the next alarm, the phone status line, the clock
// animation arbitration, the change routines and the weather texts.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../../../base/tests/dib565.h"
#include "base/image_factory.h"
#include "base/reg_helper.h"
#include "base/reg_notify.h"
#include "tabs/home/home_widget.h"

namespace {

constexpr wchar_t kFolder[] = L"\\Windows\\Pelara2D\\";
const wchar_t* kPictures[] = {L"home_backdrop.png",  L"home_card.png",    L"home_digit_0.png",
                              L"home_digit_1.png",   L"home_digit_2.png", L"home_digit_3.png",
                              L"home_digit_4.png",   L"home_digit_5.png", L"home_digit_6.png",
                              L"home_digit_7.png",   L"home_digit_8.png", L"home_digit_9.png",
                              L"home_am.png",        L"home_pm.png",      L"home_alarm_on.png",
                              L"home_alarm_off.png", L"home_calendar.png"};
enum { kBackdrop, kCard, kDigit0, kAm = 12, kPm, kAlarmOn, kAlarmOff, kCalendar };

// The layout of a 480-wide screen (the default image's geometry at scale 2).
std::vector<std::pair<int, std::wstring>> Layout() {
    std::vector<std::pair<int, std::wstring>> props = {
        {0, std::to_wstring(kBackdrop)},
        {1, L"8,40"},
        {2, L"48,52,424,212"},
        {3, L"60,68"},
        {4, L"140,68"},
        {6, L"252,68"},
        {7, L"332,68"},
        {9, L"54,186"},
        {220, L"1"},
        {221, L"144,268,344,300"},
        {222, L"144,300,444,332"},
        {223, L"32,256,448,352"},
        {224, L"336,256,448,304"},
        {227, std::to_wstring(kCard)},
        {229, L"32,256,448,352"},
        {24, std::to_wstring(kAm)},
        {25, std::to_wstring(kPm)},
        {22, std::to_wstring(kAlarmOn)},
        {23, std::to_wstring(kAlarmOff)},
        {40, L"16,364,464,468"},
        {41, std::to_wstring(kCalendar)},
        {42, L"28,388"},
        {43, L"92,372,452,460"},
        {44, L"28,368,452,412"},
        {45, L"28,412,452,460"},
        {90, L"224,216,188,36"},
        {91, std::to_wstring(kAlarmOn)},
        {92, std::to_wstring(kAlarmOff)},
        {104, L"32,216,272,252"},
        {250, L"32,216,272,252"},
    };
    for (int d = 0; d < 10; ++d) props.push_back({11 + d, std::to_wstring(kDigit0 + d)});
    return props;
}

void SetString(HKEY root, const wchar_t* key, const wchar_t* name, const wchar_t* value) {
    CRegHelper reg;
    ASSERT_TRUE(root == HKEY_CURRENT_USER ? reg.OpenCurrentUser(key) : reg.Open(root, key));
    ASSERT_TRUE(reg.SetString(name, value));
}

void SetDword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD value) {
    CRegHelper reg;
    ASSERT_TRUE(root == HKEY_CURRENT_USER ? reg.OpenCurrentUser(key) : reg.Open(root, key));
    ASSERT_TRUE(reg.SetDWORD(name, value));
}

void DeleteValue(HKEY root, const wchar_t* key, const wchar_t* name) {
    CRegHelper reg;
    if (root == HKEY_CURRENT_USER ? reg.OpenCurrentUser(key) : reg.Open(root, key))
        RegDeleteValueW(reg.GetKey(), name);
}

void SetBinary(HKEY root, const wchar_t* key, const wchar_t* name, const void* data, DWORD size) {
    CRegHelper reg;
    ASSERT_TRUE(root == HKEY_CURRENT_USER ? reg.OpenCurrentUser(key) : reg.Open(root, key));
    ASSERT_TRUE(reg.SetBinary(name, static_cast<const BYTE*>(data), size));
}

FILETIME Utc(int year, int month, int day, int hour, int minute) {
    SYSTEMTIME local = {WORD(year), WORD(month), 0, WORD(day), WORD(hour), WORD(minute), 0, 0};
    FILETIME localTime, utc;
    SystemTimeToFileTime(&local, &localTime);
    LocalFileTimeToFileTime(&localTime, &utc);
    return utc;
}

// One appointment state (Current, Next or Event) from local start to end.
void SetAppointment(const wchar_t* kind, const wchar_t* subject, const wchar_t* location, FILETIME start,
                    FILETIME end) {
    std::wstring key = std::wstring(L"System\\State\\Appointments\\") + kind;
    SetString(HKEY_CURRENT_USER, key.c_str(), L"Subject", subject);
    SetString(HKEY_CURRENT_USER, key.c_str(), L"Location", location);
    SetBinary(HKEY_CURRENT_USER, key.c_str(), L"Start Time", &start, sizeof start);
    SetBinary(HKEY_CURRENT_USER, key.c_str(), L"End Time", &end, sizeof end);
    SetDword(HKEY_CURRENT_USER, L"System\\State\\Appointments", kind, 1);
}

// A watch made after the widget's on the same value: the service calls the watches of a value in
// order, so once this one fired the widget's routine has run.
class AfterTheWidget {
public:
    AfterTheWidget(HKEY root, const wchar_t* key, const wchar_t* value) {
        EXPECT_EQ(watch_.Initialize(root, key, value, Fired, this, 0), S_OK);
        EXPECT_EQ(watch_.Start(), S_OK);
    }
    ~AfterTheWidget() {
        watch_.Stop();
        CloseHandle(fired_);
    }
    bool Wait() { return WaitForSingleObject(fired_, 5000) == WAIT_OBJECT_0; }

private:
    static void Fired(void* self, DWORD) { SetEvent(static_cast<AfterTheWidget*>(self)->fired_); }
    HANDLE fired_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    CRegNotify watch_;
};

// Writes the picture to $HOME_SCREENSHOT_DIR/<name>.png when that is set, for a look.
void Keep(const Dib565& dib, const char* name) {
    const char* dir = std::getenv("HOME_SCREENSHOT_DIR");
    if (dir == nullptr) return;
    std::vector<uint8_t> rgb;
    for (int y = 0; y < dib.height(); ++y) {
        for (int x = 0; x < dib.width(); ++x) {
            uint16_t p = dib.At(x, y);
            rgb.insert(rgb.end(),
                       {uint8_t((p >> 11) << 3), uint8_t(((p >> 5) & 63) << 2), uint8_t((p & 31) << 3)});
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(dib.width());
    image.height = png_uint_32(dib.height());
    image.format = PNG_FORMAT_RGB;
    std::string path = std::string(dir) + "/" + name + ".png";
    png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
}

class HomeWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ImageFactory* factory = ImageFactory::Instance();
        ASSERT_NE(factory, nullptr);
        ASSERT_EQ(factory->Initialize(), S_OK);
        for (const wchar_t* name : kPictures)
            ASSERT_TRUE(factory->GetImageNames()->Add((std::wstring(kFolder) + name).c_str()));
        SetDword(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Qor\\Pelara2D\\Home", L"ClockType", 1);
        ClockBtn::ForgetClockType();
    }
    void TearDown() override {
        delete widget_;
        ImageFactory::Deinitialize();
        CoUninitialize();
    }
    HomeWidget& Build() {
        widget_ = new HomeWidget;
        for (auto& [id, value] : Layout()) EXPECT_TRUE(widget_->SetProperty(id, value.c_str()));
        EXPECT_EQ(widget_->Initialize(480), S_OK);
        CPosRect area(0, 0, 480, 484), title(0, 0, 480, 56);
        widget_->Resize(&area, &title);
        return *widget_;
    }
    HomeWidget* widget_ = nullptr;
};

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

    Dib565 screen(480, 484);
    ASSERT_TRUE(screen.ok());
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
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(digits[i] >= 0 && digits[i] <= 9);
}

TEST_F(HomeWidgetTest, TheAppointmentShownFollowsTheTableOfPresentStates) {
    struct Case {
        bool current, next, event;
        int currentHour, nextHour, eventHour;
        const wchar_t* shown;  // null: none
    };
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
        for (auto& s : states) {
            if (s.on)
                SetAppointment(s.kind, std::wstring(1, s.kind[0]).c_str(), L"", Utc(2027, 3, 4, s.hour, 0),
                               Utc(2027, 3, 4, s.hour + 1, 0));
            else
                DeleteValue(HKEY_CURRENT_USER, L"System\\State\\Appointments", s.kind);
        }
        {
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
        AfterTheWidget after(HKEY_LOCAL_MACHINE, L"System\\State\\Phone", L"Current Operator Name");
        SetString(HKEY_LOCAL_MACHINE, L"System\\State\\Phone", L"Current Operator Name", L"Kolva Net");
        ASSERT_TRUE(after.Wait());
        EXPECT_STREQ(home.GetTitle().GetText().GetBuffer(), L"Kolva Net");
    }
    {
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
    const DWORD kDayBits[7] = {0x40, 0x1, 0x2, 0x4, 0x8, 0x10, 0x20};
    DWORD today = kDayBits[now.wDayOfWeek];
    DWORD tomorrow = kDayBits[(now.wDayOfWeek + 1) % 7];
    int minutes = now.wHour * 60 + now.wMinute;
    struct Case {
        DWORD days;
        int at;  // minutes after midnight
        bool found;
    };
    const Case cases[] = {
        {today, (minutes + 30) % 1440, minutes + 30 < 1440},  // 30 minutes away today
        {today, minutes, false},                              // now: next week's
        {tomorrow, (minutes + 60) % 1440, false},             // 25 hours away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        DWORD flags = 1, time = DWORD(c.at);
        SetBinary(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Clock\\0", L"AlarmFlags", &flags, 4);
        SetBinary(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Clock\\0", L"AlarmDays", &c.days, 4);
        SetBinary(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Clock\\0", L"AlarmTime", &time, 4);
        wchar_t text[64] = {};
        int hour = -1, minute = -1;
        EXPECT_EQ(home.GetNextAlarmText(text, 64, &hour, &minute), c.found);
        if (c.found) {
            EXPECT_EQ(hour * 60 + minute, c.at);
            EXPECT_NE(text[0], 0);
        }
    }
}

TEST(HomeParts, PhoneStatusTakesTheFirstRowThatShares) {
    const struct {
        DWORD status;
        int state;
    } cases[] = {{0x12, 1}, {0x2, 2}, {0, 0}, {0x800000, 6}, {0x4000000, 9}, {0x1000000, 8}, {0x200, 7}};
    for (auto& c : cases) EXPECT_EQ(CPhoneStatus::StateOf(c.status), c.state) << c.status;
}

TEST(HomeParts, FahrenheitBecomesCelsiusRoundedDown) {
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {{L"75", L"23"}, {L"32", L"0"}, {L"31", L"-1"}, {L"-40", L"-40"}, {L"rain", L"-18"}};
    for (auto& c : cases) {
        CStr text(c.in);
        ClockBtn::ConvertToCelsius(text);
        EXPECT_STREQ(text.GetBuffer(), c.out);
    }
}

TEST_F(HomeWidgetTest, ClockAnimationsRunOneAtATime) {
    HomeWidget& home = Build();
    const DWORD* requests = home.GetClockRequests();
    home.OnClockRedraw(1, 0);  // a time update starts
    home.OnClockRedraw(0, 0);  // a flip waits
    home.OnClockRedraw(0, 0);  // and is merged
    home.OnClockRedraw(2, 0);  // a weather fade waits
    EXPECT_EQ(requests[0], 1u);
    EXPECT_EQ(requests[1], 1u);
    EXPECT_EQ(requests[2], 1u);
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

}  // namespace
