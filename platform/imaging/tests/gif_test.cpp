// GIF: the first frame on its logical screen, its transparent colour, interlacing; frames after
// it are ignored; damaged and oversized files are refused.
#include <gif_lib.h>

#include <gtest/gtest.h>

#include <cstring>

#include "handset/errors.h"
#include "handset/imaging.h"
#include "imaging_fixture.h"

using namespace imaging_test;

namespace {

constexpr int kScreenWidth = 8, kScreenHeight = 12;
// The frame is smaller than the screen and off its corner, so a loader that ignores the frame's
// offset or size is caught.
constexpr int kLeft = 2, kTop = 1, kFrameWidth = 4, kFrameHeight = 9;
constexpr int kTransparent = 3;
const GifColorType kMap[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};

// Diagonal stripes of the four indexes, so neighbouring rows differ and a row out of place shows.
// Index 3, the transparent one, appears at (3, 0) and (1, 2), for example.
int IndexAt(int x, int y) {
    return (x + y) % 4;
}

int Collect(GifFileType* gif, const GifByteType* data, int count) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

// Appends one frame to the open file. The control extension has to come before the image
// descriptor, because it applies to the image that follows it.
void PutFrame(GifFileType* gif, bool interlaced, int colourOffset) {
    GifByteType control[4] = {0x01, 0, 0, kTransparent};  // transparent colour flag
    ASSERT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control), GIF_OK);
    ASSERT_EQ(EGifPutImageDesc(gif, kLeft, kTop, kFrameWidth, kFrameHeight, interlaced, nullptr), GIF_OK);
    std::vector<int> order;
    // giflib writes lines in the order given, so the interlaced order is made here. For 9 rows the
    // passes are 0, 8; then 4; then 2, 6; then 1, 3, 5, 7.
    if (interlaced) {
        for (int pass = 0; pass < 4; ++pass) {
            static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
            for (int y = kStart[pass]; y < kFrameHeight; y += kStep[pass]) order.push_back(y);
        }
    } else {
        for (int y = 0; y < kFrameHeight; ++y) order.push_back(y);
    }
    for (int y : order) {
        GifPixelType line[kFrameWidth];
        // An offset of 1 changes the index of each pixel, so a second frame drawn over the first
        // would be noticed.
        for (int x = 0; x < kFrameWidth; ++x) line[x] = GifPixelType((IndexAt(x, y) + colourOffset) % 4);
        ASSERT_EQ(EGifPutLine(gif, line, kFrameWidth), GIF_OK);
    }
}

Bytes WriteGif(bool interlaced) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, Collect, &error);
    EXPECT_NE(gif, nullptr);
    ColorMapObject* map = GifMakeMapObject(4, kMap);
    // Selects the GIF89a signature, which control extensions need. It must come before the screen
    // descriptor, as the signature is written with it.
    EGifSetGifVersion(gif, true);
    EXPECT_EQ(EGifPutScreenDesc(gif, kScreenWidth, kScreenHeight, 2, 0, map), GIF_OK);
    PutFrame(gif, interlaced, 0);
    PutFrame(gif, false, 1);  // a second frame that must not show
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    GifFreeMapObject(map);
    return out;
}

// Maps a screen position into the frame: (2, 1) is frame pixel (0, 0), red. Outside the frame and
// on index 3 the result is all zeros, the premultiplied form of transparent.
Bgra Expected(int x, int y) {
    int fx = x - kLeft, fy = y - kTop;
    if (fx < 0 || fy < 0 || fx >= kFrameWidth || fy >= kFrameHeight) return Bgra{0, 0, 0, 0};
    int index = IndexAt(fx, fy);
    if (index == kTransparent) return Bgra{0, 0, 0, 0};
    const GifColorType& c = kMap[index];
    return Bgra{c.Blue, c.Green, c.Red, 255};
}

TEST(GifLoader, FirstFrameOnItsScreenWithTransparency) {
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        WriteCeFile(L"\\anim.gif", WriteGif(interlaced));
        HBITMAP bitmap = SHLoadImageFile(L"\\anim.gif");
        ASSERT_NE(bitmap, nullptr) << GetLastError();
        DibPixels dib = ReadDib(bitmap);
        ASSERT_EQ(dib.width, kScreenWidth);
        ASSERT_EQ(dib.height, kScreenHeight);
        for (int y = 0; y < kScreenHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                EXPECT_EQ(dib.pixels[size_t(y * kScreenWidth + x)], Expected(x, y)) << x << "," << y;
            }
        }
        DeleteObject(bitmap);
    }
}

TEST(GifLoader, DibLoaderGivesThePictureOverBlack) {
    WriteCeFile(L"\\anim.gif", WriteGif(false));
    HBITMAP bitmap = SHLoadDIBitmap(L"\\anim.gif");
    ASSERT_NE(bitmap, nullptr) << GetLastError();
    DibPixels dib = ReadDib(bitmap);
    EXPECT_EQ(dib.bits, 24);
    EXPECT_EQ(dib.headerHeight, kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            // rows is already top row first, although the positive header height says that the
            // section is stored bottom-up.
            const uint8_t* p = dib.rows[size_t(y)].data() + 3 * x;
            Bgra e = Expected(x, y);
            // The section has no alpha, so it is set to 0 on both sides. Transparent pixels are
            // expected as zeros, which is black here.
            EXPECT_EQ((Bgra{p[0], p[1], p[2], 0}), (Bgra{e.b, e.g, e.r, 0})) << x << "," << y;
        }
    }
    DeleteObject(bitmap);
}

TEST(GifLoader, DamagedAndOversizedFilesAreRefused) {
    Bytes good = WriteGif(false);
    // The signature and screen take 13 bytes, the colour table 12 and the control extension 8, so
    // byte 40 falls 7 bytes into the 10-byte image descriptor.
    Bytes truncated(good.begin(), good.begin() + 40);
    Bytes huge = good;  // a 65535 × 65535 logical screen
    // Bytes 6 to 9 hold the screen's width and height, two bytes each.
    huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;
    // Ends right where the colour table should start.
    Bytes headerOnly(good.begin(), good.begin() + 13);
    for (const Bytes* file : {&truncated, &huge, &headerOnly}) {
        WriteCeFile(L"\\bad.gif", *file);
        // Clears the thread's error, so a code left by an earlier case cannot satisfy the check.
        SetLastError(0);
        HBITMAP bitmap = SHLoadImageFile(L"\\bad.gif");
        EXPECT_EQ(bitmap, nullptr) << file->size();
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
        if (bitmap) DeleteObject(bitmap);
    }
}

}  // namespace
