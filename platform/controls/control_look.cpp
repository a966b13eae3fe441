/*
 * Supplies the controls' scale and default font and draws their solid fills and frames.
 */
#include "control_look.h"

#include "../user/metrics.h"

namespace hs::controls {

int Scale() {
    return user::Scale();
}

HFONT DefaultFont() {
    return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

void FillSolid(HDC dc, const RECT& r, COLORREF colour) {
    COLORREF old = SetBkColor(dc, colour);
    // With ETO_OPAQUE an empty string paints just the rectangle in the background colour, so no
    // brush is needed.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, L"", 0, nullptr);
    SetBkColor(dc, old);
}

void FrameSolid(HDC dc, const RECT& r, COLORREF colour, int width) {
    FillSolid(dc, RECT{r.left, r.top, r.right, r.top + width}, colour);
    FillSolid(dc, RECT{r.left, r.bottom - width, r.right, r.bottom}, colour);
    // The sides stop short of the top and bottom strips, so no corner is painted twice.
    FillSolid(dc, RECT{r.left, r.top + width, r.left + width, r.bottom - width}, colour);
    FillSolid(dc, RECT{r.right - width, r.top + width, r.right, r.bottom - width}, colour);
}

}  // namespace hs::controls
