// Raster operations, stretching, patterns, colour keys, masks and depth conversions.
#include <algorithm>
#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "gdi_test_support.h"

using namespace gdi_test;

namespace {

// A ROP3 from its truth table: bit (P << 2 | S << 1 | D) of the index byte.
uint32_t Truth(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t r = 0;
    for (int m = 0; m < 8; ++m) {
        if ((rop >> m) & 1) r |= ((m & 4) ? p : ~p) & ((m & 2) ? s : ~s) & ((m & 1) ? d : ~d);
    }
    return r & 0xFFFF;
}

}  // namespace

TEST(RasterOps, FollowTheirTruthTablesOn565) {
    const DWORD rops[] = {SRCCOPY,     SRCPAINT,  SRCAND,     SRCINVERT,  SRCERASE, NOTSRCCOPY,
                          NOTSRCERASE, MERGECOPY, MERGEPAINT, PATCOPY,    PATPAINT, PATINVERT,
                          DSTINVERT,   BLACKNESS, WHITENESS,  0x00B8074Au};
    std::mt19937 rng(1);
    const uint16_t brushPixel = Rgb565(0x12, 0xA4, 0xE8);
    HBRUSH brush = CreateSolidBrush(RGB(0x12, 0xA4, 0xE8));
    for (DWORD rop : rops) {
        Dib src(9, 3, Depth::Rgb565), dst(9, 3, Depth::Rgb565);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 9; ++x) {
                src.Set(x, y, rng() & 0xFFFF);
                dst.Set(x, y, rng() & 0xFFFF);
            }
        std::vector<uint32_t> s = src.Pixels(), d = dst.Pixels();
        HGDIOBJ old = SelectObject(dst.dc(), brush);
        ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 9, 3, src.dc(), 0, 0, rop)) << std::hex << rop;
        SelectObject(dst.dc(), old);
        std::vector<uint32_t> out = dst.Pixels();
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_EQ(out[i], Truth(uint8_t(rop >> 16), brushPixel, s[i], d[i]))
                << std::hex << rop << " pixel " << i;
        }
    }
    DeleteObject(brush);
}

TEST(RasterOps, ConvertBetweenDepths) {
    // 8-8-8-8 to 5-6-5 truncates; 5-6-5 to 8-8-8 widens by replication; 5-5-5 to 5-6-5.
    Dib src32(2, 1, Depth::Bgra8888), dst16(2, 1, Depth::Rgb565);
    src32.Set(0, 0, 0xFFFF8040);
    src32.Set(1, 0, 0x00070307);
    ASSERT_TRUE(BitBlt(dst16.dc(), 0, 0, 2, 1, src32.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(dst16.At(0, 0), uint32_t(Rgb565(0xFF, 0x80, 0x40)));
    EXPECT_EQ(dst16.At(1, 0), 0u);

    Dib src16(1, 1, Depth::Rgb565), dst24(1, 1, Depth::Bgr888), dst32(1, 1, Depth::Bgra8888);
    src16.Set(0, 0, 0xF81F);
    BitBlt(dst24.dc(), 0, 0, 1, 1, src16.dc(), 0, 0, SRCCOPY);
    BitBlt(dst32.dc(), 0, 0, 1, 1, src16.dc(), 0, 0, SRCCOPY);
    EXPECT_EQ(dst24.At(0, 0), 0xFF00FFu);
    EXPECT_EQ(dst32.At(0, 0), 0x00FF00FFu);  // no alpha from a source without one

    Dib src555(1, 1, Depth::Rgb555), dst565(1, 1, Depth::Rgb565);
    src555.Set(0, 0, 0x7FFF);
    BitBlt(dst565.dc(), 0, 0, 1, 1, src555.dc(), 0, 0, SRCCOPY);
    EXPECT_EQ(dst565.At(0, 0), 0xFFFFu);
}

TEST(RasterOps, MonochromeTakesTheDcColours) {
    // A monochrome device bitmap draws 0 bits in the text colour and 1 bits in the background colour.
    const uint8_t bits[2] = {0x40, 0};  // 0 1 0 0 ...
    HBITMAP mono = CreateBitmap(3, 1, 1, 1, bits);
    HDC monoDc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(monoDc, mono);
    Dib dst(3, 1, Depth::Rgb565);
    SetTextColor(dst.dc(), RGB(255, 0, 0));
    SetBkColor(dst.dc(), RGB(0, 0, 255));
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 3, 1, monoDc, 0, 0, SRCCOPY));
    EXPECT_EQ(dst.Pixels(), (std::vector<uint32_t>{0xF800, 0x001F, 0xF800}));

    // Colour to monochrome: the source DC's background colour becomes 1, all else 0.
    Dib colour(3, 1, Depth::Rgb565);
    colour.Set(0, 0, 0xFFFF);
    colour.Set(1, 0, Rgb565(0, 255, 0));
    colour.Set(2, 0, 0xFFFF);
    SetBkColor(colour.dc(), RGB(0, 255, 0));
    ASSERT_TRUE(BitBlt(monoDc, 0, 0, 3, 1, colour.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(monoDc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(monoDc, 1, 0), RGB(255, 255, 255));
    SelectObject(monoDc, old);
    DeleteDC(monoDc);
    DeleteObject(mono);
}

TEST(StretchBlt, SamplesTheNearestPixelAndMirrors) {
    Dib src(3, 1, Depth::Rgb565);
    src.Set(0, 0, 1);
    src.Set(1, 0, 2);
    src.Set(2, 0, 3);
    struct Case {
        int dw, sx, sw;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {6, 0, 3, {1, 1, 2, 2, 3, 3}},  // twice as wide
        {2, 0, 3, {1, 3}},              // the pixels under the centres of 1.5-pixel steps
        {3, 3, -3, {3, 2, 1}},          // mirrored source
        {3, 0, 3, {1, 2, 3}},           // the same size is a copy
    };
    for (const Case& c : cases) {
        Dib dst(c.dw, 1, Depth::Rgb565);
        ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, c.dw, 1, src.dc(), c.sx, 0, c.sw, 1, SRCCOPY));
        EXPECT_EQ(dst.Pixels(), c.want) << "width " << c.dw;
    }
    // Down by rows too: 4 rows to 2 take rows 0 and 2... rows 1 and 3 by their centres.
    Dib tall(1, 4, Depth::Rgb565), shortDst(1, 2, Depth::Rgb565);
    for (int y = 0; y < 4; ++y) tall.Set(0, y, uint32_t(10 + y));
    StretchBlt(shortDst.dc(), 0, 0, 1, 2, tall.dc(), 0, 0, 1, 4, SRCCOPY);
    EXPECT_EQ(shortDst.Pixels(), (std::vector<uint32_t>{11, 13}));
}

TEST(StretchBlt, SourceOutsideItsBitmapLeavesTheDestination) {
    Dib src(2, 2, Depth::Rgb565), dst(4, 2, Depth::Rgb565);
    src.Fill(0x1111);
    dst.Fill(0x2222);
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 4, 2, src.dc(), -1, 0, SRCCOPY));
    EXPECT_EQ(dst.Pixels(),
              (std::vector<uint32_t>{0x2222, 0x1111, 0x1111, 0x2222, 0x2222, 0x1111, 0x1111, 0x2222}));
}

TEST(BitBlt, OverlappingCopiesWithinOneBitmapReadTheOldPixels) {
    Dib dib(5, 5, Depth::Rgb565);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) dib.Set(x, y, uint32_t(y * 5 + x));
    std::vector<uint32_t> before = dib.Pixels();
    ASSERT_TRUE(BitBlt(dib.dc(), 1, 1, 4, 4, dib.dc(), 0, 0, SRCCOPY));
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x) ASSERT_EQ(dib.At(x, y), before[size_t((y - 1) * 5 + x - 1)]);
}

TEST(PatBlt, TilesAPatternBrushFromTheBrushOrigin) {
    // A 2 x 2 pattern: A B / C D.
    Dib pattern(2, 2, Depth::Rgb565);
    pattern.Set(0, 0, 0xA);
    pattern.Set(1, 0, 0xB);
    pattern.Set(0, 1, 0xC);
    pattern.Set(1, 1, 0xD);
    HBRUSH brush = CreatePatternBrush(pattern.bitmap());
    ASSERT_NE(brush, nullptr);
    Dib dst(3, 3, Depth::Rgb565);
    HGDIOBJ old = SelectObject(dst.dc(), brush);
    ASSERT_TRUE(PatBlt(dst.dc(), 0, 0, 3, 3, PATCOPY));
    EXPECT_EQ(dst.Pixels(), (std::vector<uint32_t>{0xA, 0xB, 0xA, 0xC, 0xD, 0xC, 0xA, 0xB, 0xA}));
    SetBrushOrgEx(dst.dc(), 1, 0, nullptr);
    ASSERT_TRUE(PatBlt(dst.dc(), 0, 0, 3, 3, PATCOPY));
    EXPECT_EQ(dst.Pixels(), (std::vector<uint32_t>{0xB, 0xA, 0xB, 0xD, 0xC, 0xD, 0xB, 0xA, 0xB}));
    // The brush holds its own copy: changing or deleting the bitmap changes nothing.
    pattern.Fill(0);
    SetBrushOrgEx(dst.dc(), 0, 0, nullptr);
    PatBlt(dst.dc(), 0, 0, 1, 1, PATCOPY);
    EXPECT_EQ(dst.At(0, 0), 0xAu);
    // A PatBlt that needs a source is refused.
    EXPECT_FALSE(PatBlt(dst.dc(), 0, 0, 1, 1, SRCCOPY));
    SelectObject(dst.dc(), old);
    DeleteObject(brush);
}

TEST(TransparentImage, SkipsTheKeyColourAlsoWhenStretchingAndFromABitmap) {
    Dib src(2, 1, Depth::Rgb565), dst(4, 1, Depth::Rgb565);
    src.Set(0, 0, 0xF81F);  // magenta, the key
    src.Set(1, 0, 0x07E0);
    dst.Fill(0x1234);
    ASSERT_TRUE(TransparentImage(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, 2, 1, RGB(255, 0, 255)));
    EXPECT_EQ(dst.Pixels(), (std::vector<uint32_t>{0x1234, 0x1234, 0x07E0, 0x07E0}));
    dst.Fill(0x1234);
    ASSERT_TRUE(TransparentImage(dst.dc(), 1, 0, 2, 1, src.bitmap(), 0, 0, 2, 1, RGB(255, 0, 255)));
    EXPECT_EQ(dst.Pixels(), (std::vector<uint32_t>{0x1234, 0x1234, 0x07E0, 0x1234}));
    // A 32-bit source is keyed on its colour whatever its alpha byte holds.
    Dib src32(1, 1, Depth::Bgra8888);
    src32.Set(0, 0, 0x7FFFFFFF);
    ASSERT_TRUE(TransparentBlt(dst.dc(), 0, 0, 1, 1, src32.dc(), 0, 0, 1, 1, RGB(255, 255, 255)));
    EXPECT_EQ(dst.At(0, 0), 0x1234u);
    EXPECT_FALSE(TransparentImage(dst.dc(), 0, 0, 1, 1, reinterpret_cast<HANDLE>(0x5550), 0, 0, 1, 1, 0));
}

TEST(MaskBlt, ChoosesTheOperationByTheMask) {
    Dib src(4, 1, Depth::Rgb565), dst(4, 1, Depth::Rgb565);
    src.Fill(0xAAAA);
    dst.Fill(0x5555);
    const uint8_t maskBits[2] = {0xA0, 0};  // 1 0 1 0
    HBITMAP mask = CreateBitmap(4, 1, 1, 1, maskBits);
    // Foreground SRCCOPY where the mask is 1, background keeps the destination.
    ASSERT_TRUE(MaskBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029u)));
    EXPECT_EQ(dst.Pixels(), (std::vector<uint32_t>{0xAAAA, 0x5555, 0xAAAA, 0x5555}));
    DeleteObject(mask);
}

TEST(SetDIBitsToDevice, CountsTheSourceFromThePictureBottom) {
    // A top-down 2 x 4 picture copied as the list buffer does: y = height - h - sourceY.
    uint16_t pixels[4][2] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{{sizeof(BITMAPINFOHEADER), 2, -4, 1, 16, BI_BITFIELDS, 16, 0, 0, 3, 0}, {0xF800, 0x07E0, 0x001F}};
    Dib dst(2, 2, Depth::Rgb565);
    int sourceY = 1, h = 2;
    int lines = SetDIBitsToDevice(dst.dc(), 0, 0, 2, DWORD(h), 0, 4 - h - sourceY, 0, 4, pixels,
                                  reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    EXPECT_EQ(lines, 4);
    EXPECT_EQ(dst.Pixels(), (std::vector<uint32_t>{3, 4, 5, 6}));
    EXPECT_EQ(
        SetDIBitsToDevice(dst.dc(), 0, 0, 2, 2, 0, 0, 0, 4, nullptr, reinterpret_cast<BITMAPINFO*>(&info), 0),
        0);
}

TEST(ScrollDC, MovesPixelsAndAnswersWhatItUncovered) {
    Dib dib(3, 3, Depth::Rgb565);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) dib.Set(x, y, uint32_t(y * 3 + x + 1));
    RECT area{0, 0, 3, 3}, update{};
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_TRUE(ScrollDC(dib.dc(), 0, -1, &area, &area, region, &update));
    EXPECT_EQ(dib.Pixels(), (std::vector<uint32_t>{4, 5, 6, 7, 8, 9, 7, 8, 9}));
    EXPECT_EQ(update.top, 2);
    EXPECT_EQ(update.bottom, 3);
    EXPECT_TRUE(PtInRegion(region, 1, 2));
    EXPECT_FALSE(PtInRegion(region, 1, 1));
    DeleteObject(region);
}

// Blits between two DCs from two threads in opposite directions finish, and a DC deleted while
// another thread blits from it fails that blit or lets it finish first, never drawing from freed
// memory (the sanitizer build watches).
TEST(Blits, FromSeveralThreadsNeitherWaitForeverNorOutliveTheirDCs) {
    Dib a(16, 16, Depth::Rgb565), b(16, 16, Depth::Rgb565), target(16, 16, Depth::Rgb565);
    a.Fill(0x1234);
    b.Fill(0x1234);
    std::atomic<HDC> shared{nullptr};
    std::atomic<bool> done{false};
    const BLENDFUNCTION opaque{AC_SRC_OVER, 0, 255, 0};
    auto opposite = [&](HDC to, HDC from) {
        for (int i = 0; i < 20000; ++i) {
            EXPECT_TRUE(BitBlt(to, i % 8, 0, 8, 8, from, 0, i % 8, SRCCOPY));
            EXPECT_TRUE(AlphaBlend(to, 0, i % 8, 8, 8, from, i % 8, 0, 8, 8, opaque));
        }
    };
    std::thread one(opposite, a.dc(), b.dc()), two(opposite, b.dc(), a.dc());
    std::thread reader([&] {
        while (!done.load()) {
            HDC dc = shared.load();
            if (dc) BitBlt(target.dc(), 0, 0, 4, 4, dc, 0, 0, SRCCOPY);
        }
    });
    for (int i = 0; i < 5000; ++i) {
        HDC dc = CreateCompatibleDC(nullptr);
        shared.store(dc);
        ASSERT_TRUE(DeleteDC(dc));  // the reader may still be on its way to it
    }
    done.store(true);
    one.join();
    two.join();
    reader.join();
    EXPECT_EQ(a.At(3, 3), 0x1234u);  // one colour everywhere stays that colour
    EXPECT_EQ(b.At(12, 12), 0x1234u);
}

TEST(Dcs, CallsWaitingForADcDeletedMeanwhileFailAndWaitNoLonger) {
    Dib source(256, 256, Depth::Rgb565);
    for (int round = 0; round < 40; ++round) {
        Dib target(512, 512, Depth::Rgb565);
        const HDC dc = target.dc();
        std::latch started(5);
        std::vector<std::thread> callers;
        // Long blits hold the DC while the others wait for it, asleep; each call finds the DC or
        // finds it gone, and after that it stays gone.
        callers.emplace_back([&] {
            started.arrive_and_wait();
            for (int i = 0; i < 2000; ++i) {
                if (StretchBlt(dc, 0, 0, 512, 512, source.dc(), 0, 0, 256, 256, SRCCOPY)) continue;
                EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
                return;
            }
        });
        for (int t = 0; t < 3; ++t) {
            callers.emplace_back([&, t] {
                started.arrive_and_wait();
                for (int i = 0; i < 200000; ++i) {
                    SetLastError(0);
                    if (SetTextColor(dc, RGB(t, i & 0xFF, 0)) != CLR_INVALID) continue;
                    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
                    EXPECT_EQ(GetTextColor(dc), CLR_INVALID);
                    return;
                }
            });
        }
        started.arrive_and_wait();
        EXPECT_TRUE(DeleteDC(dc));
        for (auto& caller : callers) caller.join();
    }
}

TEST(Dcs, TheMakerAndOtherThreadsChangeADcOneAtATime) {
    // Every change answers the colour it replaced: with one thread at a time in the DC, each colour
    // set is answered once (the last one stays), however the threads interleave. The DC's maker
    // starts on its own fast way in, which the first other thread takes away from it.
    constexpr int kThreads = 3, kCalls = 300;
    for (int round = 0; round < 100; ++round) {
        HDC dc = CreateCompatibleDC(nullptr);
        const COLORREF initial = GetBkColor(dc);
        std::vector<std::vector<COLORREF>> replaced(kThreads);
        std::latch started(kThreads);
        auto change = [&](int t) {
            started.arrive_and_wait();
            for (int i = 0; i < kCalls; ++i) replaced[t].push_back(SetBkColor(dc, COLORREF(t + 1) << 20 | i));
        };
        std::vector<std::thread> others;
        for (int t = 1; t < kThreads; ++t) others.emplace_back(change, t);
        change(0);  // the maker
        for (auto& other : others) other.join();
        std::vector<COLORREF> answered{GetBkColor(dc)}, set{initial};
        for (int t = 0; t < kThreads; ++t) {
            answered.insert(answered.end(), replaced[t].begin(), replaced[t].end());
            for (int i = 0; i < kCalls; ++i) set.push_back(COLORREF(t + 1) << 20 | i);
        }
        std::sort(answered.begin(), answered.end());
        std::sort(set.begin(), set.end());
        ASSERT_EQ(answered, set) << "round " << round;
        EXPECT_TRUE(DeleteDC(dc));
    }
}
