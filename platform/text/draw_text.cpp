// DrawTextW: layout by the format flags, then each line painted like ExtTextOut's.
#include <cwchar>
#include <string>
#include <vector>

#include "font_object.h"
#include "glyph_cache.h"
#include "handset/gdi.h"
#include "handset/text.h"
#include "text_layout.h"
#include "text_paint.h"

namespace {

using namespace hs::text;

// Kept per thread so that a steady frame of labels allocates nothing.
struct Scratch {
    // The text without its prefix characters. The view being laid out points into it, so it must
    // not change until the call is done.
    std::wstring text;
    std::vector<int> advances;
    std::vector<LayoutLine> lines;
    // The glyphs of one line, refilled for each; they point into the run of the current call.
    std::vector<PlacedGlyph> placed;
};

// Lines of text turned by about a quarter turn run along the rectangle's height.
bool RunsAcross(const FontInstance& font) {
    // Escapement is in tenths of a degree: 900 and 2700 run along the height, while 0, 1800 and
    // exactly 450 do not.
    int e = font.escapement();
    return (e > 450 && e <= 1350) || (e > 2250 && e <= 3150);
}

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace

extern "C" int DrawTextW(HDC hDC, LPCWSTR lpchText, int nCount, LPRECT lpRect, UINT uFormat) {
    // Null text is accepted with a count of 0 alone, which keeps a null pointer away from wcslen
    // below.
    if (!lpRect || nCount < -1 || (!lpchText && nCount != 0)) return Fail(ERROR_INVALID_PARAMETER);
    size_t n = nCount == -1 ? std::wcslen(lpchText) : static_cast<size_t>(nCount);
    UINT format = uFormat;
    int tabChars = 8;
    if (format & DT_TABSTOP) {
        // The tab size takes bits 8 to 15, where the flags of those bits would be.
        tabChars = (format >> 8) & 0xFF;
        // Without this the tab size would be read as flags: a size of 4 is 0x400, the bit of
        // DT_CALCRECT, and the text would be measured instead of drawn.
        format &= ~0xFF00u;
        if (tabChars == 0) tabChars = 8;
    }

    hs::gdi::DcAccess dc(hDC);
    if (!dc.ok()) return 0;
    SelectedFont font;
    if (!SelectedFontOf(dc, &font)) return 0;
    const FontInstance& f = *font.instance;
    const TEXTMETRICW& tm = f.metrics();

    thread_local Scratch s;
    std::wstring_view laid(lpchText ? lpchText : L"", n);
    size_t mark = std::wstring::npos;
    if (!(format & DT_NOPREFIX)) {
        // From here on indexes, the mark included, refer to the stripped text and no longer to the
        // caller's.
        StripPrefixes(laid, &s.text, &mark);
        laid = s.text;
        if (format & DT_HIDEPREFIX) mark = std::wstring::npos;
    }
    GlyphRun run;
    // The full stop is looked up along with the text and lands right behind it: for five
    // characters it is run[5], and for empty text run[0].
    GlyphCache::Instance().Lookup(font.instance, laid, false, L".", &run);
    s.advances.resize(laid.size());
    for (size_t i = 0; i < laid.size(); ++i) s.advances[i] = run[i].advance;
    const Glyph& dot = run[laid.size()];
    Measure measure;
    measure.advances = s.advances.data();
    measure.ellipsisWidth = 3 * dot.advance;
    // A width of 0 stands for tabs that are not expanded. With 8 characters of 10 pixels each it
    // is 80.
    measure.tabWidth = (format & DT_EXPANDTABS) ? tabChars * tm.tmAveCharWidth : 0;

    bool across = RunsAcross(f);
    int rectWidth = lpRect->right - lpRect->left;
    int rectHeight = lpRect->bottom - lpRect->top;
    LayoutBox box;
    // For text running up or down, the layout works in the text's own directions, so the
    // rectangle's sides change places.
    box.width = across ? rectHeight : rectWidth;
    box.height = across ? rectWidth : rectHeight;
    box.lineHeight =
        std::max<int>(1, tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0));
    LayOut(laid, measure, format, box, &s.lines);
    int height = static_cast<int>(s.lines.size()) * box.lineHeight;

    // Measuring moves the right and bottom edges and returns before anything is painted. A left
    // edge of 10 and a widest line of 100 give a right edge of 110.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const LayoutLine& line : s.lines) widest = std::max(widest, line.width);
        lpRect->right = lpRect->left + (across ? height : widest);
        lpRect->bottom = lpRect->top + (across ? widest : height);
        return height;
    }

    int top = 0;
    if (format & DT_VCENTER) {
        // This is negative when the text is taller than the box: 30 in a box of 20 gives -5, so
        // the overflow is shared between top and bottom.
        top = (box.height - height) / 2;
    } else if (format & DT_BOTTOM) {
        top = box.height - height;
    }
    RECT clip = *lpRect;
    PaintStyle style;
    style.text = dc.textColor();
    style.opaque = dc.bkMode() == OPAQUE;
    style.background = dc.bkColor();
    style.clip = (format & DT_NOCLIP) ? nullptr : &clip;
    style.glyphs = !(format & DT_PREFIXONLY);
    style.underline = font.logFont->lfUnderline != 0;
    style.strikeOut = font.logFont->lfStrikeOut != 0;
    // Turned text is placed around the middle of the rectangle; doubles keep the half pixel of an
    // odd side.
    Point2 pivot{(lpRect->left + lpRect->right) / 2.0, (lpRect->top + lpRect->bottom) / 2.0};

    for (size_t k = 0; k < s.lines.size(); ++k) {
        const LayoutLine& line = s.lines[k];
        s.placed.clear();
        // The style is shared by all lines, so the mark of an earlier line has to be cleared.
        style.markFrom = style.markTo = -1;
        int x = 0;
        auto place = [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                // The step depends on x as well as on the character, because a tab's width depends
                // on where it starts. A tab moves x but places no glyph.
                int next = Advance(laid, measure, i, i + 1, x);
                if (i == mark) {
                    style.markFrom = x;
                    style.markTo = next;
                }
                if (laid[i] != L'\t') s.placed.push_back({&run[i], x, 0});
                x = next;
            }
        };
        place(line.headBegin, line.headEnd);
        // The dots go between head and tail, and x runs on through all three parts, so this order
        // has to stay.
        if (line.ellipsis) {
            for (int d = 0; d < 3; ++d) {
                s.placed.push_back({&dot, x, 0});
                x += dot.advance;
            }
        }
        place(line.tailBegin, line.tailEnd);

        int left = 0;
        if (format & DT_CENTER) {
            // In a box of 480 a line of 100 starts at 190 when centred and at 380 when set right.
            left = (box.width - line.width) / 2;
        } else if (format & DT_RIGHT) {
            left = box.width - line.width;
        }
        int lineTop = top + static_cast<int>(k) * box.lineHeight;
        Point2 reference;
        if (f.turned()) {
            // Offsets are taken from the middle: the top left corner of a 100 x 40 box is (-50,
            // -20).
            reference = TurnAbout(f, pivot, {left - box.width / 2.0, lineTop - box.height / 2.0});
        } else {
            reference = {double(lpRect->left + left), double(lpRect->top + lineTop)};
        }
        Point2 start = BaselineStart(f, reference, TA_LEFT | TA_TOP, line.width);
        PaintLine(dc, f, start, s.placed.data(), s.placed.size(), line.width, style);
    }

    if ((format & DT_MODIFYSTRING) && lpchText && n > 0 && !s.lines.empty() && s.lines[0].ellipsis) {
        // The caller's buffer holds the text and four more characters, as the platform asks.
        const LayoutLine& line = s.lines[0];
        std::wstring shown(laid.substr(line.headBegin, line.headEnd - line.headBegin));
        shown += L"...";
        shown += laid.substr(line.tailBegin, line.tailEnd - line.tailBegin);
        // For 10 characters at most 13 are written, and the terminator goes no further than index
        // 13, the last of the 14 places.
        size_t room = n + 3;
        size_t len = std::min(shown.size(), room);
        auto* out = const_cast<LPWSTR>(lpchText);
        std::wmemcpy(out, shown.data(), len);
        out[len] = L'\0';
    }
    // With these flags the result is the distance from the rectangle's top to the text's end: a
    // height of 24 centred in 64 gives 20 + 24 = 44.
    return (format & (DT_VCENTER | DT_BOTTOM)) ? top + height : height;
}
