// Turning the display: the screen's sides, the windows that span it, and the order in which
// windows hear of it.
#include <gtest/gtest.h>
#include <windows.h>

#include "../../user/tests/user_test_support.h"
#include "handset/host/screen.h"

namespace {

using user_test::Log;
using user_test::MakeWindow;

// Asks through CDS_TEST, which fills in the field and leaves the screen as it is.
DWORD Orientation() {
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_DISPLAYORIENTATION;
    EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, &dm, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
    return dm.dmDisplayOrientation;
}

// Returns the raw result so that a test can also expect a refusal.
LONG Turn(DWORD orientation) {
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_DISPLAYORIENTATION;
    dm.dmDisplayOrientation = orientation;
    return ChangeDisplaySettingsExW(nullptr, &dm, nullptr, CDS_RESET, nullptr);
}

bool Same(const RECT& a, const RECT& b) {
    return EqualRect(&a, &b) != FALSE;
}

RECT Rect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
}

// Starts from a 480x640 screen with three windows that span its width and one that does not, then
// turns it a quarter, to the same place, and back.
TEST(Rotation, SidesSwapFullScreenWindowsFollowAndEveryWindowHearsLast) {
    Log().clear();
    HWND full = MakeWindow(WS_VISIBLE, 0, 0, 480, 640);
    HWND dialog = MakeWindow(WS_VISIBLE, 0, 52, 480, 536);  // below the task bar, above the menu bar
    HWND box = MakeWindow(WS_VISIBLE, 40, 200, 400, 200);
    HWND bar = MakeWindow(WS_VISIBLE, 0, 588, 480, 52);  // a menu bar
    user_test::Drain();
    // Creating the windows logs messages too; they are dropped so that the counts below belong to
    // the rotation alone.
    Log().clear();
    EXPECT_EQ(Orientation(), DWORD(DMDO_0));

    ASSERT_EQ(Turn(DMDO_90), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(Orientation(), DWORD(DMDO_90));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
    // The work area has to swap its sides along with the screen metrics.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(work.right, 640);
    EXPECT_EQ(work.bottom, 480);
    EXPECT_TRUE(Same(Rect(full), RECT{0, 0, 640, 480}));
    EXPECT_TRUE(Same(Rect(dialog), RECT{0, 52, 640, 428}));
    // Its left edge is at 40, so it does not span the width and Rotate leaves it out.
    EXPECT_TRUE(Same(Rect(box), RECT{40, 200, 440, 400})) << "a box keeps its place";
    // Its top, 588, lies below the old middle of 320, so it keeps its height of 52 and moves to
    // 480 - 52 = 428.
    EXPECT_TRUE(Same(Rect(bar), RECT{0, 428, 640, 480})) << "a bar stays at the bottom";

    // Each window that followed got WM_SIZE before any window heard of the rotation.
    ASSERT_TRUE(user_test::PumpUntil([&] { return user_test::Received(box, WM_SETTINGCHANGE).size() == 1; }));
    // The log's size stands for "no setting change seen yet". The loop keeps the last WM_SIZE and
    // the first WM_SETTINGCHANGE, so one comparison covers every pair of them.
    size_t lastSize = 0, firstSetting = Log().size();
    for (size_t i = 0; i < Log().size(); ++i) {
        const auto& s = Log()[i];
        if (s.message == WM_SIZE) lastSize = i;
        if (s.message == WM_SETTINGCHANGE && firstSetting == Log().size()) firstSetting = i;
    }
    EXPECT_LT(lastSize, firstSetting);
    auto sizes = user_test::Received(dialog, WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    // The client size after the turn: the new width, and 428 - 52 = 376 rows.
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(640, 376));
    EXPECT_TRUE(user_test::Received(box, WM_SIZE).empty());
    for (HWND w : {full, dialog, box}) {
        auto settings = user_test::Received(w, WM_SETTINGCHANGE);
        ASSERT_EQ(settings.size(), 1u);
        EXPECT_EQ(settings[0].wParam, WPARAM(0x3002));
    }

    // Drawing on the screen now has the new shape: the far right of the top row is on screen.
    HDC screen = GetDC(nullptr);
    // Columns 630 to 639 lie beyond the old width of 480, so the fill shows only if drawing is
    // clipped to the new shape.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT corner{630, 0, 640, 4};
    FillRect(screen, &corner, red);
    ReleaseDC(nullptr, screen);
    DeleteObject(red);
    const hs::screen::FrameBuffer fb = hs::screen::Screen();
    EXPECT_EQ(fb.width, 640);
    // Index 635 is in the top row only when a row holds more than 635 pixels.
    EXPECT_EQ(hs::screen::ExpandPixel(fb.pixels[635]), 0xFF0000u);

    // Turning to where it is changes nothing; back again restores the shape.
    Log().clear();
    // Rotate succeeds early when the orientation is already current, before it lists or moves a
    // window.
    ASSERT_EQ(Turn(DMDO_90), DISP_CHANGE_SUCCESSFUL);
    EXPECT_TRUE(user_test::Received(full, WM_SIZE).empty());
    ASSERT_EQ(Turn(DMDO_0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 480);
    // The way back uses the same rule from 640x480: the gap of 52 below the dialog gives 640 - 52
    // = 588, and its top stays at 52.
    EXPECT_TRUE(Same(Rect(dialog), RECT{0, 52, 480, 588}));
    EXPECT_TRUE(Same(Rect(bar), RECT{0, 588, 480, 640}));
}

// Covers the queries first, then the requests that are refused, and last a half turn that is
// accepted.
TEST(Rotation, DisplaySettingsRefuseWhatTheDisplayCannotDo) {
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_DISPLAYQUERYORIENTATION;
    ASSERT_EQ(ChangeDisplaySettingsExW(nullptr, &dm, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
    // DMDO_0 adds no bit to the mask, so the three other orientations make up the whole answer.
    EXPECT_EQ(dm.dmDisplayOrientation, DWORD(DMDO_90 | DMDO_180 | DMDO_270));
    dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    ASSERT_EQ(ChangeDisplaySettingsExW(nullptr, &dm, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(dm.dmPelsWidth, 480u);
    EXPECT_EQ(dm.dmPelsHeight, 640u);
    EXPECT_EQ(dm.dmBitsPerPel, 16u);
    // The fields still hold the current mode from the query above; asking to set them is refused
    // all the same.
    EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, &dm, nullptr, 0, nullptr), DISP_CHANGE_BADMODE);
    // 3 equals none of the four orientations, so it is rejected before the screen is touched.
    EXPECT_EQ(Turn(3), DISP_CHANGE_BADMODE);
    EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr), DISP_CHANGE_BADPARAM);
    EXPECT_EQ(Turn(DMDO_180), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 480) << "a half turn keeps the sides";
    EXPECT_EQ(Orientation(), DWORD(DMDO_180));
}

}  // namespace
