// The tab strip tests' fixture: test widgets that record what reaches them, the test's own
// pictures and a strip of 480 x 640 with six tabs of pitch 120 and a slider 140 wide.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../base/tests/dib565.h"
#include "../../base/tests/image_testing.h"
#include "base/drawing.h"
#include "base/image_factory.h"
#include "base/reg_helper.h"
#include "base/reg_notify.h"
#include "frame/bitmap_blend.h"
#include "frame/gesture_event.h"
#include "frame/messages.h"
#include "frame/qor_home_settings.h"
#include "frame/tab_control.h"
#include "frame/tab_icon.h"
#include "frame/tab_widget.h"

namespace tab_strip_testing {

using namespace image_testing;

// Pure green in 5-6-5 form, matching the RGB(0, 255, 0) that TestWidget::Render fills with.
constexpr uint16_t kWidgetInk = 0x07E0;  // what a ready test widget paints

// Masked copies weigh a full mask 252 of 255, so a picture may come out one step darker.
inline bool Near(uint16_t pixel, uint16_t colour) {
    // The channels are compared one by one, because one step in each moves the raw number a long
    // way: 0xFFFF and 0xF7DE differ by 2081, yet their channels are 31, 63, 31 and 30, 62, 30, so
    // they count as near.
    auto close = [](int a, int b) { return a - b <= 1 && b - a <= 1; };
    return close(pixel >> 11, colour >> 11) && close((pixel >> 5) & 0x3F, (colour >> 5) & 0x3F) &&
           close(pixel & 0x1F, colour & 0x1F);
}

// Kept outside the widget, so a test can still read the record without going through the strip. It
// must outlive the widget, which holds a plain pointer to it.
struct Calls {
    int activates = 0, deactivates = 0;
    std::vector<std::string> input;
};

class TestWidget : public Widget {
public:
    explicit TestWidget(Calls* calls, bool initializes = true) : calls_(calls), initializes_(initializes) {}
    HRESULT Initialize(int) override { return initializes_ ? S_OK : E_FAIL; }
    bool SetProperty(int, const wchar_t*) override { return true; }
    // Counts first and then hands on to Widget, so the base's own handling of activation still
    // runs.
    void OnActivate() override {
        ++calls_->activates;
        Widget::OnActivate();
    }
    void OnDeactivate() override {
        ++calls_->deactivates;
        Widget::OnDeactivate();
    }
    // Ignores the position it is given and paints a fixed square, so a test finds the ink at 100
    // to 109 in both directions of the DC it was drawn to.
    void Render(HDC dc, const CPosRect*) override { FillSolidRect(dc, 100, 100, 10, 10, RGB(0, 255, 0)); }
    bool OnLButtonDown(int x, int y) override {
        Log("down", x, y);
        return true;
    }
    void OnLButtonUp(int x, int y, int gesture) override { Log("up", x, y, gesture); }
    void OnMouseMove(int x, int y) override { Log("move", x, y); }
    void OnKeyDown(int key, LPARAM) override { Log("key", key, 0); }
    void OnCommand(int id) override { Log("command", id, 0); }
    // Answers 7 whether or not it claims the message, so `handled` alone tells the caller if the
    // answer counts. `handled` is left untouched for an unclaimed message, so the caller has to
    // set it to false beforehand.
    LRESULT OnWndProc(HWND, UINT message, WPARAM, LPARAM, bool* handled) override {
        if (message == claims) *handled = true;
        Log("message", int(message), 0);
        return 7;
    }
    // The one message id the widget reports as handled; a test sets it through WidgetOf.
    UINT claims = 0;

private:
    // Builds lines such as "down 5,6" or "up 5,6 19". The third number is left out when negative,
    // so a gesture of 0 is still written. Keys, commands and messages have a fixed 0 as their
    // second number: "key 13,0".
    void Log(const char* what, int a, int b, int c = -1) {
        std::string line = std::string(what) + " " + std::to_string(a) + "," + std::to_string(b);
        if (c >= 0) line += " " + std::to_string(c);
        calls_->input.push_back(line);
    }
    Calls* calls_;
    bool initializes_;
};

// A watch made after the strip's on the same value: the service calls the watches of a key in
// order, so when this one has fired, the strip's has run.
class AfterTheStrip {
public:
    // Create it after the strip has started its own watch, or the order it relies on is reversed.
    // The event is a member with an initializer, so it exists before Start can lead to a call of
    // Fired.
    AfterTheStrip(HKEY root, const wchar_t* key, const wchar_t* value) {
        EXPECT_EQ(watch_.Initialize(root, key, value, Fired, this, 0), S_OK);
        EXPECT_EQ(watch_.Start(), S_OK);
    }
    ~AfterTheStrip() {
        // The watch is stopped before the event is closed, because Fired sets that event.
        watch_.Stop();
        CloseHandle(fired_);
    }
    // The event resets itself, so a true answer uses up the signal; several changes before one
    // Wait count as one.
    bool Wait() { return WaitForSingleObject(fired_, 5000) == WAIT_OBJECT_0; }

private:
    static void Fired(void* self, DWORD) { SetEvent(static_cast<AfterTheStrip*>(self)->fired_); }
    HANDLE fired_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    CRegNotify watch_;
};

class TabStripTest : public ::testing::Test {
protected:
    // Image indices of the layout's list.
    enum {
        // The values double as file numbers: Path builds the name from them and SetUp adds the
        // names in the same order, from 0. kWide has to stay last, because the loop that adds them
        // ends there.
        kOverlay,
        kStrip,
        kSlider,
        kSliderMask,
        kBadge,
        kBadgeMask,
        kPressed,
        kDefault,
        kIcon,
        kMask,
        kWide
    };

    void SetUp() override {
        // SUCCEEDED also accepts S_FALSE, the answer when COM was already initialized on this
        // thread; that too has to be balanced by the CoUninitialize in TearDown.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ImageFactory* factory = ImageFactory::Instance();
        ASSERT_NE(factory, nullptr);
        ASSERT_EQ(factory->Initialize(), S_OK);
        CreateDirectoryW(L"\\Windows\\strip", nullptr);
        Picture(kOverlay, 480, 560, {0, 0, 0, 0});
        Picture(kStrip, 40, 60, {40, 40, 40, 255});
        Picture(kSlider, 140, 80, {0, 0, 255, 255});
        Picture(kSliderMask, 140, 80, {255, 255, 255, 255});
        Picture(kBadge, 20, 20, {255, 0, 0, 255});
        Picture(kBadgeMask, 20, 20, {255, 255, 255, 255});
        Picture(kPressed, 480, 560, {0, 128, 0, 255});
        Picture(kDefault, 480, 560, {128, 128, 128, 255});
        Picture(kIcon, 40, 40, {255, 255, 0, 255});
        Picture(kMask, 40, 40, {255, 255, 255, 255});
        // 140 wide: 10 columns of red, 120 of white, 10 of blue; cut to the pitch it shows white only.
        WritePng(Path(kWide).c_str(), 140, 40, [](int x, int) {
            // Cutting 140 to the pitch of 120 takes (140 - 120) / 2 = 10 columns from each side,
            // so red or blue in the strip shows a cut that is off centre or missing.
            return x < 10 ? Rgba{255, 0, 0, 255} : x >= 130 ? Rgba{0, 0, 255, 255} : Rgba{255, 255, 255, 255};
        });
        for (int i = 0; i <= kWide; ++i) ASSERT_TRUE(factory->GetImageNames()->Add(Path(i).c_str()));
    }
    void TearDown() override {
        // Goes in the reverse order of SetUp and Build: the strip with its pictures first, then
        // the factory that loaded them, then COM. Without a Build, strip_ is null and the delete
        // does nothing.
        delete strip_;
        ImageFactory::Deinitialize();
        CoUninitialize();
    }

    static std::wstring Path(int index) { return L"\\Windows\\strip\\p" + std::to_wstring(index) + L".png"; }
    static void Picture(int index, int width, int height, Rgba colour) {
        WritePng(Path(index).c_str(), width, height, Solid(colour));
    }

    // Builds the strip with tabs of these type ids; tabs whose index is in `unready` fail to start.
    void Build(const std::vector<int>& types, std::vector<int> unready = {}) {
        // TearDown deletes the strip, so a test calls Build once at most.
        strip_ = new TabWidget;
        // The first four numbers of a rectangle fit a strip of 480 x 640 and the last four one of
        // 640 x 480: for property 2, 560 + 80 = 640 and 400 + 80 = 480.
        const wchar_t* properties[][2] = {
            {L"0", L"0,0,480,560, 0,0,640,400"},
            {L"1", L"0,0,480,40, 0,0,640,40"},
            {L"2", L"0,560,480,80, 0,400,640,80"},
            {L"3", L"120,120"},
            {L"4", L"1"},
            {L"5", L"2,3,2,3"},
            {L"6", L"0,0,140,80, 0,0,140,80"},
            {L"7", L"0"},
            {L"8", L"150,150"},
            {L"9", L"0,300,480,40, 0,300,640,40"},
            {L"11", L"7,7"},
            {L"12", L"4,5"},
            {L"13", L"95,35,95,35"},
            {L"14", L"110,5,110,5"},
            {L"15", L"70,0,50,30, 70,0,50,30"},
            {L"16", L"100,0,40,30, 100,0,40,30"},
            {L"17", L"6,6"},
        };
        for (auto& p : properties) ASSERT_TRUE(strip_->SetProperty(_wtoi(p[0]), p[1]));
        ImageFactory* factory = ImageFactory::Instance();
        // Sized before the first widget is made and not resized afterwards, because each widget
        // keeps the address of its element and growing the vector could move them.
        calls_.assign(types.size(), Calls());
        for (size_t i = 0; i < types.size(); ++i) {
            auto* icon = new TabIcon;
            const int strip = types[i] == kWidgetLauncher ? kWide : kIcon;
            ASSERT_TRUE(LoadBitmapPair(factory, Path(kIcon).c_str(), Path(kMask).c_str(), &icon->tabIcon,
                                       &icon->tabIconMask));
            ASSERT_TRUE(LoadBitmapPair(factory, Path(strip).c_str(), nullptr, &icon->stripIcon, nullptr));
            ASSERT_TRUE(LoadBitmapPair(factory, Path(kIcon).c_str(), Path(kMask).c_str(), &icon->bigIcon,
                                       &icon->bigIconMask));
            // `unready` holds positions in `types`, not type ids: {2} with kSixTabs makes the
            // weather tab fail.
            bool fails = std::find(unready.begin(), unready.end(), int(i)) != unready.end();
            std::wstring name = L"Tab" + std::to_wstring(i);
            ASSERT_TRUE(strip_->AddTab(new TestWidget(&calls_[i], !fails), types[i], icon, name.c_str()));
        }
        ASSERT_EQ(strip_->Initialize(480), S_OK);
        ASSERT_TRUE(strip_->CreateStripBitmaps());
        CQorHomeSettings settings;
        // Nothing is asserted here, since the tabs listed in `unready` are meant to fail. GoHome
        // follows once all tabs have been through it.
        for (int i = 0; i < int(types.size()); ++i) strip_->InitializeTab(480, i, &settings);
        strip_->GoHome();
    }

    // The cast holds because Build puts nothing but TestWidgets into the strip.
    TestWidget* WidgetOf(int visible) {
        return static_cast<TestWidget*>(strip_->GetVisibleTab(visible)->GetWidget());
    }
    // Press and release at the same point with no move between them.
    void Tap(int x, int y) {
        strip_->OnLButtonDown(x, y);
        strip_->OnLButtonUp(x, y);
    }

    TabWidget* strip_ = nullptr;
    std::vector<Calls> calls_;
};

// A position here is also the index into calls_ and the number in the tab's name: weather is
// calls_[2] and "Tab2". Six tabs at a pitch of 120 need 720, more than the strip's 480, so they
// cannot all fit side by side. The launcher is the one that gets the wide picture.
inline const std::vector<int> kSixTabs = {kWidgetHome,  kWidgetPeople,    kWidgetWeather,
                                          kWidgetEmail, kWidgetMessaging, kWidgetLauncher};

}  // namespace tab_strip_testing
