// The tab holder: which calls reach its widget, and what activation does.
#include <gtest/gtest.h>

#include "frame/tab_control.h"
#include "shell_support.h"

namespace {

using frame_test::CallLog;
using frame_test::TestWidget;

// Forwards every gated call once and answers which of them reached the widget.
std::vector<std::wstring> GatedCalls(TabControl& tab) {
    CallLog::Get().Clear();
    tab.OnLButtonUp(1, 2, kGestureLeft);
    tab.OnKeyDown(VK_RETURN, 0);
    tab.OnCommand(7);
    tab.ShowMenuBar();
    return CallLog::Get().Lines();
}

TEST(TabControlTest, OnlyAReadyActiveCurrentWidgetReceivesInput) {
    TabControl other;
    TabControl tab;
    auto* widget = new TestWidget(L"Tab");
    tab.SetTypeId(kWidgetWeather);
    EXPECT_EQ(E_INVALIDARG, tab.Initialize(240, nullptr, 0));

    // Not ready: current, but nothing reaches the widget; activating it writes CurrentWidget only.
    tab.SetWidget(widget);
    tab.Activate();
    EXPECT_TRUE(tab.IsCurrent());
    EXPECT_FALSE(CallLog::Get().Contains(L"Tab OnActivate"));
    EXPECT_EQ(DWORD(kWidgetWeather), frame_test::ShellValue(L"CurrentWidget"));
    EXPECT_TRUE(GatedCalls(tab).empty());

    ASSERT_EQ(S_OK, tab.Initialize(240, widget, kWidgetWeather));
    EXPECT_TRUE(tab.IsReady());
    EXPECT_TRUE(GatedCalls(tab).empty()) << "ready and current, but not active";

    tab.Deactivate();
    tab.Activate();
    EXPECT_TRUE(widget->IsActive());
    EXPECT_EQ((std::vector<std::wstring>{L"Tab OnLButtonUp 1,2 19", L"Tab OnKeyDown 13", L"Tab OnCommand 7",
                                         L"Tab ShowMenuBar 0"}),
              GatedCalls(tab));

    // Activating the current holder again changes nothing.
    CallLog::Get().Clear();
    tab.Activate();
    EXPECT_TRUE(CallLog::Get().Lines().empty());

    // Another holder current: the tab is deactivated, a tap on it only takes the focus.
    tab.Deactivate();
    other.Activate();
    EXPECT_FALSE(widget->IsActive());
    EXPECT_TRUE(GatedCalls(tab).empty());
    CallLog::Get().Clear();
    EXPECT_TRUE(tab.OnLButtonDown(5, 5));
    EXPECT_TRUE(tab.HasFocus());
    EXPECT_TRUE(CallLog::Get().Lines().empty());
    EXPECT_TRUE(other.IsCurrent());
}

TEST(TabControlTest, AWidgetThatFailsToInitialiseStaysSilentButIsDeletedWithItsHolder) {
    frame_test::TestWidgetPlan::Get().failing = L"Broken";
    {
        TabControl tab;
        auto* widget = new TestWidget(L"Broken");
        EXPECT_EQ(E_FAIL, tab.Initialize(240, widget, 0));
        EXPECT_FALSE(tab.IsReady());
        bool handled = false;
        EXPECT_EQ(0, tab.OnWndProc(nullptr, WM_TIMER, 1, 0, &handled));
        EXPECT_FALSE(handled);
    }
    EXPECT_TRUE(CallLog::Get().Contains(L"Broken deleted"));
    frame_test::TestWidgetPlan::Get() = frame_test::TestWidgetPlan();
}

TEST(ControlTest, OneControlHasTheFocusAndNavigationFollowsTheNeighbours) {
    TabControl a, b;
    a.SetNeighbors(nullptr, nullptr, &b, nullptr);
    EXPECT_FALSE(a.OnNavigate(2)) << "not the focus owner";
    a.SetFocus(false);
    EXPECT_EQ(&a, Control::GetFocusControl());
    EXPECT_FALSE(a.OnNavigate(1)) << "no left neighbour";
    EXPECT_TRUE(a.OnNavigate(2));
    EXPECT_FALSE(a.HasFocus());
    EXPECT_TRUE(b.HasFocus());
    EXPECT_EQ(&b, Control::GetFocusControl());
    a.KillFocus(false);
    EXPECT_EQ(nullptr, Control::GetFocusControl()) << "a kill on any control clears the owner";
}

}  // namespace
