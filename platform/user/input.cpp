// Input from the touch screen and the phone's keys, and the key state the system can ask for.
// Pointer input goes to the capture window, else to the window under the point; keys go to the
// focus window of the foreground window's thread (the foreground window when the focus is
// elsewhere). Both are posted to the receiving thread's queue from whichever process injects.
#include "handset/host/action_key.h"
#include "handset/host/user.h"
#include "handset/user.h"
#include "key_target.h"
#include "metrics.h"
#include "processes.h"
#include "queue.h"
#include "window_table.h"

namespace hs::user {

namespace {
constexpr DWORD kDoubleClickMs = 500;
constexpr uint8_t kKeyDown = 1, kKeyToggled = 2;
}  // namespace

WindowRecord* KeyTarget() {
    Section& s = State();
    WindowRecord* fg = Win(s.foreground);
    if (!fg) return nullptr;
    if (QueueAlive(fg->queue)) {
        if (WindowRecord* focus = Win(Queue(fg->queue).focus);
            focus && focus->queue == fg->queue && IsSelfOrDescendant(focus->hwnd, fg->hwnd)) {
            return focus;
        }
    }
    return fg;
}

namespace {
bool PostKey(UINT message, WPARAM wParam, LPARAM lParam) {
    Lock lock;
    WindowRecord* target = KeyTarget();
    if (!target) return false;
    return Enqueue(lock, target->queue, MakeMessage(target->hwnd, message, wParam, lParam, kInput), false);
}

// The character a key gives, as TranslateMessage makes it; 0 for keys without one.
wchar_t CharOf(UINT vk, bool shift) {
    if (vk >= 'A' && vk <= 'Z') return wchar_t(shift ? vk : vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9') return wchar_t(vk);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return wchar_t('0' + (vk - VK_NUMPAD0));
    switch (vk) {
        case VK_SPACE:
            return L' ';
        case VK_RETURN:
            return L'\r';
        case VK_BACK:
            return L'\b';
        case VK_TAB:
            return L'\t';
        case VK_ESCAPE:
            return 0x1B;
        case VK_MULTIPLY:
        case VK_TSTAR:
            return L'*';
        case VK_TPOUND:
            return L'#';
        case VK_ADD:
            return L'+';
        case VK_SUBTRACT:
        case VK_OEM_MINUS:
            return shift ? L'_' : L'-';
        case VK_DECIMAL:
        case VK_OEM_PERIOD:
            return shift ? L'>' : L'.';
        case VK_DIVIDE:
            return L'/';
        case VK_OEM_PLUS:
            return shift ? L'+' : L'=';
        case VK_OEM_COMMA:
            return shift ? L'<' : L',';
        default:
            return 0;
    }
}
}  // namespace

bool InjectPointer(PointerAction action, int x, int y) {
    ReapDeadProcesses();
    Lock lock;
    Section& s = State();
    s.pointerX = x;
    s.pointerY = y;
    if (action == PointerAction::Down) {
        s.pointerDown = 1;
        s.keys[VK_LBUTTON] |= kKeyDown;
    } else if (action == PointerAction::Up) {
        s.pointerDown = 0;
        s.keys[VK_LBUTTON] &= ~kKeyDown;
    }
    WindowRecord* target = Win(s.capture);
    if (!target) target = Win(WindowAt(x, y, true));
    if (!target) return false;
    const POINT origin = ClientOrigin(*target);
    const LPARAM where = MAKELPARAM(WORD(x - origin.x), WORD(y - origin.y));
    UINT message = WM_MOUSEMOVE;
    WPARAM buttons = s.pointerDown ? MK_LBUTTON : 0;
    if (action == PointerAction::Down) {
        message = WM_LBUTTONDOWN;
        const int slop = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
        const DWORD now = TickNow();
        if ((target->classStyle & CS_DBLCLKS) && s.lastDownHwnd == target->hwnd &&
            now - s.lastDownTime <= kDoubleClickMs && x - s.lastDownX <= slop && s.lastDownX - x <= slop &&
            y - s.lastDownY <= slop && s.lastDownY - y <= slop) {
            message = WM_LBUTTONDBLCLK;
            s.lastDownHwnd = 0;
        } else {
            s.lastDownHwnd = target->hwnd;
            s.lastDownTime = now;
            s.lastDownX = x;
            s.lastDownY = y;
        }
    } else if (action == PointerAction::Up) {
        message = WM_LBUTTONUP;
    }
    return Enqueue(lock, target->queue, MakeMessage(target->hwnd, message, buttons, where, kInput), false);
}

namespace {
// `plain`: the message carries lParam 1 on a fresh press, as the phone's own keys do.
bool InjectKeyAs(UINT virtualKey, bool down, bool plain) {
    if (virtualKey == 0 || virtualKey > 0xFE) return false;
    ReapDeadProcesses();
    bool wasDown;
    {
        Lock lock;
        uint8_t& key = State().keys[virtualKey];
        wasDown = key & kKeyDown;
        if (down) {
            if (!wasDown) key ^= kKeyToggled;
            key |= kKeyDown;
        } else {
            key &= ~kKeyDown;
        }
    }
    // Repeat count 1, the scan code, the previous state in bit 30, the transition in bit 31.
    LPARAM lParam = 1 | (plain ? 0 : LPARAM((virtualKey & 0xFF) << 16)) | (wasDown ? LPARAM(1) << 30 : 0) |
                    (down ? 0 : LPARAM(1) << 31);
    return PostKey(down ? WM_KEYDOWN : WM_KEYUP, virtualKey, LPARAM(DWORD(lParam)));
}
}  // namespace

bool InjectKey(UINT virtualKey, bool down) {
    return InjectKeyAs(virtualKey, down, false);
}

bool InjectActionKey() {
    if (!InjectKeyAs(kActionKey, true, true)) return false;
    InjectKeyAs(VK_RETURN, true, false);
    InjectKeyAs(VK_RETURN, false, false);
    return InjectKeyAs(kActionKey, false, true);
}

bool InjectChar(wchar_t character) {
    if (!character) return false;
    ReapDeadProcesses();
    return PostKey(WM_CHAR, WPARAM(character), 1);
}

}  // namespace hs::user

using namespace hs::user;

extern "C" SHORT GetAsyncKeyState(int vKey) {
    if (vKey <= 0 || vKey > 0xFE) return 0;
    Lock lock;
    return (State().keys[vKey] & kKeyDown) ? SHORT(0x8000) : 0;
}

extern "C" SHORT GetKeyState(int nVirtKey) {
    if (nVirtKey <= 0 || nVirtKey > 0xFE) return 0;
    Lock lock;
    const uint8_t key = State().keys[nVirtKey];
    return SHORT(((key & kKeyDown) ? 0x8000 : 0) | ((key & kKeyToggled) ? 1 : 0));
}

extern "C" BOOL TranslateMessage(const MSG* lpMsg) {
    if (!lpMsg || lpMsg->message != WM_KEYDOWN) return FALSE;
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const wchar_t c = CharOf(UINT(lpMsg->wParam), shift);
    const uint32_t queue = MyQueue();
    if (!c || !queue) return FALSE;
    Lock lock;
    QueuedMessage m{};
    m.hwnd = HandleValue(lpMsg->hwnd);
    m.message = WM_CHAR;
    m.wParam = WPARAM(c);
    m.lParam = lpMsg->lParam;
    m.time = lpMsg->time;
    m.x = lpMsg->pt.x;
    m.y = lpMsg->pt.y;
    // Read next, before whatever followed the key.
    return Enqueue(lock, queue, m, true);
}
