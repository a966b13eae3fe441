// The weather tab over the default image's pictures with a 480-wide layout: the records read from
// the cache and the page they fill, the repair of an interrupted download, the refresh rules on
// the handset's clock, the last-update text, removing cities, the menu, the rain animation and
// the page in its states.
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
#include "base/weather_settings.h"
#include "handset/host/phone.h"
#include "handset/host/root.h"
#include "tabs/weather/weather_widget.h"

namespace {

// The tests talk to the widget mostly through the registry: they write a weather cache and its
// settings there, build the widget over them, drive it with commands, keys or window messages, and
// then read back both the registry and the controls' texts. Because the widget also works on
// threads of its own, tests that start one wait for a message, a registry change or the thread
// handle before they check its results.
constexpr wchar_t kFolder[] = L"\\Windows\\Pelara2D\\";
const wchar_t* kPictures[] = {L"weather_line.png",        L"weather_half_line.png",  L"weather_nodata.png",
                              L"weather_up.png",          L"weather_up_pressed.png", L"weather_down.png",
                              L"weather_down_pressed.png"};
// The leading backslash is for CRegHelper. Tests that call RegOpenKeyExW themselves pass kWeather
// + 1 to step over it.
constexpr wchar_t kWeather[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Weather";
constexpr wchar_t kSettings[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\Settings";
// A minute in FILETIME units of 100 ns: 60 s times 10,000,000. All stamps in the cache are
// compared in this unit.
constexpr ULONGLONG kMinute = 600000000ull;

// The default image's layout at 480 x 640 (the 240-wide design at scale 2).
std::vector<std::pair<int, std::wstring>> Layout() {
    // Doubles each number and writes the whole list twice into one comma-separated value: {4, 96}
    // becomes "8,192,8,192". The plain strings in the table below, such as L"5", bypass it and are
    // neither scaled nor repeated.
    auto pair = [](std::initializer_list<int> values) {
        std::wstring text;
        for (int round = 0; round < 2; ++round)
            for (int v : values) text += (text.empty() ? L"" : L",") + std::to_wstring(v * 2);
        return text;
    };
    return {
        {2, pair({8, 30, 224, 22})},
        {3, pair({16, 112, 208, 40})},
        {4, pair({24, 30, 192, 22})},
        {5, pair({8, 114, 110, 14})},
        {6, pair({16, 64, 208, 44})},
        {8, pair({84, 50, 80, 44})},
        {9, L"5"},
        {10, L"6"},
        {14, pair({4, 96})},
        {15, pair({4, 33})},
        {17, pair({14, 52})},
        {19, pair({168, 56, 64, 18})},
        {20, pair({168, 76, 64, 18})},
        {27, pair({0, 2, 60, 14})},
        {29, pair({0, 0, 30, 16})},
        {31, pair({45, 111})},
        {32, pair({4, 130})},
        {33, pair({0, 200, 240, 14})},
        {34, pair({0, 0, 60, 68})},
        {35, pair({122, 114, 110, 14})},
        {36, L"1"},
        {37, L"0"},
        {38, pair({84, 94, 150, 16})},
        {39, L"3"},
        {40, L"4"},
        {41, L"2"},
        {42, pair({96, 52})},
        {43, pair({16, 96, 208, 16})},
        {44, pair({0, 10})},
    };
}

// ASSERT_TRUE returns only from the function it stands in, which must be void. A failed write
// therefore marks the test as failed, but the calling test runs on.
void SetString(const wchar_t* key, const wchar_t* name, const wchar_t* value) {
    CRegHelper reg;
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, key));
    ASSERT_TRUE(reg.SetString(name, value));
}

void SetDword(const wchar_t* key, const wchar_t* name, DWORD value) {
    CRegHelper reg;
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, key));
    ASSERT_TRUE(reg.SetDWORD(name, value));
}

// The fallback comes back when the key does not open. 0xDEAD is none of the values the tests
// expect, so a missing key cannot pass for a stored 0.
DWORD GetDword(const wchar_t* key, const wchar_t* name, DWORD fallback = 0xDEAD) {
    CRegHelper reg;
    DWORD value = fallback;
    if (reg.Open(HKEY_LOCAL_MACHINE, key)) reg.QueryDWORD(name, &value);
    return value;
}

// Writes the eight bytes as they lie in memory. On a little-endian machine that is the low half
// first, the same layout as a FILETIME.
void SetStamp(const wchar_t* key, const wchar_t* name, ULONGLONG value) {
    CRegHelper reg;
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, key));
    ASSERT_TRUE(reg.SetBinary(name, reinterpret_cast<const BYTE*>(&value), 8));
}

// Returns all ones when the stamp cannot be read, which keeps that case apart from 0, the value a
// repaired download leaves in LastUpdate.
ULONGLONG GetStamp(const wchar_t* key, const wchar_t* name) {
    CRegHelper reg;
    BYTE* data = nullptr;
    ULONGLONG value = ~0ull;
    if (reg.Open(HKEY_LOCAL_MACHINE, key) && reg.QueryBinary(name, &data)) {
        // Expects a value of eight bytes, as SetStamp writes it. QueryBinary hands over an array
        // that the caller has to delete.
        std::memcpy(&value, data, 8);
        delete[] data;
    }
    return value;
}

// The current UTC time as one 64-bit FILETIME number, so that ages are plain subtraction. The high
// half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
ULONGLONG Now() {
    SYSTEMTIME now;
    GetSystemTime(&now);
    FILETIME time;
    SystemTimeToFileTime(&now, &time);
    return ULONGLONG(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// The handset's clock, set to a FILETIME.
void SetClock(ULONGLONG value) {
    // A FILETIME holds its low half first, so the narrowing cast fills the first member and the
    // shifted value the second.
    FILETIME time = {DWORD(value), DWORD(value >> 32)};
    SYSTEMTIME system;
    ASSERT_TRUE(FileTimeToSystemTime(&time, &system));
    ASSERT_TRUE(SetSystemTime(&system));
}

// Slot(2) is the Weather key followed by "\2". The number is where a city is stored; its place in
// the list is the slot's CurrentCountryIndex, and the two can differ.
std::wstring Slot(int n) {
    return std::wstring(kWeather) + L"\\" + std::to_wstring(n);
}

// A city in slot n at list position p (none: the value is not written).
void WriteCity(int n, int position, const wchar_t* location, const wchar_t* temp, const wchar_t* icon,
               int cityIndex) {
    std::wstring slot = Slot(n);
    // A negative position skips the write and does not erase a position the slot already has.
    if (position >= 0) SetDword(slot.c_str(), L"CurrentCountryIndex", DWORD(position));
    SetString(slot.c_str(), L"Location", location);
    SetString(slot.c_str(), L"LocationCode", (L"C" + std::to_wstring(n)).c_str());
    SetDword(slot.c_str(), L"CityIndex", DWORD(cityIndex));
    SetString(slot.c_str(), L"CurrentTemp", temp);
    SetString(slot.c_str(), L"Icon", icon);
    // The codes are mixed on purpose: "mon" tests that case is ignored, and "Funday" is no day at
    // all and has to be shown unchanged.
    const wchar_t* days[5] = {L"Sun", L"mon", L"Tue", L"Funday", L"Thu"};
    for (int d = 0; d < 5; ++d) {
        std::wstring day = slot + L"\\Forecast" + std::to_wstring(d);
        SetString(day.c_str(), L"DayCode", days[d]);
        // Each day gets its own numbers so that a mixed-up tile shows: day 1 has 71 and 51, day 4
        // has 74 and 54.
        SetString(day.c_str(), L"HighTemp", std::to_wstring(70 + d).c_str());
        SetString(day.c_str(), L"LowTemp", std::to_wstring(50 + d).c_str());
        // Day 2 alone has icon 7, so its picture name tells whether a tile uses its own day's icon
        // or the city's.
        SetString(day.c_str(), L"Icon", d == 2 ? L"7" : icon);
    }
}

// Three cities, the first current, downloaded `minutes` ago.
void ThreeCities(ULONGLONG updated) {
    // Paris has a comma for the title test, and 33 degrees Fahrenheit lies just above freezing for
    // the Celsius one. Oslo has the rain icon that the animation tests need.
    WriteCity(0, 0, L"Paris, France", L"33", L"1", 100);
    WriteCity(1, 1, L"Oslo", L"31", L"12", 200);
    WriteCity(2, 2, L"Lima, Peru", L"72", L"3", 300);
    SetDword(kSettings, L"TotalCountryValue", 3);
    SetDword(kSettings, L"CurrentCountryIndex", 0);
    // With 0 here the first-start pass over the provisioned cities is not due. The tests of that
    // pass set it to 1.
    SetDword(kSettings, L"BootUp", 0);
    SetString(kSettings, L"Location", L"Paris, France");
    SetString(kSettings, L"LocationCode", L"C0");
    // A starting widget leaves 2 as it is, whereas 1 would be taken for an interrupted download
    // and repaired.
    SetDword(kWeather, L"Status", 2);
    // The argument is a point in time such as Now() - 5 * kMinute, not an age. The same stamp goes
    // to the cache as a whole and to each of the three slots.
    SetStamp(kWeather, L"LastUpdate", updated);
    SetStamp(kWeather, L"LastUpdateAction", updated);
    for (int n = 0; n < 3; ++n) {
        SetStamp(Slot(n).c_str(), L"LastUpdate", updated);
        SetStamp(Slot(n).c_str(), L"LastUpdateAction", updated);
    }
}

// A text never set has a null buffer, and a std::wstring must not be built from a null pointer, so
// it reads as empty here.
std::wstring Shown(const Text& text) {
    return text.GetText().IsNull() ? L"" : text.GetText().GetBuffer();
}

std::wstring Resource(UINT id) {
    CStr text(id);
    return text.IsNull() ? L"" : text.GetBuffer();
}

// The page as a PNG in $WEATHER_SCREENSHOT_DIR, for a look, and its match with the reference.
std::vector<uint8_t> Rgb(const Dib565& dib) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < dib.height(); ++y)
        for (int x = 0; x < dib.width(); ++x) {
            uint16_t p = dib.At(x, y);
            // Spreads 5, 6 and 5 bits over three bytes, leaving the low bits zero. The page
            // background 0x10A6 has the parts 2, 5 and 6 and becomes 16, 20, 48; white becomes
            // 248, 252, 248.
            rgb.insert(rgb.end(),
                       {uint8_t((p >> 11) << 3), uint8_t(((p >> 5) & 63) << 2), uint8_t((p & 31) << 3)});
        }
    return rgb;
}

// Does nothing unless the environment variable is set. The result of the write is not checked, so
// a picture that cannot be saved does not fail the test.
void Keep(const Dib565& dib, const std::string& name) {
    const char* dir = std::getenv("WEATHER_SCREENSHOT_DIR");
    if (dir == nullptr) return;
    std::vector<uint8_t> rgb = Rgb(dib);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(dib.width());
    image.height = png_uint_32(dib.height());
    image.format = PNG_FORMAT_RGB;
    // The zero row stride lets libpng take it from the width, which fits because Rgb packs its
    // rows without padding.
    png_image_write_to_file(&image, (std::string(dir) + "/" + name + ".png").c_str(), 0, rgb.data(), 0,
                            nullptr);
}

// The data links of the case: cellular, Wi-Fi, desktop.
void SetLinks(bool cellular, bool wifi, bool desktop) {
    // All three links are written each time, so one left up by an earlier case goes down.
    ASSERT_TRUE(hs::phone::SetDataLink(hs::phone::DataLink::Cellular, cellular));
    ASSERT_TRUE(hs::phone::SetDataLink(hs::phone::DataLink::WiFi, wifi));
    ASSERT_TRUE(hs::phone::SetDataLink(hs::phone::DataLink::Desktop, desktop));
}

// A window of the test thread that the forecast service reports its connection to.
class ConnectionReport {
public:
    // The window has to be made on the test thread, because PeekMessageW reads only the calling
    // thread's queue. Registering the class again in a later test fails without harm: the class
    // from the first time still serves.
    ConnectionReport() {
        WNDCLASSW type = {};
        type.lpfnWndProc = DefWindowProcW;
        type.lpszClassName = L"WeatherTestReport";
        RegisterClassW(&type);
        window_ = CreateWindowW(L"WeatherTestReport", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    }
    ~ConnectionReport() { DestroyWindow(window_); }
    HWND window() const { return window_; }
    // True once the connection thread has posted its end.
    bool Wait() {
        // The unsigned difference of two tick counts stays right even when the counter wraps
        // between them.
        DWORD start = GetTickCount();
        for (;;) {
            MSG msg;
            // Other messages to this window are taken out and dropped. The loop stops at the first
            // report and leaves later ones queued, so one Wait answers for one connection.
            while (PeekMessageW(&msg, window_, 0, 0, PM_REMOVE))
                if (msg.message == WM_WEATHER_CONNECTED) return true;
            DWORD waited = GetTickCount() - start;
            if (waited >= 20000) return false;
            // Reached only after the queue was found empty. A message posted since then still ends
            // the wait, and an unrelated one merely leads to another round with the time that
            // remains.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20000 - waited, QS_ALLINPUT);
        }
    }

private:
    HWND window_ = nullptr;
};

// The dialog host stand-in's log, <root>/standins/Qor_HDlg.log, and a wait for one of its lines.
std::string DialogHostLog() {
    std::ifstream in(hs::RootPath("standins/Qor_HDlg.log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WaitForDialogHost(const std::string& line) {
    // The event is opened before the log is first read. A line recorded between that read and the
    // wait leaves the event signalled, so it is not missed.
    HANDLE recorded = CreateEventW(nullptr, FALSE, FALSE, L"StandIn.Qor_HDlg.Recorded");
    DWORD start = GetTickCount();
    bool found = false;
    while (!(found = DialogHostLog().find(line) != std::string::npos)) {
        // Signed, so that running past the 20 seconds gives a negative number instead of a huge
        // wait.
        int left = 20000 - int(GetTickCount() - start);
        if (left <= 0 || WaitForSingleObject(recorded, DWORD(left)) != WAIT_OBJECT_0) break;
    }
    CloseHandle(recorded);
    // The log is read once more, since the line may have arrived just as the wait gave up.
    return found || DialogHostLog().find(line) != std::string::npos;
}

// A test first writes its cache, settings and links, then calls Build, so that the widget starts
// over them. Most tests then load the records with InitWeatherData and show the page with
// SetState. The fixture owns the widget and deletes it in TearDown.
class WeatherWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // COM comes before the image factory, which comes before any widget. TearDown releases
        // them in the reverse order.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ImageFactory* factory = ImageFactory::Instance();
        ASSERT_NE(factory, nullptr);
        ASSERT_EQ(factory->Initialize(), S_OK);
        for (const wchar_t* name : kPictures)
            ASSERT_TRUE(factory->GetImageNames()->Add((std::wstring(kFolder) + name).c_str()));
        // No data connection unless a test makes one.
        SetLinks(false, false, false);
        // 0 stands for a phone that is not roaming; the refresh test writes 0x200 for one that is.
        SetDword(L"System\\State\\Phone", L"Status", 0);
        // These are starting values only. A test that needs another overwrites it before Build.
        SetDword(L"\\Software\\Qor\\Pelara2D\\Weather", L"EnableUpDownArrowBtn", 1);
        SetDword(kSettings, L"Celsius", 0);
        SetDword(kSettings, L"AutoDownload", 1);
        SetDword(kSettings, L"RoamDownload", 0);
    }
    void TearDown() override {
        // The widget goes while the factory and COM are still up. The pointer is null when a test
        // ended before Build, and deleting null is allowed.
        delete widget_;
        ImageFactory::Deinitialize();
        CoUninitialize();
    }
    WeatherWidget& Build(bool active = true) {
        // Overwrites the pointer without deleting, so a test that builds more than once deletes
        // the old widget first.
        widget_ = new WeatherWidget;
        // The layout is set before Initialize, and the sizes follow after it. EXPECT is used
        // throughout because ASSERT cannot stand in a function that returns a value.
        for (auto& [id, value] : Layout()) EXPECT_TRUE(widget_->SetProperty(id, value.c_str()));
        EXPECT_EQ(widget_->Initialize(480), S_OK);
        CPosRect area(0, 0, 480, 432), title(0, 0, 480, 56);
        widget_->Resize(&area, &title);
        widget_->SetActive(active);
        return *widget_;
    }
    // Three cities on Wi-Fi; the forecast service reports its connection to `report`.
    WeatherWidget& BuildOnWiFi(ConnectionReport& report) {
        // Five minutes is far below the 180 at which a refresh falls due, so age alone starts no
        // download and the one a test sees is its own.
        ThreeCities(Now() - 5 * kMinute);
        SetLinks(false, true, false);
        WeatherWidget& w = Build();
        // Set before a test can start a download, so that the connection's report has somewhere to
        // go.
        w.Service().SetNotifyWindow(report.window());
        w.InitWeatherData();
        return w;
    }
    WeatherWidget* widget_ = nullptr;
};

TEST_F(WeatherWidgetTest, TheCurrentCityFillsThePageInFahrenheitOrCelsius) {
    ThreeCities(Now() - 5 * kMinute);
    // A slot without a position is not in the list, nor is one at 255.
    WriteCity(5, -1, L"Nowhere", L"99", L"1", 900);
    WriteCity(6, 255, L"Gone", L"98", L"1", 901);
    for (bool celsius : {false, true}) {
        SCOPED_TRACE(celsius);
        delete widget_;
        // Cleared at once, so that the member never points at a deleted widget while the next case
        // is being set up.
        widget_ = nullptr;
        SetDword(kSettings, L"Celsius", celsius);
        WeatherWidget& w = Build();
        w.InitWeatherData();
        w.SetState(StateReady);
        EXPECT_EQ(w.GetRecord(0).Location.GetBuffer(), std::wstring(L"Paris, France"));
        // The two extra cities written above must not turn up behind the three listed ones, so the
        // fourth record is empty.
        EXPECT_EQ(w.GetRecord(3).CurrentTemp.IsEmpty(), true);
        // The title is the part of the location before the comma.
        EXPECT_EQ(Shown(w.CityTitle()), L"Paris");
        EXPECT_EQ(Shown(w.PageIndicator()), L"1 / 3");
        // Celsius drops the fraction: (33 - 32) * 5 / 9 is 0.56 and shows as 0. Likewise 71 gives
        // 21.67 and shows as 21, and 51 gives 10.56 and shows as 10; rounding would show 1, 22 and
        // 11.
        EXPECT_EQ(Shown(w.CurrentTemperature()), celsius ? L"0\u00b0" : L"33\u00b0");
        EXPECT_EQ(Shown(w.ConditionText()), Resource(2570));
        // The first tile shows its high in a control of its own, while the others join high and
        // low in one text.
        EXPECT_EQ(Shown(w.Tile(0).HighValue()), celsius ? L"21\u00b0" : L"70\u00b0");
        EXPECT_EQ(Shown(w.Tile(1).Combined()), celsius ? L"21\u00b0/10\u00b0" : L"71\u00b0/51\u00b0");
        // Day codes in any case are the user's day names; other codes stay as served.
        EXPECT_EQ(Shown(w.Tile(1).DayText()), Resource(18));
        EXPECT_EQ(Shown(w.Tile(3).DayText()), L"Funday");
        // The first tile takes the full-size picture and the others the "small" one. The icon
        // number is padded to two digits.
        EXPECT_EQ(w.Tile(0).PicturePath().GetBuffer(), std::wstring(L"QH_WEATHER_01.png"));
        EXPECT_EQ(w.Tile(2).PicturePath().GetBuffer(), std::wstring(L"QH_WEATHER_07small.png"));
        EXPECT_TRUE(w.LastUpdateText().IsVisible());
        EXPECT_EQ(Shown(w.LastUpdateText()), L"5 minutes ago");
        EXPECT_EQ(Shown(w.StatusText()), Resource(560));
    }
}

TEST_F(WeatherWidgetTest, StartingRepairsOnlyADownloadThatNeverFinished) {
    const ULONGLONG updated = Now() - 30 * kMinute;
    // 1 is what the cache holds while a download runs, so finding it at start means the download
    // was cut off. It becomes 3 and LastUpdate is cleared; 4 and 2 are outcomes and keep their
    // stamp.
    for (DWORD status : {1u, 4u, 2u}) {
        SCOPED_TRACE(status);
        delete widget_;
        widget_ = nullptr;
        ThreeCities(updated);
        SetDword(kWeather, L"Status", status);
        Build(false);
        EXPECT_EQ(GetDword(kWeather, L"Status"), status == 1 ? 3u : status);
        EXPECT_EQ(GetStamp(kWeather, L"LastUpdate"), status == 1 ? 0u : updated);
    }
}

TEST_F(WeatherWidgetTest, TheFirstStartNamesAndNumbersTheProvisionedCitiesFromTheCityFile) {
    // A German user interface without a German city file reads the English one.
    {
        CRegHelper mui;
        ASSERT_TRUE(mui.OpenCurrentUser(L"MUI"));
        ASSERT_TRUE(mui.SetDWORD(L"CurLang", 0x0407));
    }
    // The default image's three cities, one whose code the file lacks, and one more after it.
    SetString(Slot(3).c_str(), L"LocationCode", L"XX9999");
    SetDword(Slot(3).c_str(), L"CurrentCountryIndex", 3);
    // This slot is given no position here, so the one checked below has to come from the widget's
    // start.
    SetString(Slot(4).c_str(), L"LocationCode", L"fr1007");
    SetDword(kSettings, L"BootUp", 1);
    WeatherWidget& w = Build(false);
    // Cities found in the file are numbered in slot order. Slots 0 to 2 get 0 to 2; slot 3 is not
    // found, so it gets no name, keeps the 3 written above and is not counted; slot 4 therefore
    // gets position 3 as well, and the total is 4.
    const struct {
        int slot;
        const wchar_t* name;
        DWORD position;
    } slots[] = {
        {0, L"New York", 0}, {1, L"London", 1}, {2, L"Taipei", 2}, {3, nullptr, 3}, {4, L"Paris", 3}};
    for (auto& s : slots) {
        SCOPED_TRACE(s.slot);
        CRegHelper key;
        ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, Slot(s.slot).c_str()));
        CStr name;
        EXPECT_EQ(key.QueryCStr(L"Location", name) != FALSE, s.name != nullptr);
        if (s.name != nullptr) {
            EXPECT_STREQ(name.GetBuffer(), s.name);
        }
        EXPECT_EQ(GetDword(Slot(s.slot).c_str(), L"CurrentCountryIndex"), s.position);
    }
    EXPECT_EQ(GetDword(kSettings, L"TotalCountryValue"), 4u);
    EXPECT_EQ(GetDword(kSettings, L"CurrentCountryIndex"), 0u);
    EXPECT_EQ(GetDword(kSettings, L"BootUp"), 0u);
    EXPECT_EQ(GetDword(kWeather, L"Status"), 2u);
    // No InitWeatherData was called: after a first start the records are already loaded.
    EXPECT_EQ(w.GetRecord(1).Location.GetBuffer(), std::wstring(L"London"));
}

TEST_F(WeatherWidgetTest, ACityFileThatDoesNotLoadLeavesTheFirstStartCheckDue) {
    SetDword(kSettings, L"BootUp", 1);
    // Without this file no city can be named. BootUp has to stay 1 so that the next start tries
    // again.
    ASSERT_TRUE(DeleteFileW(L"\\Windows\\QH_0409_WeatherCities.xml"));
    Build(false);
    EXPECT_EQ(GetDword(kSettings, L"BootUp"), 1u);
    CRegHelper key;
    ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, Slot(0).c_str()));
    CStr name;
    EXPECT_FALSE(key.QueryCStr(L"Location", name));
}

TEST_F(WeatherWidgetTest, RefreshRulesFollowTheIntervalTheSettingsAndTheConnection) {
    enum Link { Cellular, WiFi, Desktop };
    struct Case {
        const char* what;
        // Negative for stamps that lie after the clock, as when the clock was set back.
        int minutesOld;   // of LastUpdate and LastUpdateAction
        int actionAhead;  // minutes LastUpdateAction lies after the clock (0: as old)
        DWORD autoDownload, roamDownload, roaming;
        Link link;
        bool started;
        DWORD status;  // "Status" afterwards, when nothing downloaded
    };
    // A refresh is due from exactly 180 minutes on, and roaming holds it back only on the cellular
    // link. When it is not allowed, data five days old or stamped after the clock turns the status
    // to 4, while a LastUpdateAction ahead of the clock leaves it at 2.
    const Case cases[] = {
        {"179 minutes", 179, 0, 1, 0, 0, Cellular, false, 2},
        {"180 minutes", 180, 0, 1, 0, 0, Cellular, true, 0},
        {"AutoDownload off", 600, 0, 0, 0, 0, WiFi, false, 2},
        {"roaming on cellular", 600, 0, 1, 0, 1, Cellular, false, 2},
        {"roaming on Wi-Fi", 600, 0, 1, 0, 1, WiFi, true, 0},
        {"roaming on the desktop link", 600, 0, 1, 0, 1, Desktop, true, 0},
        {"roaming allowed", 600, 0, 1, 1, 1, Cellular, true, 0},
        {"five days old, not allowed", 5 * 1440, 0, 0, 0, 0, Cellular, false, 4},
        {"five days old", 5 * 1440, 0, 1, 0, 0, Cellular, true, 0},
        {"clock before LastUpdate, not allowed", -10, 0, 0, 0, 0, Cellular, false, 4},
        {"clock before LastUpdate", -10, 0, 1, 0, 0, Cellular, true, 0},
        {"clock before LastUpdateAction only", 10, 20, 1, 0, 0, Cellular, true, 0},
        {"clock before LastUpdateAction, not allowed", 10, 20, 0, 0, 0, Cellular, false, 2},
    };
    ConnectionReport report;
    // Taken once and set again for each case. Otherwise the time spent waiting in earlier cases
    // could push the 179-minute case over the limit.
    const ULONGLONG now = Now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A widget per case: the watches of the last one do not act on this one's set-up.
        delete widget_;
        widget_ = nullptr;
        SetClock(now);
        // For -10 the unsigned arithmetic wraps around 2^64, and the subtraction comes out as now
        // plus ten minutes.
        ThreeCities(now - ULONGLONG(LONGLONG(c.minutesOld)) * kMinute);
        if (c.actionAhead) SetStamp(kWeather, L"LastUpdateAction", now + ULONGLONG(c.actionAhead) * kMinute);
        SetDword(kSettings, L"AutoDownload", c.autoDownload);
        SetDword(kSettings, L"RoamDownload", c.roamDownload);
        SetDword(L"System\\State\\Phone", L"Status", c.roaming ? 0x200 : 0);
        SetLinks(c.link == Cellular, c.link == WiFi, c.link == Desktop);
        WeatherWidget& w = Build();
        w.Service().SetNotifyWindow(report.window());
        w.SetState(StateReady);
        // Starts as true, so a call that never writes it fails the cases without a download.
        bool started = true;
        EXPECT_EQ(w.CheckUpdateTimeExpire(&started), S_OK);
        EXPECT_EQ(started, c.started);
        if (c.started) {
            EXPECT_EQ(GetDword(kWeather, L"Status"), 1u);
            // The cases share one report window. Taking the message here keeps it from counting
            // for the next case.
            EXPECT_TRUE(report.Wait());
        } else {
            EXPECT_EQ(GetDword(kWeather, L"Status"), c.status);
        }
    }
}

TEST_F(WeatherWidgetTest, TheLastUpdateTextCountsMinutesHoursAndDays) {
    // Whole units with the rest dropped: 119 minutes are 1 hour. Hours run up to 47, and from 48
    // on days are shown. Zero takes the singular in English.
    const struct {
        int minutes;
        const wchar_t* shown;
    } cases[] = {{0, L"0 minute ago"},       {1, L"1 minute ago"},    {59, L"59 minutes ago"},
                 {60, L"1 hour ago"},        {119, L"1 hour ago"},    {120, L"2 hours ago"},
                 {47 * 60, L"47 hours ago"}, {48 * 60, L"2 days ago"}};
    const ULONGLONG now = Now();
    ThreeCities(now);
    WeatherWidget& w = Build();
    w.InitWeatherData();
    for (auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        SetStamp(kWeather, L"LastUpdate", now - ULONGLONG(c.minutes) * kMinute);
        // The state is already ready in the later rounds; setting it again is what makes the page
        // read the new stamp.
        w.SetState(StateReady);
        EXPECT_EQ(Shown(w.LastUpdateText()), c.shown);
    }
    // In German a download less than a minute old counts in the plural.
    CRegHelper mui;
    ASSERT_TRUE(mui.OpenCurrentUser(L"MUI"));
    // The widget is not rebuilt, so the choice between singular and plural must follow the
    // language at the moment the text is made.
    ASSERT_TRUE(mui.SetDWORD(L"CurLang", 0x0407));
    SetStamp(kWeather, L"LastUpdate", now);
    w.SetState(StateReady);
    EXPECT_EQ(Shown(w.LastUpdateText()), L"0 minutes ago");
}

TEST_F(WeatherWidgetTest, DownloadingEveryCityBlinksItsProgress) {
    ConnectionReport report;
    WeatherWidget& w = BuildOnWiFi(report);
    w.SetState(StateReady);
    w.OnCommand(553);  // "Download"
    EXPECT_EQ(GetDword(kWeather, L"Status"), 1u);
    // Called directly in place of the notification that follows a change of the status; it moves
    // the page to the updating state.
    w.OnWeatherUpdate();
    ASSERT_EQ(w.GetState(), StateUpdating);
    // The second city is done: "( 2 / 3 )", white and light grey in turn.
    w.OnWndProc(nullptr, WM_WEATHER_CITY_DONE, 1, 0, nullptr);
    const COLORREF colours[2] = {RGB(255, 255, 255), RGB(220, 220, 220)};
    for (int tick = 0; tick < 4; ++tick) {
        // The test hands in the ticks itself, so it neither waits for a timer nor depends on its
        // pace: ticks 0 and 2 are white, 1 and 3 grey.
        w.OnWndProc(nullptr, WM_TIMER, kWeatherBlinkTimer, 0, nullptr);
        EXPECT_EQ(Shown(w.ProgressText()), L"( 2 / 3 )  ");
        EXPECT_EQ(w.StatusText().GetColor(), colours[tick % 2]) << tick;
    }
    EXPECT_EQ(w.GetBlinkCount(), 4);
    // The report window is a local and goes before TearDown deletes the widget, so the connection
    // is waited for here.
    EXPECT_TRUE(report.Wait());
}

TEST_F(WeatherWidgetTest, RemovingCitiesRenumbersTheSlotsAndTheLastLeavesTheHints) {
    ThreeCities(Now() - 5 * kMinute);
    SetDword(kSettings, L"CurrentCountryIndex", 2);
    WeatherWidget& w = Build();
    w.InitWeatherData();
    w.SetState(StateReady);
    // The last position removed: the first city becomes current.
    ASSERT_TRUE(w.RemoveLocation());
    // A removed city keeps its slot, and the position 255 takes it off the list.
    EXPECT_EQ(GetDword(Slot(2).c_str(), L"CurrentCountryIndex"), 255u);
    EXPECT_EQ(GetDword(kSettings, L"TotalCountryValue"), 2u);
    EXPECT_EQ(GetDword(kSettings, L"CurrentCountryIndex"), 0u);
    // The first of two removed: Oslo moves to position 0.
    ASSERT_TRUE(w.RemoveLocation());
    EXPECT_EQ(GetDword(Slot(0).c_str(), L"CurrentCountryIndex"), 255u);
    EXPECT_EQ(GetDword(Slot(1).c_str(), L"CurrentCountryIndex"), 0u);
    // Records go by list position: record 0 now comes from slot 1.
    EXPECT_EQ(w.GetRecord(0).Location.GetBuffer(), std::wstring(L"Oslo"));
    ASSERT_TRUE(w.RemoveLocation());
    for (int n = 0; n < 3; ++n) EXPECT_EQ(GetDword(Slot(n).c_str(), L"CurrentCountryIndex"), 255u);
    EXPECT_EQ(GetDword(kWeather, L"Status"), 0u);
    // -1 as a DWORD: no city is current, which differs from position 0.
    EXPECT_EQ(GetDword(kSettings, L"CurrentCountryIndex"), 0xFFFFFFFFu);
    EXPECT_EQ(w.GetState(), StateNoCity);
    EXPECT_TRUE(w.FirstHint().IsVisible());
    EXPECT_EQ(Shown(w.FirstHint()), Resource(562));
    EXPECT_EQ(Shown(w.SecondHint()), Resource(68));
    EXPECT_FALSE(w.RemoveLocation());
}

TEST_F(WeatherWidgetTest, AFailureWithKeptDataShowsTheTextForFiveSecondsThenTheForecast) {
    ThreeCities(Now() - 5 * kMinute);
    WeatherWidget& w = Build();
    w.InitWeatherData();
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kWeather + 1, 0, 0, &key), ERROR_SUCCESS);
    // The watch stands before the status is written, so no change can slip past it.
    HANDLE change = CeFindFirstRegChange(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET);
    // The widget's "Status" watch starts the switching thread, which shows the failure and writes
    // "Status" 2 after five seconds.
    DWORD start = GetTickCount();
    SetDword(kWeather, L"Status", 4);
    CeFindNextRegChange(change);
    while (GetDword(kWeather, L"Status") != 2) {
        // Eight seconds leave room for the five the text is shown. The watch is armed again before
        // each new look at the status, so a change between the look and the wait still ends the
        // wait.
        ASSERT_EQ(WaitForSingleObject(change, 8000), WAIT_OBJECT_0);
        CeFindNextRegChange(change);
    }
    // A little under 5000, because the tick count moves in steps.
    EXPECT_GE(GetTickCount() - start, 4900u);
    CeFindCloseRegChange(change);
    RegCloseKey(key);
    EXPECT_EQ(Shown(w.SecondHint()), Resource(36));
    // The thread has only put the status back to 2; this call brings the page in line with it,
    // using the records loaded before the failure.
    w.OnWeatherUpdate();
    EXPECT_EQ(w.GetState(), StateReady);
    EXPECT_EQ(Shown(w.CurrentTemperature()), L"33\u00b0");
}

TEST_F(WeatherWidgetTest, ChoosingACityOpensTheCityDialogAndStartsADownloadOfThatCity) {
    ConnectionReport report;
    WeatherWidget& w = BuildOnWiFi(report);
    w.SetState(StateRain);
    w.OnCommand(551);  // nothing while the rain plays
    w.SetState(StateReady);
    w.OnCommand(551);
    EXPECT_TRUE(WaitForDialogHost("start\t115"));
    // First and last match are the same place, so the command given during the rain started no
    // dialog of its own.
    EXPECT_EQ(DialogHostLog().find("start\t115"), DialogHostLog().rfind("start\t115")) << "one start";
    // What the dialog writes: the chosen city, which the tab downloads alone ("IsAddCity").
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kWeather + 1, 0, 0, &key), ERROR_SUCCESS);
    HANDLE change = CeFindFirstRegChange(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET);
    SetString(kSettings, L"Location", L"Lima, Peru");
    // The status may already be 1 at the first look, and other writes under the key also wake the
    // wait, so the value itself decides.
    while (GetDword(kWeather, L"Status") != 1) {
        ASSERT_EQ(WaitForSingleObject(change, 10000), WAIT_OBJECT_0);
        CeFindNextRegChange(change);
    }
    CeFindCloseRegChange(change);
    RegCloseKey(key);
    EXPECT_EQ(GetDword(kSettings, L"IsAddCity"), 1u);
    EXPECT_TRUE(report.Wait());
    // The dialog host ends with the test.
    if (HWND host = FindWindowW(L"Qor_Dlgwx", nullptr)) {
        PostMessageW(host, WM_CLOSE, 0, 0);
        EXPECT_TRUE(WaitForDialogHost("close"));
    }
}

TEST_F(WeatherWidgetTest, TheMenuFollowsTheState) {
    HMENU menu = CreatePopupMenu();
    // The items must exist: for a missing one GetMenuState returns all ones, which the test below
    // would read as greyed.
    for (UINT id = 551; id <= 555; ++id) AppendMenuW(menu, MF_STRING, id, L"x");
    auto grey = [menu](UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    ThreeCities(Now());
    WeatherWidget& w = Build();
    w.SetState(StateNoCity);
    w.OnInitMenuPopUp(menu);
    EXPECT_FALSE(grey(551));
    EXPECT_TRUE(grey(552));
    EXPECT_TRUE(grey(553));
    w.SetState(StateReady);
    w.OnInitMenuPopUp(menu);
    EXPECT_FALSE(grey(551));
    EXPECT_FALSE(grey(552));
    EXPECT_FALSE(grey(553));
    // Ten cities fill the list, so choosing another is greyed. The count is read each time the
    // menu opens, as the widget was not told of the change.
    SetDword(kSettings, L"TotalCountryValue", 10);
    w.OnInitMenuPopUp(menu);
    EXPECT_TRUE(grey(551));
    DestroyMenu(menu);
}

TEST_F(WeatherWidgetTest, TheRainPlaysItsTwentyThreeFramesOncePerArming) {
    ThreeCities(Now() - 5 * kMinute);
    SetDword(kSettings, L"CurrentCountryIndex", 1);  // Oslo: icon 12, rain
    WeatherWidget& w = Build();
    w.InitWeatherData();
    w.SetState(StateReady);
    ASSERT_TRUE(w.IsRainIcon());
    EXPECT_TRUE(w.IsRainPending());
    w.StartRainAnimation();
    EXPECT_EQ(w.GetState(), StateRain);
    // The thread ends in the ready state with its arming spent.
    ASSERT_NE(w.RainThread(), nullptr);
    // The frame count and the state belong to the rain thread until it ends, so they are read only
    // after this wait.
    ASSERT_EQ(WaitForSingleObject(w.RainThread(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(w.GetState(), StateReady);
    EXPECT_EQ(w.RainFramesShown(), 23);
    // The arming is spent, so the same visit to the page does not play the rain again.
    EXPECT_FALSE(w.IsRainPending());
}

// The page at 480 x 640 in each state over a plain background.
TEST_F(WeatherWidgetTest, ThePageIsDrawnInEachState) {
    ThreeCities(Now() - 5 * kMinute);
    WeatherWidget& w = Build();
    w.InitWeatherData();
    const struct {
        const char* name;
        WeatherViewState state;
    } states[] = {
        {"ready", StateReady}, {"updating", StateUpdating}, {"failed", StateFailed}, {"nocity", StateNoCity}};
    for (auto& s : states) {
        SCOPED_TRACE(s.name);
        w.SetState(s.state);
        // The same 480 by 432 area that Build gives the widget.
        Dib565 page(480, 432);
        ASSERT_TRUE(page.ok());
        // CountInk below is given this same colour, so the two have to change together.
        page.Fill(0x10A6);
        w.Render(page.dc());
        Keep(page, std::string("weather_") + s.name);
        EXPECT_GT(page.CountInk(0x10A6, 0, 0, 480, 432), 500);
    }
}

TEST_F(WeatherWidgetTest, DragsKeysAndArrowsSwitchCitiesAndOneCityStays) {
    ThreeCities(Now() - 5 * kMinute);
    WeatherWidget& w = Build();
    w.InitWeatherData();
    w.SetState(StateReady);
    // Reads the registry each time, so a switch counts only once it has been stored.
    auto current = [] { return GetDword(kSettings, L"CurrentCountryIndex"); };
    w.OnLButtonUp(240, 300, kGestureUp);  // a drag upwards: the next city
    EXPECT_EQ(current(), 1u);
    EXPECT_EQ(Shown(w.CityTitle()), L"Oslo");
    w.OnKeyUp(VK_UP, 0);  // the previous one
    EXPECT_EQ(current(), 0u);
    w.OnKeyUp(VK_UP, 0);  // before the first comes the last
    EXPECT_EQ(current(), 2u);
    w.OnLButtonUp(240, 300, kGestureUp);  // after the last comes the first
    EXPECT_EQ(current(), 0u);
    EXPECT_EQ(w.GetState(), StateReady);
    // The up arrow's touch area lies above its picture; its release posts the key to the frame.
    EXPECT_TRUE(w.UpArrow().AreImagesVisible());
    // Written behind the widget's back. The drag and the key then stay on the city, which shows
    // that switching looks at the stored count; with three cities each would move.
    SetDword(kSettings, L"TotalCountryValue", 1);
    w.OnLButtonUp(240, 300, kGestureDown);
    w.OnKeyUp(VK_DOWN, 0);
    EXPECT_EQ(current(), 0u);
    // The arrows do not follow the count by themselves; this call hides them.
    w.UpdateArrowButtons();
    EXPECT_FALSE(w.UpArrow().AreImagesVisible());
}

TEST_F(WeatherWidgetTest, WithoutArrowsNothingIsHitAndKeysStillSwitch) {
    // Overrides the fixture's setting before the widget is built.
    SetDword(L"\\Software\\Qor\\Pelara2D\\Weather", L"EnableUpDownArrowBtn", 0);
    ThreeCities(Now() - 5 * kMinute);
    WeatherWidget& w = Build();
    w.InitWeatherData();
    w.SetState(StateReady);
    EXPECT_FALSE(w.OnLButtonDown(10, 90));  // where the up arrow would be
    w.OnKeyUp(VK_DOWN, 0);
    EXPECT_EQ(GetDword(kSettings, L"CurrentCountryIndex"), 1u);
}

TEST_F(WeatherWidgetTest, ARainStopAskedBeforeTheFirstFrameShowsNothing) {
    ThreeCities(Now() - 5 * kMinute);
    SetDword(kSettings, L"CurrentCountryIndex", 1);
    WeatherWidget& w = Build();
    w.InitWeatherData();
    w.SetState(StateReady);
    // The request is made before the thread exists and has to survive its start: the thread still
    // runs, but ends without a frame and in the ready state.
    w.OnDeactivate();  // asks the rain to stop
    w.StartRainAnimation();
    ASSERT_NE(w.RainThread(), nullptr);
    ASSERT_EQ(WaitForSingleObject(w.RainThread(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(w.RainFramesShown(), 0);
    EXPECT_EQ(w.GetState(), StateReady);
}

TEST(ForecastControl, TilesCheckTheirTextsAndTakeHighPosAndTheUsersDayNames) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_EQ(ImageFactory::Instance()->Initialize(), S_OK);
    {
        CRegHelper reg;
        ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, kSettings));
        // Left, top, width and height of the high label. They replace what property 19 says: the
        // label lands at 10, 20 instead of 100, 100.
        ASSERT_TRUE(reg.SetString(L"HighPos", L"10,20,30,40"));
    }
    ForecastControl today, small;
    ASSERT_EQ(today.Init(true), S_OK);
    ASSERT_EQ(small.Init(false), S_OK);
    today.SetProperty(19, L"100,100,100,20,100,100,100,20");
    today.Layout(0, 0, 0, 0);
    RECT label = {}, value = {};
    today.HighLabel().GetRect(&label);
    today.HighValue().GetRect(&value);
    EXPECT_EQ(label.left, 10);
    EXPECT_EQ(label.top, 20);
    EXPECT_EQ(label.right - label.left, 30);
    EXPECT_EQ(label.bottom - label.top, 40);
    // The value starts five pixels before the label's right edge at 40.
    EXPECT_EQ(value.left, 35);
    // A null icon or high is refused as a bad argument, while an icon that is present but empty is
    // a failure. The null day text is not what these calls test.
    EXPECT_EQ(today.Update(nullptr, L"1", L"2", nullptr), E_INVALIDARG);
    EXPECT_EQ(today.Update(L"7", nullptr, L"2", nullptr), E_INVALIDARG);
    EXPECT_EQ(today.Update(L"", L"1", L"2", nullptr), E_FAIL);
    EXPECT_EQ(small.Update(L"7", L"72", L"55", L"mon"), S_OK);
    EXPECT_EQ(Shown(small.Combined()), L"72\u00b0/55\u00b0");
    EXPECT_EQ(Shown(small.DayText()), Resource(18));
    EXPECT_STREQ(small.PicturePath().GetBuffer(), L"QH_WEATHER_07small.png");
    // A code that is not a number reads as 0, a picture that does not exist.
    EXPECT_TRUE(FAILED(small.Update(L"rain", L"1", L"2", L"Fri")));
    // The path is stored before the picture is loaded, so it can be read even though the update
    // failed.
    EXPECT_STREQ(small.PicturePath().GetBuffer(), L"QH_WEATHER_00small.png");
    ImageFactory::Deinitialize();
    CoUninitialize();
}

}  // namespace
