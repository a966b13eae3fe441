// Real glyphs drawn into a 5-6-5 DIB section: where text lands, how it is measured and shortened,
// turned text, the font's sizes and weights, fall-back faces and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "canvas.h"

namespace hs::text::testing {
namespace {

// In 5-6-5 white is 0xFFFF, the value the quality test takes for untouched background.
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A failed call is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value; the caller then goes on with a zero size.
SIZE Extent(HDC dc, const std::wstring& text) {
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size));
    return size;
}

TEXTMETRICW Metrics(HDC dc) {
    TEXTMETRICW tm{};
    EXPECT_TRUE(GetTextMetricsW(dc, &tm));
    return tm;
}

// Shared edges count as inside. Right and bottom are exclusive, so ink whose right is 60 lies
// inside a box whose right is 60.
bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// GoogleTest builds a new fixture for each test, so a font, alignment, clip or colour left in the
// DC by one test does not reach the next. Within a test such settings stay until they are
// replaced, which is why the tests with several parts reset them on the way.
class TextRender : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no test draws on a canvas that
        // could not be made.
        ASSERT_TRUE(canvas.ok());
        canvas.UseFont(Font(L"Tahoma", -20));
    }
    // The rectangles and positions in the tests are written for this size; changing it would
    // invalidate bounds such as the 240 and 160 used for whole-width strips.
    Canvas canvas{240, 160};
};

TEST_F(TextRender, DrawsInsideItsBoxAndNothingOutsideTheClip) {
    RECT box{20, 30, 200, 60};
    std::wstring text = L"Hello, world";
    EXPECT_GT(DrawTextW(canvas.dc(), text.c_str(), -1, &box, DT_SINGLELINE), 0);
    RECT ink = canvas.Ink();
    SIZE size = Extent(canvas.dc(), text);
    // One pixel of slack on the right lets a smoothed edge reach just past the measured width; the
    // other three sides get none.
    EXPECT_TRUE(Inside(ink, {20, 30, 20 + size.cx + 1, 30 + size.cy})) << Describe(ink);
    // Containment alone would pass with a speck of ink, so at least half the measured width must
    // be covered.
    EXPECT_GT(ink.right - ink.left, size.cx / 2);

    // Half the text clipped away by the DC's clip, the other half by ExtTextOut's rectangle.
    canvas.Clear(kWhite);
    // The text starts at 20, so this clip leaves its first 40 pixels, and the Darkness check
    // proves that something was still drawn there.
    IntersectClipRect(canvas.dc(), 0, 0, 60, 160);
    DrawTextW(canvas.dc(), text.c_str(), -1, &box, DT_SINGLELINE);
    EXPECT_LE(canvas.Ink().right, 60);
    EXPECT_GT(canvas.Darkness(), 0);
    // A null region removes the DC's clip, so in the next part ETO_CLIPPED is the sole limit on
    // the ink.
    SelectClipRgn(canvas.dc(), nullptr);
    canvas.Clear(kWhite);
    // The left edge lies 20 pixels past the text's start, so this rectangle has to cut the text on
    // its left as well as on its right.
    RECT clip{40, 0, 80, 160};
    EXPECT_TRUE(
        ExtTextOutW(canvas.dc(), 20, 30, ETO_CLIPPED, &clip, text.c_str(), UINT(text.size()), nullptr));
    EXPECT_TRUE(Inside(canvas.Ink(), clip)) << Describe(canvas.Ink());
    // DrawText clips to its rectangle unless DT_NOCLIP says otherwise.
    canvas.Clear(kWhite);
    RECT small{20, 30, 50, 60};
    DrawTextW(canvas.dc(), text.c_str(), -1, &small, DT_SINGLELINE);
    EXPECT_LE(canvas.Ink().right, 50);
    // No Clear is needed before this second draw: the same text goes to the same place, and the
    // check is just how far right the ink now reaches.
    DrawTextW(canvas.dc(), text.c_str(), -1, &small, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(canvas.Ink().right, 100);
}

TEST_F(TextRender, ExtentsMatchWhatCalcRectReports) {
    TEXTMETRICW tm = Metrics(canvas.dc());
    // Narrow, wide and Cyrillic letters, so that the agreement between the two ways of measuring
    // does not rest on one kind of glyph width.
    for (std::wstring text : {L"Hello, world", L"iiii", L"WWWW", L"\u041f\u0440\u0438\u0432\u0435\u0442"}) {
        SIZE size = Extent(canvas.dc(), text);
        // The rectangle starts empty and away from the origin, so the size has to be read as a
        // difference of its edges and not from right and bottom alone.
        RECT calc{10, 10, 10, 10};
        int height =
            DrawTextW(canvas.dc(), text.c_str(), int(text.size()), &calc, DT_CALCRECT | DT_SINGLELINE);
        EXPECT_EQ(calc.right - calc.left, size.cx);
        EXPECT_EQ(calc.bottom - calc.top, tm.tmHeight);
        EXPECT_EQ(height, tm.tmHeight);
        EXPECT_EQ(size.cy, tm.tmHeight);
        // Partial extents grow to the whole; what fits stops at the limit.
        std::vector<int> dx(text.size());
        int fit = -1;
        SIZE whole{};
        // Half the width as the limit forces a cut inside the text. For "iiii" with an advance of
        // 5 the extent is 20 and the limit 10, so dx is 5, 10, 15, 20 and fit is 2: dx[1] is
        // within the limit and dx[2] is past it.
        ASSERT_TRUE(GetTextExtentExPointW(canvas.dc(), text.c_str(), int(text.size()), size.cx / 2, &fit,
                                          dx.data(), &whole));
        EXPECT_EQ(dx.back(), size.cx);
        EXPECT_EQ(whole.cx, size.cx);
        // These two must be fatal, because fit - 1 and fit are used as indexes into dx just below.
        ASSERT_GT(fit, 0);
        ASSERT_LT(fit, int(text.size()));
        EXPECT_LE(dx[fit - 1], size.cx / 2);
        EXPECT_GT(dx[fit], size.cx / 2);
    }
    // Per-character widths add up to the extent.
    ABC abc[3];
    int widths[3];
    ASSERT_TRUE(GetCharABCWidthsW(canvas.dc(), 'A', 'C', abc));
    ASSERT_TRUE(GetCharWidth32W(canvas.dc(), 'A', 'C', widths));
    for (int i = 0; i < 3; ++i) {
        // A and C are the blank space before and after the ink and may be negative; together with
        // the ink width B they have to give the advance.
        EXPECT_EQ(abc[i].abcA + int(abc[i].abcB) + abc[i].abcC, widths[i]);
        EXPECT_GT(abc[i].abcB, 0u);
    }
    // This holds only while measuring adds plain advances; kerning between these letters would
    // break the equality.
    EXPECT_EQ(widths[0] + widths[1] + widths[2], Extent(canvas.dc(), L"ABC").cx);
    // Several lines measure as the widest, one line height each.
    RECT calc{0, 0, 1000, 0};
    // The widest line is the middle one, so a measurement taken from the first or the last line
    // alone would fail. The rectangle's right starts at 1000 and has to shrink to the text.
    EXPECT_EQ(DrawTextW(canvas.dc(), L"ab\nabcdef\nabc", -1, &calc, DT_CALCRECT), 3 * tm.tmHeight);
    EXPECT_EQ(calc.right, Extent(canvas.dc(), L"abcdef").cx);
}

TEST_F(TextRender, EndEllipsisShortensToThreeFullStopsThatFit) {
    // DT_MODIFYSTRING writes the shortened text back into this array, so it has to be writable and
    // has room to spare beyond the text.
    wchar_t text[64] = L"A rather long line of text";
    RECT box{10, 10, 110, 40};
    DrawTextW(canvas.dc(), text, -1, &box, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
    std::wstring shown = text;
    // Fatal, since size() - 3 is unsigned and would wrap for a shorter string.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), L"...");
    EXPECT_LT(shown.size(), std::wstring(L"A rather long line of text").size());
    EXPECT_LE(Extent(canvas.dc(), shown).cx, 100);
    // Guards against cutting too much: fewer than about two widths of "x" may stay unused. With an
    // "x" of 10 pixels, the shown text plus one "x" must exceed 90, so the shown text itself has
    // to be wider than about 80 of the 100.
    EXPECT_GT(Extent(canvas.dc(), shown + L"x").cx, 100 - Extent(canvas.dc(), L"x").cx);
    EXPECT_TRUE(Inside(canvas.Ink(), box));
}

TEST_F(TextRender, WordBreakPutsWordsOnLines) {
    TEXTMETRICW tm = Metrics(canvas.dc());
    int oneWord = Extent(canvas.dc(), L"alpha beta").cx;
    // Room for "alpha beta" and four pixels more, too little for another word, so "gamma" has to
    // go to a second line.
    RECT box{10, 10, 10 + oneWord + 4, 150};
    RECT calc = box;
    EXPECT_EQ(DrawTextW(canvas.dc(), L"alpha beta gamma", -1, &calc, DT_CALCRECT | DT_WORDBREAK),
              2 * tm.tmHeight);
    // The rectangle narrows to its widest line, and the space at which the line was broken does
    // not count towards that width.
    EXPECT_EQ(calc.right - calc.left, oneWord);
    EXPECT_EQ(DrawTextW(canvas.dc(), L"alpha beta gamma", -1, &box, DT_WORDBREAK), 2 * tm.tmHeight);
    // Two bands of ink, one line height apart, nothing below them.
    EXPECT_GT(canvas.Darkness({10, 10, 240, 10 + tm.tmHeight}), 0);
    EXPECT_GT(canvas.Darkness({10, 10 + tm.tmHeight, 240, 10 + 2 * tm.tmHeight}), 0);
    // The strip starts at x 0 and not at the box's left, so ink that strayed to the side below the
    // second line would be found too.
    EXPECT_EQ(canvas.Darkness({0, 10 + 2 * tm.tmHeight, 240, 160}), 0);
}

TEST_F(TextRender, AlignmentInTheRectangle) {
    TEXTMETRICW tm = Metrics(canvas.dc());
    std::wstring text = L"Mid";
    int width = Extent(canvas.dc(), text).cx;
    RECT box{20, 20, 220, 140};
    // The box is 200 wide and 120 high. The answer is the distance from the box's top to the
    // text's bottom, not the text's height: with a line of 24, centring puts the top 48 down and
    // answers 72, while DT_BOTTOM answers the full 120. The last case leaves out DT_SINGLELINE and
    // still expects to be centred vertically.
    struct {
        UINT format;
        int left;  // where the text's box starts
        int top;
        int answer;
    } cases[] = {
        {DT_LEFT | DT_TOP | DT_SINGLELINE, 20, 20, int(tm.tmHeight)},
        {DT_RIGHT | DT_SINGLELINE, 220 - width, 20, int(tm.tmHeight)},
        {DT_CENTER | DT_SINGLELINE, 20 + (200 - width) / 2, 20, int(tm.tmHeight)},
        {DT_VCENTER | DT_SINGLELINE, 20, 20 + (120 - tm.tmHeight) / 2, (120 - tm.tmHeight) / 2 + tm.tmHeight},
        {DT_BOTTOM | DT_SINGLELINE, 20, 140 - tm.tmHeight, 120},
        {DT_CENTER | DT_VCENTER, 20 + (200 - width) / 2, 20 + (120 - tm.tmHeight) / 2,
         (120 - tm.tmHeight) / 2 + tm.tmHeight},
    };
    for (const auto& c : cases) {
        canvas.Clear(kWhite);
        // DrawText takes the rectangle through a writable pointer, so each case works on its own
        // copy.
        RECT r = box;
        EXPECT_EQ(DrawTextW(canvas.dc(), text.c_str(), -1, &r, c.format), c.answer) << c.format;
        RECT ink = canvas.Ink();
        RECT expected{c.left - 1, c.top, c.left + width + 1, c.top + tm.tmHeight};
        EXPECT_TRUE(Inside(ink, expected))
            << c.format << " ink " << Describe(ink) << " in " << Describe(expected);
        // Together with the next check this pins both ends of the ink to the expected box; three
        // pixels allow for the blank space at the sides of "M" and "d".
        EXPECT_LE(ink.left - c.left, 3) << c.format;
        EXPECT_LE(c.left + width - ink.right, 3) << c.format;
    }
}

TEST_F(TextRender, ExtTextOutAlignsToTheReferencePoint) {
    TEXTMETRICW tm = Metrics(canvas.dc());
    std::wstring text = L"HHH";  // no descenders: the ink stands on the baseline
    int width = Extent(canvas.dc(), text).cx;
    // The reference point is (100, 80) throughout. With an ascent of 19 and a descent of 5, TA_TOP
    // puts the baseline at 99, TA_BASELINE at 80 and TA_BOTTOM at 75.
    struct {
        UINT align;
        int left;
        int baseline;
    } cases[] = {
        {TA_LEFT | TA_TOP, 100, 80 + tm.tmAscent},
        {TA_RIGHT | TA_TOP, 100 - width, 80 + tm.tmAscent},
        {TA_CENTER | TA_TOP, 100 - width / 2, 80 + tm.tmAscent},
        {TA_LEFT | TA_BASELINE, 100, 80},
        {TA_LEFT | TA_BOTTOM, 100, 80 - tm.tmDescent},
    };
    for (const auto& c : cases) {
        canvas.Clear(kWhite);
        SetTextAlign(canvas.dc(), c.align);
        EXPECT_TRUE(ExtTextOutW(canvas.dc(), 100, 80, 0, nullptr, text.c_str(), UINT(text.size()), nullptr));
        RECT ink = canvas.Ink();
        // Bottom is exclusive, so letters standing on the baseline have their ink end at the
        // baseline's own y, give or take a pixel of smoothing.
        EXPECT_NEAR(ink.bottom, c.baseline, 1) << c.align;
        EXPECT_NEAR(ink.left, c.left, 3) << c.align;
        EXPECT_NEAR(ink.right, c.left + width, 3) << c.align;
    }
    // The current position moves along when the DC asks for it.
    SetTextAlign(canvas.dc(), TA_UPDATECP);
    // With TA_UPDATECP the text starts at this position, and the 0, 0 handed to ExtTextOut is
    // ignored.
    MoveToEx(canvas.dc(), 10, 10, nullptr);
    ExtTextOutW(canvas.dc(), 0, 0, 0, nullptr, text.c_str(), UINT(text.size()), nullptr);
    POINT cp{};
    GetCurrentPositionEx(canvas.dc(), &cp);
    // The position moves by the whole advance width and, as the text is not turned, not at all in
    // y.
    EXPECT_EQ(cp.x, 10 + width);
    EXPECT_EQ(cp.y, 10);
    // A dx array places each character itself.
    SetTextAlign(canvas.dc(), TA_LEFT | TA_TOP);
    canvas.Clear(kWhite);
    // The third letter starts 80 pixels after the first, whatever its natural advance. For a
    // natural width of 45 the ink must be wider than 80 + 15 - 4 = 91, the 4 standing for blank
    // space at the letters' sides.
    int dx[3] = {40, 40, 40};
    ExtTextOutW(canvas.dc(), 10, 10, 0, nullptr, text.c_str(), 3, dx);
    EXPECT_GT(canvas.Ink().right - canvas.Ink().left, 80 + width / 3 - 4);
}

TEST_F(TextRender, BackgroundAndColours) {
    SetBkMode(canvas.dc(), OPAQUE);
    SetBkColor(canvas.dc(), RGB(0, 0, 255));
    SetTextColor(canvas.dc(), RGB(255, 0, 0));
    std::wstring text = L"Ab";
    SIZE size = Extent(canvas.dc(), text);
    ExtTextOutW(canvas.dc(), 10, 10, 0, nullptr, text.c_str(), 2, nullptr);
    // The text box is filled; full coverage is the text colour.
    EXPECT_EQ(canvas.At(10, 10), Canvas::Pixel565(RGB(0, 0, 255)));
    // The last pixel inside the box and, on the next line, the first one to its right: the fill
    // must cover the measured size exactly in width.
    EXPECT_EQ(canvas.At(10 + size.cx - 1, 10 + size.cy - 1), Canvas::Pixel565(RGB(0, 0, 255)));
    EXPECT_EQ(canvas.At(10 + size.cx, 10), Canvas::Pixel565(kWhite));
    // Edge pixels are blends of the two colours, so it is enough that one pixel in the box has the
    // pure text colour.
    bool red = false;
    for (int y = 10; y < 10 + size.cy; ++y) {
        for (int x = 10; x < 10 + size.cx; ++x)
            red = red || canvas.At(x, y) == Canvas::Pixel565(RGB(255, 0, 0));
    }
    EXPECT_TRUE(red);
    // An opaque rectangle without text: the platform's way of filling a rectangle.
    RECT fill{100, 100, 120, 110};
    SetBkColor(canvas.dc(), RGB(0, 255, 0));
    EXPECT_TRUE(ExtTextOutW(canvas.dc(), 0, 0, ETO_OPAQUE, &fill, nullptr, 0, nullptr));
    // The searched area reaches 10 pixels beyond the rectangle on each side, so a fill that is too
    // large shows as well as one too small. The descriptions are compared because RECT has no
    // equality operator.
    EXPECT_EQ(Describe(canvas.InkIn({90, 90, 130, 120})), Describe(fill));
    EXPECT_EQ(canvas.At(100, 100), Canvas::Pixel565(RGB(0, 255, 0)));
}

TEST_F(TextRender, PrefixesAreUnderlinedUnlessAskedNotTo) {
    RECT calc{0, 0, 0, 0};
    DrawTextW(canvas.dc(), L"&File", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
    // The ampersand marks the next letter and takes no width; with DT_NOPREFIX below it is
    // measured like other characters.
    EXPECT_EQ(calc.right, Extent(canvas.dc(), L"File").cx);
    calc = {0, 0, 0, 0};
    DrawTextW(canvas.dc(), L"&File", -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(calc.right, Extent(canvas.dc(), L"&File").cx);

    TEXTMETRICW tm = Metrics(canvas.dc());
    RECT box{10, 10, 200, 100};
    DrawTextW(canvas.dc(), L"&File", -1, &box, DT_SINGLELINE);
    // "F" has no descender: the only ink below the baseline is the prefix's line.
    RECT below = canvas.InkIn({0, 10 + tm.tmAscent + 1, 240, 10 + tm.tmHeight});
    EXPECT_GT(below.right, below.left);
    // The line must end with the "F" and not run on under "ile".
    EXPECT_LE(below.right, 10 + Extent(canvas.dc(), L"F").cx + 1);
    canvas.Clear(kWhite);
    DrawTextW(canvas.dc(), L"&File", -1, &box, DT_SINGLELINE | DT_HIDEPREFIX);
    EXPECT_EQ(canvas.Darkness({0, 10 + tm.tmAscent + 1, 240, 10 + tm.tmHeight}), 0);
}

TEST_F(TextRender, TurnedTextRunsUpOrDown) {
    std::wstring text = L"HHHHH";
    int width = Extent(canvas.dc(), text).cx;
    // Text under 120 long fits the 160-pixel height both ways: upward from 140 it stays below y
    // 20, downward from 20 it ends above 140.
    ASSERT_LT(width, 120);
    // Escapement is in tenths of a degree, counter-clockwise: 900 runs straight up and 2700
    // straight down.
    for (LONG escapement : {900L, 2700L}) {
        canvas.Clear(kWhite);
        canvas.UseFont(Font(L"Tahoma", -20, FW_NORMAL, escapement));
        TEXTMETRICW tm = Metrics(canvas.dc());
        EXPECT_EQ(Extent(canvas.dc(), text).cx, width) << "turning keeps the length";
        int y = escapement == 900 ? 140 : 20;
        ExtTextOutW(canvas.dc(), 120, y, 0, nullptr, text.c_str(), UINT(text.size()), nullptr);
        RECT ink = canvas.Ink();
        // Turned by a quarter, the run's length becomes the ink's height and the letters' height
        // its width, so the ink must be clearly tall and narrow.
        EXPECT_GT(ink.bottom - ink.top, 3 * (ink.right - ink.left)) << escapement << Describe(ink);
        if (escapement == 900) {
            // Upward from the reference point, the glyphs' tops facing left.
            EXPECT_TRUE(Inside(ink, {120, y - width - 1, 120 + tm.tmHeight, y + 1})) << Describe(ink);
            // The containment check also accepts short text; this one requires the far end to be
            // within four pixels of the full length.
            EXPECT_LT(ink.top, y - width + 4);
        } else {
            // Downward, the tops facing right.
            EXPECT_TRUE(Inside(ink, {120 - tm.tmHeight, y - 1, 121, y + width + 1})) << Describe(ink);
            EXPECT_GT(ink.bottom, y + width - 4);
        }
    }
    // Turned by any angle, and in DrawText too: the text stays in its rectangle's middle.
    canvas.Clear(kWhite);
    // 300 is 30 degrees, a turn where neither side of the text lies along the pixel grid.
    canvas.UseFont(Font(L"Tahoma", -20, FW_NORMAL, 300));
    RECT box{20, 40, 220, 120};
    DrawTextW(canvas.dc(), L"Tilted", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    RECT ink = canvas.Ink();
    EXPECT_TRUE(Inside(ink, box)) << Describe(ink);
    // The box's middle is (120, 80). The text is centred by its cell and not by its ink, and
    // "Tilted" has nothing below the baseline, so the ink's own middle may be some pixels off.
    EXPECT_NEAR((ink.left + ink.right) / 2, 120, 6);
    EXPECT_NEAR((ink.top + ink.bottom) / 2, 80, 6);
}

TEST_F(TextRender, HeightsAndWeights) {
    canvas.UseFont(Font(L"Tahoma", -30));
    TEXTMETRICW character = Metrics(canvas.dc());
    EXPECT_EQ(character.tmHeight - character.tmInternalLeading, 30) << "negative: the character height";
    canvas.UseFont(Font(L"Tahoma", 30));
    TEXTMETRICW cell = Metrics(canvas.dc());
    EXPECT_EQ(cell.tmHeight, 30) << "positive: the cell height";
    // The same number gives a taller font when negative, because the internal leading comes on
    // top: with a leading of 6, -30 makes a cell of 36, while 30 makes one of 30.
    EXPECT_LT(cell.tmHeight, character.tmHeight);
    for (const TEXTMETRICW& tm : {character, cell}) {
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        EXPECT_GE(tm.tmInternalLeading, 0);
        EXPECT_GT(tm.tmAveCharWidth, 0);
        EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
        EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    }
    canvas.UseFont(Font(L"Tahoma", 0));
    EXPECT_GT(Metrics(canvas.dc()).tmHeight, 0) << "0 takes the default size";

    std::wstring text = L"Hello World";
    canvas.UseFont(Font(L"Tahoma", -20));
    int regular = Extent(canvas.dc(), text).cx;
    // Both faces are held against the regular Tahoma width measured above, at the same height.
    for (const wchar_t* face : {L"Tahoma", L"Helvetica Neue OTS"}) {
        canvas.UseFont(Font(face, -20, FW_BOLD));
        EXPECT_GT(Extent(canvas.dc(), text).cx, regular) << "bold is wider";
        EXPECT_EQ(Metrics(canvas.dc()).tmWeight, FW_BOLD);
    }
    LOGFONTW italic = Font(L"Tahoma", -20);
    italic.lfItalic = TRUE;
    canvas.UseFont(italic);
    EXPECT_NE(Metrics(canvas.dc()).tmItalic, 0);
    LOGFONTW narrow = Font(L"Tahoma", -20);
    // A width other than 0 sets the average character width, so the face is squeezed sideways
    // while its height stays as asked.
    narrow.lfWidth = 5;
    canvas.UseFont(narrow);
    EXPECT_EQ(Metrics(canvas.dc()).tmAveCharWidth, 5);
    EXPECT_LT(Extent(canvas.dc(), text).cx, regular);
}

TEST_F(TextRender, QualitiesAndLines) {
    std::wstring text = L"Quality";
    RECT box{10, 10, 230, 60};
    LOGFONTW lf = Font(L"Tahoma", -20);
    lf.lfQuality = NONANTIALIASED_QUALITY;
    canvas.UseFont(lf);
    DrawTextW(canvas.dc(), text.c_str(), -1, &box, DT_SINGLELINE);
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            uint16_t p = canvas.At(x, y);
            // The text is black on white, so without smoothing each pixel is either 0 or 0xFFFF; a
            // single blended one ends the test.
            ASSERT_TRUE(p == 0 || p == 0xFFFF) << "no grey in non-antialiased text";
        }
    }
    long grey = 0;
    for (BYTE quality : {BYTE(ANTIALIASED_QUALITY), BYTE(CLEARTYPE_QUALITY)}) {
        canvas.Clear(kWhite);
        lf.lfQuality = quality;
        canvas.UseFont(lf);
        DrawTextW(canvas.dc(), text.c_str(), -1, &box, DT_SINGLELINE);
        // Counts the pixels that are neither black nor white, which is what smoothing leaves at
        // the edges of the strokes.
        long count = 0;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x)
                count += canvas.At(x, y) != 0 && canvas.At(x, y) != 0xFFFF;
        }
        if (quality == ANTIALIASED_QUALITY) grey = count;
        EXPECT_GT(count, 0);
    }
    EXPECT_GT(grey, 0);

    canvas.Clear(kWhite);
    // The loop above leaves the ClearType quality in lf, so it is set anew before the underline is
    // tried.
    lf.lfQuality = ANTIALIASED_QUALITY;
    lf.lfUnderline = TRUE;
    canvas.UseFont(lf);
    TEXTMETRICW tm = Metrics(canvas.dc());
    EXPECT_NE(tm.tmUnderlined, 0);
    // "HHH" has no descenders, so ink under the baseline can come from the underline alone.
    DrawTextW(canvas.dc(), L"HHH", -1, &box, DT_SINGLELINE);
    EXPECT_GT(canvas.Darkness({0, 10 + tm.tmAscent + 1, 240, 10 + tm.tmHeight}), 0) << "the underline";
}

TEST_F(TextRender, CharactersComeFromFallBackFaces) {
    // The missing-character box, for comparison.
    std::wstring box(1, wchar_t(0x10FFFD));
    RECT area{10, 10, 230, 60};
    DrawTextW(canvas.dc(), box.c_str(), -1, &area, DT_SINGLELINE);
    // The amount of ink serves as the box's fingerprint: a character drawn with a different total
    // cannot have been replaced by that box.
    long missing = canvas.Darkness();
    for (std::wstring text : {L"\u4e2d", L"\u6587", L"\u3042", L"\ud55c", L"\u0416", L"\u03a9", L"\u0628"}) {
        canvas.Clear(kWhite);
        DrawTextW(canvas.dc(), text.c_str(), -1, &area, DT_SINGLELINE);
        long ink = canvas.Darkness();
        EXPECT_GT(ink, 0) << int(text[0]);
        EXPECT_NE(ink, missing) << int(text[0]) << " drew the missing-character box";
        EXPECT_GT(Extent(canvas.dc(), text).cx, 0);
    }
    // Two ideographs are two different glyphs.
    canvas.Clear(kWhite);
    // Both ideographs are drawn at the same point on a cleared canvas, so a difference in ink can
    // come from nothing but their shapes.
    ExtTextOutW(canvas.dc(), 10, 10, 0, nullptr, L"\u4e2d", 1, nullptr);
    long one = canvas.Darkness();
    canvas.Clear(kWhite);
    ExtTextOutW(canvas.dc(), 10, 10, 0, nullptr, L"\u6587", 1, nullptr);
    EXPECT_NE(canvas.Darkness(), one);
}

TEST_F(TextRender, FacesMapToInstalledFonts) {
    // Names are matched without regard to case and answered in the installed spelling, so "tahoma"
    // comes back as "Tahoma"; an empty name stands for Tahoma.
    struct {
        const wchar_t* face;
        const wchar_t* answered;
    } cases[] = {
        {L"Tahoma", L"Tahoma"},
        {L"tahoma", L"Tahoma"},
        {L"Helvetica Neue OTS", L"Helvetica Neue OTS"},
        {L"HelveticaNeue LT 35 Thin", L"HelveticaNeue LT 35 Thin"},
        {L"", L"Tahoma"},
    };
    for (const auto& c : cases) {
        canvas.UseFont(Font(c.face, -20));
        wchar_t face[LF_FACESIZE] = {};
        // The answer counts the terminating null, so "Tahoma" gives 7.
        EXPECT_EQ(GetTextFaceW(canvas.dc(), LF_FACESIZE, face), int(wcslen(c.answered)) + 1);
        EXPECT_STREQ(face, c.answered);
    }
    canvas.UseFont(Font(L"No Such Face", -20));
    // A null buffer asks for the length needed. More than 1 means that the name has at least one
    // character besides the null.
    EXPECT_GT(GetTextFaceW(canvas.dc(), 0, nullptr), 1) << "an unknown face draws with an installed one";
    EXPECT_GT(Extent(canvas.dc(), L"abc").cx, 0);

    // The thin face draws thinner strokes than the regular one.
    RECT area{10, 10, 230, 80};
    canvas.Clear(kWhite);
    canvas.UseFont(Font(L"Tahoma", -40));
    DrawTextW(canvas.dc(), L"Thin", -1, &area, DT_SINGLELINE);
    long regular = canvas.Darkness();
    canvas.Clear(kWhite);
    canvas.UseFont(Font(L"HelveticaNeue LT 35 Thin", -40));
    DrawTextW(canvas.dc(), L"Thin", -1, &area, DT_SINGLELINE);
    // Text, size and area are the same for both faces, so the ink compares their strokes; the thin
    // one must use less than three quarters of the regular one's.
    EXPECT_LT(canvas.Darkness(), regular * 3 / 4);
}

// The caller passes its vector through the LPARAM, so the pointer has to stay valid for the whole
// enumeration. Returning 1 asks for the next font.
int CALLBACK CollectFamily(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD type, LPARAM param) {
    auto* names = reinterpret_cast<std::vector<std::wstring>*>(param);
    EXPECT_EQ(type, DWORD(TRUETYPE_FONTTYPE));
    EXPECT_GT(tm->tmHeight, 0);
    names->push_back(lf->lfFaceName);
    return 1;
}

// Counts its calls through the LPARAM and returns 0, which ends the enumeration after the first
// font.
int CALLBACK StopAtFirst(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM param) {
    ++*reinterpret_cast<int*>(param);
    return 0;
}

TEST_F(TextRender, EnumeratesThePlatformFacesAndInstalledFamilies) {
    std::vector<std::wstring> names;
    // The result is the callback's last answer, here the 1 from CollectFamily.
    EXPECT_EQ(EnumFontFamiliesW(canvas.dc(), nullptr, CollectFamily, LPARAM(&names)), 1);
    for (const wchar_t* face : {L"Tahoma", L"Helvetica Neue OTS", L"HelveticaNeue LT 35 Thin"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), face), names.end()) << face;
    }
    EXPECT_EQ(names.front(), L"Tahoma");
    std::vector<std::wstring> styles;
    // Naming a family lists its styles, and lfFaceName holds the family for each of them, so this
    // vector may hold the same name several times.
    EnumFontFamiliesW(canvas.dc(), L"Helvetica Neue OTS", CollectFamily, LPARAM(&styles));
    ASSERT_FALSE(styles.empty());
    EXPECT_EQ(styles.front(), L"Helvetica Neue OTS");
    std::vector<std::wstring> none;
    // With no match the callback is not called, and the answer is still 1, so callers cannot take
    // it as proof that the face exists.
    EXPECT_EQ(EnumFontFamiliesW(canvas.dc(), L"No Such Face", CollectFamily, LPARAM(&none)), 1);
    EXPECT_TRUE(none.empty());
    int calls = 0;
    EXPECT_EQ(EnumFontFamiliesW(canvas.dc(), nullptr, StopAtFirst, LPARAM(&calls)), 0);
    EXPECT_EQ(calls, 1);
}

TEST(TextStockFonts, SystemFontIsTahomaAtTheSystemSize) {
    Canvas canvas(100, 60);
    LOGFONTW lf{};
    ASSERT_EQ(GetObjectW(GetStockObject(SYSTEM_FONT), sizeof lf, &lf), int(sizeof lf));
    EXPECT_STREQ(lf.lfFaceName, L"Tahoma");
    // Nine points at the DC's resolution, in whole pixels: 9 * 96 / 72 gives 12 at 96 dpi, so the
    // height is -12.
    EXPECT_EQ(lf.lfHeight, -(9 * GetDeviceCaps(canvas.dc(), LOGPIXELSY) / 72));
    ASSERT_EQ(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf), int(sizeof lf));
    EXPECT_STREQ(lf.lfFaceName, L"Tahoma");
    // A fresh DC measures and draws with it.
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
    // By now lf describes DEFAULT_GUI_FONT, so this also requires that font to have the size a
    // fresh DC uses.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -lf.lfHeight);
    RECT box{0, 0, 100, 60};
    DrawTextW(canvas.dc(), L"Hi", -1, &box, 0);
    EXPECT_GT(canvas.Darkness(), 0);
    // A font object describes itself as it was made.
    LOGFONTW made = Font(L"Helvetica Neue OTS", -17, FW_BOLD, 450);
    HFONT font = CreateFontIndirectW(&made);
    LOGFONTW back{};
    EXPECT_EQ(GetObjectW(font, sizeof back, &back), int(sizeof back));
    // Byte for byte, so the part of the face name behind its terminator has to survive as well.
    EXPECT_EQ(std::memcmp(&back, &made, sizeof made), 0);
    EXPECT_EQ(GetObjectType(font), DWORD(OBJ_FONT));
    EXPECT_TRUE(DeleteObject(font));
}

TEST(TextBadInput, FailsCleanly) {
    Canvas canvas(60, 40);
    RECT box{0, 0, 60, 40};
    SIZE size{};
    TEXTMETRICW tm{};
    // Cleared first, so that an error left from an earlier call cannot satisfy the check after the
    // next one.
    SetLastError(0);
    EXPECT_EQ(DrawTextW(nullptr, L"x", -1, &box, 0), 0);
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_FALSE(ExtTextOutW(nullptr, 0, 0, 0, nullptr, L"x", 1, nullptr));
    EXPECT_FALSE(GetTextExtentPoint32W(nullptr, L"x", 1, &size));
    EXPECT_FALSE(GetTextMetricsW(nullptr, &tm));
    EXPECT_EQ(GetTextFaceW(nullptr, 0, nullptr), 0);

    SetLastError(0);
    // Only -1 stands for a null-terminated text; other negative counts are refused.
    EXPECT_EQ(DrawTextW(canvas.dc(), L"x", -2, &box, 0), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(DrawTextW(canvas.dc(), nullptr, 3, &box, 0), 0);
    EXPECT_EQ(DrawTextW(canvas.dc(), L"x", -1, nullptr, 0), 0);
    EXPECT_FALSE(ExtTextOutW(canvas.dc(), 0, 0, 0, nullptr, nullptr, 2, nullptr));
    // The count becomes 4294967295, far over the limit, and is refused before a character is read.
    EXPECT_FALSE(ExtTextOutW(canvas.dc(), 0, 0, 0, nullptr, L"x", UINT(-1), nullptr));
    EXPECT_FALSE(GetTextExtentPoint32W(canvas.dc(), L"x", -1, &size));
    EXPECT_FALSE(GetTextExtentPoint32W(canvas.dc(), L"x", 1, nullptr));
    EXPECT_FALSE(GetTextExtentExPointW(canvas.dc(), nullptr, 4, 10, nullptr, nullptr, &size));
    EXPECT_FALSE(GetTextMetricsW(canvas.dc(), nullptr));
    EXPECT_FALSE(GetCharWidth32W(canvas.dc(), 'b', 'a', nullptr));
    EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
    // Darkness covers all the refused calls above at once, so calls that are meant to draw have to
    // come after it.
    EXPECT_EQ(canvas.Darkness(), 0) << "nothing was drawn";

    // A deleted font's handle names nothing; the DC keeps drawing with the font it has.
    LOGFONTW lf = Font(L"Tahoma", -20);
    HFONT stale = CreateFontIndirectW(&lf);
    ASSERT_TRUE(DeleteObject(stale));
    HGDIOBJ before = GetCurrentObject(canvas.dc(), OBJ_FONT);
    // A failed selection must leave the DC's font in place, which the comparison with the handle
    // taken before confirms.
    EXPECT_EQ(SelectObject(canvas.dc(), stale), nullptr);
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_FONT), before);
    EXPECT_TRUE(GetTextExtentPoint32W(canvas.dc(), L"x", 1, &size));
    // Empty text is measured, not drawn.
    EXPECT_TRUE(GetTextExtentPoint32W(canvas.dc(), L"", 0, &size));
    EXPECT_EQ(size.cx, 0);
    // A null text is accepted here because the count is 0; the same pointer with a count of 2 was
    // refused above.
    EXPECT_TRUE(ExtTextOutW(canvas.dc(), 0, 0, 0, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(canvas.Darkness(), 0);
}

}  // namespace
}  // namespace hs::text::testing
