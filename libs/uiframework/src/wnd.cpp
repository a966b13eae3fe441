// qorWndProc and CqWnd.
#include <cwchar>

#include "qfwWnd.h"

// Ties a C++ window object to a Win32 window through the window's GWL_USERDATA slot. Create passes
// the object as the creation parameter, and qorWndProc stores it in the slot on WM_CREATE, or on
// WM_INITDIALOG when the object arrives in lParam. Later messages find the object through the slot
// and offer it each one before default processing. The handle kept here and the slot point at each
// other, so the destructor has to undo the slot's half.
struct CqWndData {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    bool createdAsDialog = false;
};

namespace {
constexpr wchar_t kDefaultClass[] = L"qorWindow";

// The dialog manager gives its own default processing when a dialog procedure answers 0; an answer
// of DefWindowProc's would read as "handled" (WM_NCCREATE's TRUE would then fail the creation).
bool IsDialogWindow(HWND window) {
    // A class name too long for the buffer is cut, which does no harm because it cannot then equal
    // the short dialog class name.
    wchar_t name[16] = {};
    return GetClassNameW(window, name, 16) > 0 && wcscmp(name, WC_DIALOG) == 0;
}
}  // namespace

LRESULT CALLBACK qorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CqWnd* object = nullptr;
    if (message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        object = create ? static_cast<CqWnd*>(create->lpCreateParams) : nullptr;
    } else if (message == WM_INITDIALOG) {
        object = reinterpret_cast<CqWnd*>(lParam);
    } else {
        // Messages sent before WM_CREATE or WM_INITDIALOG find the slot still zero, so they take
        // the default path below.
        object = reinterpret_cast<CqWnd*>(GetWindowLongPtrW(window, GWL_USERDATA));
    }
    if (message == WM_CREATE || message == WM_INITDIALOG) {
        if (!object) return IsDialogWindow(window) ? 0 : DefWindowProcW(window, message, wParam, lParam);
        SetWindowLongPtrW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(object));
        // The handle and the dialog flag are set before WndProc runs, so the object can already
        // use GetSafeHwnd while it handles its creation message.
        object->m_wnd->window = window;
        object->m_wnd->createdAsDialog = message == WM_INITDIALOG;
    }
    // Any nonzero answer means handled and reaches the caller as 1; zero falls through to the
    // default processing.
    if (object && object->WndProc(message, wParam, lParam) != 0) return 1;
    if (object ? object->m_wnd->createdAsDialog : IsDialogWindow(window)) return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

CqWnd* CqWndFromHandle(HWND window) {
    return window ? reinterpret_cast<CqWnd*>(GetWindowLongPtrW(window, GWL_USERDATA)) : nullptr;
}

CqWnd::CqWnd() : m_wnd(new CqWndData) {}

CqWnd::~CqWnd() {
    // The slot is cleared only while it still holds this object, so a window carrying someone
    // else's user data is left alone. The window itself is not destroyed here.
    if (m_wnd->window && IsWindow(m_wnd->window) &&
        GetWindowLongPtrW(m_wnd->window, GWL_USERDATA) == reinterpret_cast<LONG_PTR>(this))
        SetWindowLongPtrW(m_wnd->window, GWL_USERDATA, 0);
    delete m_wnd;
}

ATOM CqWnd::RegisterWndClass(HINSTANCE instance, LPCWSTR className) {
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &qorWndProc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = className;
    return RegisterClassW(&wc);
}

BOOL CqWnd::Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CqWnd* parent,
                   int id, HINSTANCE instance) {
    if (!className || !*className) className = kDefaultClass;
    WNDCLASSW existing;
    // Registers only when the lookup fails, so a second window of the same class reuses the first
    // registration.
    if (!GetClassInfoW(instance, className, &existing)) RegisterWndClass(instance, className);
    m_wnd->instance = instance;
    HWND window =
        CreateWindowExW(0, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                        rect.bottom - rect.top, parent ? parent->GetSafeHwnd() : nullptr,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
    // Needed for a class that was registered with another window procedure: qorWndProc never sees
    // its WM_CREATE, so the handle is stored here.
    if (window) m_wnd->window = window;
    return window != nullptr;
}

HWND CqWnd::GetSafeHwnd() const {
    return m_wnd->window;
}
HINSTANCE CqWnd::GetInstance() const {
    return m_wnd->instance;
}
void CqWnd::SetInstance(HINSTANCE instance) {
    m_wnd->instance = instance;
}
