/*
 * Exercises a STATIC control under a real parent window: its text, the background brush the parent
 * answers with, and the click it reports. The painted result is read back from the screen's
 * pixels.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "../../user/tests/user_test_support.h"
#include "handset/host/screen.h"

namespace {

TEST(StaticWindow, TextColoursAndClicks) {
    user_test::Log().clear();
    HWND parent = user_test::MakeWindow(WS_VISIBLE, 0, 0, 480, 640);
    SetForegroundWindow(parent);
    const std::wstring longText(700, L'x');  // longer than the shared copy of a title
    HWND label =
        CreateWindowExW(0, L"STATIC", longText.c_str(), WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_CENTER, 0, 0,
                        200, 40, parent, reinterpret_cast<HMENU>(intptr_t(12)), nullptr, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(GetWindowTextLengthW(label), 700);
    SetWindowTextW(label, L"Name");
    wchar_t buffer[16];
    EXPECT_EQ(GetWindowTextW(label, buffer, 16), 4);
    EXPECT_STREQ(buffer, L"Name");
    // The parent's colour answer paints the background.
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    // Only the colour request is answered here; false leaves other messages to their usual
    // handling. The hook must be in place before the repaint below, which is when the label asks
    // for its brush.
    user_test::OnMessage() = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT* result) {
        if (msg != WM_CTLCOLORSTATIC) return false;
        *result = LRESULT(green);
        return true;
    };
    InvalidateRect(label, nullptr, TRUE);
    UpdateWindow(label);
    const hs::screen::FrameBuffer screen = hs::screen::Screen();
    RECT r{};
    GetWindowRect(label, &r);
    EXPECT_EQ(hs::screen::ExpandPixel(screen.pixels[(r.top + 1) * screen.stride + r.left + 1]), 0x00FF00u);
    // The hook refers to this test's local brush, so it must not outlive the test.
    user_test::OnMessage() = nullptr;
    // With SS_NOTIFY a tap is a click.
    SendMessageW(label, WM_LBUTTONUP, 0, 0);
    auto commands = user_test::Received(parent, WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, MAKEWPARAM(12, STN_CLICKED));
    EXPECT_EQ(HWND(commands[0].lParam), label);
    // The label goes with its parent, so no window is left to paint with the brush when it is
    // deleted.
    DestroyWindow(parent);
    DeleteObject(green);
}

}  // namespace
