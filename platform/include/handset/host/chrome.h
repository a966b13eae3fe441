// How the handset draws what it shows of its own (buttons, menus, menu bars, message boxes, the
// done button): sizes that grow with the screen, the fonts, the colours, and a few fills.
#pragma once

#include <cstdint>

#include "handset/base.h"
#include "handset/user.h"

namespace hs::chrome {

// 1 on 240-pixel-wide screens, 2 on 480-wide ones.
int Scale();
inline int Px(int n) {
    return n * Scale();
}

// Registers one of the handset's own window classes in this process (none of them has a class
// brush: each paints all of itself).
ATOM RegisterOwnClass(const wchar_t* name, WNDPROC proc, int windowExtra = 0, UINT style = 0);

// The handset's interface font at a pixel height (before scaling), normal or bold. Kept for the
// life of the process: callers never delete it.
HFONT Font(int height, bool bold);

// Colours of the handset's own surfaces.
namespace colour {
constexpr COLORREF kBarTop = 0x00584A3C;     // menu bar and title gradient (BGR)
constexpr COLORREF kBarBottom = 0x00201810;  //
constexpr COLORREF kBarText = 0x00FFFFFF;
constexpr COLORREF kBarTextDisabled = 0x00948A80;
constexpr COLORREF kBarPressedTop = 0x00D08A2A;
constexpr COLORREF kBarPressedBottom = 0x00A0600C;
constexpr COLORREF kMenuFace = 0x00FFFFFF;
constexpr COLORREF kMenuBorder = 0x00807060;
constexpr COLORREF kMenuText = 0x00201A14;
constexpr COLORREF kMenuGrey = 0x00A8A098;
constexpr COLORREF kMenuSeparator = 0x00DCD6D0;
constexpr COLORREF kSelectTop = 0x00E8A040;
constexpr COLORREF kSelectBottom = 0x00C07818;
constexpr COLORREF kSelectText = 0x00FFFFFF;
constexpr COLORREF kFace = 0x00FFFFFF;  // dialog background
constexpr COLORREF kButtonTop = 0x00FAF8F6;
constexpr COLORREF kButtonBottom = 0x00E2DCD6;
constexpr COLORREF kButtonBorder = 0x00908478;
constexpr COLORREF kButtonDefault = 0x00C07818;
constexpr COLORREF kShade = 0x00605850;  // under a box
}  // namespace colour

void Fill(HDC hdc, const RECT& rect, COLORREF colour);
// Top to bottom, row by row.
void FillGradient(HDC hdc, const RECT& rect, COLORREF top, COLORREF bottom);
// A rounded box: filled with a vertical gradient, outlined in `border` (CLR_INVALID: none).
void RoundBox(HDC hdc, const RECT& rect, int radius, COLORREF top, COLORREF bottom, COLORREF border);
void Frame(HDC hdc, const RECT& rect, COLORREF colour);
// Text in a rectangle with DrawText's flags, transparent.
void Text(HDC hdc, RECT rect, const wchar_t* text, COLORREF colour, HFONT font, UINT flags);
// The width of a text in a font.
int TextWidth(const wchar_t* text, HFONT font);

}  // namespace hs::chrome
