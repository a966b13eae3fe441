// Window properties in the handset's shared region, under the window system's lock. An entry
// whose window is gone counts as free: handles carry a generation, so it can never be taken for
// a later window in the same slot.
#include <cwchar>

#include "handset/errors.h"
#include "handset/host/region.h"
#include "handset/host/text.h"
#include "handset/window_props.h"
#include "window_table.h"

namespace hs::user {

namespace {
constexpr uint32_t kMaxProps = 4096;
constexpr uint32_t kPropNameChars = 64;  // with the terminating zero

struct PropEntry {
    uint32_t hwnd;
    uint32_t atom;  // a MAKEINTATOM name, else 0
    wchar_t name[kPropNameChars];
    uint64_t value;
};

struct PropTable {
    uint32_t high;  // entries below this may be in use
    PropEntry entries[kMaxProps];
};

PropTable& Props() {
    static PropTable* table = static_cast<PropTable*>(RegionSection("user.props", sizeof(PropTable)));
    return *table;
}

bool Live(const PropEntry& e) {
    return e.hwnd && Win(e.hwnd);
}

bool Names(const PropEntry& e, LPCWSTR name) {
    if (IS_INTRESOURCE(name)) return e.atom == LOWORD(name);
    return !e.atom && EqualsNoCase(e.name, name);
}

bool ValidName(LPCWSTR name) {
    if (IS_INTRESOURCE(name)) return LOWORD(name) != 0;
    return *name && std::wcslen(name) < kPropNameChars;
}

PropEntry* Find(uint32_t hwnd, LPCWSTR name) {
    PropTable& t = Props();
    for (uint32_t i = 0; i < t.high; ++i) {
        PropEntry& e = t.entries[i];
        if (e.hwnd == hwnd && Names(e, name)) return &e;
    }
    return nullptr;
}
}  // namespace

}  // namespace hs::user

using namespace hs::user;

extern "C" BOOL SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData) {
    if (!lpString || !ValidName(lpString)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Lock lock;
    WindowRecord* w = WinOrFail(hWnd);
    if (!w) return FALSE;
    PropEntry* e = Find(w->hwnd, lpString);
    if (!e) {
        PropTable& t = Props();
        for (uint32_t i = 0; i < kMaxProps && !e; ++i) {
            if (!Live(t.entries[i])) e = &t.entries[i];
        }
        if (!e) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        if (uint32_t(e - t.entries) >= t.high) t.high = uint32_t(e - t.entries) + 1;
        *e = PropEntry{};
        e->hwnd = w->hwnd;
        if (IS_INTRESOURCE(lpString)) {
            e->atom = LOWORD(lpString);
        } else {
            std::wcscpy(e->name, lpString);
        }
    }
    e->value = reinterpret_cast<uint64_t>(hData);
    return TRUE;
}

extern "C" HANDLE GetPropW(HWND hWnd, LPCWSTR lpString) {
    if (!lpString || !ValidName(lpString)) return nullptr;
    Lock lock;
    WindowRecord* w = Win(hWnd);
    PropEntry* e = w ? Find(w->hwnd, lpString) : nullptr;
    return e ? reinterpret_cast<HANDLE>(e->value) : nullptr;
}

extern "C" HANDLE RemovePropW(HWND hWnd, LPCWSTR lpString) {
    if (!lpString || !ValidName(lpString)) return nullptr;
    Lock lock;
    WindowRecord* w = Win(hWnd);
    PropEntry* e = w ? Find(w->hwnd, lpString) : nullptr;
    if (!e) return nullptr;
    HANDLE value = reinterpret_cast<HANDLE>(e->value);
    *e = PropEntry{};
    return value;
}
