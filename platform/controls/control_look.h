// How the platform's controls look: one palette and one default font, scaled to the screen.
#pragma once

#include "handset/gdi.h"
#include "handset/text.h"

namespace hs::controls {

constexpr COLORREF kFieldColour = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kDisabledFieldColour = RGB(0xEE, 0xEE, 0xEE);
constexpr COLORREF kTextColour = RGB(0x1A, 0x1A, 0x1A);
constexpr COLORREF kGreyTextColour = RGB(0x99, 0x99, 0x99);
constexpr COLORREF kSelectionColour = RGB(0x2B, 0x6C, 0xD9);
constexpr COLORREF kSelectedTextColour = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kBorderColour = RGB(0x8C, 0x8C, 0x8C);
constexpr COLORREF kScrollTrackColour = RGB(0xE4, 0xE4, 0xE4);
constexpr COLORREF kScrollThumbColour = RGB(0x9A, 0x9A, 0x9A);

// 1 on 240-pixel screens, 2 on 480-pixel ones.
int Scale();
// What a control draws with until WM_SETFONT gives it another font.
HFONT DefaultFont();
void FillSolid(HDC dc, const RECT& r, COLORREF colour);
// A one-pixel-per-scale frame inside `r`.
void FrameSolid(HDC dc, const RECT& r, COLORREF colour, int width);

}  // namespace hs::controls
