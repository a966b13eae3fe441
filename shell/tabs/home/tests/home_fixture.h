// What the home tab's tests share: the default image's home pictures in the image factory, a
// layout of a 480-wide screen, registry writers, a watch that fires after the widget's, and the
// widget built and laid out.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../../base/tests/dib565.h"
#include "base/image_factory.h"
#include "base/reg_helper.h"
#include "base/reg_notify.h"
#include "../../../frame/tests/log_watch.h"
#include "handset/host/root.h"
#include "tabs/home/home_widget.h"

namespace home_test {

// Prepares the world a home widget test runs in and drives the widget from outside. SetUp starts
// COM and the image factory and adds the pictures, Build sets the layout properties and sizes the
// widget, and TearDown takes it all down in reverse. The writers put state into the registry where
// the widget looks for it, and AfterTheWidget lets a test wait until the widget has handled such a
// change. Tap and StandIn together check which program a touch starts: the StandIn must exist
// before the tap, or its event may come too late.
constexpr wchar_t kFolder[] = L"\\Windows\\Pelara2D\\";
// SetUp adds the pictures in this order, and the layout refers to them by number, so the order
// here and the enumerators below must change together.
const wchar_t* kPictures[] = {L"home_backdrop.png",  L"home_card.png",    L"home_digit_0.png",
                              L"home_digit_1.png",   L"home_digit_2.png", L"home_digit_3.png",
                              L"home_digit_4.png",   L"home_digit_5.png", L"home_digit_6.png",
                              L"home_digit_7.png",   L"home_digit_8.png", L"home_digit_9.png",
                              L"home_am.png",        L"home_pm.png",      L"home_alarm_on.png",
                              L"home_alarm_off.png", L"home_calendar.png"};
// The ten digits take 2 to 11, which is why kAm is set to 12; kCalendar then comes out as 16, the
// last of the 17 pictures.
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
    // Digit d goes to property 11 + d, so digit 7 is property 18 and picture 9.
    for (int d = 0; d < 10; ++d) props.push_back({11 + d, std::to_wstring(kDigit0 + d)});
    return props;
}

// A failed ASSERT here leaves only this helper, not the test that called it; the test goes on,
// marked as failed.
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

// A missing key or value is no failure, so a test can clear a state that was never set.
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

// The arguments are local time and the result is the same moment in UTC. The weekday stays 0, as
// SystemTimeToFileTime ignores it.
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
    // The flag that marks the state as present is a value named after the kind in the parent key.
    // It is written last, so the details are in place once it reads 1.
    SetDword(HKEY_CURRENT_USER, L"System\\State\\Appointments", kind, 1);
}

// A watch made after the widget's on the same value: the service calls the watches of a value in
// order, so once this one fired the widget's routine has run.
class AfterTheWidget {
public:
    // Make it after Build and before the write it is to catch; a watch started later would miss
    // that write.
    AfterTheWidget(HKEY root, const wchar_t* key, const wchar_t* value) {
        EXPECT_EQ(watch_.Initialize(root, key, value, Fired, this, 0), S_OK);
        EXPECT_EQ(watch_.Start(), S_OK);
    }
    ~AfterTheWidget() {
        // The watch stops before the event is closed, since Fired signals that handle.
        watch_.Stop();
        CloseHandle(fired_);
    }
    // The event resets itself, so each successful wait uses up one signal; false means nothing
    // fired within five seconds.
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
            // Each 5-6-5 pixel is shifted up to eight bits with the low bits left zero, so full
            // white 0xFFFF is stored as 248, 252, 248.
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
    // A row stride of 0 tells libpng that the rows are packed without padding. The result is not
    // checked, so a picture that can't be written does not fail the test.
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
        // The widget goes before the image factory and COM that it was built on. For a test that
        // never called Build the pointer is null and the delete does nothing.
        delete widget_;
        ImageFactory::Deinitialize();
        CoUninitialize();
    }
    // Call it once per test, as TearDown deletes only the widget held in widget_. The checks are
    // EXPECTs because gtest's ASSERT macros can't be used in a function that returns a value.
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

using LogWatch = shell_test::LogWatch;

// What a stand-in recorded so far, from <root>/standins/<name>.log.
inline std::string ReadStandInLog(const char* name) {
    // A log that does not exist yet reads as an empty string.
    std::ifstream in(hs::RootPath(std::string("standins/") + name + ".log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A stand-in's log once it recorded a line after this was made (the stand-in may run in this
// process, so the event exists before what records).
class StandIn {
public:
    // The name is widened character by character, so it must be plain ASCII: "calendar" gives the
    // event "StandIn.calendar.Recorded". The pointer itself is kept and must outlive the object,
    // as a literal does.
    explicit StandIn(const char* name)
        : name_(name),
          recorded_(
              CreateEventW(nullptr, FALSE, FALSE,
                           (L"StandIn." + std::wstring(name, name + strlen(name)) + L".Recorded").c_str())) {}
    ~StandIn() { CloseHandle(recorded_); }
    // Returns the whole log, including lines from earlier starts, so callers compare only its end.
    std::string Log() {
        return WaitForSingleObject(recorded_, 10000) == WAIT_OBJECT_0 ? ReadStandInLog(name_)
                                                                      : std::string("<nothing recorded>");
    }

private:
    const char* name_;
    HANDLE recorded_;
};

// Touches the middle of the rectangle: {48, 52, 424, 212} gives (236, 132). The release is sent
// only if the widget took the press.
inline void Tap(HomeWidget& home, const RECT& r) {
    int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    ASSERT_TRUE(home.OnLButtonDown(x, y));
    home.OnLButtonUp(x, y);
}

}  // namespace home_test
