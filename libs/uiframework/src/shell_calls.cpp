// Fonts, string resources and the input panel.
#include <cstring>

#include "shell_calls.h"

namespace qfw {

namespace {
// a * b / c rounded to the nearest, as the platform's MulDiv.
int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const long long product = static_cast<long long>(a) * b;
    const long long half = (c < 0 ? -c : c) / 2;
    return static_cast<int>((product + ((product < 0) != (c < 0) ? -half : half)) / c);
}
}  // namespace

// The handset has no shell library or input panel yet: no extra classes, no gestures, no input
// contexts, and the panel is never shown.
void RegisterExtraControls() {}
void ApplyScreenMode(HWND, int, bool, bool) {}
HWND CreateShellMenuBar(HWND, int, DWORD, HINSTANCE) {
    return nullptr;
}
bool PenIsHeld(HWND, POINT) {
    return false;
}
void SetInputContextClass(HWND, LPCWSTR) {}
bool IsSipShown() {
    return false;
}
void ShowSip(bool) {}
RECT GetSipRect() {
    return RECT{};
}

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
    if (screen) ReleaseDC(nullptr, screen);
    return CreateFontByPixels(-MulDiv(points, perInch, 72), flags, face, weight);
}

wchar_t* LoadResString(HINSTANCE instance, UINT id) {
    const wchar_t* text = nullptr;
    const int length = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text) return nullptr;
    auto* copy = new wchar_t[static_cast<size_t>(length) + 1];
    std::wmemcpy(copy, text, static_cast<size_t>(length));
    copy[length] = 0;
    return copy;
}

}  // namespace qfw
