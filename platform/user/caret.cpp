// The caret: one per thread, as on the phone. It is drawn inverted at the end of its window's
// paint, so that whatever the window paints it stays on top; moving, hiding or blinking it
// invalidates the pixels it covers (without erase), and the window's next paint shows the change.
#include "caret.h"

#include "handset/caret.h"
#include "handset/gdi.h"
#include "handset/registry.h"
#include "handset/user.h"
#include "window_table.h"

namespace hs::user {

namespace {
constexpr UINT_PTR kBlinkTimer = 0xCA7E0001;  // far from the ids programs pick
constexpr UINT kDefaultBlinkMs = 500;

struct Caret {
    HWND hwnd = nullptr;
    int x = 0, y = 0, cx = 0, cy = 0;
    int hidden = 1;   // HideCaret count; created hidden
    bool lit = true;  // the blink phase
};
thread_local Caret t_caret;

// The handset's blink time: HKCU\ControlPanel\Caret "BlinkTime", set once per process by
// SetCaretBlinkTime or read on first use.
UINT& BlinkMs() {
    static UINT ms = [] {
        DWORD value = kDefaultBlinkMs, size = sizeof value, type = 0;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"ControlPanel\\Caret", 0, 0, &key) == ERROR_SUCCESS) {
            if (RegQueryValueExW(key, L"BlinkTime", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                    ERROR_SUCCESS ||
                type != REG_DWORD) {
                value = kDefaultBlinkMs;
            }
            RegCloseKey(key);
        }
        return UINT(value);
    }();
    return ms;
}

RECT CaretRect(const Caret& c) {
    return RECT{c.x, c.y, c.x + c.cx, c.y + c.cy};
}

void Repaint(const Caret& c) {
    if (!c.hwnd) return;
    RECT r = CaretRect(c);
    InvalidateRect(c.hwnd, &r, FALSE);
}

void CALLBACK Blink(HWND hwnd, UINT, UINT_PTR, DWORD) {
    if (t_caret.hwnd != hwnd) return;
    t_caret.lit = !t_caret.lit;
    if (!t_caret.hidden) Repaint(t_caret);
}

void StartBlink() {
    t_caret.lit = true;
    if (BlinkMs() && t_caret.hwnd) SetTimer(t_caret.hwnd, kBlinkTimer, BlinkMs(), Blink);
}

bool Owns(HWND hwnd) {
    if (!t_caret.hwnd || (hwnd && hwnd != t_caret.hwnd)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}
}  // namespace

void DrawCaretOver(HWND hwnd, HDC hdc) {
    const Caret& c = t_caret;
    if (!hdc || c.hwnd != hwnd || c.hidden > 0 || !c.lit) return;
    RECT r = CaretRect(c);
    InvertRect(hdc, &r);
}

}  // namespace hs::user

using namespace hs::user;

extern "C" BOOL CreateCaret(HWND hWnd, HBITMAP, int nWidth, int nHeight) {
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    DestroyCaret();
    t_caret = Caret{};
    t_caret.hwnd = hWnd;
    t_caret.cx = nWidth > 0 ? nWidth : GetSystemMetrics(SM_CXBORDER);
    t_caret.cy = nHeight > 0 ? nHeight : GetSystemMetrics(SM_CYBORDER);
    return TRUE;
}

extern "C" BOOL DestroyCaret(void) {
    if (!t_caret.hwnd) return FALSE;
    if (IsWindow(t_caret.hwnd)) {
        KillTimer(t_caret.hwnd, kBlinkTimer);
        if (!t_caret.hidden) Repaint(t_caret);
    }
    t_caret = Caret{};
    return TRUE;
}

extern "C" BOOL ShowCaret(HWND hWnd) {
    if (!Owns(hWnd) || t_caret.hidden == 0) return FALSE;
    if (--t_caret.hidden == 0) {
        StartBlink();
        Repaint(t_caret);
    }
    return TRUE;
}

extern "C" BOOL HideCaret(HWND hWnd) {
    if (!Owns(hWnd)) return FALSE;
    if (t_caret.hidden++ == 0) {
        KillTimer(t_caret.hwnd, kBlinkTimer);
        Repaint(t_caret);
    }
    return TRUE;
}

extern "C" BOOL SetCaretPos(int X, int Y) {
    if (!Owns(nullptr)) return FALSE;
    if (X == t_caret.x && Y == t_caret.y) return TRUE;
    if (!t_caret.hidden) Repaint(t_caret);
    t_caret.x = X;
    t_caret.y = Y;
    if (!t_caret.hidden) {
        StartBlink();  // a moved caret shows at once
        Repaint(t_caret);
    }
    return TRUE;
}

extern "C" BOOL GetCaretPos(LPPOINT lpPoint) {
    if (!lpPoint) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!Owns(nullptr)) return FALSE;
    *lpPoint = POINT{t_caret.x, t_caret.y};
    return TRUE;
}

extern "C" UINT GetCaretBlinkTime(void) {
    return BlinkMs();
}

extern "C" BOOL SetCaretBlinkTime(UINT uMSeconds) {
    BlinkMs() = uMSeconds;
    if (t_caret.hwnd && !t_caret.hidden) {
        KillTimer(t_caret.hwnd, kBlinkTimer);
        StartBlink();
        Repaint(t_caret);
    }
    return TRUE;
}

extern "C" BOOL GetCursorPos(LPPOINT lpPoint) {
    if (!lpPoint) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Lock lock;
    const Section& s = State();
    *lpPoint = POINT{s.pointerX, s.pointerY};
    return TRUE;
}
