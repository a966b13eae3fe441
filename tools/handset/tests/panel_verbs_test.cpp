// The tool's verbs for the display and the input panel against a window program of the handset:
// hold, type, sip, rotate.
#include <time.h>

#include <string>
#include <vector>

#include "handset/testing/handset_test.h"
#include "view_test_support.h"

namespace {

using tool_runner::Result;
using tool_runner::RunTool;
using view_test::TestWindow;

// The monotonic clock does not follow changes of the wall clock, so the difference of two readings
// is elapsed time. Both readings are cut to whole milliseconds, yet a wait of at least 250 ms
// never reads as 249.
int64_t NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

TEST(PanelVerbs, HoldPressesRestsAndLetsGo) {
    TestWindow window("hold", 40, 60, 64, 48);
    ASSERT_TRUE(window.Ready());
    const int64_t start = NowMs();
    Result r = RunTool({"hold", "50", "70", "250"});
    ASSERT_EQ(r.exit, 0) << r.err;
    // Only a lower bound: starting the tool adds an unknown time on top of the 250 ms rest.
    EXPECT_GE(NowMs() - start, 250);
    // The window's corner is at (40, 60), so the screen point (50, 70) arrives as client point
    // (10, 10).
    EXPECT_EQ(window.InputOf(2), (std::vector<std::string>{"down 10 10", "up 10 10"}));
    // In turn: too few arguments, a negative time, a row below the 640-row screen, too many
    // arguments. The rows differ in length, so the size in the failure message tells which one
    // failed.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"hold", "50"},
                                               {"hold", "50", "70", "-1"},
                                               {"hold", "50", "970"},
                                               {"hold", "5", "7", "1", "2"}}) {
        EXPECT_EQ(RunTool(bad).exit, 2) << bad.size();
    }
    EXPECT_EQ(RunTool({"hold", "300", "300", "0"}).exit, 1) << "no window there";
}

TEST(PanelVerbs, TypeSendsWhatThePanelSends) {
    // This has to run before the window exists, since the window then takes the foreground.
    EXPECT_EQ(RunTool({"type", "a"}).exit, 1) << "nobody has the foreground";
    TestWindow window("type", 40, 60, 64, 48);
    ASSERT_TRUE(window.Ready());
    Result r = RunTool({"type", "ab\n"});
    ASSERT_EQ(r.exit, 0) << r.err;
    // Letters arrive as characters only, while the newline becomes a whole Enter key press with
    // its character between down and up.
    EXPECT_EQ(window.InputOf(5),
              (std::vector<std::string>{"char 97", "char 98", "keydown 0x0D", "char 13", "keyup 0x0D"}));
    EXPECT_EQ(RunTool({"type"}).exit, 2);
    EXPECT_EQ(RunTool({"type", ""}).exit, 2);
}

TEST(PanelVerbs, SipShowsAndHidesThePanelAboveTheMenuBar) {
    TestWindow window("sip", 40, 60, 64, 48);
    ASSERT_TRUE(window.Ready());
    Result off = RunTool({"sip"});
    ASSERT_EQ(off.exit, 0) << off.err;
    EXPECT_EQ(off.out, "off 0 356 480 588 default\n");
    ASSERT_EQ(RunTool({"sip", "show"}).exit, 0);
    // Only the first word changes; the rectangle is reported alike for a shown and a hidden panel.
    EXPECT_EQ(RunTool({"sip"}).out, "on 0 356 480 588 default\n");
    const Result ps = RunTool({"ps"});
    EXPECT_NE(ps.out.find("\"SipWndClass\""), std::string::npos) << ps.out;
    ASSERT_EQ(RunTool({"sip", "hide"}).exit, 0);
    EXPECT_EQ(RunTool({"sip"}).out, "off 0 356 480 588 default\n");
    EXPECT_EQ(RunTool({"sip", "up"}).exit, 2);
    EXPECT_EQ(RunTool({"sip", "show", "now"}).exit, 2);
    RunTool({"stop"});  // the panel's program too
}

TEST(PanelVerbs, RotateTurnsTheDisplayAndPrintsItsSize) {
    struct Step {
        std::vector<std::string> args;
        const char* out;
    };
    // Each step starts from what the one before left: a bare rotate toggles, a named orientation
    // stays put when already reached. The last step returns to portrait.
    const Step steps[] = {
        {{"rotate"}, "640x480\n"},
        {{"rotate", "landscape"}, "640x480\n"},
        {{"rotate"}, "480x640\n"},
        {{"rotate", "landscape"}, "640x480\n"},
        {{"rotate", "portrait"}, "480x640\n"},
    };
    for (const Step& s : steps) {
        Result r = RunTool(s.args);
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.out, s.out) << s.args.back();
    }
    EXPECT_EQ(RunTool({"rotate", "sideways"}).exit, 2);
    EXPECT_EQ(RunTool({"rotate", "portrait", "landscape"}).exit, 2);
}

}  // namespace
