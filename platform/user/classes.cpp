/*
 * Keeps the window classes of this process and looks them up by atom or by name, ignoring case.
 * Registering adds a record, and unregistering moves it to a retired list instead of freeing it,
 * so pointers to it stay good. The registry has its own mutex; UnregisterClassW takes the window
 * system's lock while holding that mutex, so code that needs both must take them in this order.
 * GetClassNameW works from the window's shared record and needs only the latter.
 */
#include "classes.h"

#include <memory>
#include <mutex>
#include <vector>

#include "handset/host/text.h"
#include "processes.h"
#include "user_state.h"
#include "window_table.h"

namespace hs::user {

namespace {
constexpr ATOM kFirstAtom = 0xC000;

// Guards the registry's lists and atom counter. It is not recursive, so code that already holds it
// calls FindLocked, not FindClass.
std::mutex g_lock;
struct Registry {
    std::vector<std::unique_ptr<WindowClass>> classes;
    // Unregistered classes stay allocated: windows and callers may still hold their records.
    std::vector<std::unique_ptr<WindowClass>> retired;
    ATOM nextAtom = kFirstAtom;
};
// Never destroyed: threads may still register or look up classes while the process exits.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

// The caller holds g_lock. A value that passes IS_INTRESOURCE is an atom and is never read as a
// string pointer.
WindowClass* FindLocked(LPCWSTR nameOrAtom) {
    if (!nameOrAtom) return nullptr;
    for (auto& c : TheRegistry().classes) {
        if (IS_INTRESOURCE(nameOrAtom) ? c->atom == LOWORD(nameOrAtom) : EqualsNoCase(c->name, nameOrAtom)) {
            return c.get();
        }
    }
    return nullptr;
}
}  // namespace

const WindowClass* FindClass(LPCWSTR nameOrAtom) {
    std::lock_guard<std::mutex> guard(g_lock);
    return FindLocked(nameOrAtom);
}

}  // namespace hs::user

using namespace hs::user;

extern "C" ATOM RegisterClassW(const WNDCLASSW* lpWndClass) {
    // The order matters: the name is tested for being an atom before it is read as text. Its
    // length must leave room for the terminating zero within kClassChars.
    if (!lpWndClass || !lpWndClass->lpfnWndProc || !lpWndClass->lpszClassName ||
        IS_INTRESOURCE(lpWndClass->lpszClassName) || !*lpWndClass->lpszClassName ||
        wcslen(lpWndClass->lpszClassName) >= kClassChars || lpWndClass->cbWndExtra < 0 ||
        lpWndClass->cbWndExtra > int(kMaxWindowExtra) || lpWndClass->cbClsExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    // Names differing only in case collide, so "Button" is refused once "BUTTON" exists. The mutex
    // is held from this check to the insertion, so two threads cannot both add a name.
    if (FindLocked(lpWndClass->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_unique<WindowClass>();
    c->name = lpWndClass->lpszClassName;
    Registry& r = TheRegistry();
    c->atom = r.nextAtom++;
    // ATOM has 16 bits: after 0xFFFF the counter wraps to 0, which means failure to callers, so it
    // starts over at 0xC000.
    if (!r.nextAtom) r.nextAtom = kFirstAtom;
    c->style = lpWndClass->style;
    c->proc = lpWndClass->lpfnWndProc;
    c->clsExtra = lpWndClass->cbClsExtra;
    c->wndExtra = lpWndClass->cbWndExtra;
    c->instance = lpWndClass->hInstance;
    c->icon = lpWndClass->hIcon;
    c->cursor = lpWndClass->hCursor;
    c->background = lpWndClass->hbrBackground;
    // Unlike the class name, which is copied, this keeps the caller's pointer; a string must
    // outlive the record.
    c->menuName = lpWndClass->lpszMenuName;
    // Read before the move below leaves `c` empty.
    ATOM atom = c->atom;
    r.classes.push_back(std::move(c));
    return atom;
}

extern "C" BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE) {
    const uint32_t proc = MyProc();
    std::lock_guard<std::mutex> guard(g_lock);
    WindowClass* c = FindLocked(lpClassName);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    {
        Lock lock;
        Section& s = State();
        for (uint32_t i = 0; i < s.windowHigh; ++i) {
            const WindowRecord& w = s.windows[i];
            // The process is compared as well because classInfo is an address: the same number in
            // another process means a different record.
            if (w.hwnd && w.proc == proc && w.classInfo == reinterpret_cast<uint64_t>(c)) {
                SetLastError(ERROR_CLASS_HAS_WINDOWS);
                return FALSE;
            }
        }
    }
    Registry& r = TheRegistry();
    for (auto it = r.classes.begin(); it != r.classes.end(); ++it) {
        if (it->get() == c) {
            // Moves only the owning pointer, so the record keeps its address. The erase then
            // invalidates `it`, hence the break.
            r.retired.push_back(std::move(*it));
            r.classes.erase(it);
            break;
        }
    }
    return TRUE;
}

// The name handed back points into the record itself, which stays allocated even after the class
// is unregistered.
extern "C" BOOL GetClassInfoW(HINSTANCE, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass) {
    std::lock_guard<std::mutex> guard(g_lock);
    const WindowClass* c = FindLocked(lpClassName);
    if (!c || !lpWndClass) {
        SetLastError(c ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *lpWndClass = WNDCLASSW{c->style, c->proc,   c->clsExtra,   c->wndExtra, c->instance,
                            c->icon,  c->cursor, c->background, c->menuName, c->name.c_str()};
    return TRUE;
}

extern "C" int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
    if (!lpClassName || nMaxCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Lock lock;
    WindowRecord* w = WinOrFail(hWnd);
    if (!w) return 0;
    const wchar_t* name = TextOf(*w).className;
    int n = int(wcsnlen(name, kClassChars));
    // Cuts the name to fit with its zero: "BUTTON" into a buffer of 4 gives "BUT" and returns 3.
    if (n > nMaxCount - 1) n = nMaxCount - 1;
    wmemcpy(lpClassName, name, n);
    lpClassName[n] = 0;
    return n;
}
