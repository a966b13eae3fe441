// The 16-bit helpers and the DC wrapper.
#include <gtest/gtest.h>

#include "qfwDraw.h"
#include "qfw_test_support.h"

using qfwtest::Dib;
using qfwtest::DibDC;

// Alpha runs from 0 to 32 and each channel is scaled and cut off by itself. White over black at 16
// gives red 31 * 16 / 32 = 15, green 63 * 16 / 32 = 31 and blue 15, which packs to 0x7BEF.
TEST(Blend565, MixesEachChannelByThe5BitAlpha) {
    struct Case {
        WORD colour, pixel;
        int alpha;
        WORD expected;
    } cases[] = {
        {0xFFFF, 0x0000, 32, 0xFFFF},  // all colour
        {0xFFFF, 0x0000, 0, 0x0000},   // all pixel
        {0xFFFF, 0x0000, 16, 0x7BEF},  // half of white over black
        {0xF800, 0x001F, 16, 0x780F},  // red and blue halves, no carry between channels
        {0x07E0, 0x0000, 8, 0x01E0},   // green 63 * 8 / 32 = 15
    };
    for (const Case& c : cases) {
        // Blend565 writes its result over the colour it is given, so each case works on a copy.
        WORD value = c.colour;
        Blend565(&value, &c.pixel, c.alpha, nullptr);
        EXPECT_EQ(value, c.expected) << std::hex << c.colour << " over " << c.pixel << " at " << std::dec
                                     << c.alpha;
    }
}

TEST(Blend565, CacheKeepsTheFirstColourTerm) {
    DWORD cache = 0;
    const WORD black = 0;
    WORD white = 0xFFFF;
    Blend565(&white, &black, 16, &cache);
    // A non-zero cache marks the colour term as stored; the zero it started with meant that it
    // still had to be worked out.
    EXPECT_NE(cache, 0u);
    // The cache stands for white at 16 whatever colour comes next.
    WORD other = 0x0000;
    // Black over black would give 0 if the colour were read again, so 0x7BEF can only come from
    // the cached white term.
    Blend565(&other, &black, 16, &cache);
    EXPECT_EQ(other, 0x7BEF);
}

TEST(BlendColorIntoDIB, ColourFormsAndRegionChecks) {
    Dib source(4, 3, 16);
    source.Fill16(0x0000);
    // A null target asks the function to create the bitmap. Later calls pass the same handle back
    // in, and the test deletes it at the end.
    HBITMAP target = nullptr;
    // Below 0x10000: a raw 5-6-5 red; above: a COLORREF, 0xFF0000 being blue.
    ASSERT_EQ(BlendColorIntoDIB(0xF800, 32, 4, 3, source.bitmap, 0, 0, &target), S_OK);
    BITMAP bm{};
    // For a DIB section GetObject also yields the address of the pixels, which the checks below
    // read directly.
    GetObjectW(target, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, 4);
    EXPECT_EQ(static_cast<WORD*>(bm.bmBits)[0], 0xF800);
    ASSERT_EQ(BlendColorIntoDIB(0xFF0000, 32, 4, 3, source.bitmap, 0, 0, &target), S_OK);
    // Read through the address fetched after the first call: the second blend wrote into the
    // existing bitmap instead of making a new one.
    EXPECT_EQ(static_cast<WORD*>(bm.bmBits)[0], 0x001F);

    Dib wide(24, 3, 24);
    Dib smaller(2, 2, 16);
    // A 2 x 2 bitmap offered as the target for a 4 x 3 region; an existing target must fit the
    // region.
    HBITMAP wrong = smaller.bitmap;
    // The region must lie wholly inside the source. With y = 1 and height 3 it would end at row 4
    // of a bitmap that has 3 rows. A missing bitmap gives E_FAIL and an unsupported depth
    // E_NOTIMPL, apart from the E_INVALIDARG of bad sizes.
    struct Case {
        const char* what;
        HBITMAP source;
        int x, y, width, height;
        HBITMAP* target;
        HRESULT expected;
    } cases[] = {
        {"24-bit source", wide.bitmap, 0, 0, 4, 3, &target, E_NOTIMPL},
        {"one pixel wider than the source", source.bitmap, 0, 0, 5, 3, &target, E_INVALIDARG},
        {"region past the bottom", source.bitmap, 0, 1, 4, 3, &target, E_INVALIDARG},
        {"negative x", source.bitmap, -1, 0, 2, 2, &target, E_INVALIDARG},
        {"negative y", source.bitmap, 0, -1, 2, 2, &target, E_INVALIDARG},
        {"target of another size", source.bitmap, 0, 0, 4, 3, &wrong, E_INVALIDARG},
        {"no bitmap", nullptr, 0, 0, 1, 1, &target, E_FAIL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlendColorIntoDIB(0xFFFF, 16, c.width, c.height, c.source, c.x, c.y, c.target), c.expected)
            << c.what;
    DeleteObject(target);
}

TEST(BlendColorIntoDIB, ReadsTheRegionAtItsCorner) {
    Dib source(4, 4, 16);
    source.Fill16(0x0000);
    // The only white pixel sits exactly at the region's corner, so a wrong offset would read
    // black.
    source.Pixel16(2, 1) = 0xFFFF;
    HBITMAP target = nullptr;
    ASSERT_EQ(BlendColorIntoDIB(0x0000, 0, 2, 2, source.bitmap, 2, 1, &target), S_OK);
    BITMAP bm{};
    GetObjectW(target, sizeof(bm), &bm);
    EXPECT_EQ(static_cast<WORD*>(bm.bmBits)[0], 0xFFFF);  // alpha 0 keeps the source pixel
    DeleteObject(target);
}

TEST(CreateDIB16, DepthsAndRowOrder) {
    void* bits = nullptr;
    HBITMAP top = CreateDIB16(nullptr, 3, 2, &bits, TRUE, 16);
    ASSERT_NE(top, nullptr);
    // DIBSECTION rather than BITMAP, because the sign of the height and the channel masks are
    // found only there.
    DIBSECTION section{};
    GetObjectW(top, sizeof(section), &section);
    EXPECT_EQ(section.dsBm.bmBitsPixel, 16);
    // A negative height marks a DIB whose first row in memory is the top one; the TRUE argument
    // asked for that order.
    EXPECT_EQ(section.dsBmih.biHeight, -2);
    EXPECT_EQ(section.dsBitfields[0], 0xF800u);
    DeleteObject(top);
    // The address of the pixels is optional: a null pointer for it is accepted.
    HBITMAP rgb = CreateDIB16(nullptr, 3, 2, nullptr, FALSE, 24);
    ASSERT_NE(rgb, nullptr);
    DeleteObject(rgb);
    // A marker that no real pixel address would equal, to show that a refused depth leaves the
    // caller's pointer untouched.
    bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIB16(nullptr, 3, 2, &bits, FALSE, 32), nullptr);
    EXPECT_EQ(bits, reinterpret_cast<void*>(1));
}

TEST(InitRgb565BitmapInfo, FillsTheBitFieldHeader) {
    Rgb565BitmapInfo info;
    InitRgb565BitmapInfo(reinterpret_cast<BITMAPINFO*>(&info), 10, -4);
    EXPECT_EQ(info.bmiHeader.biSize, 40u);
    EXPECT_EQ(info.bmiHeader.biCompression, static_cast<DWORD>(BI_BITFIELDS));
    EXPECT_EQ(info.bmiHeader.biClrUsed, 3u);
    // A row is 10 * 2 = 20 bytes, already a multiple of 4, and 4 rows make 80. The negative height
    // must not turn the size negative.
    EXPECT_EQ(info.bmiHeader.biSizeImage, 80u);
    EXPECT_EQ(info.masks[1], 0x07E0u);
}

TEST(RegDwordValue, WriteCreatesTheKeyReadOfMissingKeyFails) {
    // The last argument selects the direction, TRUE to write and FALSE to read. The 77 shows that
    // a failed read leaves the caller's value as it was.
    DWORD data = 77;
    EXPECT_FALSE(RegDwordValue(HKEY_LOCAL_MACHINE, L"Software\\QfwTest\\Missing", L"Value", &data, FALSE));
    EXPECT_EQ(data, 77u);
    DWORD written = 5;
    EXPECT_TRUE(RegDwordValue(HKEY_LOCAL_MACHINE, L"Software\\QfwTest\\New", L"Value", &written, TRUE));
    EXPECT_TRUE(RegDwordValue(HKEY_LOCAL_MACHINE, L"Software\\QfwTest\\New", L"Value", &data, FALSE));
    EXPECT_EQ(data, 5u);
    EXPECT_FALSE(RegDwordValue(HKEY_LOCAL_MACHINE, nullptr, L"Value", &data, FALSE));
}

TEST(IsLowResScreen, BothSidesBelow480) {
    // Comparing with FALSE turns the BOOL into a plain bool before the two sides are matched. A
    // 320 x 240 screen counts as low resolution, a 480 x 640 one does not.
    EXPECT_EQ(IsLowResScreen() != FALSE,
              GetSystemMetrics(SM_CXSCREEN) < 480 && GetSystemMetrics(SM_CYSCREEN) < 480);
}

TEST(CqDC, PolyLineToNeedsTwoPoints) {
    Dib dib(4, 4, 16);
    DibDC memory(dib);
    CqDC dc(static_cast<HDC>(memory));
    POINT one{1, 1};
    // Cleared first, so that the error code checked below must come from the refused call.
    SetLastError(0);
    EXPECT_EQ(dc.PolyLineTo(&one, 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CqDC, NineGridToTheSourceSizeReproducesIt) {
    Dib source(12, 10, 16);
    // Values run from 1 to 120 without repeats, so a shifted or swapped cell shows up, and none
    // equals the 0 that fills the target.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) source.Pixel16(x, y) = static_cast<WORD>(y * 12 + x + 1);
    Dib target(12, 10, 16);
    target.Fill16(0);
    DibDC from(source), to(target);
    CqDC dc(static_cast<HDC>(to));
    // The grid rectangle gives the inner cell's edges, not margins: columns split into 3, 6 and 3,
    // rows into 2, 5 and 3. At equal sizes all nine cells are copied one to one.
    EXPECT_TRUE(dc.StretchBlt(0, 0, 12, 10, from, 0, 0, 12, 10, RECT{3, 2, 9, 7}, SRCCOPY));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(target.Pixel16(x, y), source.Pixel16(x, y)) << x << "," << y;
}

TEST(CqDC, NineGridKeepsCornersWhenStretching) {
    Dib source(6, 6, 16);
    source.Fill16(0x1111);
    source.Pixel16(0, 0) = 0xAAAA;
    source.Pixel16(5, 5) = 0xBBBB;
    Dib target(20, 16, 16);
    target.Fill16(0);
    DibDC from(source), to(target);
    CqDC dc(static_cast<HDC>(to));
    // The corners keep their 2 x 2 size, so source pixel (5, 5) lands at (19, 15), while the 2 x 2
    // middle is stretched to 16 x 12.
    dc.StretchBlt(0, 0, 20, 16, from, 0, 0, 6, 6, RECT{2, 2, 4, 4}, SRCCOPY);
    EXPECT_EQ(target.Pixel16(0, 0), 0xAAAA);
    EXPECT_EQ(target.Pixel16(19, 15), 0xBBBB);
    EXPECT_EQ(target.Pixel16(10, 8), 0x1111);
}

TEST(CqDC, FillSolidRectLeavesTheBackgroundColour) {
    Dib dib(4, 4, 16);
    dib.Fill16(0);
    DibDC memory(dib);
    CqDC dc(static_cast<HDC>(memory));
    dc.FillSolidRect(1, 1, 2, 2, RGB(255, 0, 0));
    EXPECT_EQ(dib.Pixel16(1, 1), 0xF800);
    // The last two numbers are a width and a height, so the fill covers 1 to 2 in both directions
    // and stops before (3, 3).
    EXPECT_EQ(dib.Pixel16(3, 3), 0);
    // The fill changes the DC's background colour and does not put the old one back; opaque text
    // drawn afterwards would use it.
    EXPECT_EQ(dc.GetBkColor(), RGB(255, 0, 0));
}
