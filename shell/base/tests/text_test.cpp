// Text items: configured from a style, drawn with real glyphs into 5-6-5 pixels, measured, and
// compared against a reference picture.
#include <gtest/gtest.h>
#include <png.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/font.h"
#include "base/font_factory.h"
#include "base/font_style.h"
#include "base/shell_module.h"
#include "base/text.h"
#include "dib565.h"
#include "handset/host/screen.h"

namespace {

// Draws text items into off-screen 5-6-5 bitmaps and reads the pixels back. Initialize gives an
// item its font, colour, rectangle and format from the fixture's style table, and the rectangle
// and format are then set for the case at hand. Counting pixels that differ from the background
// settles whether anything was drawn, while two tests compare whole pictures. Fonts come from a
// shared factory that is shut down after each test, and the invalidation test uses a real window
// as the shell's frame.
constexpr uint16_t kBlack = 0x0000;
// DT_NOPREFIX keeps an ampersand in the text from being taken as an underline mark.
constexpr UINT kLine = DT_SINGLELINE | DT_NOPREFIX;

// The style table is a member, so it outlives the items that the test bodies create on their
// stacks.
class TextTest : public ::testing::Test {
protected:
    // Runs after the test body has returned, so its local Text items are already destroyed when
    // the factory goes down.
    void TearDown() override { FontFactory::Deinitialize(); }

    // A white Tahoma item (style 72) drawn into (x, y, width, height).
    void Make(Text& text, const wchar_t* content, int x, int y, int width, int height, UINT format) {
        // A failed ASSERT leaves only this helper; the calling test goes on with an item that is
        // not set up.
        ASSERT_GE(text.Initialize(content, 72, 0, &styles, 0, 0), 0);
        // Must follow Initialize, which sets the rectangle and the format from the style and would
        // overwrite these.
        text.SetRect(x, y, width, height);
        text.SetFormat(format);
    }

    CFontStyleTable styles;
};

TEST_F(TextTest, InitializeWithoutATableChangesNothing) {
    Text text;
    // Without a table the call fails and the item still looks newly made: empty but not null text,
    // no font, visible, zero rectangle.
    EXPECT_EQ(text.Initialize(L"x", 0, 0, nullptr, 0, 0), E_FAIL);
    EXPECT_TRUE(text.GetText().IsZeroLength());
    EXPECT_FALSE(text.GetText().IsNull());
    EXPECT_EQ(text.GetFont(), nullptr);
    EXPECT_EQ(text.GetFormat(), 0u);
    EXPECT_EQ(text.GetColor(), COLORREF(0));
    EXPECT_TRUE(text.IsVisible());
    RECT rect;
    EXPECT_EQ(text.GetRect(&rect), &rect);
    EXPECT_EQ(rect.left | rect.top | rect.right | rect.bottom, 0);

    EXPECT_TRUE(text.SetText(L"kept"));
    text.SetTextFromResource(60000);  // no such string
    // A missing string resource replaces the old text with an empty one; "kept" does not survive.
    EXPECT_TRUE(text.GetText().IsEmpty());
}

TEST_F(TextTest, InitializeTakesTheStyle) {
    Text text;
    ASSERT_GE(text.Initialize(L"Hello", 0, 0, &styles, 0, 0), 0);
    EXPECT_STREQ(text.GetText().GetBuffer(), L"Hello");
    EXPECT_EQ(text.GetColor(), RGB(255, 255, 255));
    EXPECT_EQ(text.GetFormat(), 0x4u);
    RECT rect;
    text.GetRect(&rect);
    EXPECT_EQ(rect.left, 9);
    EXPECT_EQ(rect.top, 7);
    EXPECT_EQ(rect.right, 159);
    EXPECT_EQ(rect.bottom, 22);
    ASSERT_NE(text.GetFont(), nullptr);
    EXPECT_EQ(text.GetFont()->GetSize(), 12);

    // Later rectangles leave the style's rectangle as it came.
    text.SetRect(1, 2, 3, 4);
    // SetRect takes a size, GetRect gives corners: 1 + 3 = 4 and 2 + 4 = 6.
    text.GetRect(&rect);
    EXPECT_EQ(rect.right, 4);
    EXPECT_EQ(rect.bottom, 6);
    EXPECT_EQ(text.GetStyleRect().right, 159);

    // Configuring again gives the first font's reference back.
    Font* first = text.GetFont();
    ASSERT_GE(text.Initialize(nullptr, 72, 0, &styles, 0, 0), 0);
    EXPECT_NE(text.GetFont(), first);
    // The item has let go of its reference and one other holder remains, which is why the pointer
    // can still be used here.
    EXPECT_EQ(first->GetCount(), 1);
    // Null content leaves the text empty, so "Hello" does not stay from the first call.
    EXPECT_TRUE(text.GetText().IsEmpty());
}

TEST_F(TextTest, RenderDrawsOnlyVisibleTextWithAFont) {
    // Ink is expected in the first row only; each other row takes away one condition: characters,
    // visibility, or the font that Initialize supplies.
    const struct {
        const wchar_t* content;
        bool visible;
        bool initialized;
        bool ink;
    } cases[] = {
        {L"Hello", true, true, true},   {L"", true, true, false},       {nullptr, true, true, false},
        {L"Hello", false, true, false}, {L"Hello", true, false, false},
    };
    Dib565 canvas(240, 60);
    ASSERT_TRUE(canvas.ok());
    for (const auto& c : cases) {
        // The canvas is shared by the rows, so what the last row drew has to go before the ink is
        // counted again.
        canvas.Fill(kBlack);
        Text text;
        if (c.initialized)
            Make(text, c.content, 0, 0, 240, 60, kLine);
        else
            text.SetText(c.content);
        text.SetVisible(c.visible);
        text.Render(canvas.dc());
        // A null device context must simply be ignored; there is nothing to check but that the
        // call returns.
        text.Render(nullptr);
        EXPECT_EQ(canvas.CountInk(kBlack) > 0, c.ink)
            << (c.content ? "text" : "null") << " visible " << c.visible;
    }
}

TEST_F(TextTest, RenderClippedDrawsOnlyWhereTheClipMeetsTheText) {
    const struct {
        RECT clip;
        bool ink;
    } cases[] = {
        {{0, 0, 5, 5}, false},
        {{100, 30, 200, 60}, true},
        {{110, 10, 200, 40}, false},  // touches the right edge only
        {{0, 0, 240, 60}, true},
    };
    Dib565 canvas(240, 60);
    for (const auto& c : cases) {
        canvas.Fill(kBlack);
        Text text;
        Make(text, L"Hello", 10, 10, 100, 30, kLine);
        text.RenderClipped(canvas.dc(), &c.clip);
        EXPECT_EQ(canvas.CountInk(kBlack) > 0, c.ink) << c.clip.left << "," << c.clip.top;
    }
    Text text;
    Make(text, L"Hello", 10, 10, 100, 30, kLine);
    // No clip rectangle at all must not bring the call down; what it draws is left open.
    text.RenderClipped(canvas.dc(), nullptr);
}

TEST_F(TextTest, EndEllipsisShortensTheLineToTheRectangle) {
    const wchar_t kContent[] = L"The quick brown fox jumps over the lazy dog";
    constexpr int kLeft = 4, kWidth = 200;
    // The canvas is 116 pixels wider than the text's right edge at 204, so text running over would
    // show. It is not filled before drawing, so the test relies on a new canvas being black.
    Dib565 drawn(320, 60);
    Dib565 expected(320, 60);
    ASSERT_TRUE(drawn.ok() && expected.ok());
    Text text;
    Make(text, kContent, kLeft, 4, kWidth, 50, kLine | DT_END_ELLIPSIS);
    text.Render(drawn.dc());
    EXPECT_GT(drawn.CountInk(kBlack), 0);
    // Nothing may be drawn from x = 204 to the right border, over the full height.
    EXPECT_EQ(drawn.CountInk(kBlack, kLeft + kWidth, 0, drawn.width(), drawn.height()), 0);

    // What the platform shows instead of the whole line, and its width.
    HDC dc = expected.dc();
    // Measuring has to use the item's own font, or the widths would say nothing about what the
    // item drew.
    ASSERT_EQ(text.GetFont()->Select(dc), S_OK);
    std::wstring shown(kContent);
    // DT_MODIFYSTRING writes the shortened text back into the buffer and may add up to four
    // characters to it, so there has to be room beyond the text.
    shown.resize(shown.size() + 5);
    RECT box = {kLeft, 4, kLeft + kWidth, 54};
    DrawTextW(dc, shown.data(), int(wcslen(kContent)), &box, kLine | DT_END_ELLIPSIS | DT_MODIFYSTRING);
    // Cuts the string at the terminator the call wrote, dropping the spare room.
    shown.resize(wcslen(shown.c_str()));
    // At least one character before the dots; it also keeps size() - 3 below from wrapping under
    // zero.
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 3), L"...");
    EXPECT_LT(shown.size(), wcslen(kContent));
    SIZE whole = {}, part = {};
    ASSERT_TRUE(GetTextExtentExPointW(dc, kContent, int(wcslen(kContent)), 0, nullptr, nullptr, &whole));
    ASSERT_TRUE(GetTextExtentExPointW(dc, shown.c_str(), int(shown.size()), 0, nullptr, nullptr, &part));
    // The whole line must be too wide, otherwise no ellipsis would be due and the test would prove
    // nothing.
    EXPECT_GT(whole.cx, kWidth);
    EXPECT_LE(part.cx, kWidth);
    // Guards against cutting far more than needed.
    EXPECT_GT(part.cx, kWidth / 2);

    // The shortened text drawn as it stands looks the same as the item.
    expected.Fill(kBlack);
    // With a transparent background only the glyphs change pixels.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    box = {kLeft, 4, kLeft + kWidth, 54};
    DrawTextW(dc, shown.c_str(), int(shown.size()), &box, kLine);
    text.GetFont()->Unselect(dc);
    EXPECT_TRUE(drawn.SamePixels(expected));
}

TEST_F(TextTest, CalcRectMeasuresLinesOfTheFontsHeight) {
    // The canvas only supplies a device context; its 8 by 8 pixels do not limit what is measured.
    Dib565 canvas(8, 8);
    Text text;
    Make(text, L"Clock", 0, 0, 100, 20, kLine);
    HDC dc = canvas.dc();
    ASSERT_EQ(text.GetFont()->Select(dc), S_OK);
    TEXTMETRICW metrics = {};
    ASSERT_TRUE(GetTextMetricsW(dc, &metrics));
    SIZE extent = {};
    ASSERT_TRUE(GetTextExtentExPointW(dc, L"Clock", 5, 0, nullptr, nullptr, &extent));
    // The font is taken out again, so CalcRect has to select the item's font itself.
    text.GetFont()->Unselect(dc);
    ASSERT_GT(metrics.tmHeight, 0);

    RECT rect = {10, 20, 400, 400};
    // CalcRect returns the height and shrinks the 390 by 380 rectangle to one line of text,
    // keeping its top left corner.
    EXPECT_EQ(text.CalcRect(dc, &rect), metrics.tmHeight);
    EXPECT_EQ(rect.bottom - rect.top, metrics.tmHeight);
    EXPECT_EQ(rect.right - rect.left, extent.cx);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);

    text.SetText(L"The quick brown fox jumps over the lazy dog");
    text.SetFormat(DT_WORDBREAK | DT_NOPREFIX);
    // With word breaking the width of 150 is a limit, while the height of 10 is only a start value
    // that the call replaces.
    rect = {0, 0, 150, 10};
    int height = text.CalcRect(dc, &rect);
    EXPECT_GT(height, metrics.tmHeight);
    // Wrapped text is a whole number of lines high, and the check before it demands more than one.
    EXPECT_EQ(height % metrics.tmHeight, 0);
    EXPECT_EQ(rect.bottom, height);
    EXPECT_LE(rect.right, 150);

    // An item without a font measures 0.
    Text unset;
    EXPECT_EQ(unset.CalcRect(dc, &rect), 0);
}

struct PaintLog {
    int paints = 0;
    int erases = 0;
};
// Global because the window procedure has no other way to reach the test's counters.
PaintLog g_paintLog;

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Counted and then still passed to DefWindowProcW below.
    if (message == WM_ERASEBKGND) ++g_paintLog.erases;
    if (message == WM_PAINT) {
        ++g_paintLog.paints;
        PAINTSTRUCT ps;
        // BeginPaint takes the update region away; without it the window would keep getting
        // WM_PAINT. It also sends WM_ERASEBKGND when the region was marked for erasing, which is
        // how the erase counter notices.
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(TextTest, InvalidateMarksTheRectangleOnTheFrameWithoutErasing) {
    Text text;
    text.SetRect(10, 20, 30, 40);
    text.Invalidate();  // before the frame exists: nothing to mark

    WNDCLASSW wc = {};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TextTestFrame";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND frame = CreateWindowExW(0, L"TextTestFrame", L"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    ASSERT_NE(frame, nullptr);
    // Gets the new window's first paint out of the way, so that after the reset the counters see
    // only what Invalidate causes.
    UpdateWindow(frame);
    g_paintLog = {};
    SetShellFrameWindow(frame);

    text.Invalidate();
    RECT update = {};
    ASSERT_TRUE(GetUpdateRect(frame, &update, FALSE));
    // The update area is the item's rectangle as corners: 10 + 30 = 40 and 20 + 40 = 60.
    EXPECT_EQ(update.left, 10);
    EXPECT_EQ(update.top, 20);
    EXPECT_EQ(update.right, 40);
    EXPECT_EQ(update.bottom, 60);
    // Sends WM_PAINT straight to the procedure if anything is marked, so no message loop is
    // needed.
    UpdateWindow(frame);
    EXPECT_EQ(g_paintLog.paints, 1);
    EXPECT_EQ(g_paintLog.erases, 0);

    // The shell must forget the window before it is destroyed, or later items would use a dead
    // handle.
    SetShellFrameWindow(nullptr);
    DestroyWindow(frame);
}

// ---------------------------------------------------------------------------------------------
// Reference picture

bool ReadPng(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgb) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set between the two read calls: the first fills in the picture's size, and the format then
    // decides both the buffer size and the conversion to three bytes per pixel.
    image.format = PNG_FORMAT_RGB;
    rgb->resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which the index calculation in the comparison
    // depends on.
    if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    *width = int(image.width);
    *height = int(image.height);
    return true;
}

TEST_F(TextTest, SampleOfStylesMatchesTheReferencePicture) {
    Dib565 canvas(480, 320);
    ASSERT_TRUE(canvas.ok());
    canvas.Fill(0x18E6);  // dark blue-grey
    const struct {
        int style;
        int index;
        const wchar_t* content;
        RECT rect;
        UINT format;
    } lines[] = {
        {0, 0, L"Tuesday, 14 May", {12, 8, 468, 48}, kLine},
        {0, 1, L"12:45", {12, 48, 468, 118}, kLine | DT_CENTER},
        {12, 0, L"Launch player", {12, 118, 468, 158}, kLine | DT_RIGHT},
        {72, 0, L"\u4e2d\u6587 \u65e5\u672c\u8a9e \ud55c\uad6d\uc5b4 Latin", {12, 158, 468, 198}, kLine},
        {3,
         1,
         L"A long grey line that does not fit and ends in an ellipsis",
         {12, 198, 300, 238},
         kLine | DT_END_ELLIPSIS},
        {72,
         0,
         L"Two lines of word-wrapped text in a narrow box",
         {12, 238, 300, 316},
         DT_WORDBREAK | DT_NOPREFIX | DT_CENTER},
    };
    for (const auto& line : lines) {
        Text text;
        ASSERT_GE(text.Initialize(line.content, line.style, line.index, &styles, 0, 0), 0);
        // The table holds corners while SetRect wants a size.
        text.SetRect(line.rect.left, line.rect.top, line.rect.right - line.rect.left,
                     line.rect.bottom - line.rect.top);
        text.SetFormat(line.format);
        text.Render(canvas.dc());
    }

    hs::screen::FrameBuffer picture{canvas.bits(), canvas.width(), canvas.height(), canvas.stride()};
    const std::string expectedPath = std::string(SHELL_BASE_TEST_DATA) + "/text_sample.png";
    const std::string actualPath = std::string(SHELL_BASE_TEST_DATA) + "/text_sample.actual.png";
    std::string error;
    // With this variable set, the new reference is written first and then read back and compared
    // like any other.
    if (std::getenv("PELARA_UPDATE_REFERENCES") != nullptr) {
        ASSERT_TRUE(hs::screen::WritePng(picture, expectedPath, &error)) << error;
    }

    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ReadPng(expectedPath, &width, &height, &rgb)) << expectedPath;
    // With different sizes the loop does not run and differing stays 0, so the result has to be
    // tested together with this flag.
    bool same = width == canvas.width() && height == canvas.height();
    int differing = 0;
    for (int y = 0; same && y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Widens the 5-6-5 pixel to eight bits per channel, to match the bytes read from the
            // PNG.
            uint32_t p = hs::screen::ExpandPixel(canvas.At(x, y));
            const uint8_t* e = &rgb[(size_t(y) * width + x) * 3];
            // The whole condition adds 0 or 1, so a pixel counts once however many channels
            // differ.
            differing += (p >> 16 & 0xFF) != e[0] || (p >> 8 & 0xFF) != e[1] || (p & 0xFF) != e[2];
        }
    }
    if (!same || differing != 0) {
        // Saves the drawn picture beside the reference so the two can be looked at together.
        EXPECT_TRUE(hs::screen::WritePng(picture, actualPath, &error)) << error;
        ADD_FAILURE() << differing << " pixels differ from " << expectedPath << "; the picture drawn is "
                      << actualPath;
    } else {
        // Removes a picture left by an earlier failed run.
        std::remove(actualPath.c_str());
    }
}

}  // namespace
