/*
 * Turns a layout into key rectangles, finds the key a touch means and paints the panel. LayOut
 * builds one vector of keys from the row tables, and KeyAt and DrawKeyboard both work on that
 * vector, so touches and picture agree. KeyAt returns a pointer into the vector and DrawKeyboard
 * recognises the pressed key by its address, so the pointer must come from the same vector,
 * unchanged since. PanelHeight works from the screen size it is given, while layout and drawing
 * take their sizes from Scale().
 */
#include "keyboard.h"

#include <algorithm>
#include <cwctype>

#include "../controls/control_look.h"
#include "../user/metrics.h"
#include "handset/gdi.h"
#include "handset/text.h"

namespace hs::sip {

namespace {

constexpr COLORREF kPanelColour = RGB(0xD1, 0xD4, 0xDA);
constexpr COLORREF kKeyColour = RGB(0xFF, 0xFF, 0xFF);
// Also the colour in which DrawIcon cuts details out of an icon, so that the cap seems to show
// through.
constexpr COLORREF kSpecialKeyColour = RGB(0xAC, 0xB1, 0xBB);
constexpr COLORREF kPressedKeyColour = RGB(0x9C, 0xA3, 0xAE);
constexpr COLORREF kShadowColour = RGB(0x89, 0x8B, 0x90);
constexpr COLORREF kLabelColour = RGB(0x10, 0x10, 0x10);
constexpr COLORREF kDimLabelColour = RGB(0xA0, 0xA4, 0xAA);

// One row of a layout: keys with their widths in tenths of the panel (key units x 10).
struct Cell {
    // Shift, Backspace, Enter and the two layout switches carry 0 as their character; code must
    // tell them apart by kind.
    KeyKind kind;
    wchar_t character;
    int width;  // in tenths of a key unit
};
using Row = std::vector<Cell>;

Cell C(wchar_t c) {
    return Cell{KeyKind::Character, c, 10};
}

// Widths in a row add up to at most 100 for Letters and Symbols and to 40 for Digits, matching the
// 10 and 4 units LayOut divides the panel into. The second row of letters has nine keys, 90 in
// all, and is centred there.
std::vector<Row> Rows(Layout layout) {
    switch (layout) {
        case Layout::Letters:
            return {
                {C('q'), C('w'), C('e'), C('r'), C('t'), C('y'), C('u'), C('i'), C('o'), C('p')},
                {C('a'), C('s'), C('d'), C('f'), C('g'), C('h'), C('j'), C('k'), C('l')},
                {{KeyKind::Shift, 0, 15},
                 C('z'),
                 C('x'),
                 C('c'),
                 C('v'),
                 C('b'),
                 C('n'),
                 C('m'),
                 {KeyKind::Backspace, 0, 15}},
                {{KeyKind::ToSymbols, 0, 15},
                 C(','),
                 {KeyKind::Space, ' ', 50},
                 C('.'),
                 {KeyKind::Enter, 0, 15}},
            };
        case Layout::Symbols:
            return {
                {C('1'), C('2'), C('3'), C('4'), C('5'), C('6'), C('7'), C('8'), C('9'), C('0')},
                {C('-'), C('/'), C(':'), C(';'), C('('), C(')'), C('$'), C('&'), C('@')},
                {{KeyKind::Character, '_', 15},
                 C('*'),
                 C('#'),
                 C('+'),
                 C('?'),
                 C('!'),
                 C('\''),
                 C('"'),
                 {KeyKind::Backspace, 0, 15}},
                {{KeyKind::ToLetters, 0, 15},
                 C(','),
                 {KeyKind::Space, ' ', 50},
                 C('.'),
                 {KeyKind::Enter, 0, 15}},
            };
        case Layout::Digits:
        default:
            return {
                {C('1'), C('2'), C('3'), {KeyKind::Backspace, 0, 10}},
                {C('4'), C('5'), C('6'), C('+')},
                {C('7'), C('8'), C('9'), {KeyKind::Space, ' ', 10}},
                {C('*'), C('0'), C('#'), {KeyKind::Enter, 0, 10}},
            };
    }
}

using controls::Scale;

// A key cap: rounded, with a thin shadow under it, as phones draw them.
void DrawCap(HDC dc, const RECT& r, COLORREF face) {
    // Shadow and cap both stay inside r: the shadow starts Scale() lower and the cap ends Scale()
    // higher, which leaves a thin strip visible below. With NULL_PEN, GDI draws shapes one pixel
    // short at the right and bottom, hence the + 1.
    const int radius = 5 * Scale();
    HBRUSH shadow = CreateSolidBrush(kShadowColour);
    HBRUSH brush = CreateSolidBrush(face);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, shadow);
    RoundRect(dc, r.left, r.top + Scale(), r.right + 1, r.bottom + 1, radius, radius);
    SelectObject(dc, brush);
    RoundRect(dc, r.left, r.top, r.right + 1, r.bottom - Scale() + 1, radius, radius);
    // The old objects go back first, since GDI objects must not be deleted while selected into a
    // device context.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(shadow);
}

// Fills a shape without an outline. It shares its name with the GDI function, so the call inside
// needs the leading ::.
void Polygon(HDC dc, std::initializer_list<POINT> points, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    ::Polygon(dc, points.begin(), int(points.size()));
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
}

// The pen is 1 pixel wide at scale 1 and 3 at scale 2, as 3 / 2 is rounded down.
void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, std::max(1, Scale() * 3 / 2), colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The pictures of the keys without a letter, drawn with lines so that they are crisp at any size.
void DrawIcon(HDC dc, const Key& key, const RECT& face, bool shifted, COLORREF ink) {
    const int cx = (face.left + face.right) / 2, cy = (face.top + face.bottom) / 2;
    // Icons are measured in u, a seventh of the face's height but at least 3 pixels. On a face 28
    // high u is 4, and the Shift arrow, 4 * u tall, takes 16.
    const int u = std::max(3, int(face.bottom - face.top) / 7);
    switch (key.kind) {
        case KeyKind::Shift:
            Polygon(dc,
                    {{cx, cy - 2 * u},
                     {cx + 2 * u, cy},
                     {cx + u, cy},
                     {cx + u, cy + 2 * u},
                     {cx - u, cy + 2 * u},
                     {cx - u, cy},
                     {cx - 2 * u, cy}},
                    shifted ? RGB(0x10, 0x10, 0x10) : ink);
            // A smaller arrow in the cap's colour hollows out the first one, leaving an outline;
            // with shift on the arrow stays solid.
            if (!shifted) {
                Polygon(dc,
                        {{cx, cy - 2 * u + 3 * Scale()},
                         {cx + 2 * u - 4 * Scale(), cy - Scale()},
                         {cx + u - Scale(), cy - Scale()},
                         {cx + u - Scale(), cy + 2 * u - Scale()},
                         {cx - u + Scale(), cy + 2 * u - Scale()},
                         {cx - u + Scale(), cy - Scale()},
                         {cx - 2 * u + 4 * Scale(), cy - Scale()}},
                        kSpecialKeyColour);
            }
            break;
        case KeyKind::Backspace:
            Polygon(dc,
                    {{cx - 3 * u, cy},
                     {cx - u, cy - 2 * u},
                     {cx + 3 * u, cy - 2 * u},
                     {cx + 3 * u, cy + 2 * u},
                     {cx - u, cy + 2 * u}},
                    ink);
            // The cross on the key's body. Both strokes run from cx to cx + 2 * u - u / 2: with u
            // = 4 that is 6 pixels, within a body that reaches 12 to the right of cx.
            Line(dc, cx - u / 2 + u / 2, cy - u, cx + 2 * u - u / 2, cy + u, kSpecialKeyColour);
            Line(dc, cx - u / 2 + u / 2, cy + u, cx + 2 * u - u / 2, cy - u, kSpecialKeyColour);
            break;
        case KeyKind::Enter:
            // Down the right side, then left along cy + u / 2. The arrowhead spans cy - u to cy +
            // 2 * u, so its middle lies on that line.
            Line(dc, cx + 2 * u, cy - 2 * u, cx + 2 * u, cy + u / 2, ink);
            Line(dc, cx + 2 * u, cy + u / 2, cx - 2 * u, cy + u / 2, ink);
            Polygon(dc, {{cx - 3 * u, cy + u / 2}, {cx - u - u / 2, cy - u}, {cx - u - u / 2, cy + 2 * u}},
                    ink);
            break;
        default:
            break;
    }
}

// The height is negative so that GDI takes it as character height without internal leading. For a
// key 24 high at scale 1 the large font gets 13 and the small one 10. The caller deletes the font.
HFONT LabelFont(int keyHeight, bool small) {
    LOGFONTW lf{};
    // Never smaller than a phone's smallest readable label.
    lf.lfHeight =
        -(small ? std::max(keyHeight * 9 / 20, 9 * Scale()) : std::max(keyHeight * 11 / 20, 11 * Scale()));
    lf.lfWeight = FW_NORMAL;
    lf.lfQuality = ANTIALIASED_QUALITY;
    wcscpy(lf.lfFaceName, L"Tahoma");
    return CreateFontIndirectW(&lf);
}

}  // namespace

// Four rows plus a margin: 240 x 320 gives 4 * 28 + 4 = 116, and 320 x 240 gives 4 * 24 + 4 = 100.
// A shorter side of 480 or more doubles all sizes.
int PanelHeight(int screenWidth, int screenHeight) {
    const int s = (std::min(screenWidth, screenHeight) >= 480) ? 2 : 1;
    const int row = screenWidth > screenHeight ? 24 * s : 28 * s;
    return 4 * row + 4 * s;
}

// At scale 1 a 240 x 116 panel has rows of 28, and its first row of keys runs from y = 5 to 29.
// The keys come out row by row, left to right, an order KeyAt relies on for ties.
std::vector<Key> LayOut(Layout layout, int width, int height, bool digitsOnly) {
    const int s = Scale();
    const int pad = 3 * s, gapX = 3 * s, gapY = 4 * s;
    const std::vector<Row> rows = Rows(layout);
    const int rowHeight = (height - pad) / int(rows.size());
    const int units = layout == Layout::Digits ? 4 : 10;
    std::vector<Key> keys;
    for (size_t r = 0; r < rows.size(); ++r) {
        int total = 0;
        for (const Cell& c : rows[r]) total += c.width;
        // Shorter rows sit in the middle, as the second row of letters does.
        const double unit = double(width - 2 * pad + gapX) / units;
        // Half of the unused width goes before the first key. On a panel 240 wide at scale 1 a
        // unit is 23.7, so the nine-letter row starts at x = 11.85 and its first key spans 15 to
        // 36.
        double x = (units - total / 10.0) * unit / 2;
        const int top = pad + int(r) * rowHeight + gapY / 2;
        for (const Cell& c : rows[r]) {
            // Edges are rounded from the running x, not summed from rounded widths, so errors do
            // not build up along the row and the gap between neighbours stays exactly gapX.
            const int left = pad + int(x + 0.5);
            x += c.width / 10.0 * unit;
            const int right = pad + int(x + 0.5) - gapX;
            bool enabled = true;
            // In such a field '+', '*' and '#' are dimmed as well as letters and Space; Backspace,
            // Enter, Shift and the layout switches stay enabled.
            if (digitsOnly &&
                (c.kind == KeyKind::Space || (c.kind == KeyKind::Character && !std::iswdigit(c.character))))
                enabled = false;
            keys.push_back(Key{c.kind, c.character, RECT{left, top, right, top + rowHeight - gapY}, enabled});
        }
    }
    return keys;
}

// Ignores enabled, so a dimmed key can be returned and the caller has to look at the flag. x has
// no limit: a touch beside a row gets the key at that end.
const Key* KeyAt(const std::vector<Key>& keys, int x, int y) {
    const Key* best = nullptr;
    int bestDistance = 0;
    for (const Key& k : keys) {
        const int s = Scale() * 3;
        // Each row reaches 3 * Scale() up and down, while the gap between rows is 4 * Scale(), so
        // the bands overlap. At equal distance the earlier key, that of the upper row, wins.
        if (y < k.rect.top - s || y >= k.rect.bottom + s) continue;  // another row
        // The right edge is exclusive, hence the + 1. Between keys ending at 36 and starting at
        // 39, x = 37 is 2 from both and goes to the left one, while x = 38 goes to the right one.
        const int d = x < k.rect.left ? k.rect.left - x : x >= k.rect.right ? x - k.rect.right + 1 : 0;
        if (!best || d < bestDistance) {
            best = &k;
            bestDistance = d;
        }
    }
    return best;
}

void DrawKeyboard(HDC dc, int width, int height, const std::vector<Key>& keys, const Key* pressed,
                  bool shifted) {
    controls::FillSolid(dc, RECT{0, 0, width, height}, kPanelColour);
    if (keys.empty()) return;
    // One height serves for the fonts of the whole panel, because LayOut makes all keys equally
    // tall.
    const int keyHeight = keys[0].rect.bottom - keys[0].rect.top;
    HFONT big = LabelFont(keyHeight, false);
    HFONT small = LabelFont(keyHeight, true);
    HGDIOBJ oldFont = SelectObject(dc, big);
    SetBkMode(dc, TRANSPARENT);
    for (const Key& k : keys) {
        const bool special = k.kind != KeyKind::Character && k.kind != KeyKind::Space;
        COLORREF face = special ? kSpecialKeyColour : kKeyColour;
        if (&k == pressed) face = kPressedKeyColour;
        // Comes after the pressed check on purpose of order: while shift is on, its key stays
        // light even when held down.
        if (k.kind == KeyKind::Shift && shifted) face = kKeyColour;
        DrawCap(dc, k.rect, face);
        const COLORREF ink = k.enabled ? kLabelColour : kDimLabelColour;
        RECT label = k.rect;
        // Leaves out the strip of shadow, so that labels and icons are centred on the cap itself.
        label.bottom -= Scale();
        SetTextColor(dc, ink);
        switch (k.kind) {
            case KeyKind::Character: {
                // Only the drawn letter becomes a capital; the key keeps its lower-case character.
                // Digits and signs have no capital form and stay as they are.
                wchar_t c = shifted ? wchar_t(towupper(wint_t(k.character))) : k.character;
                SelectObject(dc, big);
                // Without DT_NOPREFIX the '&' key would be taken as an underline prefix and not be
                // drawn.
                DrawTextW(dc, &c, 1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
                break;
            }
            case KeyKind::Space:
                SelectObject(dc, small);
                DrawTextW(dc, L"space", -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
                break;
            case KeyKind::ToSymbols:
            case KeyKind::ToLetters:
                SelectObject(dc, small);
                DrawTextW(dc, k.kind == KeyKind::ToSymbols ? L"123" : L"ABC", -1, &label,
                          DT_CENTER | DT_VCENTER | DT_SINGLELINE);
                break;
            default:
                DrawIcon(dc, k, label, shifted, ink);
                break;
        }
    }
    // Puts the old font back first, because either of the two fonts may still be selected here.
    SelectObject(dc, oldFont);
    DeleteObject(big);
    DeleteObject(small);
}

}  // namespace hs::sip
