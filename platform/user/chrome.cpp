/*
 * Draws the common look of the controls with plain GDI calls: fills, gradients, rounded boxes,
 * frames and text. Gradients and rounded boxes are built from one-pixel rows, each a solid Fill in
 * a colour blended by Mix. Rectangles and radii are taken in device pixels, so callers scale them
 * first; Font alone scales the height it is given. Fonts come from a cache shared by all threads
 * of the process, while brushes and measuring DCs live for one call.
 */
#include "handset/host/chrome.h"

#include <cwchar>
#include <mutex>

#include "handset/gdi.h"
#include "handset/text.h"
#include "metrics.h"

namespace hs::chrome {

int Scale() {
    return hs::user::Scale();
}

// Fields not set here stay zero, so the class has no instance, cursor, icon or background brush.
// Returns 0 when RegisterClassW refuses, for instance because the name is taken.
ATOM RegisterOwnClass(const wchar_t* name, WNDPROC proc, int windowExtra, UINT style) {
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = windowExtra;
    wc.lpszClassName = name;
    return RegisterClassW(&wc);
}

// The handle may be shared through the cache, so callers must not delete it. The cache is keyed by
// scaled pixels.
HFONT Font(int height, bool bold) {
    struct Entry {
        int height;
        bool bold;
        HFONT font;
    };
    static std::mutex lock;
    static Entry cache[16];
    static int count = 0;
    const int pixels = Px(height);
    std::lock_guard<std::mutex> guard(lock);
    for (int i = 0; i < count; ++i) {
        if (cache[i].height == pixels && cache[i].bold == bold) return cache[i].font;
    }
    LOGFONTW lf{};
    // A negative height asks for the character height, without the internal leading.
    lf.lfHeight = -pixels;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfQuality = ANTIALIASED_QUALITY;
    std::wcscpy(lf.lfFaceName, L"Tahoma");
    HFONT font = CreateFontIndirectW(&lf);
    if (font && count < 16) cache[count++] = Entry{pixels, bold, font};
    return font;
}

void Fill(HDC hdc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(hdc, &rect, brush);
    DeleteObject(brush);
}

namespace {
// Blends each colour byte `at` / `of` of the way from `a` to `b`. The ints are signed, so falling
// values work: from 100 to 50 at 1 of 4 gives 100 - 12 = 88. A zero `of`, from a one-row box,
// divides by 1 instead and yields `a`.
COLORREF Mix(COLORREF a, COLORREF b, int at, int of) {
    auto channel = [&](int shift) {
        int x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
        return COLORREF(x + (y - x) * at / (of > 0 ? of : 1)) << shift;
    };
    return channel(0) | channel(8) | channel(16);
}
}  // namespace

void FillGradient(HDC hdc, const RECT& rect, COLORREF top, COLORREF bottom) {
    const int rows = rect.bottom - rect.top;
    for (int y = 0; y < rows; ++y) {
        RECT row{rect.left, rect.top + y, rect.right, rect.top + y + 1};
        // Dividing by rows - 1 gives the last row exactly the bottom colour.
        Fill(hdc, row, Mix(top, bottom, y, rows - 1));
    }
}

namespace {
// Rows of a box whose corners are quarter circles of `radius`.
void Shape(HDC hdc, const RECT& rect, int radius, COLORREF top, COLORREF bottom) {
    const int rows = rect.bottom - rect.top;
    for (int y = 0; y < rows; ++y) {
        int inset = 0;
        // The row's depth into a corner: 1 beside the straight sides, `radius` at the outer edge,
        // 0 between the corners.
        const int dy = y < radius ? radius - y : (y >= rows - radius ? y - (rows - radius) + 1 : 0);
        if (dy > 0) {
            // Finds the widest whole step that stays inside the circle. For radius 4 the rows from
            // the top edge get insets of 2, 1, 1 and 1.
            int dx = 0;
            while ((dx + 1) * (dx + 1) + (dy - 1) * (dy - 1) < radius * radius) ++dx;
            inset = radius - dx;
        }
        RECT row{rect.left + inset, rect.top + y, rect.right - inset, rect.top + y + 1};
        if (row.right > row.left) Fill(hdc, row, Mix(top, bottom, y, rows - 1));
    }
}
}  // namespace

void RoundBox(HDC hdc, const RECT& rect, int radius, COLORREF top, COLORREF bottom, COLORREF border) {
    if (border == CLR_INVALID) {
        Shape(hdc, rect, radius, top, bottom);
        return;
    }
    // Paints the whole shape in the border colour, then covers all but a one-pixel rim with the
    // gradient. The smaller radius keeps the two corners concentric.
    Shape(hdc, rect, radius, border, border);
    const RECT inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    Shape(hdc, inner, radius > 1 ? radius - 1 : 0, top, bottom);
}

void Frame(HDC hdc, const RECT& r, COLORREF colour) {
    Fill(hdc, RECT{r.left, r.top, r.right, r.top + 1}, colour);
    Fill(hdc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, colour);
    Fill(hdc, RECT{r.left, r.top, r.left + 1, r.bottom}, colour);
    Fill(hdc, RECT{r.right - 1, r.top, r.right, r.bottom}, colour);
}

// DT_NOPREFIX shows an ampersand as itself. The font is put back, but the text colour and
// background mode stay changed in `hdc`.
void Text(HDC hdc, RECT rect, const wchar_t* text, COLORREF colour, HFONT font, UINT flags) {
    if (!text || !*text) return;
    HGDIOBJ old = SelectObject(hdc, font);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, colour);
    DrawTextW(hdc, text, -1, &rect, flags | DT_NOPREFIX);
    SelectObject(hdc, old);
}

int TextWidth(const wchar_t* text, HFONT font) {
    if (!text || !*text) return 0;
    // A memory DC is enough to measure with, so no window is needed.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, int(std::wcslen(text)), &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    return size.cx;
}

}  // namespace hs::chrome
