// Message boxes, the desktop that shows where a window leaves, and the hold gesture.
#include <thread>

#include "handset/host/screen.h"
#include "handset/host/user.h"
#include "user_test_support.h"

namespace {
using namespace user_test;

void Key(UINT vk) {
    hs::user::InjectKey(vk, true);
    hs::user::InjectKey(vk, false);
}

// Runs `act` once the box of this thread is up: from a timer of this thread, which the box's
// loop dispatches.
std::function<void(HWND)> g_act;
void CALLBACK WhenBoxUp(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (HWND box = FindWindowW(MESSAGEBOX_CLASS, nullptr)) g_act(box);
}
int Box(HWND owner, UINT type, std::function<void(HWND)> act) {
    g_act = std::move(act);
    SetTimer(nullptr, 0, 10, WhenBoxUp);
    return MessageBoxW(owner, L"Delete the selected message?", L"Messages", type);
}

void TapButton(HWND box, int index, int count) {
    RECT r;
    GetWindowRect(box, &r);
    // The buttons share the bottom row of the box.
    const int margin = 12 * GetSystemMetrics(SM_CXSCREEN) / 240;
    const int width = (r.right - r.left - 2 * margin) / count;
    const int x = r.left + margin + index * width + width / 2;
    const int y = r.bottom - margin - 4;
    hs::user::InjectPointer(hs::user::PointerAction::Down, x, y);
    hs::user::InjectPointer(hs::user::PointerAction::Up, x, y);
}

TEST(MessageBoxes, ButtonsAnswerByTapKeysAndClose) {
    HWND owner = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 26, 240, 294);
    Drain();
    bool ownerDisabled = false;
    struct Case {
        UINT type;
        std::function<void(HWND)> act;
        int expected;
    };
    const Case cases[] = {
        {MB_YESNO, [](HWND box) { TapButton(box, 1, 2); }, IDNO},
        {MB_YESNO, [](HWND box) { TapButton(box, 0, 2); }, IDYES},
        {MB_OKCANCEL, [](HWND) { Key(VK_RETURN); }, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, [](HWND) { Key(VK_RETURN); }, IDCANCEL},
        {MB_YESNOCANCEL, [](HWND) { Key(VK_RIGHT), Key(VK_RETURN); }, IDNO},
        {MB_YESNO, [](HWND) { Key(VK_ESCAPE); }, IDNO},
        {MB_OK, [](HWND box) { PostMessageW(box, WM_CLOSE, 0, 0); }, IDOK},
        {MB_RETRYCANCEL, [](HWND box) { PostMessageW(box, WM_CLOSE, 0, 0); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Box(owner, c.type,
                      [&](HWND box) {
                          ownerDisabled = !IsWindowEnabled(owner);
                          wchar_t title[32];
                          GetWindowTextW(box, title, 32);
                          EXPECT_STREQ(title, L"Messages");
                          c.act(box);
                      }),
                  c.expected);
        EXPECT_TRUE(ownerDisabled);
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(FindWindowW(MESSAGEBOX_CLASS, nullptr), nullptr);
    }
}

TEST(MessageBoxes, ABoxOnAThreadOfItsOwnIsClosedFromAnother) {
    int result = 0;
    std::thread box([&] { result = MessageBoxW(nullptr, L"Syncing", L"Busy box", MB_OKCANCEL); });
    HWND found = nullptr;
    // The box's window appears when its thread has made it: watched through the window table.
    ASSERT_TRUE(PumpUntil([&] { return (found = FindWindowW(nullptr, L"Busy box")) != nullptr; }));
    PostMessageW(found, WM_CLOSE, 0, 0);
    box.join();
    EXPECT_EQ(result, IDCANCEL);
}

TEST(Desktop, WhatAWindowLeavesIsRepaintedAsDesktop) {
    HWND below = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 100, 100, 100);
    HWND gone = MakeWindow(WS_POPUP | WS_VISIBLE, 50, 50, 100, 100);
    Drain();
    // Both draw white where they show.
    for (HWND h : {below, gone}) {
        HDC dc = GetDC(h);
        RECT r{0, 0, 100, 100};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ReleaseDC(h, dc);
    }
    auto at = [](int x, int y) {
        hs::screen::FrameBuffer fb = hs::screen::Screen();
        return fb.pixels[y * fb.stride + x];
    };
    ASSERT_EQ(at(120, 60), 0xFFFF);
    DestroyWindow(gone);
    EXPECT_EQ(at(120, 60), 0x0000);  // nothing below: the desktop
    EXPECT_EQ(at(149, 99), 0x0000);
    // The part over the other window is the other window's to paint again.
    RECT update;
    ASSERT_TRUE(GetUpdateRect(below, &update, FALSE));
    const RECT expected{50, 0, 100, 50};
    EXPECT_TRUE(EqualRect(&update, &expected));
    EXPECT_EQ(at(60, 120), 0xFFFF);
}

TEST(Gestures, APenThatRestsSendsHoldAndOneLiftedFirstDoesNot) {
    HWND window = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 26, 200, 200);
    Drain();
    hs::user::InjectPointer(hs::user::PointerAction::Down, 40, 60);
    ASSERT_TRUE(PumpUntil([&] { return !Received(window, WM_GESTURE).empty(); }));
    auto hold = Received(window, WM_GESTURE);
    EXPECT_EQ(hold[0].wParam, 9u);
    EXPECT_EQ(hold[0].lParam, MAKELPARAM(40, 60));
    hs::user::InjectPointer(hs::user::PointerAction::Up, 40, 60);

    // A press lifted before the hold time, then one that rests elsewhere: only the second holds.
    Log().clear();
    hs::user::InjectPointer(hs::user::PointerAction::Down, 40, 60);
    hs::user::InjectPointer(hs::user::PointerAction::Move, 120, 60);
    Drain();
    hs::user::InjectPointer(hs::user::PointerAction::Up, 120, 60);
    hs::user::InjectPointer(hs::user::PointerAction::Down, 150, 176);
    ASSERT_TRUE(PumpUntil([&] { return !Received(window, WM_GESTURE).empty(); }));
    hold = Received(window, WM_GESTURE);
    ASSERT_EQ(hold.size(), 1u);
    EXPECT_EQ(hold[0].lParam, MAKELPARAM(150, 176));
    hs::user::InjectPointer(hs::user::PointerAction::Up, 150, 176);
}

}  // namespace
