// BezelButton and GrandBtn: the edge rectangles, a tap that runs the action (on the user-interface
// thread or on a thread of its own), what a disabled button and a release outside do, a button
// destroyed while its action runs, and GrandBtn's bezel pictures and focus frame.
#include <gtest/gtest.h>

#include <atomic>

#include "../../base/tests/dib565.h"
#include "frame/bezel_button.h"

namespace {

// Shared between the test and the action, which may run on another thread, so the counters are
// atomic. The started event is manual-reset: once signalled it stays so for every later wait. The
// destructor closes the two handles the probe gets itself; a test that sets release must close
// that one.
struct Probe {
    std::atomic<int> runs{0};
    std::atomic<DWORD> thread{0};
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = nullptr;  // when set, the action waits for it
    HANDLE actionThread = nullptr;
    ~Probe() {
        CloseHandle(started);
        if (actionThread != nullptr) CloseHandle(actionThread);
    }
};

void Action(void* argument) {
    auto* probe = static_cast<Probe*>(argument);
    probe->thread = GetCurrentThreadId();
    // GetCurrentThread gives a pseudo handle that means whichever thread uses it, so it is
    // duplicated into a real one that the test can wait on.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &probe->actionThread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    // Signalled only after thread and actionThread are stored, so a test that has waited for it
    // may read both.
    SetEvent(probe->started);
    if (probe->release != nullptr) WaitForSingleObject(probe->release, INFINITE);
    // Counted last: while release holds the action back, runs still shows the old number.
    ++probe->runs;
}

// Turns position and size into edges with an exclusive right and bottom: 10, 20, 40 x 30 becomes
// {10, 20, 50, 50}.
RECT R(const CPosRect& r) {
    return {r.x, r.y, r.GetRight(), r.GetBottom()};
}

bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(BezelButton, EdgeRectanglesGiveTheirEndsToTheTopAndBottomEdges) {
    struct Case {
        int edges;
        RECT left, right;
    };
    // With the top edge on, the left side starts at 21 instead of 20; with the bottom edge on, it
    // ends at 49 instead of 50. So no corner pixel belongs to two edges. An edge that is off is
    // expected as an empty rectangle.
    const Case cases[] = {
        {15, {10, 21, 11, 49}, {49, 21, 50, 49}},  // all: the sides lose a pixel at both ends
        {BezelButton::kEdgeTop | BezelButton::kEdgeLeft, {10, 21, 11, 50}, {}},
        {BezelButton::kEdgeLeft | BezelButton::kEdgeBottom, {10, 20, 11, 49}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edges);
        BezelButton button;
        ASSERT_EQ(button.Initialize(c.edges, nullptr, nullptr, false), S_OK);
        button.SetRect(10, 20, 40, 30);
        EXPECT_TRUE(R(button.GetEdgeRect(0)) == c.left);
        EXPECT_TRUE(R(button.GetEdgeRect(2)) == c.right);
        // Top and bottom keep the full width from 10 to 50 whichever sides are on. The second case
        // has no bottom edge and the third no top edge, hence the conditions.
        if (button.IsEdgeOn(1)) {
            EXPECT_TRUE(R(button.GetEdgeRect(1)) == (RECT{10, 20, 50, 21}));
        }
        if (button.IsEdgeOn(3)) {
            EXPECT_TRUE(R(button.GetEdgeRect(3)) == (RECT{10, 49, 50, 50}));
        }
    }
}

TEST(BezelButton, ATapInsideRunsTheActionAndOnlyThat) {
    Probe probe;
    BezelButton button;
    // The last argument false runs the action on the calling thread, so the count can be checked
    // right after the pen-up without waiting.
    button.Initialize(15, Action, &probe, false);
    button.SetRect(10, 10, 20, 20);

    EXPECT_FALSE(button.OnLButtonDown(5, 5));
    EXPECT_TRUE(button.OnLButtonDown(30, 30));  // edges included
    EXPECT_TRUE(button.HasFocus());
    EXPECT_TRUE(button.IsPressed());
    // The rectangle ends at 30 and a hit there still counts, so 31 is the first column outside.
    button.OnLButtonUp(31, 20);  // released outside: nothing runs
    EXPECT_FALSE(button.IsPressed());
    EXPECT_EQ(probe.runs, 0);

    button.OnLButtonDown(15, 15);
    button.OnLButtonUp(16, 16);
    EXPECT_EQ(probe.runs, 1);
    EXPECT_EQ(probe.thread, GetCurrentThreadId());
    EXPECT_FALSE(button.IsBusy());
    EXPECT_TRUE(button.OnNavigate(5));  // the focus owner executes on Enter
    EXPECT_EQ(probe.runs, 2);

    button.Enable(false);
    EXPECT_FALSE(button.OnLButtonDown(15, 15));
    // A disabled button refuses the pen but still reports Enter as handled; only the unchanged
    // count of 2 shows that nothing ran.
    EXPECT_TRUE(button.OnNavigate(5));
    EXPECT_EQ(probe.runs, 2);
}

TEST(BezelButton, AnActionOnItsOwnThreadKeepsTheButtonBusyUntilItEnds) {
    Probe probe;
    // Holds the action back, so the busy state can be checked without racing against its end.
    probe.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        BezelButton button;
        button.Initialize(0, Action, &probe, true);
        button.SetRect(0, 0, 10, 10);
        button.OnLButtonDown(5, 5);
        button.OnLButtonUp(5, 5);
        ASSERT_EQ(WaitForSingleObject(probe.started, 5000), WAIT_OBJECT_0);
        EXPECT_NE(probe.thread, GetCurrentThreadId());
        EXPECT_TRUE(button.IsBusy());
        button.OnLButtonDown(5, 5);  // ignored while busy
        button.OnLButtonUp(5, 5);
        SetEvent(probe.release);
        // Needed before the checks below: setting release only lets the action go on, it does not
        // wait for its end.
        button.WaitForAction();
        EXPECT_FALSE(button.IsBusy());
    }
    // A count of 1 shows that the second tap was dropped, not kept for later.
    EXPECT_EQ(probe.runs, 1);
    CloseHandle(probe.release);
}

TEST(BezelButton, DestroyingAButtonWaitsForItsRunningAction) {
    Probe probe;
    probe.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto* button = new BezelButton;
    button->Initialize(0, Action, &probe, true);
    button->SetRect(0, 0, 10, 10);
    button->OnLButtonDown(5, 5);
    button->OnLButtonUp(5, 5);
    ASSERT_EQ(WaitForSingleObject(probe.started, 5000), WAIT_OBJECT_0);
    // Must come before the delete: the action waits on release without a limit and the destructor
    // waits for the action, so the other order would never return.
    SetEvent(probe.release);
    delete button;
    // The action's thread had ended before the button was gone.
    EXPECT_EQ(WaitForSingleObject(probe.actionThread, 0), WAIT_OBJECT_0);
    EXPECT_EQ(probe.runs, 1);
    CloseHandle(probe.release);
}

class PrepareRefuses : public BezelButton {
public:
    // Stands in the way between the tap and the action: answering false must cancel the run and
    // leave the button usable.
    bool PrepareExecute() override { return false; }
};

TEST(BezelButton, ARefusedPreparationRunsNothingAndFreesTheButton) {
    Probe probe;
    PrepareRefuses button;
    button.Initialize(0, Action, &probe, true);
    button.SetRect(0, 0, 10, 10);
    button.OnLButtonDown(5, 5);
    button.OnLButtonUp(5, 5);
    EXPECT_FALSE(button.IsBusy());
    EXPECT_EQ(WaitForSingleObject(probe.started, 0), DWORD(WAIT_TIMEOUT));
}

class NamedBezel : public GrandBtn {
public:
    explicit NamedBezel(const wchar_t* name) : name_(name) {}
    // Gives the same name for whichever picture is asked for, so one string decides how Initialize
    // ends.
    const wchar_t* GetBezelImageName(int) override { return name_; }

private:
    const wchar_t* name_;
};

TEST(GrandBtn, AnEmptyBezelNameIsNoPictureAndNoFailure) {
    Probe probe;
    GrandBtn plain;
    EXPECT_EQ(plain.Initialize(15, Action, &probe, false), S_OK);
    NamedBezel empty(L"");
    EXPECT_EQ(empty.Initialize(15, Action, &probe, false), S_OK);
    // A name that cannot be loaded is an error that Initialize returns, unlike an empty one.
    NamedBezel missing(L"no_such_bezel.png");
    EXPECT_TRUE(FAILED(missing.Initialize(15, Action, &probe, false)));
}

TEST(GrandBtn, TheFocusFrameIsWhiteInsideTheRectangleWithOpenCorners) {
    Dib565 target(12, 10);
    GrandBtn button;
    button.SetRect(1, 1, 10, 8);  // right 11, bottom 9
    button.DrawFocus(target.dc(), nullptr);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            // The last pixels inside are column 10 and row 8. Rows 1 and 8 are lit from x 2 to 9
            // and columns 1 and 10 from y 2 to 7, which leaves the four corners such as (1,1)
            // black.
            const bool onEdge =
                (y == 1 || y == 8) ? (x >= 2 && x <= 9) : (x == 1 || x == 10) && y >= 2 && y <= 7;
            EXPECT_EQ(target.At(x, y), onEdge ? 0xFFFF : 0x0000) << x << "," << y;
        }
    }
    // A rectangle passed in replaces the button's own: its last column is 3, so (3,1) is lit while
    // the corner (0,0) stays open.
    RECT given = {0, 0, 4, 4};
    target.Fill(0);
    button.DrawFocus(target.dc(), &given);
    EXPECT_EQ(target.At(0, 0), 0);
    EXPECT_EQ(target.At(1, 0), 0xFFFF);
    EXPECT_EQ(target.At(3, 1), 0xFFFF);
}

TEST(ZeroBytes, ClearsExactlyTheCount) {
    unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
    // Starts one byte in and stops one short, so a write past either end would change the 1 or the
    // 6.
    ZeroBytes(bytes + 1, 4);
    EXPECT_EQ(bytes[0], 1);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(bytes[i], 0);
    EXPECT_EQ(bytes[5], 6);
}

}  // namespace
