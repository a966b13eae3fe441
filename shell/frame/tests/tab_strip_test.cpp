// The tab strip on its own: its geometry, tab switching by tap, slider drag and keys, what reaches
// the current widget, Kindra's place, the unread badges and the painting in its three states. The
// pictures are the test's own; the strip is 480 wide with six tabs of pitch 120 and a slider 140 wide.
#include <gtest/gtest.h>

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

using namespace image_testing;

namespace {

constexpr uint16_t kWidgetInk = 0x07E0;  // what a ready test widget paints

// Masked copies weigh a full mask 252 of 255, so a picture may come out one step darker.
bool Near(uint16_t pixel, uint16_t colour) {
    auto close = [](int a, int b) { return a - b <= 1 && b - a <= 1; };
    return close(pixel >> 11, colour >> 11) && close((pixel >> 5) & 0x3F, (colour >> 5) & 0x3F) &&
           close(pixel & 0x1F, colour & 0x1F);
}

struct Calls {
    int activates = 0, deactivates = 0;
    std::vector<std::string> input;
};

class TestWidget : public Widget {
public:
    explicit TestWidget(Calls* calls, bool initializes = true) : calls_(calls), initializes_(initializes) {}
    HRESULT Initialize(int) override { return initializes_ ? S_OK : E_FAIL; }
    bool SetProperty(int, const wchar_t*) override { return true; }
    void OnActivate() override {
        ++calls_->activates;
        Widget::OnActivate();
    }
    void OnDeactivate() override {
        ++calls_->deactivates;
        Widget::OnDeactivate();
    }
    void Render(HDC dc, const CPosRect*) override { FillSolidRect(dc, 100, 100, 10, 10, RGB(0, 255, 0)); }
    bool OnLButtonDown(int x, int y) override {
        Log("down", x, y);
        return true;
    }
    void OnLButtonUp(int x, int y, int gesture) override { Log("up", x, y, gesture); }
    void OnMouseMove(int x, int y) override { Log("move", x, y); }
    void OnKeyDown(int key, LPARAM) override { Log("key", key, 0); }
    void OnCommand(int id) override { Log("command", id, 0); }
    LRESULT OnWndProc(HWND, UINT message, WPARAM, LPARAM, bool* handled) override {
        if (message == claims) *handled = true;
        Log("message", int(message), 0);
        return 7;
    }
    UINT claims = 0;

private:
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
    AfterTheStrip(HKEY root, const wchar_t* key, const wchar_t* value) {
        EXPECT_EQ(watch_.Initialize(root, key, value, Fired, this, 0), S_OK);
        EXPECT_EQ(watch_.Start(), S_OK);
    }
    ~AfterTheStrip() {
        watch_.Stop();
        CloseHandle(fired_);
    }
    bool Wait() { return WaitForSingleObject(fired_, 5000) == WAIT_OBJECT_0; }

private:
    static void Fired(void* self, DWORD) { SetEvent(static_cast<AfterTheStrip*>(self)->fired_); }
    HANDLE fired_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    CRegNotify watch_;
};

std::vector<int> g_vibrations;
int RecordVibration(int level) {
    g_vibrations.push_back(level);
    return 0;
}

class TabStripTest : public ::testing::Test {
protected:
    // Image indices of the layout's list.
    enum {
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
            return x < 10 ? Rgba{255, 0, 0, 255} : x >= 130 ? Rgba{0, 0, 255, 255} : Rgba{255, 255, 255, 255};
        });
        for (int i = 0; i <= kWide; ++i) ASSERT_TRUE(factory->GetImageNames()->Add(Path(i).c_str()));
        TabWidget::SetTapVibration(RecordVibration);
        g_vibrations.clear();
    }
    void TearDown() override {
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
        strip_ = new TabWidget;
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
        calls_.assign(types.size(), Calls());
        for (size_t i = 0; i < types.size(); ++i) {
            auto* icon = new TabIcon;
            const int strip = types[i] == kWidgetLauncher ? kWide : kIcon;
            ASSERT_TRUE(LoadBitmapPair(factory, Path(kIcon).c_str(), Path(kMask).c_str(), &icon->tabIcon,
                                       &icon->tabIconMask));
            ASSERT_TRUE(LoadBitmapPair(factory, Path(strip).c_str(), nullptr, &icon->stripIcon, nullptr));
            ASSERT_TRUE(LoadBitmapPair(factory, Path(kIcon).c_str(), Path(kMask).c_str(), &icon->bigIcon,
                                       &icon->bigIconMask));
            bool fails = std::find(unready.begin(), unready.end(), int(i)) != unready.end();
            std::wstring name = L"Tab" + std::to_wstring(i);
            ASSERT_TRUE(strip_->AddTab(new TestWidget(&calls_[i], !fails), types[i], icon, name.c_str()));
        }
        ASSERT_EQ(strip_->Initialize(480), S_OK);
        ASSERT_TRUE(strip_->CreateStripBitmaps());
        CQorHomeSettings settings;
        for (int i = 0; i < int(types.size()); ++i) strip_->InitializeTab(480, i, &settings);
        strip_->GoHome();
    }

    TestWidget* WidgetOf(int visible) {
        return static_cast<TestWidget*>(strip_->GetVisibleTab(visible)->GetWidget());
    }
    void Tap(int x, int y) {
        strip_->OnLButtonDown(x, y);
        strip_->OnLButtonUp(x, y);
    }

    TabWidget* strip_ = nullptr;
    std::vector<Calls> calls_;
};

const std::vector<int> kSixTabs = {kWidgetHome,  kWidgetPeople,    kWidgetWeather,
                                   kWidgetEmail, kWidgetMessaging, kWidgetLauncher};

TEST_F(TabStripTest, TheSliderAndTheStripLineUpAtBothEnds) {
    Build(kSixTabs);
    // The slider is wider than the pitch: margin 120 + 20 / 2; strip 6 x 120 + 2 x 10.
    EXPECT_EQ(strip_->GetMargin(), 130);
    EXPECT_EQ(strip_->GetStripWidth(), 740);
    EXPECT_FLOAT_EQ(strip_->GetRatio(), 260.0f / 340.0f);
    const int positions[] = {0, 68, 136, 204, 272, 340};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(strip_->SliderXOfTab(i), positions[i]);
        EXPECT_EQ(strip_->TabUnderSlider(positions[i]), i);
    }
    EXPECT_EQ(strip_->StripOffset(340), 260);  // the strip's far end at the bar's far end
    EXPECT_EQ(strip_->StripOffset(-50), 0);
    EXPECT_EQ(strip_->CellAt(5), 0);
    EXPECT_EQ(strip_->CellAt(735), 5);
}

TEST_F(TabStripTest, WithOneTabTheSliderSitsAtTheBarsLeftEdge) {
    Build({kWidgetHome});
    EXPECT_EQ(strip_->GetSliderRect().x, 0);
    EXPECT_EQ(strip_->SliderXOfTab(0), 0);
    EXPECT_FALSE(strip_->SwitchToTab(1, false));
}

TEST_F(TabStripTest, ATapOnACellSwitchesAtPenDownAndVibratesOnlyWhenAsked) {
    Build(kSixTabs);
    ASSERT_EQ(calls_[0].activates, 1);
    // Cell 2 lies at strip positions 250 to 370; the strip is drawn from offset 0.
    strip_->OnLButtonDown(260, 600);
    EXPECT_EQ(strip_->GetCurrentIndex(), 2);
    EXPECT_EQ(calls_[0].deactivates, 1);
    EXPECT_EQ(calls_[2].activates, 1);
    EXPECT_EQ(strip_->GetSliderRect().x, 136);
    strip_->OnLButtonUp(260, 600);
    EXPECT_TRUE(calls_[2].input.empty());  // the pen-up after the tap is the strip's
    EXPECT_TRUE(g_vibrations.empty());

    CRegHelper reg;
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, L"Software\\OEM\\VeskSettings"));
    ASSERT_TRUE(reg.SetDWORD(L"ApVibrationOn", 1));
    Tap(470, 600);  // drawn from offset 104 now: strip position 574, cell 4
    EXPECT_EQ(strip_->GetCurrentIndex(), 4);
    EXPECT_EQ(g_vibrations, std::vector<int>{3});
    EXPECT_EQ(strip_->GetState(), TabWidget::kIdle);
}

TEST_F(TabStripTest, ASliderDragLeavesNoTabActiveAndActivatesTheTabUnderItAtTheEnd) {
    Build(kSixTabs);
    ASSERT_TRUE(strip_->OnLButtonDown(70, 600));  // on the slider
    EXPECT_EQ(strip_->GetState(), TabWidget::kSliderDrag);
    EXPECT_EQ(calls_[0].deactivates, 1);
    strip_->OnMouseMove(170, 600);
    EXPECT_EQ(strip_->GetSliderRect().x, 100);
    EXPECT_EQ(strip_->GetCurrentIndex(), 1);  // 1.76 x 100 + 70 = 246 on the strip: cell 1
    strip_->OnMouseMove(470, 600);            // clamped at the far end: no wrap
    strip_->OnMouseMove(479, 600);
    EXPECT_EQ(strip_->GetSliderRect().x, 340);
    EXPECT_EQ(strip_->GetCurrentIndex(), 5);
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(WidgetOf(i)->IsActive()) << i;
    strip_->OnLButtonUp(479, 600);
    EXPECT_EQ(strip_->GetState(), TabWidget::kIdle);
    EXPECT_EQ(calls_[5].activates, 1);
    EXPECT_EQ(strip_->GetSliderRect().x, strip_->SliderXOfTab(5));

    // Leaving the bar (extended by half its height) and the widget area ends a drag there.
    ASSERT_TRUE(strip_->OnLButtonDown(400, 600));
    strip_->OnMouseMove(330, 600);
    strip_->OnMouseMove(330, 700);
    EXPECT_EQ(strip_->GetState(), TabWidget::kIdle);
    EXPECT_EQ(strip_->GetCurrentIndex(), 4);
    EXPECT_EQ(calls_[4].activates, 1);
    EXPECT_TRUE(calls_[4].input.empty());
}

TEST_F(TabStripTest, LeftAndRightKeysSwitchWithWrapAndKeysDuringASwitchAreDropped) {
    Build(kSixTabs);
    strip_->OnKeyUp(VK_LEFT, 0);
    EXPECT_EQ(strip_->GetCurrentIndex(), 5);  // first to last
    strip_->OnKeyUp(VK_RIGHT, 0);
    EXPECT_EQ(strip_->GetCurrentIndex(), 0);  // last to first
    strip_->OnKeyUp(VK_RIGHT, 0);
    EXPECT_EQ(strip_->GetCurrentIndex(), 1);

    strip_->OnKeyDown(VK_DOWN, 0);
    strip_->OnKeyDown(VK_LEFT, 0);  // only Enter, Up and Down reach the widget
    EXPECT_EQ(calls_[1].input, std::vector<std::string>{"key 40,0"});

    HWND window =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    PostMessageW(window, WM_KEYDOWN, VK_RIGHT, 0);
    PostMessageW(window, WM_KEYUP, VK_RIGHT, 0);
    PostMessageW(window, WM_TIMER, 1, 0);
    ASSERT_TRUE(strip_->SwitchToTab(3, false));
    MSG message;
    EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    DestroyWindow(window);
}

TEST_F(TabStripTest, TheWidgetSeesAStrokeWithoutItsFirstMovesAndWithItsDirection) {
    Build(kSixTabs);
    strip_->OnLButtonDown(200, 500);
    for (int y = 490; y >= 430; y -= 10) strip_->OnMouseMove(200, y);
    strip_->OnLButtonUp(200, 300);
    const std::vector<std::string> expected = {"down 200,500", "move 200,460", "move 200,450",
                                               "move 200,440", "move 200,430", "up 200,300 17"};
    EXPECT_EQ(calls_[0].input, expected);
}

TEST_F(TabStripTest, MessagesSwitchTabsOrGoToTheTabsInOrder) {
    Build(kSixTabs, {2});
    bool handled = false;
    strip_->OnWndProc(nullptr, WM_GOTO_WIDGET, 49, 0, &handled);  // no such tab: handled, nothing
    EXPECT_TRUE(handled);
    EXPECT_EQ(strip_->GetCurrentIndex(), 0);
    strip_->OnWndProc(nullptr, WM_GOTO_WIDGET, kWidgetMessaging, 0, &handled);
    EXPECT_EQ(strip_->GetCurrentIndex(), 4);
    strip_->OnWndProc(nullptr, WM_GOTO_LAUNCHER_TAB, 0, 0, &handled);
    EXPECT_EQ(strip_->GetCurrentIndex(), 5);
    strip_->OnWndProc(nullptr, WM_GOTO_HOME_TAB, 0, 0, &handled);
    EXPECT_EQ(strip_->GetCurrentIndex(), 0);

    WidgetOf(3)->claims = WM_TIMER;
    handled = false;
    EXPECT_EQ(strip_->OnWndProc(nullptr, WM_TIMER, 2825, 0, &handled), 7);
    EXPECT_TRUE(handled);
    // Tabs 0, 1 and 3 were offered it in order; tab 2 never started and hears nothing.
    EXPECT_EQ(calls_[0].input.back(), "message 275,0");
    EXPECT_EQ(calls_[1].input.back(), "message 275,0");
    EXPECT_TRUE(calls_[2].input.empty());
    EXPECT_EQ(calls_[3].input.back(), "message 275,0");
    EXPECT_TRUE(calls_[4].input.empty());

    // A tab that never started is shown as loading and takes no input.
    strip_->SwitchToTab(2, false);
    strip_->OnLButtonDown(200, 200);
    strip_->OnLButtonUp(200, 200);
    EXPECT_TRUE(calls_[2].input.empty());
    EXPECT_FALSE(strip_->SetProperty(18, L"1"));
    EXPECT_FALSE(strip_->SetProperty(3, nullptr));
}

TEST_F(TabStripTest, ShowingOrHidingKindraUnderTheCurrentTabGoesHome) {
    CRegHelper reg;
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, L"Software\\Qor\\Pelara2D"));
    ASSERT_TRUE(reg.SetDWORD(L"Pelara://kindra.page.hidden", 1));
    Build({kWidgetHome, kWidgetWeather, kWidgetPeople, kWidgetKindra, kWidgetLauncher});
    ASSERT_EQ(strip_->GetTabCount(), 4);  // hidden Kindra
    EXPECT_EQ(strip_->GetVisibleTab(2)->GetTypeId(), kWidgetPeople);
    strip_->SwitchToTab(2, false);
    AfterTheStrip watch(HKEY_LOCAL_MACHINE, L"Software\\Qor\\Pelara2D", L"Pelara://kindra.page.hidden");

    ASSERT_TRUE(reg.SetDWORD(L"Pelara://kindra.page.hidden", 0));
    ASSERT_TRUE(watch.Wait());
    bool handled = false;
    // The watch's message (posted only while a frame window exists) as the frame would pass it.
    strip_->OnWndProc(nullptr, WM_RELOAD_TAB_ICONS, 0, 0, &handled);
    ASSERT_EQ(strip_->GetTabCount(), 4);
    EXPECT_EQ(strip_->GetVisibleTab(2)->GetTypeId(), kWidgetKindra);  // in People's place
    EXPECT_EQ(strip_->GetCurrentIndex(), 0);
    EXPECT_EQ(calls_[0].activates, 2);

    strip_->SwitchToTab(2, false);
    ASSERT_TRUE(reg.SetDWORD(L"Pelara://kindra.page.hidden", 1));
    ASSERT_TRUE(watch.Wait());
    strip_->OnWndProc(nullptr, WM_RELOAD_TAB_ICONS, 0, 0, &handled);
    EXPECT_EQ(strip_->GetVisibleTab(2)->GetTypeId(), kWidgetPeople);
    EXPECT_EQ(strip_->GetCurrentIndex(), 0);
    EXPECT_EQ(calls_[0].activates, 3);
}

TEST_F(TabStripTest, UnreadBadgesShowTheCountUpTo99AndAPlus) {
    CRegHelper reg;
    ASSERT_TRUE(reg.OpenCurrentUser(L"System\\State\\Messages\\SMS\\Unread"));
    ASSERT_TRUE(reg.SetDWORD(L"Count", 150));
    Build(kSixTabs);
    EXPECT_EQ(strip_->GetUnreadMessages(), 150);
    BITMAP strip;
    ASSERT_TRUE(DescribeDib16(strip_->GetIconStrip(), &strip));
    const auto* pixels = static_cast<const uint16_t*>(strip.bmBits);
    const int stride = strip.bmWidthBytes / 2;
    auto at = [&](int x, int y) { return pixels[y * stride + x]; };
    // The messaging tab's cell starts at 4 x 120 + 10; its badge at +95, 35.
    EXPECT_TRUE(Near(at(490 + 100, 40), 0xF800));
    auto inkIn = [&](int left, int right) {
        int ink = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = left; x < right; ++x) ink += at(x, y) != at(490 + 1, 1);
        return ink;
    };
    EXPECT_GT(inkIn(490 + 80, 490 + 110), 0);   // "99", right of the icon
    EXPECT_GT(inkIn(490 + 110, 490 + 120), 0);  // "+" at the right
    strip_->DrawUnreadBadge(nullptr, 4, 0);     // without the clean copy: nothing
    EXPECT_TRUE(Near(at(490 + 100, 40), 0xF800));
    ASSERT_TRUE(reg.SetDWORD(L"Count", 0));
    strip_->CreateStripBitmaps();
    ASSERT_TRUE(DescribeDib16(strip_->GetIconStrip(), &strip));
    pixels = static_cast<const uint16_t*>(strip.bmBits);
    EXPECT_EQ(strip_->GetUnreadMessages(), 0);
    EXPECT_FALSE(Near(at(490 + 100, 40), 0xF800));  // the clean cell
    EXPECT_EQ(inkIn(490 + 80, 490 + 120), 0);
}

TEST_F(TabStripTest, AStripIconWiderThanThePitchIsCutFromItsMiddle) {
    Build(kSixTabs);
    BITMAP strip;
    ASSERT_TRUE(DescribeDib16(strip_->GetIconStrip(), &strip));
    const auto* pixels = static_cast<const uint16_t*>(strip.bmBits);
    const int stride = strip.bmWidthBytes / 2;
    // The launcher's cell is 610 to 730; the 140-wide icon loses 10 columns at each side.
    const int row = 20;
    for (int x = 610; x < 730; ++x) EXPECT_EQ(pixels[row * stride + x], 0xFFFF) << x;
    EXPECT_NE(pixels[row * stride + 609], 0xF800);
    EXPECT_NE(pixels[row * stride + 730], 0x001F);
}

TEST_F(TabStripTest, PaintingInItsThreeStates) {
    // Home would show the frame's wallpaper; the others the default background.
    Build({kWidgetWeather, kWidgetHome, kWidgetLauncher, kWidgetEmail}, {3});
    Dib565 screen(480, 640);
    screen.Fill(0x1234);
    strip_->RenderStrip(screen.dc(), nullptr);
    EXPECT_EQ(screen.At(105, 105), kWidgetInk);     // the current widget
    EXPECT_EQ(screen.At(300, 300), 0x8410);         // the default background behind it
    EXPECT_TRUE(Near(screen.At(70, 570), 0x001F));  // the slider
    EXPECT_EQ(strip_->GetBackgroundCacheState(), 0);

    // Dragging: the last picture at a quarter brightness, the big icon and the tab's name.
    strip_->OnLButtonDown(70, 600);
    strip_->RenderStrip(screen.dc(), nullptr);
    EXPECT_EQ(screen.At(300, 300), 0x8410 >> 2 & 0x39E7);
    EXPECT_EQ(screen.At(105, 105), kWidgetInk >> 2 & 0x39E7);
    EXPECT_TRUE(Near(screen.At(230, 170), 0xFFE0));  // the big icon at 220, 150
    strip_->OnLButtonUp(70, 600);

    // A tab still loading shows the loading line below its title instead of its content.
    strip_->SwitchToTab(3, false);
    screen.Fill(0x1234);
    strip_->RenderStrip(screen.dc(), nullptr);
    EXPECT_NE(screen.At(105, 105), kWidgetInk);
    EXPECT_GT(screen.CountInk(0x8410, 8, 50, 480, 90), 0);
}

}  // namespace
