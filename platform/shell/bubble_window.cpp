/*
 * Shows notification bubbles as topmost popup windows, all owned by one thread that the process
 * starts for its first bubble. ShowBubbleWindow sends the look to a hidden host window on that
 * thread, which lays the bubble out, creates its window and returns the handle. A tap on a button,
 * or PressBubbleWindow from elsewhere, deletes the bubble's registry key, posts the command to its
 * sink, destroys the window and signals the change event; CloseBubbleWindow only destroys the
 * window. The Bubble records are owned by a map under a lock, while their contents are used on the
 * bubble thread alone.
 */
#include "bubble_window.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "handset/gdi.h"
#include "handset/host/chrome.h"
#include "handset/notification_bubbles.h"
#include "handset/registry.h"
#include "windows.h"

namespace hs::shell {

namespace {

constexpr wchar_t kBubbleClass[] = L"HandsetBubble";
constexpr wchar_t kHostClass[] = L"HandsetBubbleHost";
// The pointer is good only while the sender waits, so this message must be sent and never posted.
constexpr UINT kCreateBubble = WM_APP + 0x50;  // lParam: the BubbleLook; returns the window
constexpr int kMargin = 6;
constexpr int kTitle = 22;
constexpr int kIcon = 16;
constexpr int kButtonHeight = 24;

// The rectangles are in client coordinates and are set by Layout. buttonRects[i] belongs to
// look.buttons[i], and pressed is the index of the button held down, or -1.
struct Bubble {
    BubbleLook look;
    RECT iconRect{}, titleRect{}, bodyRect{};
    std::vector<RECT> buttonRects;
    int pressed = -1;
};

// The bubbles of this process by window, kept here so that those still shown when the process ends
// go with it.
std::mutex g_bubblesLock;
// Allocated and never freed, so that no destructor takes the map away at exit while the bubble
// thread may still use it.
std::map<HWND, std::unique_ptr<Bubble>>& Bubbles() {
    static auto* bubbles = new std::map<HWND, std::unique_ptr<Bubble>>;
    return *bubbles;
}

// Places everything for a given width and returns the height needed, which depends on how many
// lines the body wraps to.
void Layout(Bubble& bubble, int width, int* height) {
    using namespace chrome;
    RECT measure{0, 0, width - 2 * Px(kMargin), 0};
    HDC dc = CreateCompatibleDC(nullptr);
    // Must be the font Paint uses for the body, with the same wrapping flags, or the measured
    // height will not fit the drawn text.
    HGDIOBJ old = SelectObject(dc, Font(13, false));
    // DT_CALCRECT draws nothing and only extends measure.bottom to the height of the wrapped text.
    DrawTextW(dc, bubble.look.body.c_str(), -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteDC(dc);
    bubble.iconRect = RECT{Px(kMargin), (Px(kTitle) - Px(kIcon)) / 2, Px(kMargin) + Px(kIcon),
                           (Px(kTitle) + Px(kIcon)) / 2};
    bubble.titleRect = RECT{bubble.iconRect.right + Px(4), 0, width - Px(kMargin), Px(kTitle)};
    const int top = Px(kTitle) + Px(kMargin);
    bubble.bodyRect = RECT{Px(kMargin), top, width - Px(kMargin), top + measure.bottom};
    const int buttonsTop = bubble.bodyRect.bottom + Px(kMargin + 2);
    // At least 1, so that a bubble without buttons does not divide by zero below.
    const int n = std::max<int>(1, int(bubble.look.buttons.size()));
    const int gap = Px(8);
    // With Px leaving sizes unchanged, a width of 468 and two buttons: the room for each is (468 -
    // 12 - 8) / 2 = 224, so the limit of 80 holds. The row starts at 468 - 6 - 160 - 8 = 294, and
    // the second button ends at 462, one margin from the edge.
    const int buttonWidth = std::min<int>(Px(80), (width - 2 * Px(kMargin) - (n - 1) * gap) / n);
    int left = width - Px(kMargin) - n * buttonWidth - (n - 1) * gap;  // to the right, as a phone's
    bubble.buttonRects.clear();
    for (size_t i = 0; i < bubble.look.buttons.size(); ++i) {
        bubble.buttonRects.push_back(
            RECT{left, buttonsTop, left + buttonWidth, buttonsTop + Px(kButtonHeight)});
        left += buttonWidth + gap;
    }
    *height =
        (bubble.look.buttons.empty() ? bubble.bodyRect.bottom : buttonsTop + Px(kButtonHeight)) + Px(kMargin);
}

void Paint(HWND hwnd, const Bubble& bubble) {
    using namespace chrome;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc) {
        RECT r;
        GetClientRect(hwnd, &r);
        Fill(hdc, r, 0x00F4ECE4);
        Frame(hdc, r, colour::kMenuBorder);
        // Inset by a pixel on three sides so that the frame just drawn stays visible.
        FillGradient(hdc, RECT{r.left + 1, r.top + 1, r.right - 1, r.top + Px(kTitle)}, colour::kBarTop,
                     colour::kBarBottom);
        if (bubble.look.icon) {
            DrawIconEx(hdc, bubble.iconRect.left, bubble.iconRect.top, bubble.look.icon, Px(kIcon), Px(kIcon),
                       0, nullptr, DI_NORMAL);
        } else {
            // Without an icon, a box whose corner radius is half its size makes a round badge for
            // the letter.
            RoundBox(hdc, bubble.iconRect, Px(kIcon) / 2, 0x00E8A040, 0x00B06810, CLR_INVALID);
            Text(hdc, bubble.iconRect, L"i", 0x00FFFFFF, Font(12, true),
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        Text(hdc, bubble.titleRect, bubble.look.title.c_str(), colour::kBarText, Font(13, true),
             DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        Text(hdc, bubble.bodyRect, bubble.look.body.c_str(), colour::kMenuText, Font(13, false),
             DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
        for (size_t i = 0; i < bubble.buttonRects.size(); ++i) {
            const bool pressed = int(i) == bubble.pressed;
            RoundBox(hdc, bubble.buttonRects[i], Px(4), pressed ? colour::kSelectTop : colour::kButtonTop,
                     pressed ? colour::kSelectBottom : colour::kButtonBottom, colour::kButtonBorder);
            Text(hdc, bubble.buttonRects[i], bubble.look.buttons[i].first.c_str(),
                 pressed ? colour::kSelectText : colour::kMenuText, Font(13, true),
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    }
    EndPaint(hwnd, &ps);
}

int ButtonAt(const Bubble& bubble, LPARAM lParam) {
    // The macros keep the sign, which matters under capture: a pointer left of or above the window
    // has negative coordinates.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    for (size_t i = 0; i < bubble.buttonRects.size(); ++i) {
        if (PtInRect(&bubble.buttonRects[i], pt)) return int(i);
    }
    return -1;
}

// The order matters. The key goes first, so that whoever wakes on the signal finds it already
// deleted. DestroyWindow runs WM_NCDESTROY before it returns, which frees bubble, so nothing may
// read it after that line.
void Press(HWND hwnd, Bubble& bubble, DWORD command) {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, bubble.look.keyPath.c_str());
    PostMessageW(bubble.look.sink, WM_COMMAND, WPARAM(command), LPARAM(bubble.look.id));
    DestroyWindow(hwnd);
    SignalBubblesChanged();
}

LRESULT CALLBACK BubbleProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* bubble = reinterpret_cast<Bubble*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages sent during CreateWindowExW arrive before the pointer is set, and late ones after
    // it is cleared.
    if (!bubble) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_PAINT:
            Paint(hwnd, *bubble);
            return 0;
        case WM_ERASEBKGND:
            // Claims the background as erased, since Paint fills the whole client area itself.
            return 1;
        case WM_LBUTTONDOWN:
            bubble->pressed = ButtonAt(*bubble, lParam);
            // With the capture, the button's release arrives here even if the pointer has left the
            // window.
            if (bubble->pressed >= 0) SetCapture(hwnd);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_LBUTTONUP: {
            const int was = bubble->pressed;
            bubble->pressed = -1;
            if (GetCapture() == hwnd) ReleaseCapture();
            InvalidateRect(hwnd, nullptr, FALSE);
            // Counts as a press only when released over the button it began on, so sliding off
            // cancels it. Press frees the bubble, hence the return straight after.
            if (was >= 0 && ButtonAt(*bubble, lParam) == was)
                Press(hwnd, *bubble, bubble->look.buttons[size_t(was)].second);
            return 0;
        }
        case kBubblePress:
            Press(hwnd, *bubble, DWORD(wParam));
            return 0;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_NCDESTROY: {
            // Cleared before the record is freed, so that any further message takes the default
            // path instead of using a dead pointer.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            std::lock_guard<std::mutex> guard(g_bubblesLock);
            Bubbles().erase(hwnd);
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Runs on the bubble thread, called from HostProc, because a window's messages go to the thread
// that created it.
HWND CreateBubble(const BubbleLook& look) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    auto bubble = std::make_unique<Bubble>();
    // A copy, since the caller's look need not outlive the call that sent it.
    bubble->look = look;
    const int width = (work.right - work.left) - 2 * chrome::Px(kMargin);
    int height = 0;
    Layout(*bubble, width, &height);
    // A long body is cut off at the height of the work area.
    height = std::min<int>(height, work.bottom - work.top);
    HWND window = CreateWindowExW(WS_EX_TOPMOST, kBubbleClass, look.title.c_str(), WS_POPUP,
                                  work.left + chrome::Px(kMargin), work.top + chrome::Px(4), width, height,
                                  nullptr, nullptr, nullptr, nullptr);
    if (!window) return nullptr;
    // Set before the window is shown, so that its first paint finds the bubble. Moving the
    // unique_ptr into the map afterwards does not move the Bubble, and the pointer stays good.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(bubble.get()));
    {
        std::lock_guard<std::mutex> guard(g_bubblesLock);
        Bubbles()[window] = std::move(bubble);
    }
    // Shown without activation, so the window the user is working in keeps the focus.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    return window;
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kCreateBubble)
        return reinterpret_cast<LRESULT>(CreateBubble(*reinterpret_cast<BubbleLook*>(lParam)));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Lives on the stack of Host, which goes on once the event is set; the thread must not touch it
// after that.
struct Ready {
    HANDLE event;
    HWND host = nullptr;
};

DWORD WINAPI BubbleThread(LPVOID parameter) {
    auto* ready = static_cast<Ready*>(parameter);
    chrome::RegisterOwnClass(kBubbleClass, BubbleProc);
    chrome::RegisterOwnClass(kHostClass, HostProc);
    // Without WS_VISIBLE and with no size, it serves only to receive kCreateBubble. The handle is
    // stored before the event is set, because Host reads it right after waking.
    ready->host = CreateWindowExW(0, kHostClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    SetEvent(ready->event);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

// The process's bubble thread, started on the first bubble and kept for the life of the process.
HWND Host() {
    // The language runs this initialiser once and makes other threads wait for it. A failure is
    // kept as well: a null host stays null for the process.
    static const HWND host = [] {
        Ready ready{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        HANDLE thread = CreateThread(nullptr, 0, BubbleThread, &ready, 0, nullptr);
        if (thread == nullptr) {
            CloseHandle(ready.event);
            return HWND(nullptr);
        }
        WaitForSingleObject(ready.event, INFINITE);
        CloseHandle(ready.event);
        // Closing the handle does not end the thread.
        CloseHandle(thread);
        return ready.host;
    }();
    return host;
}

}  // namespace

// Blocks until the bubble thread has created the window, which keeps look alive for the copy. Null
// means that the host or the window could not be made.
HWND ShowBubbleWindow(const BubbleLook& look) {
    HWND host = Host();
    if (!host) return nullptr;
    return reinterpret_cast<HWND>(SendMessageW(host, kCreateBubble, 0, reinterpret_cast<LPARAM>(&look)));
}

// Posted, so it returns before the press is carried out, and the work is done on the bubble's own
// thread.
void PressBubbleWindow(HWND window, DWORD command) {
    PostMessageW(window, kBubblePress, WPARAM(command), 0);
}

void CloseBubbleWindow(HWND window) {
    PostMessageW(window, WM_CLOSE, 0, 0);
}

void SignalBubblesChanged() {
    // Creates the named event or opens the one that exists. It resets itself, so one signal
    // releases one waiter; if no one else holds it open, closing the handle discards the signal.
    if (HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, kBubblesChangedEvent)) {
        SetEvent(changed);
        CloseHandle(changed);
    }
}

}  // namespace hs::shell
