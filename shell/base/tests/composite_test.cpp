// DIB compositing: row order of the DIB creators, FillDIB, the masked composites at 24 and 16
// bits, the drawing forms over a DC, and the rotation.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/dib_composite.h"
#include "base/drawing.h"

namespace {

// A DIB section with direct access to its pixels in memory order.
struct Dib {
    // The object owns the bitmap; bits points into it and is valid only as long as the bitmap
    // lives.
    HBITMAP bitmap = nullptr;
    uint8_t* bits = nullptr;
    int width = 0, height = 0, depth = 0;
    ptrdiff_t rowBytes = 0;

    Dib(int w, int h, int bitsPerPixel, int topDown = 1) : width(w), height(h), depth(bitsPerPixel) {
        void* p = nullptr;
        bitmap = CreateRGBDIBEx(nullptr, w, h, &p, topDown, bitsPerPixel);
        bits = static_cast<uint8_t*>(p);
        // Rows are rounded up to 4 bytes: 3 pixels at 16 bits are 48 bits, which become 64 bits or
        // 8 bytes; 5 pixels at 24 bits are 15 bytes, which become 16.
        rowBytes = ((ptrdiff_t{w} * bitsPerPixel + 31) & ~31) / 8;
    }
    ~Dib() {
        if (bitmap) DeleteObject(bitmap);
    }
    // A copy would delete the same bitmap a second time.
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;

    // y counts rows in memory. In a bottom-up Dib row 0 is therefore the bottom row of the
    // picture. Only meaningful at 16 bits.
    WORD& word(int x, int y) { return reinterpret_cast<WORD*>(bits + y * rowBytes)[x]; }
    // Three bytes a pixel, blue first. Only meaningful at 24 bits.
    uint8_t* bgr(int x, int y) { return bits + y * rowBytes + x * 3; }
    void setBgr(int x, int y, uint8_t b, uint8_t g, uint8_t r) {
        uint8_t* p = bgr(x, y);
        p[0] = b, p[1] = g, p[2] = r;
    }
    void fill565(WORD w) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) word(x, y) = w;
    }
    void fillBgr(uint8_t b, uint8_t g, uint8_t r) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) setBgr(x, y, b, g, r);
    }
    // Includes the padding at the end of each row, so a comparison also notices stray writes
    // there.
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(bits, bits + rowBytes * height); }
};

// A memory DC drawing into a Dib.
struct Canvas {
    // Created top-down by Dib's default, so word(x, y) and bgr(x, y) address the same pixel as the
    // DC's coordinates.
    Dib dib;
    HDC dc;
    HGDIOBJ previous;
    Canvas(int w, int h, int depth) : dib(w, h, depth) {
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, dib.bitmap);
    }
    ~Canvas() {
        // The destructor body runs before the member dib is destroyed, so the bitmap is out of the
        // DC by the time it is deleted.
        SelectObject(dc, previous);
        DeleteDC(dc);
    }
};

// The sign tells the row order: negative for top-down, positive for bottom-up. A bitmap that is
// not a DIB section leaves the zeroed height at 0.
LONG HeaderHeight(HBITMAP bitmap) {
    DIBSECTION ds{};
    GetObjectW(bitmap, sizeof(ds), &ds);
    return ds.dsBmih.biHeight;
}

// The two creators read the same flag in opposite ways: 1 gives top-down rows from CreateRGBDIBEx
// and bottom-up rows from CreateRGBDIB. The case with 7 shows that a nonzero flag other than 1
// counts as set. The null bits argument checks that callers may leave it out.
TEST(CreateRGBDIBEx, OrientationFlagRunsOppositeToCreateRGBDIB) {
    struct Case {
        bool ex;
        int flag;
        int depth;
        bool topDown;
    } cases[] = {{true, 1, 16, true}, {true, 0, 16, false},  {false, 1, 16, false}, {false, 0, 16, true},
                 {true, 1, 24, true}, {false, 1, 24, false}, {true, 7, 16, true}};
    for (const Case& c : cases) {
        HBITMAP b = c.ex ? CreateRGBDIBEx(nullptr, 4, 3, nullptr, c.flag, c.depth)
                         : CreateRGBDIB(nullptr, 4, 3, nullptr, c.flag, c.depth);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(HeaderHeight(b), c.topDown ? -3 : 3) << (c.ex ? "Ex " : "") << c.flag << " " << c.depth;
        DeleteObject(b);
    }
    // A depth of 8 is refused. The marker 0x77 shows that the caller's pointer is not written on
    // failure; it is never dereferenced.
    void* bits = reinterpret_cast<void*>(0x77);
    EXPECT_EQ(CreateRGBDIBEx(nullptr, 4, 3, &bits, 1, 8), nullptr);
    EXPECT_EQ(bits, reinterpret_cast<void*>(0x77));
}

// At 16 bits a small colour is expected to be stored as a ready 5-6-5 word and a larger one to be
// converted from COLORREF. So 0x0000FF stays 0x00FF instead of becoming red 0xF800, while 0xFF0000
// is blue and becomes 0x001F. 0x010000 has a blue of 1, which is lost when 8 bits shrink to 5.
TEST(FillDIB, SixteenBitsTakesSmallValuesAsWords) {
    struct Case {
        COLORREF colour;
        WORD expected;
    } cases[] = {
        {0xFFFFFF, 0xFFFF}, {0x001F, 0x001F}, {0x0000FF, 0x00FF}, {0xFF0000, 0x001F}, {0x010000, 0x0000},
    };
    for (int rows : {1, 5, 7}) {
        for (const Case& c : cases) {
            Dib dib(3, rows, 16);  // rows of 8 bytes: the padding is copied with the rows
            // The starting word differs from each expected one, so a pixel the fill skipped would
            // show.
            dib.fill565(0x1234);
            ASSERT_EQ(FillDIB(dib.bitmap, &c.colour, 0), S_OK);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < 3; ++x)
                    ASSERT_EQ(dib.word(x, y), c.expected) << std::hex << c.colour << " row " << y;
        }
    }
}

// At 24 bits even small values are COLORREFs: 0x0000FF is red, not a 16-bit word. 0x123456
// separates the channels, with blue 0x12, green 0x34 and red 0x56, so a swapped order would fail.
TEST(FillDIB, TwentyFourBitsAndFailures) {
    struct Case {
        COLORREF colour;
        uint8_t b, g, r;
    } cases[] = {{0x808080, 0x80, 0x80, 0x80}, {0x0000FF, 0, 0, 0xFF}, {0x123456, 0x12, 0x34, 0x56}};
    for (const Case& c : cases) {
        Dib dib(5, 5, 24);
        ASSERT_EQ(FillDIB(dib.bitmap, &c.colour, 0), S_OK);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x) {
                const uint8_t* p = dib.bgr(x, y);
                ASSERT_EQ(p[0], c.b);
                ASSERT_EQ(p[1], c.g);
                ASSERT_EQ(p[2], c.r);
            }
        }
    }
    COLORREF white = 0xFFFFFF;
    EXPECT_EQ(FillDIB(nullptr, &white, 0), E_FAIL);
    // A device-dependent bitmap gives no direct access to its pixels, so the fill must fail.
    HBITMAP device = CreateBitmap(4, 4, 1, 16, nullptr);
    EXPECT_EQ(FillDIB(device, &white, 0), E_FAIL);
    DeleteObject(device);
}

// Picture, mask and background of three pixels: each mask pixel shows one case.
TEST(AlphaMaskComposite24, WhiteShowsBlackKeepsGreyBlendsRounded) {
    Dib picture(3, 1, 24), mask(3, 1, 24), background(3, 1, 24);
    picture.fillBgr(200, 0, 255);
    background.fillBgr(10, 255, 0);
    // White is the first key and shows the picture, black is the second and keeps the background,
    // and 128 mixes them with weights of 128 and 127.
    mask.setBgr(0, 0, 255, 255, 255);
    mask.setBgr(1, 0, 0, 0, 0);
    mask.setBgr(2, 0, 128, 128, 128);
    COLORREF white = 0xFFFFFF, black = 0;
    // A null output asks the function to create the bitmap, which the test then has to delete.
    HBITMAP output = nullptr;
    ASSERT_EQ(AlphaMaskComposite24(picture.bitmap, mask.bitmap, &white, &black, background.bitmap, 0, 0,
                                   &output, 255, 1),
              S_OK);
    ASSERT_NE(output, nullptr);
    BITMAP bm{};
    GetObjectW(output, sizeof(bm), &bm);
    auto* o = static_cast<const uint8_t*>(bm.bmBits);
    // For the grey pixel's blue, (128 x 200 + 127 x 10 + 127) / 255 = 26997 / 255, which is cut to
    // 105.
    const uint8_t expected[9] = {200, 0,   255, 10, 255,
                                 0,   105, 127, 128};  // (128 p + 127 b + 127) / 255 per channel
    EXPECT_EQ(std::vector<uint8_t>(o, o + 9), std::vector<uint8_t>(expected, expected + 9));
    // The last argument of 1 asked for top-down rows, hence the negative height of a one-row
    // bitmap.
    EXPECT_EQ(HeaderHeight(output), -1);
    DeleteObject(output);

    // The keys reversed: black shows the picture, the weights run the other way.
    output = nullptr;
    // The output was reset to null because a handle passed in is used as the target, and the old
    // one has been deleted.
    ASSERT_EQ(AlphaMaskComposite24(picture.bitmap, mask.bitmap, &black, &white, background.bitmap, 0, 0,
                                   &output, 255, 1),
              S_OK);
    GetObjectW(output, sizeof(bm), &bm);
    o = static_cast<const uint8_t*>(bm.bmBits);
    // Blue becomes (127 x 200 + 128 x 10 + 127) / 255 = 105 again; green and red trade 127 and
    // 128, which shows that the weights really changed sides.
    const uint8_t reversed[9] = {10, 255, 0, 200, 0, 255, 105, 128, 127};  // weight 127 on the grey pixel
    EXPECT_EQ(std::vector<uint8_t>(o, o + 9), std::vector<uint8_t>(reversed, reversed + 9));
    DeleteObject(output);
}

// The weight comes from the mask's red field, 0 to 31, scaled by alpha / 255, and each field is
// mixed in 32nds and cut down. White over black at weight 15 gives 31 x 15 / 32 = 14 for red and
// blue and 63 x 15 / 32 = 29 for green, the word 0x73AE. With the colours exchanged the background
// has 17 parts, giving 16, 33 and 16, or 0x8430.
TEST(AlphaMaskComposite565, WeightTableOf32AndSpreadWordBlend) {
    struct Case {
        WORD mask;
        int alpha;
        WORD picture, background, expected;
    } cases[] = {
        {0xFFFF, 255, 0x1234, 0xABCD, 0x1234},  // key A at full alpha: the picture exactly
        {0x0000, 255, 0x1234, 0xABCD, 0xABCD},  // key B: the background exactly
        {0x0000, 128, 0x1234, 0xABCD, 0xABCD},
        {0xFFFF, 128, 0xFFFF, 0x0000, 0x73AE},  // weight 31 x 128 / 255 = 15 of 32
        {0xFFFF, 128, 0x0000, 0xFFFF, 0x8430},
        {0x8410, 255, 0xFFFF, 0x0000, 0x7BEF},  // the red field 16 chooses weight 16
        {0xFFFF, 254, 0x1234, 0xABCD, 0x1A33},  // weight 30: not the picture's exact copy
        {0xA000, 255, 0x1234, 0xABCD, 0x4AB1},  // red field 20: weight 20
    };
    for (const Case& c : cases) {
        // The background is just large enough: 2 + 17 = 19 columns and 1 + 2 = 3 rows. An area one
        // pixel larger would be refused.
        Dib picture(17, 2, 16), mask(17, 2, 16), background(19, 3, 16);
        picture.fill565(c.picture);
        mask.fill565(c.mask);
        background.fill565(c.background);
        HBITMAP output = nullptr;
        // The keys are given as COLORREF values here, not as pointers as in the 24-bit form.
        ASSERT_EQ(AlphaMaskComposite565(picture.bitmap, mask.bitmap, 0xFFFF, 0, background.bitmap, 2, 1,
                                        &output, c.alpha, 1),
                  S_OK);
        BITMAP bm{};
        GetObjectW(output, sizeof(bm), &bm);
        ASSERT_EQ(bm.bmWidth, 17);
        ASSERT_EQ(bm.bmHeight, 2);
        for (int y = 0; y < 2; ++y) {
            // 17 words are 34 bytes but a row takes 36, so rows must be found through
            // bmWidthBytes.
            auto* row = reinterpret_cast<const WORD*>(static_cast<uint8_t*>(bm.bmBits) + y * bm.bmWidthBytes);
            for (int x = 0; x < 17; ++x) ASSERT_EQ(row[x], c.expected) << "mask " << std::hex << c.mask;
        }
        DeleteObject(output);
    }
}

// A null mask gives every pixel the same weight, taken from alpha alone. 128 again means 15 of 32,
// and 400 is expected to act like 255.
TEST(AlphaMaskComposite565, WithoutMaskUsesOneWeight) {
    Dib picture(5, 2, 16), background(5, 2, 16);
    picture.fill565(0xFFFF);
    background.fill565(0x0000);
    struct Case {
        int alpha;
        WORD expected;
    } cases[] = {{255, 0xFFFF}, {0, 0x0000}, {128, 0x73AE}, {400, 0xFFFF}};
    for (const Case& c : cases) {
        Dib output(5, 2, 16);
        // A bitmap passed in is drawn into and its handle stays the same, so the result is read
        // straight from the Dib.
        HBITMAP out = output.bitmap;
        ASSERT_EQ(AlphaMaskComposite565(picture.bitmap, nullptr, 0xFFFF, 0, background.bitmap, 0, 0, &out,
                                        c.alpha, 1),
                  S_OK);
        EXPECT_EQ(out, output.bitmap);
        // The last pixel of the last row is checked, the one an area computed too small would
        // miss.
        EXPECT_EQ(output.word(4, 1), c.expected) << c.alpha;
    }
}

TEST(AlphaMaskComposite, SmallerMaskLimitsTheArea) {
    Dib picture(4, 3, 16), mask(2, 2, 16), background(4, 3, 16);
    picture.fill565(0xFFFF);
    mask.fill565(0xFFFF);
    HBITMAP output = nullptr;
    ASSERT_EQ(AlphaMaskComposite565(picture.bitmap, mask.bitmap, 0xFFFF, 0, background.bitmap, 0, 0, &output,
                                    255, 1),
              S_OK);
    BITMAP bm{};
    GetObjectW(output, sizeof(bm), &bm);
    // The created output has the size of the overlap, 2 x 2, not the picture's 4 x 3.
    EXPECT_EQ(bm.bmWidth, 2);
    EXPECT_EQ(bm.bmHeight, 2);
    DeleteObject(output);

    // Drawn: only the overlap changes on the DC.
    Canvas canvas(6, 5, 16);
    ASSERT_EQ(BlitMaskedBitmapEx(canvas.dc, 1, 1, picture.bitmap, mask.bitmap, 1), S_OK);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            // The overlap is 2 x 2 from (1, 1), so columns and rows 1 and 2 change and the rest
            // keeps the canvas's 0.
            bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
            EXPECT_EQ(canvas.dib.word(x, y), inside ? 0xFFFF : 0x0000) << x << "," << y;
        }
    }
}

TEST(AlphaMaskComposite, RefusalsWriteNothing) {
    // The 4 x 4 picture fits the 6 x 6 background up to position 2; the cases at 3 would need 7
    // columns or rows.
    Dib picture(4, 4, 16), mask(4, 4, 16), background(6, 6, 16), deep(4, 4, 24), deepMask(4, 4, 24);
    Dib small(3, 4, 16), sized(4, 4, 16);
    // A known pattern, so that a write into the output by a refused call shows up.
    sized.fill565(0x5555);
    HBITMAP device = CreateBitmap(4, 4, 1, 16, nullptr);
    // Each case spoils one argument. Wrong sizes, positions and keys are expected to give
    // E_INVALIDARG, a bitmap of another kind or depth E_NOTIMPL, and a missing picture E_FAIL.
    // 0xFFFF and 0xFFFFFF both mean white, so together they do not tell picture from background; a
    // grey key is refused as well.
    struct Case {
        const char* what;
        HBITMAP picture, mask;
        COLORREF keyA, keyB;
        HBITMAP background;
        int x, y;
        HBITMAP given;
        HRESULT expected;
    } cases[] = {
        {"background too small at x", picture.bitmap, mask.bitmap, 0xFFFF, 0, background.bitmap, 3, 0,
         nullptr, E_INVALIDARG},
        {"background too small at y", picture.bitmap, mask.bitmap, 0xFFFF, 0, background.bitmap, 0, 3,
         nullptr, E_INVALIDARG},
        {"negative position", picture.bitmap, mask.bitmap, 0xFFFF, 0, background.bitmap, -1, 0, nullptr,
         E_INVALIDARG},
        {"keys white and white", picture.bitmap, mask.bitmap, 0xFFFF, 0xFFFFFF, background.bitmap, 0, 0,
         nullptr, E_INVALIDARG},
        {"grey key", picture.bitmap, mask.bitmap, 0x8410, 0, background.bitmap, 0, 0, nullptr, E_INVALIDARG},
        {"output of another size", picture.bitmap, mask.bitmap, 0xFFFF, 0, background.bitmap, 0, 0,
         small.bitmap, E_INVALIDARG},
        {"output of another depth", picture.bitmap, mask.bitmap, 0xFFFF, 0, background.bitmap, 0, 0,
         deep.bitmap, E_NOTIMPL},
        {"picture of another depth", deep.bitmap, nullptr, 0xFFFF, 0, background.bitmap, 0, 0, sized.bitmap,
         E_NOTIMPL},
        {"mask of another depth", picture.bitmap, deepMask.bitmap, 0xFFFF, 0, background.bitmap, 0, 0,
         sized.bitmap, E_NOTIMPL},
        {"bitmap without bits", device, nullptr, 0xFFFF, 0, background.bitmap, 0, 0, sized.bitmap, E_NOTIMPL},
        {"no picture", nullptr, mask.bitmap, 0xFFFF, 0, background.bitmap, 0, 0, sized.bitmap, E_FAIL},
    };
    const std::vector<uint8_t> before = sized.bytes();
    for (const Case& c : cases) {
        HBITMAP out = c.given;
        EXPECT_EQ(
            AlphaMaskComposite565(c.picture, c.mask, c.keyA, c.keyB, c.background, c.x, c.y, &out, 255, 1),
            c.expected)
            << c.what;
        // Neither a new bitmap nor a cleared handle may come back from a refusal.
        EXPECT_EQ(out, c.given) << c.what;
    }
    // Compared once after the loop, since none of the cases may have written to the shared output.
    EXPECT_EQ(sized.bytes(), before);

    // 24 bits: a background too small and keys white and white.
    Dib picture24(4, 4, 24), background24(4, 4, 24);
    COLORREF white = 0xFFFFFF, black = 0;
    HBITMAP out = nullptr;
    // Moved by 1, the 4-pixel picture would need 5 columns of a 4-column background.
    EXPECT_EQ(AlphaMaskComposite24(picture24.bitmap, deepMask.bitmap, &white, &black, background24.bitmap, 1,
                                   0, &out, 255, 1),
              E_INVALIDARG);
    EXPECT_EQ(AlphaMaskComposite24(picture24.bitmap, deepMask.bitmap, &white, &white, background24.bitmap, 0,
                                   0, &out, 255, 1),
              E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    DeleteObject(device);
}

// Draws a 2 x 2 picture at (1, 1) of a larger canvas at both depths. The sources are bottom-up
// while the canvas is top-down; each has one colour, so row order plays no part here.
TEST(AlphaBlitBitmap, HalfAlphaThroughWhiteMask) {
    // 24 bits: the weight 128 on every channel.
    Canvas canvas24(4, 3, 24);
    canvas24.dib.fillBgr(10, 255, 0);
    Dib picture24(2, 2, 24, 0), mask24(2, 2, 24, 0);
    picture24.fillBgr(200, 0, 255);
    mask24.fillBgr(255, 255, 255);
    ASSERT_EQ(AlphaBlitBitmap(canvas24.dc, 1, 1, picture24.bitmap, mask24.bitmap, 128), S_OK);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            // y needs no upper bound because the picture's last row, 2, is also the canvas's last.
            bool inside = x >= 1 && x < 3 && y >= 1;
            const uint8_t* p = canvas24.dib.bgr(x, y);
            // The same mix as the grey mask pixel at full alpha: a white mask with alpha 128 also
            // gives weight 128, so blue is 105, green 127 and red 128.
            EXPECT_EQ(p[0], inside ? 105 : 10) << x << "," << y;
            EXPECT_EQ(p[1], inside ? 127 : 255);
            EXPECT_EQ(p[2], inside ? 128 : 0);
        }
    }
    // 16 bits: the weight 15 of 32.
    Canvas canvas16(4, 3, 16);
    Dib picture16(2, 2, 16, 0), mask16(2, 2, 16, 0);
    picture16.fill565(0xFFFF);
    mask16.fill565(0xFFFF);
    ASSERT_EQ(AlphaBlitBitmap(canvas16.dc, 1, 1, picture16.bitmap, mask16.bitmap, 128), S_OK);
    // The two opposite corners of the drawn square, followed by two pixels just outside it.
    EXPECT_EQ(canvas16.dib.word(1, 1), 0x73AE);
    EXPECT_EQ(canvas16.dib.word(2, 2), 0x73AE);
    EXPECT_EQ(canvas16.dib.word(0, 0), 0x0000);
    EXPECT_EQ(canvas16.dib.word(3, 1), 0x0000);
}

// The flag passed to the drawing call has to match the order in which the bitmaps were made. One
// that did not would swap red and blue, which the earlier single-colour pictures cannot show.
TEST(DrawingForms, RowOrderOfPictureAndWorkBitmapsMatch) {
    // A picture whose top row is red and bottom row blue, in either row order.
    for (int topDown : {1, 0}) {
        Dib picture(2, 2, 16, topDown), mask(2, 2, 16, topDown);
        // The memory row holding the top of the picture: 0 when top-down, 1 when bottom-up.
        int top = topDown ? 0 : 1;
        for (int x = 0; x < 2; ++x) picture.word(x, top) = 0xF800, picture.word(x, 1 - top) = 0x001F;
        mask.fill565(0xFFFF);
        Canvas canvas(4, 4, 16);
        ASSERT_EQ(BlitMaskedBitmapEx(canvas.dc, 1, 1, picture.bitmap, mask.bitmap, topDown), S_OK);
        // Red at the upper left and blue at the lower right prove the picture is drawn upright.
        EXPECT_EQ(canvas.dib.word(1, 1), 0xF800) << topDown;
        EXPECT_EQ(canvas.dib.word(2, 2), 0x001F) << topDown;
        EXPECT_EQ(canvas.dib.word(0, 0), 0x0000);
    }
}

TEST(DrawingForms, ClippedAndStretched) {
    Dib picture(4, 4, 16, 0), mask(4, 4, 16, 0);
    picture.fill565(0xFFFF);
    mask.fill565(0xFFFF);
    Canvas clipped(8, 8, 16);
    // The numbers here are left, top, right and bottom, with the last two excluded: columns 2 to 4
    // and rows 3 to 4, so only 3 x 2 of the picture is drawn. The stretch calls below take a width
    // and height instead: 1, 1, 6, 2 covers columns 1 to 6 and rows 1 to 2.
    ASSERT_EQ(BlitMaskedBitmapClipped(clipped.dc, 2, 3, 5, 5, picture.bitmap, mask.bitmap), S_OK);
    Canvas stretched(8, 8, 16);
    ASSERT_EQ(StretchMaskedBitmap(stretched.dc, 0, 0, 8, 6, picture.bitmap, mask.bitmap), S_OK);
    Canvas stretchedEx(8, 8, 16);
    ASSERT_EQ(StretchMaskedBitmapEx(stretchedEx.dc, 1, 1, 6, 2, picture.bitmap, mask.bitmap, 0), S_OK);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(clipped.dib.word(x, y), x >= 2 && x < 5 && y >= 3 && y < 5 ? 0xFFFF : 0)
                << x << "," << y;
            EXPECT_EQ(stretched.dib.word(x, y), y < 6 ? 0xFFFF : 0) << x << "," << y;
            EXPECT_EQ(stretchedEx.dib.word(x, y), x >= 1 && x < 7 && y >= 1 && y < 3 ? 0xFFFF : 0)
                << x << "," << y;
        }
    }
}

TEST(DrawingForms, StretchWithSmallerMaskKeepsThePicturesScale) {
    // A 4 x 4 picture stretched onto 8 x 8: the 2 x 2 mask covers its top-left quarter, which
    // lands on the rectangle's top-left quarter; the rest of the rectangle keeps its pixels.
    Dib picture(4, 4, 16, 0), mask(2, 2, 16, 0);
    picture.fill565(0xFFFF);
    mask.fill565(0xFFFF);
    // Both stretch functions must agree, so each draws on a fresh canvas.
    for (bool ex : {false, true}) {
        Canvas canvas(10, 10, 16);
        canvas.dib.fill565(0x1111);
        HRESULT hr = ex ? StretchMaskedBitmapEx(canvas.dc, 1, 1, 8, 8, picture.bitmap, mask.bitmap, 0)
                        : StretchMaskedBitmap(canvas.dc, 1, 1, 8, 8, picture.bitmap, mask.bitmap);
        ASSERT_EQ(hr, S_OK);
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 10; ++x) {
                // The scale stays 8 / 4 = 2, so the 2 mask pixels cover 4 canvas pixels from 1,
                // columns and rows 1 to 4. Scaling by the mask's size instead would fill all 8.
                bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
                EXPECT_EQ(canvas.dib.word(x, y), inside ? 0xFFFF : 0x1111) << ex << " " << x << "," << y;
            }
        }
    }
}

// The result is checked after all four calls, so not one of them may draw before it fails. The
// clip from 2 to 2 has no width and is refused as an invalid argument, not treated as nothing to
// draw.
TEST(DrawingForms, FailureLeavesTheDcUntouched) {
    Canvas canvas(4, 4, 16);
    canvas.dib.fill565(0x1111);
    const std::vector<uint8_t> before = canvas.dib.bytes();
    Dib picture(2, 2, 16, 0), deepMask(2, 2, 24, 0), deepPicture(2, 2, 24, 0);
    Dib odd(2, 2, 24, 0);
    picture.fill565(0xFFFF);
    EXPECT_EQ(AlphaBlitBitmap(canvas.dc, 0, 0, picture.bitmap, deepMask.bitmap, 255), E_NOTIMPL);
    EXPECT_EQ(AlphaBlitBitmap(canvas.dc, 0, 0, nullptr, nullptr, 255), E_FAIL);
    EXPECT_EQ(BlitMaskedBitmapClipped(canvas.dc, 2, 2, 2, 4, picture.bitmap, nullptr), E_INVALIDARG);
    EXPECT_EQ(AlphaBlitBitmap(nullptr, 0, 0, picture.bitmap, nullptr, 255), E_INVALIDARG);
    EXPECT_EQ(canvas.dib.bytes(), before);
}

// A bottom-up 16-bit source whose pixels all differ; picture row r is memory row h - 1 - r.
struct Source {
    Dib dib;
    Source(int w, int h) : dib(w, h, 16, 0) {
        // A column adds 0x0841, which is 1 to red, 2 to green and 1 to blue, and a memory row adds
        // 0x1000. So word(1, 1) is 0x1082 + 0x1000 = 0x2082. Sums are cut to 16 bits.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) dib.word(x, y) = WORD(0x0841 * (x + 1) + 0x1000 * y);
    }
    // In a picture 5 rows high, row 0 at the top is memory row 4.
    WORD pictureAt(int x, int row) { return dib.word(x, dib.height - 1 - row); }
};

// Even without a turn the row order changes: the source is bottom-up and the result top-down.
// Memory row y of the result is therefore compared with picture row y, not with the source's
// memory row y.
TEST(RotateBitmap, ZeroIsAnUprightCopy) {
    Source source(7, 5);
    HBITMAP rotated = RotateBitmap(source.dib.bitmap, 0.0f, 0x00FF00);
    ASSERT_NE(rotated, nullptr);
    DIBSECTION ds{};
    GetObjectW(rotated, sizeof(ds), &ds);
    EXPECT_EQ(ds.dsBm.bmWidth, 7);
    EXPECT_EQ(ds.dsBm.bmHeight, 5);
    EXPECT_LT(ds.dsBmih.biHeight, 0);  // top-down
    for (int y = 0; y < 5; ++y) {
        auto* row =
            reinterpret_cast<const WORD*>(static_cast<uint8_t*>(ds.dsBm.bmBits) + y * ds.dsBm.bmWidthBytes);
        for (int x = 0; x < 7; ++x) ASSERT_EQ(row[x], source.pictureAt(x, y)) << x << "," << y;
    }
    DeleteObject(rotated);
}

TEST(RotateBitmap, QuarterTurnSwapsTheSidesWithBackgroundWhereNothingReaches) {
    Source source(10, 20);
    const float quarter = 1.5707964f;
    HBITMAP rotated = RotateBitmap(source.dib.bitmap, quarter, 0x00FF00);
    ASSERT_NE(rotated, nullptr);
    DIBSECTION ds{};
    GetObjectW(rotated, sizeof(ds), &ds);
    ASSERT_EQ(ds.dsBm.bmWidth, 20);
    ASSERT_EQ(ds.dsBm.bmHeight, 10);
    // Output (x, y) samples picture (y, 20 - x) exactly (cos is a hair below 0): column 0 lies
    // just past the source's last row and takes the background.
    for (int y = 0; y < 10; ++y) {
        auto* row =
            reinterpret_cast<const WORD*>(static_cast<uint8_t*>(ds.dsBm.bmBits) + y * ds.dsBm.bmWidthBytes);
        for (int x = 0; x < 20; ++x) {
            // Column 1 shows picture row 19 and column 19 shows row 1. For column 0 the source row
            // would be 20, one past the end, so pictureAt is not called and the background is
            // expected: the COLORREF 0x00FF00 is pure green, the word 0x07E0.
            ASSERT_EQ(row[x], x == 0 ? 0x07E0 : source.pictureAt(y, 20 - x)) << x << "," << y;
        }
    }
    DeleteObject(rotated);
}

TEST(RotateBitmap, BilinearSamplesInEightPointEightFixedPoint) {
    // Turned by 0.5: C = 224, S = 122; corners truncated to a 2 x 3 result. Values worked out
    // from the four neighbours and their weights (256 - f) and f per axis.
    const WORD picture[2][3] = {{0xF800, 0x07E0, 0x001F}, {0xFFFF, 0x0000, 0x8410}};
    // In 8.8 fixed point the cosine is 0.8776 x 256 = 224.7 and the sine 0.4794 x 256 = 122.7;
    // both are cut, not rounded, to 224 and 122. The expected words depend on this.
    Dib source(3, 2, 16, 0);
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 3; ++x) source.word(x, 1 - row) = picture[row][x];
    HBITMAP rotated = RotateBitmap(source.bitmap, 0.5f, 0x000000);
    ASSERT_NE(rotated, nullptr);
    DIBSECTION ds{};
    GetObjectW(rotated, sizeof(ds), &ds);
    ASSERT_EQ(ds.dsBm.bmWidth, 2);
    ASSERT_EQ(ds.dsBm.bmHeight, 3);
    // Output (0, 1) samples picture (122/256, 224/256). Red is 31 x 134 x (32 + 224) / 65536 = 16,
    // green (63 x 122 x 32 + 63 x 134 x 224) / 65536 = 32 and blue 31 x 134 x 224 / 65536 = 14,
    // which together make 0x840E.
    const WORD expected[3][2] = {{0xF800, 0x0000}, {0x840E, 0x13A8}, {0x0000, 0x4A69}};
    for (int y = 0; y < 3; ++y) {
        auto* row =
            reinterpret_cast<const WORD*>(static_cast<uint8_t*>(ds.dsBm.bmBits) + y * ds.dsBm.bmWidthBytes);
        for (int x = 0; x < 2; ++x) EXPECT_EQ(row[x], expected[y][x]) << x << "," << y;
    }
    DeleteObject(rotated);
}

// The source must be a bottom-up 16-bit DIB. Each bitmap here breaks one of these conditions, and
// the last call passes none at all; the answer is a null handle each time.
TEST(RotateBitmap, RefusesTopDownAndOtherDepths) {
    Dib topDown(4, 4, 16, 1), deep(4, 4, 24, 0);
    EXPECT_EQ(RotateBitmap(topDown.bitmap, 0.3f, 0), nullptr);
    EXPECT_EQ(RotateBitmap(deep.bitmap, 0.3f, 0), nullptr);
    EXPECT_EQ(RotateBitmap(nullptr, 0.3f, 0), nullptr);
}

}  // namespace
