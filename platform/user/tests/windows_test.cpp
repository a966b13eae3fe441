// Windows: creation and destruction, the tree and z-order, window words, positions, metrics
// and what bad handles get.
#include <functional>

#include "handset/host/root.h"
#include "handset/host/user.h"
#include "user_test_support.h"

namespace {
using namespace user_test;

// Unlike Received, this keeps every kind of message, so a test can check the order in which
// different ones arrive.
std::vector<UINT> MessagesOf(HWND hwnd) {
    std::vector<UINT> out;
    for (const Seen& s : Log()) {
        if (s.hwnd == hwnd) out.push_back(s.message);
    }
    return out;
}

// Lists the siblings from the top of the z-order down, whichever of them is passed in. For a
// top-level window that means all top-level windows, so the exact comparisons below need a desktop
// without others.
std::vector<HWND> Order(HWND first) {
    std::vector<HWND> out;
    for (HWND h = GetWindow(first, GW_HWNDFIRST); h; h = GetWindow(h, GW_HWNDNEXT)) out.push_back(h);
    return out;
}

TEST(Windows, CreationAndDestructionSendTheirMessagesInOrder) {
    void* param = reinterpret_cast<void*>(0x5150);
    void* seenParam = nullptr;
    // Returns false for every message, so creation goes on through DefWindowProcW. The handler
    // looks into the CREATESTRUCTW while WM_CREATE is being handled.
    OnMessage() = [&](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
        if (msg == WM_CREATE) seenParam = reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams;
        return false;
    };
    // MakeWindow registers the class itself but has no argument for the creation parameter, so
    // this test registers it and calls CreateWindowExW directly.
    RegisterTestClass();
    HWND top = CreateWindowExW(0, kTestClass, L"Top", WS_POPUP | WS_VISIBLE, 0, 26, 100, 100, nullptr,
                               nullptr, nullptr, param);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(seenParam, param);
    auto sequence = MessagesOf(top);
    // Compares the first five messages only; what activation and painting add after them is left
    // open.
    std::vector<UINT> start(sequence.begin(), sequence.begin() + 5);
    EXPECT_EQ(start, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
    EXPECT_EQ(GetForegroundWindow(), top);  // shown, a top-level window is activated
    HWND child = MakeWindow(WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, 1);
    HWND grandchild = MakeWindow(WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, child, 2);
    Log().clear();
    EXPECT_TRUE(DestroyWindow(top));
    std::vector<HWND> destroyed, finished;
    for (const Seen& s : Log()) {
        if (s.message == WM_DESTROY) destroyed.push_back(s.hwnd);
        if (s.message == WM_NCDESTROY) finished.push_back(s.hwnd);
    }
    // WM_DESTROY goes down the tree, parent before child, and WM_NCDESTROY comes back up. A parent
    // can therefore still reach its children in WM_DESTROY, and is the last to finish.
    EXPECT_EQ(destroyed, (std::vector<HWND>{top, child, grandchild}));
    EXPECT_EQ(finished, (std::vector<HWND>{grandchild, child, top}));
    for (HWND h : {top, child, grandchild}) EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(GetForegroundWindow(), nullptr);

    // WM_CREATE answering -1 makes creation fail; the window was destroyed on the way.
    OnMessage() = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT* result) {
        if (msg != WM_CREATE) return false;
        *result = -1;
        return true;
    };
    Log().clear();
    EXPECT_EQ(MakeWindow(WS_POPUP, 0, 0, 10, 10), nullptr);
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().back().message, UINT(WM_NCDESTROY));

    EXPECT_EQ(
        CreateWindowExW(0, L"NoSuchClass", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
    // A child style without a parent is refused with an error of its own, distinct from that of an
    // unknown class.
    EXPECT_EQ(MakeWindow(WS_CHILD, 0, 0, 1, 1), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TLW_WITH_WSCHILD));
    WNDCLASSW again{};
    again.lpfnWndProc = RecordingProc;
    // Differs from kTestClass only in case. Class names are compared without regard to case, so
    // this counts as a second registration.
    again.lpszClassName = L"usertestwindow";
    EXPECT_EQ(RegisterClassW(&again), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
}

TEST(Windows, TheTreeAnswersGetWindowGetParentAndControlIds) {
    HWND parent = MakeWindow(WS_POPUP, 0, 0, 100, 100);
    HWND c1 = MakeWindow(WS_CHILD, 0, 0, 10, 10, parent, 101);
    HWND c2 = MakeWindow(WS_CHILD, 0, 0, 10, 10, parent, 102);
    HWND c3 = MakeWindow(WS_CHILD, 0, 0, 10, 10, parent, 103);
    // Children keep their creation order from the top.
    EXPECT_EQ(GetWindow(parent, GW_CHILD), c1);
    EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
    EXPECT_EQ(GetWindow(c2, GW_HWNDPREV), c1);
    EXPECT_EQ(GetWindow(c1, GW_HWNDLAST), c3);
    EXPECT_EQ(GetWindow(c3, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetDlgItem(parent, 102), c2);
    EXPECT_EQ(GetDlgCtrlID(c3), 103);
    EXPECT_EQ(GetDlgItem(parent, 999), nullptr);
    EXPECT_EQ(GetParent(c1), parent);
    EXPECT_TRUE(IsChild(parent, c1));
    EXPECT_FALSE(IsChild(c1, parent));

    // SetParent returns the previous parent, so success here is the old handle and not just
    // something nonzero.
    EXPECT_EQ(SetParent(c3, c1), parent);
    EXPECT_EQ(GetParent(c3), c1);
    EXPECT_TRUE(IsChild(parent, c3));
    // c3 is now below c1, so this move would close a loop. It is refused and c1 keeps its parent,
    // as the next line checks.
    EXPECT_EQ(SetParent(c1, c3), nullptr);  // it would become its own ancestor
    EXPECT_EQ(GetParent(c1), parent);
    std::vector<HWND> below;
    // The vector travels through the LPARAM because a callback without captures is needed here.
    // Returning TRUE keeps the enumeration going.
    EnumChildWindows(
        parent,
        [](HWND h, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&below));
    // Depth first: c1, then c3, which was moved below it, and only then c1's sibling c2.
    EXPECT_EQ(below, (std::vector<HWND>{c1, c3, c2}));
}

TEST(Windows, ForegroundWithTheLowBitSetBringsTheOwnedPopUpsAlong) {
    HWND owner = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND popup = MakeWindow(WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, owner);
    HWND cover = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 240, 320);
    Drain();
    EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
    EXPECT_EQ(GetParent(popup), owner);
    // Each new top-level window is placed on top, so the order is the reverse of creation.
    EXPECT_EQ(Order(owner), (std::vector<HWND>{cover, popup, owner}));

    ASSERT_TRUE(SetForegroundWindow(owner));
    // With the plain handle only the owner rises, and its pop-up stays behind under the cover.
    EXPECT_EQ(Order(owner), (std::vector<HWND>{owner, cover, popup}));
    EXPECT_EQ(GetForegroundWindow(), owner);
    ASSERT_TRUE(SetForegroundWindow(cover));
    // Window handles have their low bit clear, so the bit can carry a request to the call. The
    // pop-up then ends up directly above its owner, and the foreground window is still the owner
    // itself.
    ASSERT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(owner) | 1)));
    EXPECT_EQ(Order(owner), (std::vector<HWND>{popup, owner, cover}));
    EXPECT_EQ(GetForegroundWindow(), owner);
    // Lets this thread handle its queued messages before its active window is asked for.
    Drain();
    EXPECT_EQ(GetActiveWindow(), owner);

    // A disabled owner (a modal pop-up is up) hands the activation to its pop-up.
    EnableWindow(owner, FALSE);
    // Moves the foreground away first, so the pop-up can only get it from the next call.
    SetForegroundWindow(cover);
    SetForegroundWindow(owner);
    EXPECT_EQ(GetForegroundWindow(), popup);

    // Topmost windows stay above the others.
    SetWindowPos(cover, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(owner) | 1));
    EXPECT_EQ(Order(owner).front(), cover);
    // The low bit is a flag, so this stands for the handle 0x12340, which belongs to no window.
    EXPECT_FALSE(SetForegroundWindow(reinterpret_cast<HWND>(0x12341)));
}

LRESULT CALLBACK Subclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
WNDPROC g_base;
// Answers one message itself and passes the rest to the procedure it replaced, through
// CallWindowProcW, so recording and default handling still work.
LRESULT CALLBACK Subclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER + 7) return 70;
    return CallWindowProcW(g_base, hwnd, msg, wParam, lParam);
}

TEST(Windows, WindowWordsKeepPointersAndSubclassing) {
    HWND a = MakeWindow(WS_POPUP, 0, 0, 10, 10);
    int object = 0;
    // The return value is the previous content, 0 in a new window. Since 0 could also mean
    // failure, the next line checks the error code.
    EXPECT_EQ(SetWindowLongW(a, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&object)), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(GetWindowLongW(a, GWL_USERDATA), reinterpret_cast<LONG_PTR>(&object));
    EXPECT_NE(GetWindowLongW(a, GWL_STYLE) & WS_POPUP, 0);

    // Extra bytes: 8 where they fit, 4 at the end, nothing past it.
    EXPECT_EQ(SetWindowLongW(a, 0, LONG_PTR(0x1122334455667788)), 0);
    EXPECT_EQ(GetWindowLongW(a, 0), LONG_PTR(0x1122334455667788));
    // The class asks for 16 extra bytes, so offset 12 has room for just four, bytes 12 to 15.
    // Offset 16 is already outside.
    SetWindowLongW(a, 12, 0x55667788);
    EXPECT_EQ(GetWindowLongW(a, 12), 0x55667788);
    EXPECT_EQ(SetWindowLongW(a, 16, 1), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
    EXPECT_EQ(GetWindowLongW(a, -99), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));

    g_base = reinterpret_cast<WNDPROC>(SetWindowLongW(a, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass)));
    EXPECT_EQ(g_base, RecordingProc);
    EXPECT_EQ(SendMessageW(a, WM_USER + 7, 0, 0), 70);
    SetWindowTextW(a, L"through the base");
    // The text has 16 characters. It was set and measured through Subclass, so both messages must
    // have reached the default procedure.
    EXPECT_EQ(SendMessageW(a, WM_GETTEXTLENGTH, 0, 0), 16);

    // Texts longer than the shared copy stay whole for their own process.
    std::wstring longText(1000, L'x');
    SetWindowTextW(a, longText.c_str());
    EXPECT_EQ(GetWindowTextLengthW(a), 1000);
    // One more than the text, for the terminator, which the returned length does not count.
    std::wstring back(1001, L'\0');
    EXPECT_EQ(GetWindowTextW(a, back.data(), 1001), 1000);
    EXPECT_EQ(back.substr(0, 1000), longText);
}

TEST(Windows, PositionsAndCoordinates) {
    HWND parent = MakeWindow(WS_POPUP | WS_VISIBLE, 10, 60, 200, 200);
    HWND child = MakeWindow(WS_CHILD | WS_VISIBLE, 5, 6, 50, 40, parent, 1);
    RECT r;
    ASSERT_TRUE(GetWindowRect(child, &r));
    // The child's 5, 6 is relative to the parent at 10, 60, so it starts at 15, 66 on the screen.
    // Adding its size of 50 by 40 gives 65, 106.
    RECT expected{15, 66, 65, 106};
    EXPECT_TRUE(EqualRect(&r, &expected));
    GetClientRect(child, &r);
    RECT client{0, 0, 50, 40};
    EXPECT_TRUE(EqualRect(&r, &client));
    POINT p{1, 2};
    ClientToScreen(child, &p);
    // The child's screen origin 15, 66 plus the point 1, 2. Taking off the parent's 10, 60
    // afterwards gives 6, 8.
    EXPECT_EQ(p.x, 16);
    EXPECT_EQ(p.y, 68);
    ScreenToClient(parent, &p);
    EXPECT_EQ(p.x, 6);
    EXPECT_EQ(p.y, 8);
    POINT q{0, 0};
    MapWindowPoints(child, parent, &q, 1);
    EXPECT_EQ(q.x, 5);
    EXPECT_EQ(q.y, 6);

    Log().clear();
    // Changes position and size in one call, which must send one WM_SIZE and one WM_MOVE. The move
    // carries 20, 30, relative to the parent and not to the screen.
    ASSERT_TRUE(SetWindowPos(child, nullptr, 20, 30, 60, 70, SWP_NOZORDER));
    auto sizes = Received(child, WM_SIZE);
    auto moves = Received(child, WM_MOVE);
    ASSERT_EQ(sizes.size(), 1u);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(60, 70));
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(20, 30));
    EXPECT_EQ(Received(child, WM_WINDOWPOSCHANGED).size(), 1u);
    MoveWindow(parent, 0, 60, 240, 260, TRUE);
    EXPECT_EQ(Received(parent, WM_SIZE).back().lParam, MAKELPARAM(240, 260));

    // After both moves the child covers 20, 90 to 80, 160 on the screen, so 25, 95 is inside it
    // and 5, 65 meets the parent alone.
    EXPECT_EQ(WindowFromPoint(POINT{25, 95}), child);
    EXPECT_EQ(WindowFromPoint(POINT{5, 65}), parent);
    // ChildWindowFromPoint takes the parent's client coordinates, where the child starts at 20,
    // 30. A point in no child gives the parent, and one outside the parent gives null.
    EXPECT_EQ(ChildWindowFromPoint(parent, POINT{25, 35}), child);
    EXPECT_EQ(ChildWindowFromPoint(parent, POINT{1, 1}), parent);
    EXPECT_EQ(ChildWindowFromPoint(parent, POINT{-1, 1}), nullptr);

    // What the drawing module sees: the client area less what covers it.
    hs::user::ClientGeometry geometry;
    ASSERT_TRUE(hs::user::GetClientGeometry(parent, &geometry));
    RECT onScreen{0, 60, 240, 320};
    EXPECT_TRUE(EqualRect(&geometry.clientOnScreen, &onScreen));
    // One rectangle, although a visible child lies inside it: the child is not cut out of its
    // parent's area.
    ASSERT_EQ(geometry.visible.size(), 1u);
    // Kept for comparison: the number has to change once another window covers part of this one,
    // even though the window itself did not move.
    const uint64_t generation = geometry.generation;
    HWND cover = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 60, 240, 100);
    ASSERT_TRUE(hs::user::GetClientGeometry(parent, &geometry));
    EXPECT_NE(geometry.generation, generation);
    ASSERT_EQ(geometry.visible.size(), 1u);
    // The cover takes the rows from 60 to 160 over the full width, leaving 160 to 320. The child
    // ends at 160, so none of it shows.
    RECT rest{0, 160, 240, 320};
    EXPECT_TRUE(EqualRect(&geometry.visible[0], &rest));
    ASSERT_TRUE(hs::user::GetClientGeometry(child, &geometry));
    EXPECT_TRUE(geometry.visible.empty());  // wholly under the cover
    // Hidden first, so that the empty area found for the child below comes from its hidden parent
    // and not from the cover.
    ShowWindow(cover, SW_HIDE);
    // ShowWindow returns whether the window was visible before, hence TRUE when hiding here and
    // FALSE when showing below. The child keeps its own visible style throughout and reappears
    // with its parent.
    EXPECT_TRUE(ShowWindow(parent, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(child));
    ASSERT_TRUE(hs::user::GetClientGeometry(child, &geometry));
    EXPECT_TRUE(geometry.visible.empty());
    EXPECT_FALSE(ShowWindow(parent, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(child));
}

TEST(Windows, MetricsFollowTheHandsetsScreen) {
    const hs::HandsetSize size = hs::ScreenSize();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), size.width);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), size.height);
    RECT work;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    // The shorter side decides, so turning the screen does not change the bar: 240 by 320 gives
    // 26, 480 by 640 gives 52.
    const int taskBar = (size.width < size.height ? size.width : size.height) >= 480 ? 52 : 26;
    RECT expected{0, taskBar, size.width, size.height};
    EXPECT_TRUE(EqualRect(&work, &expected));
    wchar_t type[50];
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof type, type, 0));
    EXPECT_STREQ(type, L"PocketPC");
    // Four bytes cannot hold the name and its terminator, so the call must fail instead of cutting
    // the text short.
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETPLATFORMTYPE, 4, type, 0));

    // CW_USEDEFAULT for position and width makes the window fill the work area, below the task
    // bar.
    HWND full = MakeWindow(WS_POPUP, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0);
    RECT r;
    GetWindowRect(full, &r);
    EXPECT_TRUE(EqualRect(&r, &work));
}

TEST(Windows, ScrollBarsKeepTheirValuesWithinTheRange) {
    HWND plain = MakeWindow(WS_POPUP, 0, 0, 100, 100);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    EXPECT_FALSE(GetScrollInfo(plain, SB_VERT, &info)) << "no scroll bar";
    EXPECT_EQ(SetScrollInfo(plain, SB_VERT, &info, TRUE), 0);

    HWND scrolled = MakeWindow(WS_POPUP | WS_VSCROLL, 0, 0, 100, 100);
    // Range 0 to 300, page 100, position 250. The highest position that still shows a full page is
    // 300 - 100 + 1 = 201, so 250 is pulled back to it.
    const SCROLLINFO set{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 300, 100, 250, 0};
    EXPECT_EQ(SetScrollInfo(scrolled, SB_VERT, &set, TRUE), 201) << "the last page starts at 201";
    // SetScrollPos returns the old position, 201. The new one, -5, is raised to the minimum, 0, as
    // the next line reads back.
    EXPECT_EQ(SetScrollPos(scrolled, SB_VERT, -5, TRUE), 201);
    EXPECT_EQ(GetScrollPos(scrolled, SB_VERT), 0);
    ASSERT_TRUE(GetScrollInfo(scrolled, SB_VERT, &info));
    EXPECT_EQ(info.nMax, 300);
    EXPECT_EQ(info.nPage, 100u);
    EXPECT_FALSE(GetScrollInfo(scrolled, SB_HORZ, &info));
    // cbSize tells which layout the caller has. A size that fits none is refused, even though the
    // window has the bar.
    SCROLLINFO wrongSize{3, SIF_ALL, 0, 0, 0, 0, 0};
    EXPECT_FALSE(GetScrollInfo(scrolled, SB_VERT, &wrongSize));
    RECT update{};
    // Moves the content up by 20, which uncovers a strip along the bottom edge. The update
    // rectangle therefore ends at the client height of 100.
    EXPECT_EQ(ScrollWindowEx(scrolled, 0, -20, nullptr, nullptr, nullptr, &update, SW_INVALIDATE | SW_ERASE),
              SIMPLEREGION);
    EXPECT_EQ(update.bottom, 100);
    DestroyWindow(scrolled);
    EXPECT_FALSE(GetScrollInfo(scrolled, SB_VERT, &info));
}

// The type is read from the registry when asked for: a value written here shows in the very next
// call.
TEST(Windows, ThePlatformTypeIsThePhones) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Handset", 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t smartphone[] = L"SmartPhone";
    // The size is in bytes and includes the terminator, as REG_SZ data requires.
    RegSetValueExW(key, L"PlatformType", 0, REG_SZ, reinterpret_cast<const BYTE*>(smartphone), sizeof smartphone);
    RegCloseKey(key);
    wchar_t type[50];
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof type, type, 0));
    EXPECT_STREQ(type, L"SmartPhone");
}

TEST(Windows, BadHandlesGetTheirErrorAndBreakNothing) {
    HWND gone = MakeWindow(WS_POPUP, 0, 0, 10, 10);
    DestroyWindow(gone);
    // Created right after the other was destroyed, when reusing its handle would be most likely.
    // It is also the bystander that the bad calls must leave alone.
    HWND next = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    EXPECT_NE(next, gone);  // handles are not reused soon
    // The low bit must stay free, since SetForegroundWindow reads it as a flag.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(next) & 1, 0u);
    RECT r;
    POINT p{};
    PAINTSTRUCT ps;
    wchar_t text[8];
    DWORD pid;
    // Three kinds of bad handle: one that was valid until just now, one that was never given out,
    // and one with all its high bits set.
    for (HWND bad : {gone, reinterpret_cast<HWND>(0x12340), reinterpret_cast<HWND>(~uintptr_t(0) << 4)}) {
        // Each entry turns its call's result into a bool where true means success, so functions
        // returning handles, counts or flags can share one loop.
        std::vector<std::pair<const char*, std::function<bool()>>> calls = {
            {"DestroyWindow", [&] { return DestroyWindow(bad) != 0; }},
            {"ShowWindow", [&] { return ShowWindow(bad, SW_SHOW) != 0; }},
            {"SetWindowPos", [&] { return SetWindowPos(bad, nullptr, 0, 0, 1, 1, 0) != 0; }},
            {"MoveWindow", [&] { return MoveWindow(bad, 0, 0, 1, 1, TRUE) != 0; }},
            {"GetWindowRect", [&] { return GetWindowRect(bad, &r) != 0; }},
            {"GetClientRect", [&] { return GetClientRect(bad, &r) != 0; }},
            {"ClientToScreen", [&] { return ClientToScreen(bad, &p) != 0; }},
            {"SetWindowText", [&] { return SetWindowTextW(bad, L"x") != 0; }},
            {"GetWindowText", [&] { return GetWindowTextW(bad, text, 8) != 0; }},
            {"GetClassName", [&] { return GetClassNameW(bad, text, 8) != 0; }},
            {"PostMessage", [&] { return PostMessageW(bad, WM_USER, 0, 0) != 0; }},
            {"SendMessage", [&] { return SendMessageW(bad, WM_GETTEXTLENGTH, 0, 0) != 0; }},
            {"InvalidateRect", [&] { return InvalidateRect(bad, nullptr, TRUE) != 0; }},
            {"UpdateWindow", [&] { return UpdateWindow(bad) != 0; }},
            {"BeginPaint", [&] { return BeginPaint(bad, &ps) != nullptr || ps.rcPaint.right != 0; }},
            {"SetFocus", [&] { return SetFocus(bad) != nullptr; }},
            {"SetCapture", [&] { return SetCapture(bad) != nullptr; }},
            {"SetForegroundWindow", [&] { return SetForegroundWindow(bad) != 0; }},
            {"GetParent", [&] { return GetParent(bad) != nullptr; }},
            {"GetWindow", [&] { return GetWindow(bad, GW_CHILD) != nullptr; }},
            {"GetWindowLong", [&] { return GetWindowLongW(bad, GWL_STYLE) != 0; }},
            {"SetWindowLong", [&] { return SetWindowLongW(bad, GWL_USERDATA, 1) != 0; }},
            {"SetTimer", [&] { return SetTimer(bad, 1, 10, nullptr) != 0; }},
            {"EnableWindow", [&] { return EnableWindow(bad, FALSE) != 0; }},
            {"GetWindowThreadProcessId", [&] { return GetWindowThreadProcessId(bad, &pid) != 0; }},
            {"GetDlgCtrlID", [&] { return GetDlgCtrlID(bad) != 0; }},
        };
        for (auto& [name, call] : calls) {
            // Cleared before each call, so an error left by the previous one cannot pass for this
            // one's.
            SetLastError(0);
            EXPECT_FALSE(call()) << name;
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE)) << name;
        }
        EXPECT_FALSE(IsWindow(bad));
        EXPECT_FALSE(IsWindowVisible(bad));
    }
    // Several of the calls would hide, move, disable or destroy a window. That this one is still
    // visible and in the foreground shows that no bad handle was resolved to it.
    EXPECT_TRUE(IsWindow(next));
    EXPECT_TRUE(IsWindowVisible(next));
    EXPECT_EQ(GetForegroundWindow(), next);
}

}  // namespace
