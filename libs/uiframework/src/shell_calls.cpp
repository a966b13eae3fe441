// Fonts, string resources and the input panel.
#include <cstring>

#include "shell_calls.h"

namespace qfw {

namespace {
// a * b / c rounded to the nearest, as the platform's MulDiv.
int MulDiv(int a, int b, int c) {
    // The product is 64 bits wide so that it cannot overflow. Half the divisor is added with the
    // sign of the result, rounding halves away from zero: 9 * 96 / 72 is (864 + 36) / 72 = 12. A
    // zero divisor gives -1.
    if (c == 0) return -1;
    const long long product = static_cast<long long>(a) * b;
    const long long half = (c < 0 ? -c : c) / 2;
    return static_cast<int>((product + ((product < 0) != (c < 0) ? -half : half)) / c);
}
}  // namespace

void RegisterExtraControls() {
    SHInitExtraControls();
}

bool PenIsHeld(HWND window, POINT point) {
    SHRGINFO info{};
    info.cbSize = sizeof(info);
    info.hwndClient = window;
    info.ptDown = point;
    // With this flag the gesture comes back as the return value instead of as a notification to
    // the window.
    info.dwFlags = SHRG_RETURNCMD;
    return SHRecognizeGesture(&info) == GN_CONTEXTMENU;
}

void SetInputContextClass(HWND window, LPCWSTR name) {
    SHSetInputContext(window, SHIC_FEATURE_CLASS, name);
}

// Modes 3 and 4 hide the taskbar, and 4 also hides the input panel button and covers the menu bar.
// Lower modes show the taskbar and differ in the dialog's done button: OK for 0, cancel for 1,
// none otherwise. The dialog calls are made when dialogInit is set, and the window keeps its size
// unless resize is set.
void ApplyScreenMode(HWND window, int mode, bool resize, bool dialogInit) {
    if (!window || !IsWindow(window)) return;
    HWND menuBar = SHFindMenuBar(window);
    RECT rect;
    if (mode >= 3) {
        if (dialogInit) {
            SHINITDLGINFO info{SHIDIM_FLAGS, window, SHIDIF_FULLSCREENNOMENUBAR};
            SHInitDialog(&info);
        }
        SHFullScreen(window, mode == 4 ? (SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON)
                                       : (SHFS_HIDETASKBAR | SHFS_HIDESTARTICON));
        if (!resize) return;
        rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (mode == 3 && menuBar) {
            RECT bar;
            GetWindowRect(menuBar, &bar);
            // Leaves room for the menu bar: a screen 320 high with a bar of 26 gives the window
            // 294.
            rect.bottom -= bar.bottom - bar.top;
        }
    } else {
        if (dialogInit) {
            SHINITDLGINFO info{SHIDIM_FLAGS, window, SHIDIF_SIZEDLGFULLSCREEN};
            SHInitDialog(&info);
            SHDoneButton(window, mode == 0 ? SHDB_SHOW : mode == 1 ? SHDB_SHOWCANCEL : SHDB_HIDE);
        }
        SHFullScreen(window, SHFS_SHOWTASKBAR | SHFS_SHOWSTARTICON);
        if (!resize) return;
        // The work area already leaves out the taskbar, so just the menu bar remains to be taken
        // off.
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &rect, 0);
        if (menuBar) {
            RECT bar;
            GetWindowRect(menuBar, &bar);
            rect.bottom -= bar.bottom - bar.top;
        }
    }
    MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

HWND CreateShellMenuBar(HWND parent, int menuBarId, DWORD flags, HINSTANCE instance) {
    SHMENUBARINFO info{};
    info.cbSize = sizeof(info);
    info.hwndParent = parent;
    // Without a positive id there is no resource to load, and the bar is made empty.
    if (menuBarId <= 0) info.dwFlags |= SHCMBF_EMPTYBAR;
    if (flags & 1) info.dwFlags |= SHCMBF_HIDESIPBUTTON;
    if (flags & 2) info.dwFlags |= SHCMBF_HMENU;
    info.nToolBarId = static_cast<UINT>(menuBarId);
    info.hInstRes = instance;
    return SHCreateMenuBar(&info) ? info.hwndMB : nullptr;
}

bool IsSipShown() {
    SIPINFO info{};
    info.cbSize = sizeof(info);
    return SipGetInfo(&info) && (info.fdwFlags & SIPF_ON);
}

void ShowSip(bool on) {
    if (IsSipShown() == on) return;
    SipShowIM(on ? SIPF_ON : SIPF_OFF);
}

RECT GetSipRect() {
    SIPINFO info{};
    info.cbSize = sizeof(info);
    // Hidden panel and failed query both give an empty rectangle, so its height can be used as 0
    // without a further check.
    if (!SipGetInfo(&info) || !(info.fdwFlags & SIPF_ON)) return RECT{};
    return info.rcSipRect;
}

// A positive weight overrides the bold bit 1; bits 2, 4 and 8 add italic, underline and strikeout.
// The caller owns the returned font and deletes it.
HFONT CreateFontByPixels(int height, DWORD flags, LPCWSTR face, int weight) {
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWeight = weight > 0 ? weight : (flags & 1) ? 700 : 400;
    font.lfItalic = (flags & 2) ? 1 : 0;
    font.lfUnderline = (flags & 4) ? 1 : 0;
    font.lfStrikeOut = (flags & 8) ? 1 : 0;
    font.lfCharSet = DEFAULT_CHARSET;
    const LANGID language = GetUserDefaultUILanguage();
    const bool eastAsian =
        language == 0x0404 || language == 0x0804 || language == 0x0411 || language == 0x0412;
    font.lfQuality = eastAsian && !(flags & 0x10) ? ANTIALIASED_QUALITY : CLEARTYPE_QUALITY;
    if (face && *face) {
        // wcsncpy writes no terminator when it cuts a long name. The last character, zero from the
        // initialisation, ends it.
        wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    } else {
        LOGFONTW system{};
        GetObjectW(GetStockObject(SYSTEM_FONT), sizeof(system), &system);
        wcsncpy(font.lfFaceName, system.lfFaceName, LF_FACESIZE - 1);
    }
    return CreateFontIndirectW(&font);
}

HFONT CreateFontByPoints(int points, DWORD flags, LPCWSTR face, int weight, HDC dc) {
    HDC screen = dc ? nullptr : GetDC(nullptr);
    const int perInch = GetDeviceCaps(dc ? dc : screen, LOGPIXELSY);
    // Releases the screen's context if it was taken here; a dc passed in stays the caller's.
    if (screen) ReleaseDC(nullptr, screen);
    // Negated to mean character height: 10 points at 192 per inch become -27.
    return CreateFontByPixels(-MulDiv(points, perInch, 72), flags, face, weight);
}

wchar_t* LoadResString(HINSTANCE instance, UINT id) {
    const wchar_t* text = nullptr;
    // With a buffer length of 0, LoadStringW stores a pointer to the resource text itself and
    // returns its length. That text is read-only and need not end in a zero, hence the copy with a
    // terminator. The caller frees it with delete[]; a missing or empty string gives null.
    const int length = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text) return nullptr;
    auto* copy = new wchar_t[static_cast<size_t>(length) + 1];
    std::wmemcpy(copy, text, static_cast<size_t>(length));
    copy[length] = 0;
    return copy;
}

}  // namespace qfw
