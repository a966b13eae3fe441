// The tab strip inside the running shell: a tap on a tab cell switches with the user-interface
// thread raised to 100 and restored, the keys switch and wrap, the badges follow the unread
// counts, and a flick on a widget that scrolls glides its content through WM_VSCROLL to the frame
// window, stopped by a held pen.
#include <atomic>
#include <functional>
#include <vector>

#include "base/reg_notify.h"
#include "frame/gesture_event.h"
#include "frame/tab_control.h"
#include "frame/tab_widget.h"
#include "handset/host/user.h"
#include "shell_support.h"

namespace frame_test {
namespace {

constexpr UINT kRunOnShell = 0x8402;  // lParam: a std::function<void()> run on the shell's thread
constexpr UINT kReport = 0x8403;      // the probe traces the thread's priority

// What the probes saw, for the test thread.
struct Seen {
    std::vector<int> positions;
    std::vector<int> glidePriorities;
    std::vector<std::wstring> pen;
    int finalPosition = -1;
    size_t waitCount = 0;  // or: reached when this many positions came
    HANDLE reached = CreateEventW(nullptr, FALSE, FALSE, nullptr);
};
Seen* g_seen = nullptr;
std::atomic<bool> g_refuseOnShell{false};

// A widget that traces its activations with the thread's priority, runs functions on the shell's
// thread and, once it had a pen-up, scrolls over 0 to 5000.
class ProbeWidget : public Widget {
public:
    explicit ProbeWidget(const wchar_t* name) : name_(name) {}
    HRESULT Initialize(int width) override { return Widget::Initialize(width, 3); }
    bool SetProperty(int, const wchar_t*) override { return true; }
    void OnActivate() override {
        shellThread_ = GetCurrentThreadId();
        DebugTrace(L"Probe %s OnActivate %d", name_, CeGetThreadPriority(GetCurrentThread()));
        Widget::OnActivate();
    }
    bool OnLButtonDown(int x, int y) override {
        if (g_seen != nullptr)
            g_seen->pen.push_back(L"down " + std::to_wstring(x) + L"," + std::to_wstring(y));
        return true;
    }
    void OnLButtonUp(int x, int y, int gesture) override {
        if (g_seen != nullptr)
            g_seen->pen.push_back(L"up " + std::to_wstring(x) + L"," + std::to_wstring(y) + L" " +
                                  std::to_wstring(gesture));
        scrolls_ = true;
    }
    using Widget::OnLButtonUp;
    void OnKeyDown(int, LPARAM) override {}
    void OnCommand(int) override {}
    bool QueryScrollInfo(SCROLLINFO* info) override {
        // Asked at a pen-down on the shell's thread, a widget that says no leaves the stroke to the
        // strip's own path (the worker asks on its thread and is answered).
        if (!scrolls_ || (GetCurrentThreadId() == shellThread_ && g_refuseOnShell)) return false;
        info->nMin = 0;
        info->nMax = 5000;
        info->nPos = position_;
        return true;
    }
    void SetScrollPosition(int position) override {
        position_ = position;
        if (g_seen == nullptr) return;
        g_seen->positions.push_back(position);
        g_seen->glidePriorities.push_back(CeGetThreadPriority(GetCurrentThread()));
        if (position == g_seen->finalPosition || g_seen->positions.size() == g_seen->waitCount)
            SetEvent(g_seen->reached);
    }
    LRESULT OnWndProc(HWND, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override {
        if (message == kRunOnShell) {
            (*reinterpret_cast<std::function<void()>*>(lParam))();
            *handled = true;
        } else if (message == kReport) {
            DebugTrace(L"Probe mark %d. priority %d", int(wParam), CeGetThreadPriority(GetCurrentThread()));
            *handled = true;
        }
        return 0;
    }

private:
    const wchar_t* name_;
    DWORD shellThread_ = 0;
    bool scrolls_ = false;
    int position_ = 1000;
};

template <const wchar_t* Word>
Widget* MakeProbe() {
    return new ProbeWidget(Word);
}

void RegisterProbes() {
    FrameControl::SetExtraWidgetRow(nullptr, nullptr, 0);
    FrameControl::SetExtraWidgetRow(kHome, &MakeProbe<kHome>, kWidgetHome);
    FrameControl::SetExtraWidgetRow(kPeople, &MakeProbe<kPeople>, kWidgetPeople);
    FrameControl::SetExtraWidgetRow(kMessaging, &MakeProbe<kMessaging>, kWidgetMessaging);
    FrameControl::SetExtraWidgetRow(kEmail, &MakeProbe<kEmail>, kWidgetEmail);
    FrameControl::SetExtraWidgetRow(kWeather, &MakeProbe<kWeather>, kWidgetWeather);
}

std::atomic<DWORD> g_clock{100000};
DWORD Clock() {
    return g_clock.load();
}
DWORD Stepping() {
    return g_clock.fetch_add(100);
}

class TabStripShellTest : public ShellTest {
protected:
    void SetUp() override {
        EnableTabs({kHome, kPeople, kMessaging, kEmail, kWeather});
        StartShell(RegisterProbes);
        WaitForLoader();
        strip_ = FrameControl::Current()->GetTabWidget();
        ASSERT_NE(strip_, nullptr);
        ASSERT_EQ(strip_->GetTabCount(), 5);
    }
    void TearDown() override {
        GestureEvent::SetTickSource(nullptr);
        ShellTest::TearDown();
    }
    // Runs the function on the shell's thread, between its messages.
    void OnShell(std::function<void()> function) {
        SendMessageW(window_, kRunOnShell, 0, reinterpret_cast<LPARAM>(&function));
    }
    // The screen point of tab i's cell in the icon strip as it is drawn now.
    POINT CellOf(int i) {
        POINT point{};
        OnShell([&] {
            CPosRect bar;
            strip_->GetTabBarRect(&bar);
            const int pitch = strip_->GetPitch();
            const int centre = i * pitch + (strip_->GetMargin() - pitch) + pitch / 2;
            point.x = bar.x + centre - strip_->StripOffset(strip_->GetSliderRect().x);
            point.y = bar.y + strip_->GetStripRect().y + strip_->GetStripRect().height / 2;
        });
        return point;
    }
    void Tap(POINT at) {
        hs::user::InjectPointer(hs::user::PointerAction::Down, at.x, at.y);
        hs::user::InjectPointer(hs::user::PointerAction::Up, at.x, at.y);
    }
    // A key press; keys that come during a switch are dropped, so this one waits until the shell's
    // loop has taken a message posted after what came before.
    void Key(UINT key) {
        static int mark = 0;
        PostMessageW(window_, kReport, WPARAM(++mark), 0);
        ASSERT_TRUE(log_.Wait("Probe mark " + std::to_string(mark) + "."));
        hs::user::InjectKey(key, true);
        hs::user::InjectKey(key, false);
    }
    int Current() {
        int index = -1;
        OnShell([&] { index = strip_->GetCurrentIndex(); });
        return index;
    }

    TabWidget* strip_ = nullptr;
};

TEST_F(TabStripShellTest, ATapSwitchesWithTheThreadRaisedTo100AndThenRestored) {
    const int normal = CeGetThreadPriority(GetCurrentThread());
    POINT cell = CellOf(3);
    Tap(cell);
    ASSERT_TRUE(log_.Wait("Probe Email OnActivate 100"));
    PostMessageW(window_, kReport, 1000, 0);
    ASSERT_TRUE(log_.Wait("Probe mark 1000. priority " + std::to_string(normal)));
    EXPECT_EQ(Current(), 3);
}

TEST_F(TabStripShellTest, RightAndLeftKeysSwitchAndWrap) {
    Key(VK_LEFT);
    ASSERT_TRUE(log_.Wait("Probe Weather OnActivate"));  // first to last
    Key(VK_RIGHT);
    ASSERT_TRUE(log_.Wait("Probe Home OnActivate 100"));  // last to first (Home's second activation)
    Key(VK_RIGHT);
    ASSERT_TRUE(log_.Wait("Probe People OnActivate"));
    EXPECT_EQ(Current(), 1);
}

// The strip's badge watch runs before a watch made later on the same key.
void Fired(void* event, DWORD) {
    SetEvent(static_cast<HANDLE>(event));
}

TEST_F(TabStripShellTest, TheMessagingBadgeFollowsTheUnreadCount) {
    HANDLE fired = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    CRegNotify after;
    ASSERT_EQ(after.Initialize(HKEY_CURRENT_USER, L"System\\State\\Messages\\SMS\\Unread", L"Count", Fired,
                               fired, 0),
              S_OK);
    ASSERT_EQ(after.Start(), S_OK);
    std::vector<uint16_t> clean, badged;
    auto cell = [&](std::vector<uint16_t>* pixels) {
        OnShell([&] {
            BITMAP strip;
            ASSERT_TRUE(GetObjectW(strip_->GetIconStrip(), sizeof strip, &strip));
            const int pitch = strip_->GetPitch();
            const int x0 = 2 * pitch + (strip_->GetMargin() - pitch);  // Messaging is the third tab
            const auto* bits = static_cast<const uint16_t*>(strip.bmBits);
            for (int y = 0; y < strip.bmHeight; ++y)
                for (int x = x0; x < x0 + pitch; ++x)
                    pixels->push_back(bits[y * (strip.bmWidthBytes / 2) + x]);
        });
    };
    cell(&clean);
    CRegHelper reg;
    ASSERT_TRUE(reg.OpenCurrentUser(L"System\\State\\Messages\\SMS\\Unread"));
    ASSERT_TRUE(reg.SetDWORD(L"Count", 150));
    ASSERT_EQ(WaitForSingleObject(fired, kWaitMs), WAIT_OBJECT_0);
    PostMessageW(window_, kReport, 2000, 0);  // behind the strip's own message
    ASSERT_TRUE(log_.Wait("Probe mark 2000."));
    cell(&badged);
    EXPECT_NE(badged, clean);
    int count = 0;
    OnShell([&] { count = strip_->GetUnreadMessages(); });
    EXPECT_EQ(count, 150);

    ASSERT_TRUE(reg.SetDWORD(L"Count", 0));
    ASSERT_EQ(WaitForSingleObject(fired, kWaitMs), WAIT_OBJECT_0);
    PostMessageW(window_, kReport, 2001, 0);
    ASSERT_TRUE(log_.Wait("Probe mark 2001."));
    std::vector<uint16_t> again;
    cell(&again);
    EXPECT_EQ(again, clean);  // the clean cell is back
    after.Stop();
    CloseHandle(fired);
}

// A quick flick up on the Weather probe, 60 pixels in 200 ms of a 250 ms stroke, on the clock
// that the test drives; the probe does not scroll at pen-down, so the strip's own worker glides it.
void Flick(TabWidget* strip) {
    g_clock = 100000;
    strip->OnLButtonDown(200, 300);
    for (int i = 0; i <= 8; ++i) {
        g_clock = 100050 + 25 * i;
        strip->OnMouseMove(200, 300 - 60 * i / 8);
    }
    strip->OnLButtonUp(200, 240);
}

TEST_F(TabStripShellTest, AFlickGlidesTheContentWithPositionsFromTheClock) {
    Seen seen;
    seen.finalPosition = 1520;  // far from the end: S(210) and S(50) eased, 1000 + 2 x 260
    g_seen = &seen;
    Key(VK_LEFT);
    ASSERT_TRUE(log_.Wait("Probe Weather OnActivate"));
    GestureEvent::SetTickSource(Clock);
    OnShell([&] {
        Flick(strip_);
        GestureEvent::SetTickSource(Stepping);  // each step of the glide 100 ms later
    });
    ASSERT_EQ(WaitForSingleObject(seen.reached, kWaitMs), WAIT_OBJECT_0);
    OnShell([] {});
    ASSERT_GE(seen.positions.size(), 3u);
    EXPECT_EQ(seen.positions.front(), 1020);
    for (size_t i = 1; i < seen.positions.size(); ++i) EXPECT_GE(seen.positions[i], seen.positions[i - 1]);
    for (int priority : seen.glidePriorities) EXPECT_EQ(priority, 248 + THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_EQ(seen.pen.back(), L"up 200,240 17");
    g_seen = nullptr;
}

TEST_F(TabStripShellTest, AHeldPenStopsTheGlideAndPressesWhatIsUnderItUntilTheRelease) {
    Seen seen;
    seen.waitCount = 2;
    g_seen = &seen;
    Key(VK_LEFT);
    ASSERT_TRUE(log_.Wait("Probe Weather OnActivate"));
    GestureEvent::SetTickSource(Clock);
    OnShell([&] { Flick(strip_); });
    ASSERT_EQ(WaitForSingleObject(seen.reached, kWaitMs), WAIT_OBJECT_0);
    OnShell([&] {
        g_refuseOnShell = true;
        strip_->OnLButtonDown(150, 150);  // during the glide: only recorded
        g_clock += 150;
        strip_->OnMouseMove(151, 151);  // held 100 ms and more: the glide stops, the widget is pressed
        strip_->OnLButtonUp(151, 151);  // and the press is cancelled
    });
    const size_t stopped = seen.positions.size();
    const std::vector<std::wstring> tail(seen.pen.end() - 2, seen.pen.end());
    EXPECT_EQ(tail, (std::vector<std::wstring>{L"down 151,151", L"up -1,151 0"}));
    OnShell([] {});
    EXPECT_LE(seen.positions.size(), stopped + 1);  // at most the step that was on its way
    g_refuseOnShell = false;
    g_seen = nullptr;
}

}  // namespace
}  // namespace frame_test
