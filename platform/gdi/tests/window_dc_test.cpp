// Window DCs draw on the frame buffer inside the window's visible part and follow the window.
#include <thread>

#include "gdi_test_support.h"
#include "handset/host/gdi.h"
#include "handset/host/screen.h"

namespace {

// The class is registered by the first call only, through the static, because a second
// registration of the same name would fail. WS_POPUP alone has no frame or caption, so client (0,
// 0) lies at screen (x, y).
HWND MakePopup(int x, int y, int w, int h) {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"GdiTestWindow";
        return RegisterClassW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowExW(0, L"GdiTestWindow", L"", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr,
                           nullptr, nullptr);
}

uint16_t ScreenAt(int x, int y) {
    hs::screen::FrameBuffer fb = hs::screen::Screen();
    return fb.pixels[y * fb.stride + x];
}

// Black is the tests' sign for a pixel nobody drew on, so each test that reads the screen begins
// with this.
void ClearScreen() {
    HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    PatBlt(screen, 0, 0, 480, 640, BLACKNESS);
    DeleteDC(screen);
}

}  // namespace

TEST(WindowDC, DrawsOnlyOnTheVisiblePartAndFollowsMoves) {
    ClearScreen();
    HWND below = MakePopup(10, 20, 40, 30);
    // `below` covers x 10 to 49 and this one 30 to 69, which leaves x 10 to 29 of `below` in
    // sight.
    HWND above = MakePopup(30, 20, 40, 30);  // covers the right half of `below`
    ASSERT_NE(below, nullptr);
    ASSERT_NE(above, nullptr);
    HDC dc = GetDC(below);
    ASSERT_NE(dc, nullptr);
    HWND owner = nullptr;
    EXPECT_TRUE(hs::gdi::WindowOfDC(dc, &owner));
    EXPECT_EQ(owner, below);
    RECT client{0, 0, 40, 30};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    uint32_t damage = hs::screen::DamageCount();
    ASSERT_TRUE(FillRect(dc, &client, red));
    EXPECT_NE(hs::screen::DamageCount(), damage);
    EXPECT_EQ(ScreenAt(10, 20), 0xF800);  // the client's (0, 0) is the window's corner
    // The last visible pixel: client (19, 29) plus the window's corner (10, 20).
    EXPECT_EQ(ScreenAt(29, 49), 0xF800);
    EXPECT_EQ(ScreenAt(30, 20), 0x0000);  // under the window above
    EXPECT_EQ(ScreenAt(9, 20), 0x0000);   // outside
    RECT box{};
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    // In client coordinates: the window above begins at 30 - 10 = 20.
    EXPECT_EQ(box.right, 20);

    // The same DC, still held, sees the window above move away.
    ASSERT_TRUE(MoveWindow(above, 200, 200, 40, 30, FALSE));
    ASSERT_TRUE(FillRect(dc, &client, red));
    // Client (35, 10), which was covered until the move.
    EXPECT_EQ(ScreenAt(45, 30), 0xF800);
    // And draws from another thread.
    std::thread other([dc] { SetPixel(dc, 0, 0, RGB(0, 0, 255)); });
    other.join();
    EXPECT_EQ(ScreenAt(10, 20), 0x001F);
    EXPECT_EQ(ReleaseDC(below, dc), 1);
    EXPECT_EQ(ReleaseDC(below, dc), 0);

    // A DC of a window that is gone draws nothing and breaks nothing.
    HDC late = GetDC(above);
    DestroyWindow(above);
    // Drawing on the dead window still reports success; only the screen shows that nothing was
    // written.
    EXPECT_TRUE(FillRect(late, &client, red));
    EXPECT_EQ(ScreenAt(200, 200), 0x0000);
    // No window is named, as it is gone; ReleaseHook goes by the DC alone.
    ReleaseDC(nullptr, late);
    DestroyWindow(below);
    DeleteObject(red);
}

TEST(WindowDC, PaintRegionAndTheWholeScreen) {
    ClearScreen();
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    RECT part{5, 5, 8, 8};
    // Right and bottom are exclusive, so pixels 5 to 7 can be drawn and (8, 8) is the first one
    // outside.
    ASSERT_TRUE(hs::gdi::SetWindowDCPaintRegion(screen, &part, 1));
    RECT all{0, 0, 480, 640};
    FillRect(screen, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(ScreenAt(5, 5), 0xFFFF);
    EXPECT_EQ(ScreenAt(8, 8), 0x0000);
    ASSERT_TRUE(hs::gdi::SetWindowDCPaintRegion(screen, nullptr, 0));
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 480);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    // The handle died with ReleaseDC, so setting a region on it has to fail.
    EXPECT_FALSE(hs::gdi::SetWindowDCPaintRegion(screen, &part, 1));
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x4440)), nullptr);
}

TEST(WindowDC, BeginPaintDrawsOnlyTheUpdateRectangle) {
    ClearScreen();
    HWND window = MakePopup(0, 100, 50, 50);
    // Clears what creating the window left to be painted. Otherwise the update region could be the
    // whole client area, and the rectangle below would limit nothing.
    ValidateRect(window, nullptr);
    RECT dirty{10, 10, 20, 20};
    InvalidateRect(window, &dirty, FALSE);
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(window, &ps);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(ps.rcPaint.left, 10);
    RECT all{0, 0, 50, 50};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EndPaint(window, &ps);
    // Client (10, 10) of a window at (0, 100). The update rectangle reaches (19, 119) on the
    // screen, and (20, 120) is already outside.
    EXPECT_EQ(ScreenAt(10, 110), 0xFFFF);
    EXPECT_EQ(ScreenAt(19, 119), 0xFFFF);
    EXPECT_EQ(ScreenAt(20, 120), 0x0000);
    EXPECT_EQ(ScreenAt(0, 100), 0x0000);
    DestroyWindow(window);
}
