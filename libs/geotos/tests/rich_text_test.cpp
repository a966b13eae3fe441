// The terms label's layout engine on a memory bitmap: what the markup shows, where links go, how
// lines break, and what it measures.
#include <gtest/gtest.h>

#include <string>

#include "rich_text.h"

namespace {

constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kLink = RGB(255, 0, 0);

// Gives each test a fresh memory DC with a 400 by 200 bitmap, a font and a layout. Expected
// positions come from GDI's own text extents in the same DC, so the tests do not depend on which
// font the system picks.
class RichText : public ::testing::Test {
protected:
    void SetUp() override {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = 400;
        // A negative height makes the rows run from top to bottom.
        info.bmiHeader.biHeight = -200;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        oldBitmap = SelectObject(dc, bitmap);
        LOGFONTW logFont{};
        logFont.lfHeight = -16;
        logFont.lfWeight = FW_NORMAL;
        font = CreateFontIndirectW(&logFont);
        oldFont = SelectObject(dc, font);
        ::SetTextColor(dc, kText);
        layout.linkColour = kLink;
        // The height of a text extent depends on the font and not on the letters, so one character
        // is enough to get the line height.
        SIZE h{};
        GetTextExtentPoint32W(dc, L"x", 1, &h);
        lineHeight = h.cy;
    }
    void TearDown() override {
        // The old objects go back first, because GDI does not properly delete a font or bitmap
        // that is still selected into a DC.
        SelectObject(dc, oldFont);
        SelectObject(dc, oldBitmap);
        DeleteObject(font);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }

    int Width(const wchar_t* text) {
        SIZE size{};
        GetTextExtentPoint32W(dc, text, int(wcslen(text)), &size);
        return size.cx;
    }
    // A width of 0 means no wrapping. The call itself must succeed, even for empty or null text.
    SIZE Measure(const wchar_t* text, int width) {
        RECT rect{0, 0, width, 0};
        SIZE size{};
        EXPECT_EQ(layout.Measure(dc, text, &rect, &size), S_OK);
        return size;
    }
    // Measured and drawn at the top left of a white page.
    void Draw(const wchar_t* text, int width) {
        // Clears what an earlier Draw left, so that Pixels counts the latest text alone.
        RECT page{0, 0, 400, 200};
        FillRect(dc, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        RECT rect{0, 0, width, 200};
        layout.MeasureAndDraw(dc, text, &rect);
    }
    // Counts exact matches, so blended edge pixels of smoothed letters are left out.
    int Pixels(COLORREF colour) {
        int n = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 400; ++x) n += GetPixel(dc, x, y) == colour;
        return n;
    }

    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HFONT font = nullptr;
    HGDIOBJ oldBitmap = nullptr, oldFont = nullptr;
    int lineHeight = 0;
    RichTextLayout layout;
};

TEST_F(RichText, MarkupShowsAsItsPlainText) {
    struct Case {
        const wchar_t* markup;
        const wchar_t* shown;
    };
    // The layout does not hand out its plain text, so the measured width stands for it. A doubled
    // "<" shows one, a "<" at the very end stays, and an unclosed one before a letter vanishes
    // while the letter stays.
    for (const Case& c :
         {Case{L"a<<b", L"a<b"}, Case{L"ab<", L"ab<"}, Case{L"a<b", L"ab"}, Case{L"a<>b", L"a>b"},
          Case{L"<B>bold</B> x", L"bold x"}, Case{L"<p>par</p>", L"par"},
          Case{L"<a href=u>link</a>!", L"link!"}, Case{L"x</a>y", L"xy"}}) {
        const SIZE size = Measure(c.markup, 0);
        // A measured size is one more than the text extent, in width and in height. The height of
        // a single line also shows that the p tag starts no new one.
        EXPECT_EQ(size.cx, Width(c.shown) + 1) << testing::PrintToString(std::wstring(c.markup));
        EXPECT_EQ(size.cy, lineHeight + 1);
    }
}

TEST_F(RichText, EveryFormOfAddressGivesTheSameLinkAndTheLastHrefCounts) {
    for (const wchar_t* markup :
         {L"<a href=\"http://t.example/x\">go</a>", L"<a href='http://t.example/x'>go</a>",
          L"<a href=http://t.example/x>go</a>", L"<a title=t href = http://t.example/x>go</a>",
          L"<a href=first href=http://t.example/x>go</a>", L"<a  href=\"http://t.example/x\" id=2>go</a>"}) {
        Draw(markup, 400);
        const wchar_t* href = layout.HitTest(Width(L"go") / 2, lineHeight / 2);
        ASSERT_NE(href, nullptr) << testing::PrintToString(std::wstring(markup));
        EXPECT_STREQ(href, L"http://t.example/x");
        EXPECT_EQ(layout.HitTest(Width(L"go") + 2, lineHeight / 2), nullptr) << "past the link";
    }
    // Edges count; a link without an address is drawn and underlined but has none.
    Draw(L"ab <a>cd</a>", 400);
    // An empty string means a link without an address, while null means no link at that point. The
    // two points tried are the link's top left and bottom right corners.
    EXPECT_STREQ(layout.HitTest(Width(L"ab "), 0), L"");
    EXPECT_GT(Pixels(kLink), 0);
    EXPECT_STREQ(layout.HitTest(Width(L"ab cd"), lineHeight), L"");
}

TEST_F(RichText, OnlyALowerCaseATagColoursAndAStrayCloseChangesNothing) {
    // The upper-case tag opens no link, so the later closing tag has nothing to close and the text
    // around it keeps its colour.
    Draw(L"plain <A href=u>caps</A> <b>bold</b> x</a>y", 400);
    EXPECT_EQ(Pixels(kLink), 0);
    EXPECT_EQ(layout.HitTest(Width(L"plain c"), lineHeight / 2), nullptr);
    EXPECT_EQ(::GetTextColor(dc), kText) << "the DC's colour is given back";
    Draw(L"<a href=u>link</a> after", 400);
    const int red = Pixels(kLink);
    EXPECT_GT(red, Width(L"link") - 1) << "text and underline";
    EXPECT_EQ(::GetTextColor(dc), kText);
}

TEST_F(RichText, LinesBreakAfterBreakCharactersOrBetweenCharactersOfALongWord) {
    // A word longer than the width is cut between characters; every line takes one at least.
    EXPECT_EQ(Measure(L"abcdefghij", Width(L"abcd") + 1).cy, 3 * lineHeight + 1);
    EXPECT_EQ(Measure(L"WWW", 1).cy, 3 * lineHeight + 1);
    // The wrap width of 1 plus the extra pixel gives 2, although each letter is wider than that.
    EXPECT_EQ(Measure(L"WWW", 1).cx, 2) << "the width reported is the wrap width";
    // With no wrap width everything stays on one line.
    EXPECT_EQ(Measure(L"one two three four five six", 0).cy, lineHeight + 1);

    // The comma stays with its word even where it alone overhangs.
    Draw(L"<a href=u>word, next</a>", Width(L"word"));
    EXPECT_STREQ(layout.HitTest(Width(L"word,") - 1, lineHeight / 2), L"u");
    EXPECT_STREQ(layout.HitTest(1, lineHeight + lineHeight / 2), L"u");
    EXPECT_EQ(layout.HitTest(Width(L"next") + 2, lineHeight + lineHeight / 2), nullptr);

    // Spaces at a line's end are neither drawn nor underlined.
    Draw(L"<a href=u>aaa </a><a href=v>bbbbbbbb</a>", Width(L"aaa bbb"));
    EXPECT_STREQ(layout.HitTest(Width(L"aaa") - 1, 1), L"u");
    // The space belongs to the first link, yet a point just past its last letter finds nothing.
    EXPECT_EQ(layout.HitTest(Width(L"aaa") + 1, 1), nullptr);
    EXPECT_STREQ(layout.HitTest(1, lineHeight + 1), L"v");
}

TEST_F(RichText, EmptyAndOneLineMeasures) {
    // Empty and null text measure as zero, without the extra pixel that other text gets.
    EXPECT_EQ(Measure(L"", 100).cx, 0);
    EXPECT_EQ(Measure(nullptr, 100).cy, 0);
    RECT rect{0, 0, 100, 0};
    // Empty text is an error here, whereas Measure accepts it and reports a zero size.
    EXPECT_EQ(layout.MeasureAndDraw(dc, L"", &rect), E_FAIL);
    EXPECT_EQ(layout.MeasureAndDraw(dc, L"x", nullptr), E_INVALIDARG);
    EXPECT_EQ(layout.Measure(dc, L"x", &rect, nullptr), E_INVALIDARG);
    const SIZE one = Measure(L"one line", 400);
    EXPECT_EQ(one.cx, Width(L"one line") + 1);
    EXPECT_EQ(one.cy, lineHeight + 1);
}

}  // namespace
