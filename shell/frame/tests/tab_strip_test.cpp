// The tab strip on its own: its geometry, tab switching by tap, slider drag and keys, what reaches
// the current widget, Kindra's place, the unread badges and the painting in its three states. The
// pictures are the test's own; the strip is 480 wide with six tabs of pitch 120 and a slider 140 wide.
#include "tab_strip_fixture.h"

using namespace tab_strip_testing;

namespace {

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

TEST_F(TabStripTest, TabsTooFewToFillTheBarStillCoverItWithTheCellUnderTheSlider) {
    Build({kWidgetHome, kWidgetWeather});  // strip 2 x 120 + 2 x 10, in a bar of 480
    Dib565 screen(480, 640);
    for (int tab : {1, 0, 1}) {
        SCOPED_TRACE(tab);
        ASSERT_TRUE(strip_->SwitchToTab(tab, false));
        EXPECT_EQ(strip_->TabUnderSlider(strip_->GetSliderRect().x), tab);
        screen.Fill(0x1234);
        strip_->RenderStrip(screen.dc(), nullptr);
        EXPECT_EQ(screen.CountInk(0x1234, 0, 600, 480, 640), 480 * 40);  // the whole bar is drawn
    }
}

TEST_F(TabStripTest, ATapOnACellSwitchesAtPenDownAndVibratesOnlyWhenAsked) {
    // The key-vibration service's event of level 3 (the service itself is not running).
    HANDLE vibrate = CreateEventW(nullptr, FALSE, FALSE, L"APPLICATION_BTN_VIBRATE3");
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
    EXPECT_EQ(WaitForSingleObject(vibrate, 0), DWORD(WAIT_TIMEOUT));

    CRegHelper reg;
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, L"Software\\OEM\\VeskSettings"));
    ASSERT_TRUE(reg.SetDWORD(L"ApVibrationOn", 1));
    Tap(470, 600);  // drawn from offset 104 now: strip position 574, cell 4
    EXPECT_EQ(strip_->GetCurrentIndex(), 4);
    EXPECT_EQ(WaitForSingleObject(vibrate, 0), WAIT_OBJECT_0);
    CloseHandle(vibrate);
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
