// Clipping and regions, fills, lines and shapes on tiny bitmaps.
#include <string>

#include "gdi_test_support.h"

using namespace gdi_test;

namespace {

// The picture as rows of characters: '.' for the background value, '#' for anything else.
std::vector<std::string> Picture(const Dib& dib, uint32_t background) {
    // Rows run from top to bottom, so an expected picture can be written in the source just as it
    // looks.
    std::vector<std::string> rows;
    for (int y = 0; y < dib.height(); ++y) {
        std::string row;
        for (int x = 0; x < dib.width(); ++x) row += dib.At(x, y) == background ? '.' : '#';
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

TEST(Clipping, RectanglesAndRegionsLimitDrawing) {
    Dib dib(6, 4, Depth::Rgb565);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT all{0, 0, 6, 4};
    dib.Fill(0xFFFF);
    // The clip is now columns 1 to 4 of rows 1 and 2, since right and bottom are left out.
    EXPECT_EQ(IntersectClipRect(dib.dc(), 1, 1, 5, 3), SIMPLEREGION);
    // Removes the single pixel (2, 1), so one rectangle can no longer describe the clip.
    EXPECT_EQ(ExcludeClipRect(dib.dc(), 2, 1, 3, 2), COMPLEXREGION);
    RECT box{};
    EXPECT_EQ(GetClipBox(dib.dc(), &box), COMPLEXREGION);
    // The box is the outer bounds, so the hole does not change it.
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.right, 5);
    FillRect(dib.dc(), &all, black);
    EXPECT_EQ(Picture(dib, 0xFFFF), (std::vector<std::string>{"......", ".#.##.", ".####.", "......"}));

    // A region selected as the clip is copied: changing it afterwards changes nothing.
    dib.Fill(0xFFFF);
    HRGN left = CreateRectRgn(0, 0, 2, 4), right = CreateRectRgn(4, 0, 6, 4),
         both = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(both, left, right, RGN_OR), COMPLEXREGION);
    EXPECT_EQ(SelectClipRgn(dib.dc(), both), COMPLEXREGION);
    // Widens the region to the whole bitmap after it was selected; the picture below still shows
    // the gap in columns 2 and 3.
    SetRectRgn(both, 0, 0, 6, 4);
    // BLACKNESS needs no source, so a null source DC is accepted.
    BitBlt(dib.dc(), 0, 0, 6, 4, nullptr, 0, 0, BLACKNESS);
    EXPECT_EQ(Picture(dib, 0xFFFF), (std::vector<std::string>{"##..##", "##..##", "##..##", "##..##"}));
    HRGN current = CreateRectRgn(0, 0, 0, 0);
    // 1 means that a clip is set and was copied into the region, while 0, further down, means that
    // there is none.
    EXPECT_EQ(GetClipRgn(dib.dc(), current), 1);
    EXPECT_FALSE(PtInRegion(current, 3, 1));
    // NULL lifts the clip; selecting a region with SelectObject sets it too.
    EXPECT_EQ(SelectClipRgn(dib.dc(), nullptr), SIMPLEREGION);
    EXPECT_EQ(GetClipRgn(dib.dc(), current), 0);
    // Reaches beyond the bitmap, of which only pixel (5, 3) lies inside it.
    HRGN corner = CreateRectRgn(5, 3, 9, 9);
    // For a region SelectObject returns the kind of the new clip and not a previous handle, hence
    // the cast.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(SelectObject(dib.dc(), corner)), uintptr_t(SIMPLEREGION));
    dib.Fill(0xFFFF);
    FillRect(dib.dc(), &all, black);
    EXPECT_EQ(Picture(dib, 0xFFFF), (std::vector<std::string>{"......", "......", "......", ".....#"}));
    for (HRGN r : {left, right, both, current, corner}) DeleteObject(r);
}

TEST(Regions, CombineAsSetsOfPixels) {
    // The two squares overlap in columns and rows 2 and 3, and the expected results follow from
    // that.
    HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(2, 2, 6, 6), r = CreateRectRgn(0, 0, 0, 0);
    // Points in the first list must lie in the result, those in the second must not.
    struct Case {
        int mode, kind;
        std::vector<POINT> in, out;
    };
    const Case cases[] = {
        {RGN_AND, SIMPLEREGION, {{2, 2}, {3, 3}}, {{1, 1}, {4, 4}}},
        {RGN_OR, COMPLEXREGION, {{0, 0}, {5, 5}, {3, 3}}, {{5, 0}, {0, 5}}},
        {RGN_XOR, COMPLEXREGION, {{0, 0}, {5, 5}}, {{2, 2}, {3, 3}}},
        {RGN_DIFF, COMPLEXREGION, {{0, 0}, {3, 1}}, {{2, 2}, {5, 5}}},
        {RGN_COPY, SIMPLEREGION, {{0, 0}, {3, 3}}, {{4, 4}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CombineRgn(r, a, b, c.mode), c.kind) << c.mode;
        // PtInRegion leaves out the right and bottom edges, which is why (4, 4) is outside the AND
        // of the squares while (3, 3) is inside.
        for (POINT p : c.in) EXPECT_TRUE(PtInRegion(r, p.x, p.y)) << c.mode << " " << p.x << "," << p.y;
        for (POINT p : c.out) EXPECT_FALSE(PtInRegion(r, p.x, p.y)) << c.mode << " " << p.x << "," << p.y;
    }
    RECT box{};
    CombineRgn(r, a, b, RGN_OR);
    EXPECT_EQ(GetRgnBox(r, &box), COMPLEXREGION);
    EXPECT_EQ(box.right, 6);
    // Two halves of one rectangle are one rectangle.
    HRGN top = CreateRectRgn(0, 0, 4, 2), bottom = CreateRectRgn(0, 2, 4, 4);
    // The result must be merged into one rectangle, not kept as two bands, or its kind would be
    // COMPLEXREGION and it would not equal a.
    EXPECT_EQ(CombineRgn(r, top, bottom, RGN_OR), SIMPLEREGION);
    EXPECT_TRUE(EqualRgn(r, a));
    // A handle that names no region makes the call fail with ERROR.
    EXPECT_EQ(CombineRgn(r, a, reinterpret_cast<HRGN>(0x7770), RGN_OR), ERROR);
    for (HRGN h : {a, b, r, top, bottom}) DeleteObject(h);
}

TEST(Fills, RectanglesFramesAndInversion) {
    Dib dib(5, 4, Depth::Rgb565);
    dib.Fill(0x0000);
    RECT r{1, 1, 4, 3};
    // A system colour index + 1 stands for its brush, as window classes give them.
    EXPECT_TRUE(FillRect(dib.dc(), &r, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)));
    EXPECT_EQ(Picture(dib, 0x0000), (std::vector<std::string>{".....", ".###.", ".###.", "....."}));
    // The rectangle held white, so inverting turns it black and the whole bitmap is one colour
    // again before the frame is drawn.
    InvertRect(dib.dc(), &r);
    EXPECT_EQ(dib.At(2, 2), 0x0000u);
    RECT frame{0, 0, 5, 4};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FrameRect(dib.dc(), &frame, red);
    // The frame is one pixel wide and lies inside the rectangle, so the middle stays black.
    EXPECT_EQ(Picture(dib, 0x0000), (std::vector<std::string>{"#####", "#...#", "#...#", "#####"}));
    EXPECT_EQ(dib.At(0, 0), 0xF800u);
    DeleteObject(red);
    EXPECT_FALSE(FillRect(dib.dc(), &r, reinterpret_cast<HBRUSH>(0x9990)));
    EXPECT_FALSE(FillRect(dib.dc(), nullptr, red));
}

TEST(Lines, LeaveOutTheirLastPoint) {
    // Each case runs on a fresh bitmap of 5 x 4, and want is its picture after one line.
    struct Case {
        POINT from, to;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {{0, 1}, {4, 1}, {".....", "####.", ".....", "....."}},
        {{4, 1}, {0, 1}, {".....", ".####", ".....", "....."}},
        {{1, 0}, {1, 3}, {".#...", ".#...", ".#...", "....."}},
        {{0, 0}, {3, 3}, {"#....", ".#...", "..#..", "....."}},
    };
    for (const Case& c : cases) {
        Dib dib(5, 4, Depth::Rgb565);
        dib.Fill(0xFFFF);
        MoveToEx(dib.dc(), c.from.x, c.from.y, nullptr);
        ASSERT_TRUE(LineTo(dib.dc(), c.to.x, c.to.y));
        EXPECT_EQ(Picture(dib, 0xFFFF), c.want) << c.from.x << "," << c.from.y;
        POINT position{};
        // The current position moves to the end point even though that pixel is not painted, so a
        // following line starts there and fills it.
        GetCurrentPositionEx(dib.dc(), &position);
        EXPECT_EQ(position.x, c.to.x);
    }
    // A NULL pen moves without drawing; SetROP2 applies to lines.
    Dib dib(3, 1, Depth::Rgb565);
    dib.Fill(0x00FF);
    SelectObject(dib.dc(), GetStockObject(NULL_PEN));
    MoveToEx(dib.dc(), 0, 0, nullptr);
    LineTo(dib.dc(), 3, 0);
    EXPECT_EQ(dib.At(1, 0), 0x00FFu);
    SelectObject(dib.dc(), GetStockObject(WHITE_PEN));
    // SetROP2 returns the previous mode, which is R2_COPYPEN on a new DC.
    EXPECT_EQ(SetROP2(dib.dc(), R2_XORPEN), R2_COPYPEN);
    MoveToEx(dib.dc(), 0, 0, nullptr);
    LineTo(dib.dc(), 3, 0);
    // The white pen flips every bit: 0x00FF xor 0xFFFF is 0xFF00.
    EXPECT_EQ(dib.At(1, 0), 0xFF00u);
}

TEST(Shapes, RectangleEllipseRoundRectPolygon) {
    Dib dib(7, 5, Depth::Rgb565);
    HBRUSH grey = CreateSolidBrush(RGB(0x80, 0x80, 0x80));
    SelectObject(dib.dc(), grey);
    // Tells the outline from the inside, which Picture cannot: '.' is the white background, '#'
    // the black pen and 'o' any other value, here the grey brush.
    auto picture = [&dib]() {
        std::vector<std::string> rows;
        for (int y = 0; y < dib.height(); ++y) {
            std::string row;
            for (int x = 0; x < dib.width(); ++x) {
                uint32_t v = dib.At(x, y);
                row += v == 0xFFFF ? '.' : v == 0x0000 ? '#' : 'o';
            }
            rows.push_back(row);
        }
        return rows;
    };
    dib.Fill(0xFFFF);
    // The DC still has its default black pen. Right and bottom are left out, so the shape covers
    // columns 1 to 5 and rows 0 to 3.
    Rectangle(dib.dc(), 1, 0, 6, 4);
    EXPECT_EQ(picture(), (std::vector<std::string>{".#####.", ".#ooo#.", ".#ooo#.", ".#####.", "......."}));

    // Without a pen the filled part is one pixel smaller to the right and below.
    dib.Fill(0xFFFF);
    // Keeps the black pen's handle, which is selected again for the shapes that need an outline.
    HGDIOBJ pen = SelectObject(dib.dc(), GetStockObject(NULL_PEN));
    Rectangle(dib.dc(), 1, 0, 6, 4);
    EXPECT_EQ(picture(), (std::vector<std::string>{".oooo..", ".oooo..", ".oooo..", ".......", "......."}));
    SelectObject(dib.dc(), pen);

    dib.Fill(0xFFFF);
    Ellipse(dib.dc(), 0, 0, 7, 5);
    // Inside its box, symmetric both ways, corners left out, outlined all round.
    std::vector<std::string> ellipse = picture();
    EXPECT_EQ(ellipse, (std::vector<std::string>{".#####.", "##ooo##", "#ooooo#", "##ooo##", ".#####."}));
    // Checks the symmetry apart from the fixed picture, so it still holds if the expected rows
    // above are ever changed.
    for (size_t y = 0; y < ellipse.size(); ++y) {
        EXPECT_EQ(ellipse[y], std::string(ellipse[y].rbegin(), ellipse[y].rend()));
        EXPECT_EQ(ellipse[y], ellipse[ellipse.size() - 1 - y]);
    }

    dib.Fill(0xFFFF);
    RoundRect(dib.dc(), 0, 0, 7, 5, 4, 4);
    std::vector<std::string> round = picture();
    // The rounded corner leaves (0, 0) free, while (3, 0) and (0, 2) lie on the straight parts of
    // the outline and (3, 2) inside.
    EXPECT_EQ(round[0][0], '.');
    EXPECT_EQ(round[0][3], '#');
    EXPECT_EQ(round[2][0], '#');
    EXPECT_EQ(round[2][3], 'o');

    dib.Fill(0xFFFF);
    SelectObject(dib.dc(), GetStockObject(NULL_PEN));
    const POINT triangle[3] = {{0, 0}, {6, 0}, {0, 5}};
    Polygon(dib.dc(), triangle, 3);
    std::vector<std::string> filled = picture();
    // The slanted side runs from (6, 0) to (0, 5). At y = 0.5 it is at x = 5.4, so the centres 0.5
    // to 4.5 are inside and 5.5 is not; at y = 4.5 it is at 0.6, which leaves one pixel.
    EXPECT_EQ(filled[0], "ooooo..");  // pixels whose centres lie inside
    EXPECT_EQ(filled[4], "o......");
    SelectObject(dib.dc(), pen);
    // Another brush takes the place of the grey one first, because an object should not be deleted
    // while it is selected into a DC.
    SelectObject(dib.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(grey);
}

TEST(Pixels, SetAndGetWithinTheClip) {
    Dib dib(2, 2, Depth::Bgr888);
    EXPECT_EQ(SetPixel(dib.dc(), 1, 1, RGB(10, 20, 30)), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(dib.dc(), 1, 1), RGB(10, 20, 30));
    // The stored value has red in the high byte: 10, 20, 30 is 0x0A141E, the reverse of the
    // COLORREF order.
    EXPECT_EQ(dib.At(1, 1), 0x0A141Eu);
    // Column 2 is just past the right edge, and CLR_INVALID is the answer for a pixel that cannot
    // be reached.
    EXPECT_EQ(GetPixel(dib.dc(), 2, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(dib.dc(), -1, 0, 0), CLR_INVALID);
    Dib dib16(1, 1, Depth::Rgb565);
    // 5-6-5 keeps the top bits: what comes back is the colour as stored.
    EXPECT_EQ(SetPixel(dib16.dc(), 0, 0, RGB(0x87, 0x43, 0x21)), RGB(0x80, 0x40, 0x20));
}

TEST(Edges, DrawEdgeAndFocusRect) {
    Dib dib(4, 4, Depth::Rgb565);
    dib.Fill(0x1234);
    RECT r{0, 0, 4, 4};
    ASSERT_TRUE(DrawEdge(dib.dc(), &r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST));
    // BF_ADJUST shrinks the rectangle by the edge, two pixels on each side, so in a 4 x 4 box left
    // and right meet at 2.
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.right, 2);
    EXPECT_EQ(dib.At(3, 3), uint32_t(Rgb565(0, 0, 0)));  // the outer dark edge
    dib.Fill(0x0000);
    RECT focus{0, 0, 4, 4};
    DrawFocusRect(dib.dc(), &focus);
    EXPECT_EQ(dib.At(0, 0), 0xFFFFu);
    // The focus frame is dotted, so the neighbour of a painted corner stays as it was.
    EXPECT_EQ(dib.At(1, 0), 0x0000u);
    EXPECT_EQ(dib.At(1, 1), 0x0000u);  // inside untouched
    DrawFocusRect(dib.dc(), &focus);
    EXPECT_EQ(dib.At(0, 0), 0x0000u);  // twice takes it away
}

// Coordinates at the ends of the range: refused or clipped, quickly, and nothing outside changes.
TEST(Extremes, HugeCoordinatesAreClippedOrRefused) {
    Dib dib(8, 8, Depth::Rgb565);
    Dib src(2, 2, Depth::Rgb565);
    dib.Fill(0x1234);
    // huge is 15 below the largest int: it can still be negated, but the distance from -huge to
    // huge does not fit in 32 bits. big stays well within range even when doubled.
    const int big = 50000000, huge = 0x7FFFFFF0;
    HPEN wide = CreatePen(PS_SOLID, huge, RGB(0, 0, 0));
    SelectObject(dib.dc(), wide);
    // Runs from -big to +big around the small bitmap, so nearly all of the stretched picture is
    // clipped away; the size is accepted, unlike the one below.
    EXPECT_TRUE(StretchBlt(dib.dc(), -big, -big, 2 * big, 2 * big, src.dc(), 0, 0, 2, 2, SRCCOPY));
    EXPECT_FALSE(StretchBlt(dib.dc(), 0, 0, huge, huge, src.dc(), 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // The pen of width huge is still selected here, so its reach is tested together with the large
    // box.
    EXPECT_TRUE(Rectangle(dib.dc(), -big, -big, big, big));
    EXPECT_TRUE(Ellipse(dib.dc(), -big, -big, big, big));
    EXPECT_FALSE(Rectangle(dib.dc(), -huge, -huge, huge, huge));
    MoveToEx(dib.dc(), -big, -big, nullptr);
    EXPECT_TRUE(LineTo(dib.dc(), big, big));
    const POINT star[3] = {{-big, -big}, {big, 0}, {0, big}};
    EXPECT_TRUE(Polygon(dib.dc(), star, 3));
    BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
    EXPECT_FALSE(AlphaBlend(dib.dc(), 0, 0, huge, 1, src.dc(), 0, 0, 2, 2, half));
    RECT scroll{0, 0, 8, 8};
    // The shift is far larger than the scrolled area, so none of the old pixels has a place to
    // move to; the call must still succeed.
    EXPECT_TRUE(ScrollDC(dib.dc(), huge, -huge, &scroll, nullptr, nullptr, nullptr));
    // Puts a stock pen in place of the wide one so that it is no longer selected when deleted.
    SelectObject(dib.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(wide);
}
