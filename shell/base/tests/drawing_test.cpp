// 16-bit drawing: packing, the pixel-buffer operations and their refusals, the property readers,
// the DIB creator and the DC helpers.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/drawing.h"
#include "base/pixels565.h"
#include "base/property_values.h"

namespace {

// A small 16-bit buffer with a known pattern, so that writes outside the area show.
struct Buffer {
    // Counted in pixels, not bytes.
    int stride;
    int height;
    std::vector<WORD> pixels;
    Buffer(int s, int h, WORD fill = 0x1234) : stride(s), height(h), pixels(size_t(s) * h, fill) {}
    // Row y starts at y * stride; the cast makes the product a size_t before it can overflow an
    // int.
    WORD& at(int x, int y) { return pixels[size_t(y) * stride + x]; }
    WORD* data() { return pixels.data(); }
};

// A COLORREF keeps red in its low byte, so 0x0000FF packs to 0xF800. RGB(7, 3, 7) packs to 0
// because red and blue lose three bits and green two. RGB(0x38, 0x24, 0xC8) gives the fields 7, 9
// and 25, which make 0x3939.
TEST(Pack565, DropsLowBitsWithoutRounding) {
    struct Case {
        COLORREF colour;
        WORD word;
    } cases[] = {
        {0xFFFFFF, 0xFFFF},
        {0x000000, 0x0000},
        {0x0000FF, 0xF800},
        {0x00FF00, 0x07E0},
        {0xFF0000, 0x001F},
        {0x070307, 0x0000},
        {RGB(8, 4, 8), 0x0821},
        {RGB(0xFF, 0x03, 0xF7), 0xF81E},
        {RGB(0x38, 0x24, 0xC8), 0x3939},
    };
    for (const Case& c : cases) EXPECT_EQ(PackRgb565(c.colour), c.word) << std::hex << c.colour;
}

TEST(Fill565Rect, BytePathAndPixelPathGiveThePackedWord) {
    // White, black and 0x3939 have equal bytes (byte fill); red does not (pixel writes).
    const COLORREF colours[] = {0xFFFFFF, 0x000000, RGB(0x38, 0x24, 0xC8), 0x0000FF, RGB(1, 2, 250)};
    struct Area {
        // The areas are the whole buffer, full rows, an inner block, the last pixel alone and an
        // empty one. The empty area still returns 1 and must change nothing.
        int x, y, w, h;
    } areas[] = {{0, 0, 7, 5}, {0, 1, 7, 3}, {2, 1, 3, 2}, {6, 4, 1, 1}, {3, 2, 0, 0}};
    for (COLORREF colour : colours) {
        for (const Area& a : areas) {
            // A fresh buffer for each pair keeps the 0x1234 outside the area meaningful.
            Buffer b(7, 5);
            ASSERT_EQ(Fill565Rect(b.data(), 7, 5, a.x, a.y, a.w, a.h, colour), 1);
            for (int y = 0; y < 5; ++y) {
                for (int x = 0; x < 7; ++x) {
                    bool inside = x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h;
                    ASSERT_EQ(b.at(x, y), inside ? PackRgb565(colour) : 0x1234)
                        << std::hex << colour << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(PixelBuffers, RefuseAreasOutsideTheirBuffersAndNullBuffers) {
    Buffer dst(8, 4), src(8, 4), mask(8, 4, 0xFFFF);
    // This copy is taken before the calls below, which run while the array is being initialised.
    const std::vector<WORD> before = dst.pixels;
    // Each row breaks one limit. "fill too wide" needs 1 + 8 = 9 columns of 8, and "blend source
    // too low" needs 3 + 2 = 5 rows of 4. In the wrapping rows, position plus size does not fit an
    // int, so a plain sum could pass as small.
    struct Case {
        const char* what;
        int result;
    } cases[] = {
        {"fill too wide", Fill565Rect(dst.data(), 8, 4, 1, 0, 8, 1, 0)},
        {"fill too high", Fill565Rect(dst.data(), 8, 4, 0, 3, 1, 2, 0)},
        {"fill negative x", Fill565Rect(dst.data(), 8, 4, -1, 0, 2, 1, 0)},
        {"fill negative height", Fill565Rect(dst.data(), 8, 4, 0, 0, 2, -1, 0)},
        {"fill wrapping width", Fill565Rect(dst.data(), 8, 4, 2, 0, INT_MAX, 1, 0)},
        {"fill null", Fill565Rect(nullptr, 8, 4, 0, 0, 1, 1, 0)},
        {"blend source outside", Blend565Rect(dst.data(), 8, 4, 0, 0, 4, 2, src.data(), 8, 4, 5, 0, 128)},
        {"blend source too low", Blend565Rect(dst.data(), 8, 4, 0, 0, 4, 2, src.data(), 8, 4, 0, 3, 255)},
        {"blend destination outside",
         Blend565Rect(dst.data(), 8, 4, 5, 0, 4, 2, src.data(), 8, 4, 0, 0, 128)},
        {"blend null source", Blend565Rect(dst.data(), 8, 4, 0, 0, 1, 1, nullptr, 8, 4, 0, 0, 128)},
        {"blend wrapping y", Blend565Rect(dst.data(), 8, 4, 0, INT_MAX, 1, 2, src.data(), 8, 4, 0, 0, 255)},
        {"masked mask outside",
         BlendMasked565(dst.data(), 8, 4, 0, 0, 4, 4, src.data(), 8, 4, 0, 0, mask.data(), 0, 1, 8, 4)},
        {"masked mask narrow",
         BlendMasked565(dst.data(), 8, 4, 0, 0, 4, 4, src.data(), 8, 4, 0, 0, mask.data(), 0, 0, 3, 4)},
        {"masked null mask",
         BlendMasked565(dst.data(), 8, 4, 0, 0, 1, 1, src.data(), 8, 4, 0, 0, nullptr, 0, 0, 8, 4)},
        {"darken outside", Darken565Rect(dst.data(), 8, 4, 4, 0, 5, 1, 1)},
        {"darken null", Darken565Rect(nullptr, 8, 4, 0, 0, 1, 1, 1)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, 0) << c.what;
    // A refusal must come before the first write: after all these calls the destination is still
    // as it was.
    EXPECT_EQ(dst.pixels, before);
}

// Each field becomes (source * alpha + destination * (255 - alpha)) / 256, rounded down. For
// 0xF800 over 0x001F at 64, red is 31 * 64 / 256 = 7 and blue 31 * 191 / 256 = 23, which gives
// 0x3817. An alpha of 0 or less keeps the destination and 255 or more copies the source, both
// exactly.
TEST(Blend565Rect, DividesBy256OnTheFieldValues) {
    struct Case {
        WORD source, destination;
        int alpha;
        WORD expected;
    } cases[] = {
        {0xFFFF, 0xFFFF, 128, 0xF7DE},  // 30, 62, 30: the weights add to 255, the divisor is 256
        {0xFFFF, 0x0000, 128, 0x7BEF}, {0x0000, 0xFFFF, 128, 0x7BEF}, {0x8410, 0x8410, 1, 0x7BEF},
        {0x0821, 0x0821, 254, 0x0000}, {0xF800, 0x001F, 64, 0x3817},  {0x1234, 0xABCD, 0, 0xABCD},
        {0x1234, 0xABCD, 255, 0x1234}, {0x1234, 0xABCD, 300, 0x1234}, {0x1234, 0xABCD, -5, 0xABCD},
    };
    for (const Case& c : cases) {
        // 37 pixels: whole vector steps and a tail.
        Buffer dst(37, 2, c.destination), src(37, 2, c.source);
        // The area covers both rows completely, so the loop below can expect the same word in each
        // pixel.
        ASSERT_EQ(Blend565Rect(dst.data(), 37, 2, 0, 0, 37, 2, src.data(), 37, 2, 0, 0, c.alpha), 1);
        for (WORD p : dst.pixels)
            ASSERT_EQ(p, c.expected) << std::hex << c.source << " over " << c.destination;
    }
}

// The source point (2, 2) lands on destination (1, 1), so the white source pixel (3, 2) must land
// on (2, 1). The buffers have strides of 6 and 5, which catches a mix-up of the two.
TEST(Blend565Rect, BlendsOnlyTheAreaFromTheSourcePoint) {
    Buffer dst(6, 4, 0x0000), src(5, 3, 0x0000);
    src.at(3, 2) = 0xFFFF;
    ASSERT_EQ(Blend565Rect(dst.data(), 6, 4, 1, 1, 2, 1, src.data(), 5, 3, 2, 2, 255), 1);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.at(x, y), x == 2 && y == 1 ? 0xFFFF : 0) << x << "," << y;
    }
}

// Mask 0x0400 has a green field of 32, so the weight is 128 and white over black gives 0x7BEF.
// Mask 0xF81F has red and blue but no green, which is weight 0. Mask 0x0020 gives weight 4, and 63
// * 4 / 256 still rounds down to 0.
TEST(BlendMasked565, WeightIsFourTimesTheMasksGreenField) {
    struct Case {
        WORD mask, source, destination, expected;
    } cases[] = {
        {0xFFFF, 0xFFFF, 0x0000, 0xF7DE},  // weight 252: never the source exactly
        {0x07E0, 0xFFFF, 0x0000, 0xF7DE}, {0x0400, 0xFFFF, 0x0000, 0x7BEF},
        {0x0000, 0x0000, 0xFFFF, 0xFFFF},  // weight 0 keeps the destination as it is
        {0xF81F, 0x0000, 0xFFFF, 0xFFFF}, {0x0020, 0xFFFF, 0x0000, 0x0000},
    };
    for (const Case& c : cases) {
        Buffer dst(19, 1, c.destination), src(19, 1, c.source), mask(19, 1, c.mask);
        ASSERT_EQ(
            BlendMasked565(dst.data(), 19, 1, 0, 0, 19, 1, src.data(), 19, 1, 0, 0, mask.data(), 0, 0, 19, 1),
            1);
        for (WORD p : dst.pixels) ASSERT_EQ(p, c.expected) << "mask " << std::hex << c.mask;
    }
}

TEST(BlendMasked565, MaskPositionComesAsXYStrideHeight) {
    Buffer dst(4, 2, 0x0000), src(4, 2, 0xFFFF), mask(6, 3, 0x0000);
    mask.at(5, 2) = 0xFFFF;
    // The mask point (4, 1) puts mask pixel (5, 2) under destination pixel (1, 1).
    ASSERT_EQ(BlendMasked565(dst.data(), 4, 2, 0, 0, 2, 2, src.data(), 4, 2, 0, 0, mask.data(), 4, 1, 6, 3),
              1);
    // The full mask weighs 252, so white over black ends at 0xF7DE and not at 0xFFFF.
    EXPECT_EQ(dst.at(1, 1), 0xF7DE);
    EXPECT_EQ(dst.at(0, 0), 0x0000);
    // Destination (1, 0) lies under mask pixel (5, 1), which is 0, so it keeps its value.
    EXPECT_EQ(dst.at(1, 0), 0x0000);
}

// White has the fields 31, 63 and 31; five halvings leave 0, 1 and 0, which is 0x0020. A count of
// 9 gives the same as 5, and 0 or less changes nothing. In 0x0841 the lowest bits of red and blue
// drop out and must not spill into the field beside them.
TEST(Darken565Rect, HalvesEachFieldUpToFiveTimes) {
    struct Case {
        WORD pixel;
        int n;
        WORD expected;
    } cases[] = {
        {0xFFFF, 1, 0x7BEF},  {0xFFFF, 5, 0x0020}, {0xFFFF, 9, 0x0020}, {0xFFFF, 0, 0xFFFF},
        {0xFFFF, -3, 0xFFFF}, {0xF81F, 1, 0x780F}, {0x07E0, 2, 0x01E0}, {0x0841, 1, 0x0020},
    };
    for (const Case& c : cases) {
        Buffer b(21, 2, c.pixel);
        ASSERT_EQ(Darken565Rect(b.data(), 21, 2, 0, 0, 21, 2, c.n), 1);
        for (WORD p : b.pixels) ASSERT_EQ(p, c.expected) << std::hex << c.pixel << " n=" << std::dec << c.n;
    }
}

TEST(BlendBitmap, TakesStrideFromRowBytesAndRefusesOtherDepths) {
    // Width 3 at 16 bits: rows of 8 bytes, a stride of 4 pixels.
    std::vector<WORD> dstBits(4 * 2, 0x0000), srcBits(4 * 2, 0x0000);
    // Row 1 starts after the 4 pixels of row 0, one of which is padding.
    srcBits[4 + 2] = 0xFFFF;  // (2, 1)
    BITMAP dst{0, 3, 2, 8, 1, 16, dstBits.data()};
    BITMAP src{0, 3, 2, 8, 1, 16, srcBits.data()};
    ASSERT_EQ(BlendBitmap(&dst, 0, 0, 3, 2, &src, 0, 0, 255), 1);
    EXPECT_EQ(dstBits[4 + 2], 0xFFFF);
    EXPECT_EQ(BlendBitmap(&dst, 2, 0, 3, 2, &src, 0, 0, 255), 0);  // 2 + 3 > the stride 4
    // Three pixels of 3 bytes make 9, rounded up to 12 bytes a row. The one-pixel area below would
    // fit, so the depth alone causes the refusal.
    BITMAP deep{0, 3, 2, 12, 1, 24, srcBits.data()};
    EXPECT_EQ(BlendBitmap(&dst, 0, 0, 1, 1, &deep, 0, 0, 255), 0);
    EXPECT_EQ(BlendBitmap(nullptr, 0, 0, 1, 1, &src, 0, 0, 255), 0);
}

TEST(ParseIntList, ReadsSignedDecimalTokens) {
    struct Case {
        const wchar_t* text;
        int max;
        const wchar_t* separators;
        int count;
        std::vector<int> values;  // the first `max` entries after the call (the rest start at -7)
    } cases[] = {
        {L"1 2 3", 2, nullptr, 2, {1, 2}},
        {L"12abc", 1, nullptr, 1, {12}},
        {L"abc", 1, nullptr, 1, {0}},
        {L" -4,+5,,  6", 4, nullptr, 3, {-4, 5, 6, -7}},
        {L"", 3, nullptr, 0, {-7, -7, -7}},
        {L",, ,", 2, nullptr, 0, {-7, -7}},
        {L"1;2 3", 3, L";", 2, {1, 2, -7}},  // "2 3" is one token here; its reading stops at the blank
        {L"99999999999", 1, nullptr, 1, {INT_MAX}},
    };
    for (const Case& c : cases) {
        // The -7 entries show which places the call left alone.
        std::vector<int> values(size_t(c.max), -7);
        EXPECT_EQ(ParseIntList(values.data(), c.max, c.text, c.separators), c.count) << c.text;
        EXPECT_EQ(values, c.values) << c.text;
    }
}

TEST(ParseIntList, RefusesNullsSmallMaximumAndLongTexts) {
    int values[2] = {-7, -7};
    // 259 characters are accepted and 260 refused. Both texts become "5," followed by ones, so the
    // accepted one holds the number 5 and a number of 257 digits that ends at INT_MAX.
    std::wstring fits(259, L'1'), tooLong(260, L'1');
    fits[0] = L'5', fits[1] = L',';
    tooLong[0] = L'5', tooLong[1] = L',';
    EXPECT_EQ(ParseIntList(nullptr, 2, L"1", nullptr), 0);
    EXPECT_EQ(ParseIntList(values, 0, L"1", nullptr), 0);
    EXPECT_EQ(ParseIntList(values, 2, nullptr, nullptr), 0);
    EXPECT_EQ(ParseIntList(values, 2, tooLong.c_str(), nullptr), 0);
    // None of the refused calls above may have written to the array.
    EXPECT_EQ(values[0], -7);
    EXPECT_EQ(ParseIntList(values, 2, fits.c_str(), nullptr), 2);
    EXPECT_EQ(values[0], 5);
    EXPECT_EQ(values[1], INT_MAX);
}

// The numbers fill left, top, right and bottom in that order. In "5,,7" the empty place is not a
// zero: 7 becomes top. A fifth number is ignored, and null text succeeds with four zeros.
TEST(ParseRect, MissingNumbersReadAsZero) {
    struct Case {
        const wchar_t* text;
        RECT expected;
    } cases[] = {
        {L"10, 20,30", {10, 20, 30, 0}}, {L"", {0, 0, 0, 0}},          {L"5,,7", {5, 7, 0, 0}},
        {nullptr, {0, 0, 0, 0}},         {L"1 2 3 4 5", {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that missing numbers are written as 0 and not just left out.
        RECT r{-1, -1, -1, -1};
        EXPECT_TRUE(ParseRect(c.text, &r));
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
    EXPECT_FALSE(ParseRect(L"1,2,3,4", nullptr));
    POINT p{-1, -1};
    EXPECT_TRUE(ParsePoint(L"7", &p));
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 0);
    EXPECT_FALSE(ParsePoint(L"1,2", nullptr));
}

TEST(CreateRGBDIB, HeadersByDepthAndOrientation) {
    // This address is never read through; it only shows whether a refused call wrote to the output
    // pointer.
    void* sentinel = reinterpret_cast<void*>(0x5A5A);
    void* bits = sentinel;
    EXPECT_EQ(CreateRGBDIB(nullptr, 4, 4, &bits, 1, 32), nullptr);
    EXPECT_EQ(bits, sentinel);
    EXPECT_EQ(CreateRGBDIB(nullptr, 0, 4, &bits, 1, 16), nullptr);
    EXPECT_EQ(CreateRGBDIB(nullptr, 0x10000, 0x10000, &bits, 1, 24), nullptr);  // 12 GiB of pixels
    EXPECT_EQ(bits, sentinel);

    // bottomUp 1 keeps the height positive and 0 negates it. Depth 16 goes with BI_BITFIELDS and
    // depth 24 with BI_RGB.
    struct Case {
        int depth, bottomUp;
        LONG height;
        DWORD compression;
    } cases[] = {
        {16, 1, 5, BI_BITFIELDS}, {16, 0, -5, BI_BITFIELDS}, {24, 1, 5, BI_RGB}, {24, 0, -5, BI_RGB}};
    for (const Case& c : cases) {
        bits = nullptr;
        HBITMAP bitmap = CreateRGBDIB(nullptr, 3, 5, &bits, c.bottomUp, c.depth);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_NE(bits, nullptr);
        DIBSECTION ds{};
        // GetObjectW fills a whole DIBSECTION only for a DIB section; for an ordinary bitmap it
        // returns the smaller size of a BITMAP.
        ASSERT_EQ(GetObjectW(bitmap, sizeof(ds), &ds), int(sizeof(ds)));
        EXPECT_EQ(ds.dsBm.bmBitsPixel, c.depth);
        EXPECT_EQ(ds.dsBmih.biHeight, c.height);
        EXPECT_EQ(ds.dsBmih.biCompression, c.compression);
        EXPECT_EQ(ds.dsBm.bmBits, bits);
        if (c.depth == 16) {
            EXPECT_EQ(ds.dsBitfields[0], 0xF800u);
            EXPECT_EQ(ds.dsBitfields[1], 0x07E0u);
            EXPECT_EQ(ds.dsBitfields[2], 0x001Fu);
        }
        DeleteObject(bitmap);
    }
    // The bits pointer is optional.
    HBITMAP bare = CreateRGBDIB(nullptr, 2, 2, nullptr, 0, 16);
    EXPECT_NE(bare, nullptr);
    DeleteObject(bare);
}

TEST(InitRgb565BitmapInfo, FillsHeaderAndMasks) {
    Rgb565BitmapInfo info;
    // Filling the struct with 0xCC first makes a field that is left unset show up, above all those
    // expected to be 0.
    std::memset(&info, 0xCC, sizeof(info));
    ASSERT_EQ(InitRgb565BitmapInfo(&info, 7, 3), &info);
    EXPECT_EQ(info.header.biSize, 40u);
    EXPECT_EQ(info.header.biWidth, 7);
    EXPECT_EQ(info.header.biHeight, 3);
    EXPECT_EQ(info.header.biPlanes, 1);
    EXPECT_EQ(info.header.biBitCount, 16);
    EXPECT_EQ(info.header.biCompression, DWORD(BI_BITFIELDS));
    // The size is 7 * 2 * 3 = 42 bytes, counted without padding the rows to whole DWORDs.
    EXPECT_EQ(info.header.biSizeImage, 7u * 2 * 3);
    EXPECT_EQ(info.header.biXPelsPerMeter, 0);
    EXPECT_EQ(info.header.biClrUsed, 3u);
    EXPECT_EQ(info.header.biClrImportant, 0u);
    EXPECT_EQ(info.masks[0], 0xF800u);
    EXPECT_EQ(info.masks[1], 0x07E0u);
    EXPECT_EQ(info.masks[2], 0x001Fu);
}

// A memory DC over a fresh top-down 16-bit section.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    WORD* bits = nullptr;
    int width;
    Canvas(int w, int h) : width(w) {
        void* p = nullptr;
        // The 0 before the depth asks for a top-down section, so at() finds the top row at the
        // start of bits.
        bitmap = CreateRGBDIB(nullptr, w, h, &p, 0, 16);
        bits = static_cast<WORD*>(p);
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        // Takes the bitmap out of the DC before either is deleted.
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    WORD at(int x, int y) const { return bits[y * width + x]; }  // even widths: no row padding
};

TEST(FillSolidRect, FillsAndRestoresTheBackgroundColour) {
    Canvas canvas(8, 6);
    // Sets an unusual colour, so that the next check can tell a restored background from a default
    // one.
    SetBkColor(canvas.dc, RGB(1, 2, 3));
    FillSolidRect(canvas.dc, 2, 1, 3, 2, 0x0000FF);
    EXPECT_EQ(GetBkColor(canvas.dc), RGB(1, 2, 3));
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(canvas.at(x, y), inside ? 0xF800 : 0) << x << "," << y;
        }
    }
}

TEST(BlitBitmap, CopiesTheSourceAreaAndRefusesMissingObjects) {
    Canvas target(8, 4);
    void* p = nullptr;
    HBITMAP source = CreateRGBDIB(nullptr, 4, 4, &p, 0, 16);
    ASSERT_NE(source, nullptr);
    // Marks pixel (2, 1), the corner from which the copy below starts, so it must arrive at (5,
    // 2).
    static_cast<WORD*>(p)[1 * 4 + 2] = 0x07E0;  // (2, 1)
    EXPECT_TRUE(BlitBitmap(target.dc, 5, 2, 2, 2, source, 2, 1));
    EXPECT_EQ(target.at(5, 2), 0x07E0);
    EXPECT_EQ(target.at(6, 2), 0x0000);
    EXPECT_FALSE(BlitBitmap(nullptr, 0, 0, 1, 1, source, 0, 0));
    EXPECT_FALSE(BlitBitmap(target.dc, 0, 0, 1, 1, nullptr, 0, 0));
    // The bitmap is free again afterwards: another DC can take it.
    HDC other = CreateCompatibleDC(nullptr);
    // A bitmap can be selected into one memory DC at a time, so this succeeds only if BlitBitmap
    // has taken it out of its own.
    HGDIOBJ old = SelectObject(other, source);
    EXPECT_NE(old, nullptr);
    SelectObject(other, old);
    DeleteDC(other);
    DeleteObject(source);
}

}  // namespace
