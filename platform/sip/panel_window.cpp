// The panel's window, in the panel's own program: a top-level window above everything that never
// takes the foreground, so that what it types goes to the window the user was typing in.
#include <memory>
#include <vector>

#include "handset/host/input_panel.h"
#include "handset/handles.h"
#include "handset/kernel.h"
#include "handset/sip.h"
#include "handset/user.h"
#include "keyboard.h"
#include "panel_state.h"

namespace hs::sip {

namespace {

// Runs the panel's program: one window, one global Panel with its keys, and a loop that waits for
// messages and for the end of the process that asked for the panel. Apply brings the window in
// line with the shared flag, and runs at the start, on kApplyMessage and when that process ends.
// Taps are tracked as an index into the key list and become characters in Press when the finger
// lifts. Once hidden, a timer makes the window give up its place and close, which ends the loop.
constexpr UINT_PTR kLeaveTimer = 1;
constexpr UINT kLeaveMs = 3000;  // a hidden panel's program ends this long after

struct Panel {
    HWND hwnd = nullptr;
    HANDLE owner = nullptr;           // the program that showed the panel: when it ends, the panel hides
    Layout chosen = Layout::Letters;  // what the field asks for
    bool symbols = false;             // the letters' second page
    bool shifted = false;             // the next letter is a capital
    std::vector<Key> keys;
    // Index into keys, or -1 for none; it is valid only for the current list, so Relayout resets
    // it.
    int pressed = -1;
    bool shown = false;

    // The symbols page replaces the letters alone; a digits field shows digits whatever the flag
    // says.
    Layout Current() const { return chosen == Layout::Letters && symbols ? Layout::Symbols : chosen; }

    void Place() {
        const RECT r = PanelRect();
        SetWindowPos(hwnd, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
        Relayout();
    }
    // Rebuilds the keys from the client size. Run it after a change of size, field or page, or
    // taps are matched against old rectangles.
    void Relayout() {
        RECT c{};
        GetClientRect(hwnd, &c);
        keys = LayOut(Current(), c.right, c.bottom, chosen == Layout::Digits);
        pressed = -1;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    void Refresh() {
        const Layout want = FieldLayout();
        // An unchanged layout returns early, so moving between two letter fields keeps the symbols
        // page open.
        if (want == chosen) return;
        chosen = want;
        symbols = false;
        Relayout();
    }
    // Replaces the process being watched and closes the old handle. With pid 0, or when the
    // process cannot be opened, the panel follows nobody and stays until it is told to hide.
    void Follow(DWORD pid) {
        if (owner) CloseHandle(owner);
        owner = pid ? OpenProcess(SYNCHRONIZE, FALSE, pid) : nullptr;
    }
    void Apply() {
        const bool on = PanelOn();
        if (on) {
            // Layout and place are settled before the window is shown, so it does not appear with
            // the previous field's keys.
            Refresh();
            Place();
            KillTimer(hwnd, kLeaveTimer);
        } else {
            Follow(0);
            SetTimer(hwnd, kLeaveTimer, kLeaveMs, nullptr);
        }
        // A repeated show, such as the kApplyMessage that follows the Apply in RunPanelHost, finds
        // shown already set and is not broadcast again.
        if (on != shown) {
            ShowWindow(hwnd, on ? SW_SHOWNOACTIVATE : SW_HIDE);
            shown = on;
            if (on) UpdateWindow(hwnd);
            // Every top-level window hears of it, as from the phone's own panel.
            SendNotifyMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
        }
    }
    void Press(const Key& key) {
        switch (key.kind) {
            case KeyKind::Shift:
                shifted = !shifted;
                InvalidateRect(hwnd, nullptr, FALSE);
                break;
            case KeyKind::ToSymbols:
            case KeyKind::ToLetters:
                symbols = key.kind == KeyKind::ToSymbols;
                Relayout();
                break;
            case KeyKind::Backspace:
                TypeAsPanel(L'\b');
                break;
            case KeyKind::Enter:
                TypeAsPanel(L'\r');
                break;
            default:
                if (!key.enabled) break;
                TypeAsPanel(shifted ? wchar_t(towupper(wint_t(key.character))) : key.character);
                // Shift lasts for one character: after Shift, h and i come out as H and i.
                if (shifted) {
                    shifted = false;
                    InvalidateRect(hwnd, nullptr, FALSE);
                }
                break;
        }
    }
};

Panel g_panel;

void RepaintKey(int index) {
    if (index >= 0 && size_t(index) < g_panel.keys.size())
        InvalidateRect(g_panel.hwnd, &g_panel.keys[index].rect, FALSE);
}

LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Panel& p = g_panel;
    switch (msg) {
        case kApplyMessage:
            // A newer show hands the panel over to its own caller. When the flag is off, Apply
            // drops the process itself.
            if (PanelOn()) p.Follow(DWORD(wParam));
            p.Apply();
            return 1;
        case WM_TIMER:
            // Hidden for a while: the program leaves, and the next show starts it again.
            if (wParam == kLeaveTimer && !PanelOn() && ReleasePanel(hwnd)) DestroyWindow(hwnd);
            return 0;
        case kRefreshMessage:
            // A hidden panel skips this, because Apply looks at the field again on the next show.
            if (p.shown) p.Refresh();
            return 0;
        case WM_SETTINGCHANGE:
            // The panel's own broadcast comes back here too and needs no new placing.
            if (wParam != SPI_SETSIPINFO) p.Place();  // a rotation moves and reshapes the panel
            return 0;
        case WM_SIZE:
            p.Relayout();
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            if (dc) {
                RECT c{};
                GetClientRect(hwnd, &c);
                const Key* pressed = p.pressed >= 0 ? &p.keys[size_t(p.pressed)] : nullptr;
                DrawKeyboard(dc, c.right, c.bottom, p.keys, pressed, p.shifted);
            }
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN: {
            const Key* k = KeyAt(p.keys, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            p.pressed = k ? int(k - p.keys.data()) : -1;
            RepaintKey(p.pressed);
            // Capture brings the button's release here even when the finger has left the panel.
            SetCapture(hwnd);
            return 0;
        }
        case WM_MOUSEMOVE:
            // Sliding moves the press from key to key. Reaching a point with no key sets -1, which
            // stops the tracking, so lifting the finger then types nothing.
            if (p.pressed >= 0 && (wParam & MK_LBUTTON)) {
                const Key* k = KeyAt(p.keys, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
                const int now = k ? int(k - p.keys.data()) : -1;
                if (now != p.pressed) {
                    RepaintKey(p.pressed);
                    p.pressed = now;
                    RepaintKey(now);
                }
            }
            return 0;
        case WM_LBUTTONUP: {
            ReleaseCapture();
            const int was = p.pressed;
            p.pressed = -1;
            RepaintKey(was);
            // A key types when the finger leaves it.
            if (was >= 0) {
                // Copied, because Press may call Relayout and replace the list the key lives in.
                const Key key = p.keys[size_t(was)];
                p.Press(key);
            }
            return 0;
        }
        case WM_MOUSEACTIVATE:
            return 3;  // MA_NOACTIVATE
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

int RunPanelHost() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PanelProc;
    wc.lpszClassName = kPanelClass;
    RegisterClassW(&wc);
    const RECT r = PanelRect();
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kPanelClass,
                                L"Input Panel", WS_POPUP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) return 1;
    g_panel.hwnd = hwnd;
    // The place is claimed before the event is signalled, so that StartPanel finds this window
    // when it wakes.
    if (!ClaimPanel(hwnd)) {
        DestroyWindow(hwnd);
        return 0;  // another panel serves the handset
    }
    g_panel.Relayout();
    if (HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, FALSE, kPanelReadyEvent)) {
        SetEvent(ready);
        CloseHandle(ready);
    }
    // ShowPanel has set the flag before starting the program, so the panel can show at once; the
    // process to follow arrives with the message.
    g_panel.Apply();
    for (;;) {
        const DWORD woke =
            MsgWaitForMultipleObjects(g_panel.owner ? 1 : 0, &g_panel.owner, FALSE, INFINITE, QS_ALLINPUT);
        // With no owner the wait has no handles and WAIT_OBJECT_0 means a message, hence the test
        // of owner. Apply must drop the ended process, or its signalled handle would wake the loop
        // without end.
        if (g_panel.owner && woke == WAIT_OBJECT_0) {
            // The program that wanted the panel has ended: nobody types into it now.
            SetPanelOn(false);
            g_panel.Apply();
            continue;
        }
        MSG msg;
        // The queue is emptied before the next wait, which wakes for new input and not for
        // messages already seen.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return 0;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

}  // namespace hs::sip
