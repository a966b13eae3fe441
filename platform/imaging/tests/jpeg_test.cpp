// JPEG: files written here with libjpeg (baseline, progressive, greyscale, CMYK) decode to their
// colours; damaged and oversized ones are refused.
#include <cstdio>  // jpeglib.h needs FILE

// The platform's base.h types INT32 as the platform's own basetsd.h does: libjpeg then leaves it.
#define _BASETSD_H_
#include <jpeglib.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "handset/errors.h"
#include "handset/imaging.h"
#include "imaging_fixture.h"

using namespace imaging_test;

namespace {

// Divisible by 16, so the quadrants' edges fall on the borders of the coding blocks, also with
// halved chroma.
constexpr int kSize = 32;

// Four flat quadrants, so that the lossy coding keeps the colours close.
Bgra QuadrantColour(int x, int y) {
    static const Bgra kQuadrants[4] = {
        {0, 0, 220, 255}, {0, 200, 0, 255}, {210, 0, 0, 255}, {240, 240, 240, 255}};
    // The comparisons count as 0 or 1: (20, 2) gives 1, green, and (20, 20) gives 3, near-white.
    return kQuadrants[(x >= kSize / 2) + 2 * (y >= kSize / 2)];
}

// The usual luma weights in integer arithmetic, truncated: the red quadrant gives 220 * 299 / 1000
// = 65.
uint8_t Grey(const Bgra& p) {
    return uint8_t((p.r * 299 + p.g * 587 + p.b * 114) / 1000);
}

enum class Kind { Baseline, Progressive, Grey, Cmyk };

// Encodes the quadrants in memory. The kind sets the component count and colour space before
// jpeg_set_defaults, which depends on them; quality and progression come after it, or the defaults
// would replace them.
Bytes WriteJpeg(Kind kind) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = kSize;
    cinfo.image_height = kSize;
    cinfo.input_components = kind == Kind::Grey ? 1 : (kind == Kind::Cmyk ? 4 : 3);
    cinfo.in_color_space = kind == Kind::Grey ? JCS_GRAYSCALE : (kind == Kind::Cmyk ? JCS_CMYK : JCS_RGB);
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    if (kind == Kind::Progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // Four bytes a pixel is enough for the widest kind, CMYK; the others use only the front of the
    // row.
    Bytes row(size_t(kSize) * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        int y = int(cinfo.next_scanline);
        for (int x = 0; x < kSize; ++x) {
            Bgra p = QuadrantColour(x, y);
            switch (kind) {
                case Kind::Grey:
                    row[size_t(x)] = Grey(p);
                    break;
                case Kind::Cmyk:  // stored inverted, as Adobe's writers do: 255 is no ink
                    row[size_t(4 * x)] = p.r;
                    row[size_t(4 * x + 1)] = p.g;
                    row[size_t(4 * x + 2)] = p.b;
                    // With no black ink the other three channels pass through unchanged, 220 * 255
                    // / 255 = 220, so CMYK shares its expected colours with RGB.
                    row[size_t(4 * x + 3)] = 255;
                    break;
                default:
                    row[size_t(3 * x)] = p.r;
                    row[size_t(3 * x + 1)] = p.g;
                    row[size_t(3 * x + 2)] = p.b;
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes file(out, out + size);
    std::free(out);
    return file;
}

// Allows for the loss in the colour channels, but alpha must match exactly.
bool Near(const Bgra& a, const Bgra& b, int tolerance) {
    return std::abs(a.b - b.b) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.r - b.r) <= tolerance && a.a == b.a;
}

TEST(JpegLoader, EveryKindGivesItsColours) {
    for (Kind kind : {Kind::Baseline, Kind::Progressive, Kind::Grey, Kind::Cmyk}) {
        SCOPED_TRACE(int(kind));
        WriteCeFile(L"\\photo.jpg", WriteJpeg(kind));
        HBITMAP bitmap = SHLoadImageFile(L"\\photo.jpg");
        ASSERT_NE(bitmap, nullptr) << GetLastError();
        DibPixels dib = ReadDib(bitmap);
        ASSERT_EQ(dib.width, kSize);
        ASSERT_EQ(dib.height, kSize);
        EXPECT_EQ(dib.headerHeight, -kSize);
        // Away from the quadrants' edges, where the coding rings.
        for (int y : {2, 12, 20, 29}) {
            // The samples nearest to the edges at 16 are 13 and 19, so they stay at least 3 pixels
            // away.
            for (int x : {3, 13, 19, 28}) {
                Bgra e = QuadrantColour(x, y);
                // A greyscale file must still come out as 32-bit pixels, with three equal channels
                // and full alpha.
                if (kind == Kind::Grey) e = Bgra{Grey(e), Grey(e), Grey(e), 255};
                Bgra got = dib.pixels[size_t(y * kSize + x)];
                EXPECT_TRUE(Near(got, e, 6))
                    << x << "," << y << ": " << ToString(got) << " expected " << ToString(e);
            }
        }
        DeleteObject(bitmap);
    }
}

// The first start-of-frame marker's offset.
size_t FrameHeader(const Bytes& file) {
    // Starts after the two-byte start-of-image marker and stops early enough for the size fields
    // after the marker to be readable. C0 marks a baseline frame, C2 a progressive one. As the
    // search begins at 2, a result of 0 can only mean that none was found.
    for (size_t i = 2; i + 9 < file.size(); ++i) {
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) return i;
    }
    return 0;
}

TEST(JpegLoader, DamagedAndOversizedFilesAreRefused) {
    Bytes good = WriteJpeg(Kind::Baseline);
    size_t sof = FrameHeader(good);
    ASSERT_NE(sof, 0u);
    Bytes truncated(good.begin(), good.begin() + long(good.size() / 2));
    Bytes huge = good;  // 60000 × 60000 claimed: refused before anything is allocated
    // After the marker come two length bytes and one for precision, then height and width, high
    // byte first: 0xEA60 is 60000.
    huge[sof + 5] = 0xEA;
    huge[sof + 6] = 0x60;
    huge[sof + 7] = 0xEA;
    huge[sof + 8] = 0x60;
    // Keeps what stands before the frame header, so the file opens properly but never states a
    // size.
    Bytes noImage(good.begin(), good.begin() + long(sof));
    Bytes progressiveCut = WriteJpeg(Kind::Progressive);
    // The early scans of a progressive file can already give a coarse picture; a cut file must be
    // refused all the same.
    progressiveCut.resize(progressiveCut.size() * 2 / 3);
    for (const Bytes* file : {&truncated, &huge, &noImage, &progressiveCut}) {
        WriteCeFile(L"\\bad.jpg", *file);
        SetLastError(0);
        HBITMAP bitmap = SHLoadImageFile(L"\\bad.jpg");
        EXPECT_EQ(bitmap, nullptr) << file->size();
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
        if (bitmap) DeleteObject(bitmap);
    }
}

}  // namespace
