// The imaging factory through COM: decoding, descriptions, drawing into 5-6-5 and 24-bit DIB
// sections, thumbnails, reference counts across threads and refused inputs.
#include <cstdio>  // jpeglib.h needs FILE

// The platform's base.h types INT32 as the platform's own basetsd.h does: libjpeg then leaves it.
#define _BASETSD_H_
#include <jpeglib.h>

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "handset/com.h"
#include "handset/errors.h"
#include "handset/files.h"
#include "handset/gdi.h"
#include "handset/host/com.h"
#include "handset/imaging_factory.h"
#include "imaging_fixture.h"

using namespace imaging_test;

namespace {

// ---------------------------------------------------------------------------------------------
// Pictures

// 4 x 4 in quadrants of 2 x 2: red, green / blue, white at alpha 128.
Bytes QuadrantPng(uint32_t xPerMetre = 0, uint32_t yPerMetre = 0) {
    // The colours are straight RGBA, not premultiplied: the last quadrant keeps 255 in its
    // channels beside alpha 128, and the half-white constants further down hold what must come out
    // after blending.
    const uint8_t kQuadrants[4][4] = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}};
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Integer division maps a pixel to its quadrant: (3, 1) gives (1 / 2) * 2 + 3 / 2 = 1,
            // green, and (0, 2) gives 2, blue.
            const uint8_t* q = kQuadrants[(y / 2) * 2 + x / 2];
            rgba.insert(rgba.end(), q, q + 4);
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 4;
    image.height = 4;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only works out how many bytes the file needs. The second call then
    // writes into a buffer of that size and sets size to the bytes really used, which is why the
    // vector is resized afterwards.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
    Bytes file(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, rgba.data(), 0, nullptr));
    file.resize(size);
    // Both densities zero means no pHYs chunk at all, which is the case where the loader has to
    // fall back on its default resolution.
    if (xPerMetre || yPerMetre) {
        // pHYs right after IHDR (8 signature bytes + 25 of IHDR), unit: the metre.
        Bytes chunk = {0, 0, 0, 9, 'p', 'H', 'Y', 's'};
        for (uint32_t v : {xPerMetre, yPerMetre}) {
            // PNG numbers are big-endian, so the high byte goes first: 2835 is 0x0B13 and becomes
            // 00 00 0B 13.
            for (int i = 3; i >= 0; --i) chunk.push_back(uint8_t(v >> (8 * i)));
        }
        chunk.push_back(1);
        // A chunk's CRC covers its type and data but not its length: 4 + 9 = 13 bytes, starting
        // after the 4 length bytes. A wrong CRC would make the chunk invalid and the density could
        // be lost.
        uLong crc = crc32(0, &chunk[4], 13);
        for (int i = 3; i >= 0; --i) chunk.push_back(uint8_t(crc >> (8 * i)));
        file.insert(file.begin() + 33, chunk.begin(), chunk.end());
    }
    return file;
}

// Encodes a flat mid-grey picture whose density fields are the point of interest. The unit is the
// JFIF one: 0 gives an aspect ratio only, 1 dots per inch, 2 dots per centimetre. Although the
// picture is grey it is written as three-component RGB.
Bytes GreyJpeg(int width, int height, UINT8 unit, UINT16 xDensity, UINT16 yDensity) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The standard handler ends the process on a libjpeg error, so the calls below have no result
    // to check.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // The density must be set after jpeg_set_defaults, which resets it, and before
    // jpeg_start_compress, which writes the file header.
    cinfo.density_unit = unit;
    cinfo.X_density = xDensity;
    cinfo.Y_density = yDensity;
    jpeg_start_compress(&cinfo, TRUE);
    Bytes row(size_t(width) * 3, 128);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest allocated the buffer with malloc and leaves it to the caller, so it is copied
    // first and then given to free.
    Bytes file(out, out + size);
    std::free(out);
    return file;
}

// Output callback for giflib: UserData is the Bytes pointer handed to EGifOpen, and giflib takes a
// returned count other than the one asked for as a write error.
int CollectGif(GifFileType* gif, const GifByteType* data, int count) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

// Writes one full-screen frame in a single colour, index 1 of the map, blue. There is no graphics
// control extension, so the file names no transparent colour and the picture must be reported
// without alpha.
Bytes PlainGif(int width, int height) {
    const GifColorType kMap[2] = {{255, 0, 0}, {0, 0, 255}};
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, CollectGif, &error);
    EXPECT_NE(gif, nullptr);
    ColorMapObject* map = GifMakeMapObject(2, kMap);
    EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 1, 0, map), GIF_OK);
    EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr), GIF_OK);
    std::vector<GifPixelType> line(size_t(width), 1);
    for (int y = 0; y < height; ++y) EXPECT_EQ(EGifPutLine(gif, line.data(), width), GIF_OK);
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    // giflib keeps its own copy of the map and frees that on close, so this one is still the
    // caller's to free.
    GifFreeMapObject(map);
    return out;
}

// Stores v in little-endian order, as BMP headers need: 54 becomes 36 00 00 00. The vector must
// already reach at + 4 bytes, since nothing is appended.
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// 24 bits, bottom-up; the top row red, yellow, green; the bottom row blue, white, black.
Bytes OpaqueBmp(uint32_t xPerMetre, uint32_t yPerMetre) {
    const uint8_t kTop[3][3] = {{0, 0, 255}, {0, 255, 255}, {0, 255, 0}};  // blue, green, red bytes
    const uint8_t kBottom[3][3] = {{255, 0, 0}, {255, 255, 255}, {0, 0, 0}};
    // A row takes 3 * 3 = 9 bytes and BMP rows are padded to a multiple of 4, hence 12. The file
    // is 54 + 24 = 78 bytes long, and the padding stays zero.
    const size_t stride = 12;
    Bytes file(54 + 2 * stride, 0);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, uint32_t(file.size()));
    Put32(file, 10, 54);
    Put32(file, 14, 40);
    // Width 3 and height 2. The positive height is what makes the file bottom-up, so the bottom
    // row is stored first, at offset 54, and the top row at 66.
    Put32(file, 18, 3);
    Put32(file, 22, 2);
    file[26] = 1;
    file[28] = 24;
    Put32(file, 38, xPerMetre);
    Put32(file, 42, yPerMetre);
    for (int x = 0; x < 3; ++x) {
        std::memcpy(&file[54 + size_t(3 * x)], kBottom[x], 3);
        std::memcpy(&file[54 + stride + size_t(3 * x)], kTop[x], 3);
    }
    return file;
}

// ---------------------------------------------------------------------------------------------
// Targets

// A top-down DIB section of 16 (5-6-5) or 24 bits in a memory DC.
struct Target {
    // The members are filled in this order by the constructor. bits points into the section's
    // memory, so it is valid only while bitmap lives.
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    uint8_t* bits = nullptr;
    int width = 0, height = 0, depth = 16;

    Target(int w, int h, int bitsPerPixel = 16) : width(w), height(h), depth(bitsPerPixel) {
        // The three masks must follow the header directly in memory, because that is where
        // BI_BITFIELDS makes GDI look for them. With BI_RGB, the 24-bit case, they are not used.
        // The negative height asks for top-down rows, so row 0 in memory is the top one.
        struct {
            BITMAPINFOHEADER header;
            DWORD masks[3];
        } info{{sizeof(BITMAPINFOHEADER), w, -h, 1, WORD(bitsPerPixel),
                DWORD(bitsPerPixel == 16 ? BI_BITFIELDS : BI_RGB), 0, 0, 0, 0, 0},
               {0xF800, 0x07E0, 0x001F}};
        void* memory = nullptr;
        bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &memory,
                                  nullptr, 0);
        bits = static_cast<uint8_t*>(memory);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
    }
    ~Target() {
        // The bitmap has to leave the DC before it can be deleted, so the DC's former bitmap is
        // selected back first.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // Bytes per row, rounded up to a multiple of 4 as DIBs require: 3 pixels of 16 bits give (48 +
    // 31) / 32 * 4 = 8, and 4 pixels of 24 bits give 12.
    size_t Stride() const { return (size_t(width) * size_t(depth) + 31) / 32 * 4; }
    // Reads memory as 16-bit pixels, so At, Fill and Pixels suit a 16-bit target only; the 24-bit
    // case goes through bits and Stride. Coordinates are not checked against the size.
    uint16_t& At(int x, int y) const { return reinterpret_cast<uint16_t*>(bits + size_t(y) * Stride())[x]; }
    void Fill(uint16_t pixel) const {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) At(x, y) = pixel;
        }
    }
    // Collects the pixels row by row without the row padding, so a whole target can be compared
    // with a plain list.
    std::vector<uint16_t> Pixels() const {
        std::vector<uint16_t> out;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) out.push_back(At(x, y));
        }
        return out;
    }
};

// Red takes the top 5 bits, green the middle 6 and blue the low 5. A channel value of 128 becomes
// 16, 32 and 16, which gives 0x8000 + 0x0400 + 0x0010 = 0x8410.
constexpr uint16_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F, kBlack = 0x0000;
constexpr uint16_t kHalfWhiteOverBlack = 0x8410;  // premultiplied 128 over 0: 128 in each channel
constexpr uint16_t kHalfWhiteOverBlue = 0x841F;   // blue: 128 + 255 × 127 / 255 = 255

// The quadrant picture's pixel at (x, y) of the picture, over the given background.
uint16_t Quadrant(int x, int y, uint16_t background) {
    // The first three quadrants are opaque, so the background matters only for the last one. A
    // background other than blue is taken for black; a case with another colour would need its own
    // blended constant.
    if (y < 2) return x < 2 ? kRed : kGreen;
    if (x < 2) return kBlue;
    return background == kBlue ? kHalfWhiteOverBlue : kHalfWhiteOverBlack;
}

// Turns a pixel into four hex digits so that a failed comparison prints as F800 rather than 63488.
std::string Hex(uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

// ---------------------------------------------------------------------------------------------
// Fixture

class ImagingFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // S_OK is required, not just success: S_FALSE would mean that COM was already initialised
        // on this thread, left over from something that did not uninitialise it.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                   reinterpret_cast<void**>(&factory_)),
                  S_OK);
    }
    void TearDown() override {
        // TearDown runs even when an assertion in SetUp failed, so the factory may still be null.
        // It has to be released before COM is shut down.
        if (factory_) factory_->Release();
        CoUninitialize();
    }

    // Decodes from memory and hands the caller one reference to release. A failure is recorded
    // without stopping the test, so callers check for null before using the result.
    IImage* FromBytes(const Bytes& bytes) {
        IImage* image = nullptr;
        EXPECT_EQ(factory_->CreateImageFromBuffer(bytes.data(), UINT(bytes.size()), &image), S_OK);
        return image;
    }

    IImagingFactory* factory_ = nullptr;
};

TEST_F(ImagingFactoryTest, ClassAnswersItsInterfacesWithOneIdentity) {
    // Goes to IUnknown and back: the pointer must be the one it started from. Both queries add a
    // reference, which the two releases at the end give back.
    IUnknown* unknown = nullptr;
    ASSERT_EQ(factory_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    IImagingFactory* again = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IImagingFactory, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, factory_);
    // The pointer starts as a non-null dummy to prove that a refused query clears it, not merely
    // leaves it alone. It must never be dereferenced.
    IImage* notAnImage = reinterpret_cast<IImage*>(1);
    EXPECT_EQ(factory_->QueryInterface(IID_IImage, reinterpret_cast<void**>(&notAnImage)), E_NOINTERFACE);
    EXPECT_EQ(notAnImage, nullptr);
    again->Release();
    unknown->Release();
}

TEST_F(ImagingFactoryTest, EachFormatGivesItsSizeResolutionAndTransparency) {
    // Expected results for one file. realDpi tells whether the file itself states a resolution;
    // where it does not, 96 is expected.
    struct Case {
        const char* what;
        Bytes file;
        UINT width, height;
        double xdpi, ydpi;
        bool realDpi, alpha;
    };
    // PNG and BMP give pixels per metre, so 2835 * 0.0254 = 72.009 dpi and 3780 * 0.0254 = 96.012.
    // The JPEG at 100 per centimetre gives 100 * 2.54 = 254. Different horizontal and vertical
    // values catch swapped axes.
    const Case cases[] = {
        {"png with pHYs", QuadrantPng(2835, 5670), 4, 4, 72.009, 144.018, true, true},
        {"png without", QuadrantPng(), 4, 4, 96, 96, false, true},
        {"jpeg per inch", GreyJpeg(8, 6, 1, 300, 150), 8, 6, 300, 150, true, false},
        {"jpeg per cm", GreyJpeg(8, 6, 2, 100, 100), 8, 6, 254, 254, true, false},
        {"jpeg aspect only", GreyJpeg(8, 6, 0, 1, 1), 8, 6, 96, 96, false, false},
        {"gif", PlainGif(5, 3), 5, 3, 96, 96, false, false},
        {"bmp", OpaqueBmp(3780, 3780), 3, 2, 96.012, 96.012, true, false},
        {"bmp without", OpaqueBmp(0, 0), 3, 2, 96, 96, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The name has no extension, so the format has to be found from the contents. The same
        // path is overwritten for each case.
        WriteCeFile(L"\\picture", c.file);
        IImage* image = nullptr;
        ASSERT_EQ(factory_->CreateImageFromFile(L"\\picture", &image), S_OK);
        ImageInfo info{};
        ASSERT_EQ(image->GetImageInfo(&info), S_OK);
        EXPECT_EQ(info.Width, c.width);
        EXPECT_EQ(info.Height, c.height);
        EXPECT_NEAR(info.Xdpi, c.xdpi, 0.001);
        EXPECT_NEAR(info.Ydpi, c.ydpi, 0.001);
        EXPECT_EQ((info.Flags & ImageFlagsHasRealDPI) != 0, c.realDpi);
        EXPECT_EQ((info.Flags & ImageFlagsHasAlpha) != 0, c.alpha);
        EXPECT_EQ(info.PixelFormat, c.alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB);
        SIZE physical{};
        ASSERT_EQ(image->GetPhysicalDimension(&physical), S_OK);
        // The physical size is in HIMETRIC, 2540 to the inch. The tolerance of 0.5 demands
        // rounding to the nearest unit: 4 pixels at 96 dpi are 105.83, so 106 passes and a
        // truncated 105 does not.
        EXPECT_NEAR(physical.cx, c.width * 2540.0 / c.xdpi, 0.5);
        EXPECT_NEAR(physical.cy, c.height * 2540.0 / c.ydpi, 0.5);
        // A count of zero shows that nothing else, the factory included, still holds the image.
        EXPECT_EQ(image->Release(), 0u);
    }
}

TEST_F(ImagingFactoryTest, DrawGivesExactPixelsInto565) {
    IImage* quadrants = FromBytes(QuadrantPng());  // 96 dpi: 26.458 HIMETRIC per pixel
    IImage* opaque = FromBytes(OpaqueBmp(0, 0));
    ASSERT_TRUE(quadrants && opaque);
    // The bitmap's pixels as they look on screen, top row first; 0xFFE0 is yellow, red and green
    // both full.
    const uint16_t kBmp[2][3] = {{kRed, 0xFFE0, kGreen}, {kBlue, 0xFFFF, kBlack}};
    using Expect = std::function<uint16_t(int x, int y, uint16_t background)>;
    struct Case {
        const char* what;
        IImage* image;
        RECT dst;
        bool hasSrc;
        RECT src;  // HIMETRIC as the shell makes it: pixels x 26.458, truncated
        uint16_t background;
        Expect expect;  // inside dst; outside stays background
    };
    // Source edges return to whole pixels although they were truncated: 52 / 26.458 = 1.97 means
    // pixel 2, and 105 / 26.458 = 3.97 means 4. In the case past the edge, 158 means pixel 6, so a
    // 4-pixel source spans 8 target pixels at a scale of two. Only source pixels 2 and 3 exist, so
    // only target pixels 0 to 3 are painted.
    const Case cases[] = {
        {"unscaled, offset",
         quadrants,
         {1, 2, 5, 6},
         false,
         {},
         kBlack,
         [](int x, int y, uint16_t bg) { return Quadrant(x - 1, y - 2, bg); }},
        {"half transparent over blue",
         quadrants,
         {0, 0, 4, 4},
         false,
         {},
         kBlue,
         [](int x, int y, uint16_t bg) { return Quadrant(x, y, bg); }},
        {"scaled twice",
         quadrants,
         {0, 0, 8, 8},
         false,
         {},
         kBlack,
         [](int x, int y, uint16_t bg) { return Quadrant(x / 2, y / 2, bg); }},
        {"right half by HIMETRIC",
         quadrants,
         {3, 0, 5, 4},
         true,
         {52, 0, 105, 105},
         kBlack,
         [](int x, int y, uint16_t bg) { return Quadrant(x - 3 + 2, y, bg); }},
        {"source past the edge is cut",
         quadrants,
         {0, 0, 8, 8},
         true,
         {52, 52, 158, 158},
         kBlue,
         [](int x, int y, uint16_t bg) { return x < 4 && y < 4 ? kHalfWhiteOverBlue : bg; }},
        {"opaque unscaled",
         opaque,
         {2, 2, 5, 4},
         false,
         {},
         kBlue,
         [&kBmp](int x, int y, uint16_t) { return kBmp[y - 2][x - 2]; }},
        {"opaque stretched",
         opaque,
         {0, 0, 6, 4},
         false,
         {},
         kBlue,
         [&kBmp](int x, int y, uint16_t) { return kBmp[y / 2][x / 2]; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Target target(8, 8);
        target.Fill(c.background);
        // A null source rectangle asks for the whole picture.
        ASSERT_EQ(c.image->Draw(target.dc, &c.dst, c.hasSrc ? &c.src : nullptr), S_OK);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // The right and bottom edges are exclusive. All 64 pixels are compared, so a blit
                // that spills one pixel past dst fails as well as a wrong colour inside it.
                bool inside = x >= c.dst.left && x < c.dst.right && y >= c.dst.top && y < c.dst.bottom;
                uint16_t want = inside ? c.expect(x, y, c.background) : c.background;
                EXPECT_EQ(Hex(target.At(x, y)), Hex(want)) << "at " << x << ", " << y;
            }
        }
    }
    quadrants->Release();
    opaque->Release();
}

TEST_F(ImagingFactoryTest, DrawBlendsInto24Bits) {
    IImage* image = FromBytes(QuadrantPng());
    ASSERT_NE(image, nullptr);
    // No Fill here, as it writes 16-bit pixels; the expected 128 relies on the new section
    // starting out as zeros.
    Target target(4, 4, 24);
    RECT dst = {0, 0, 4, 4};
    ASSERT_EQ(image->Draw(target.dc, &dst, nullptr), S_OK);
    // Byte offset 3 * 12 + 9 = 45.
    const uint8_t* white = target.bits + 3 * target.Stride() + 3 * 3;  // (3, 3): white at 128 over black
    EXPECT_EQ(white[0], 128);
    EXPECT_EQ(white[1], 128);
    EXPECT_EQ(white[2], 128);
    const uint8_t* red = target.bits;
    // The bytes of a pixel run blue, green, red, so index 2 holds the red channel.
    EXPECT_EQ(red[0], 0);
    EXPECT_EQ(red[2], 255);
    image->Release();
}

TEST_F(ImagingFactoryTest, DrawRefusesBadArgumentsAndDrawsNothingForEmptyRectangles) {
    IImage* image = FromBytes(QuadrantPng());
    ASSERT_NE(image, nullptr);
    Target target(4, 4);
    target.Fill(kBlue);
    // An inverted rectangle, right less than left, is an error, whereas an empty one is a valid
    // request to draw nothing. The same distinction holds for the source.
    RECT whole = {0, 0, 4, 4}, inverted = {4, 0, 0, 4}, empty = {2, 2, 2, 4};
    // The 4-pixel picture is about 106 HIMETRIC wide, so a source starting at 2000 misses it
    // entirely and also counts as nothing to draw.
    RECT badSource = {100, 0, 0, 100}, emptySource = {0, 0, 0, 100}, outside = {2000, 2000, 3000, 3000};
    EXPECT_EQ(image->Draw(nullptr, &whole, nullptr), E_INVALIDARG);
    EXPECT_EQ(image->Draw(target.dc, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(image->Draw(target.dc, &inverted, nullptr), E_INVALIDARG);
    EXPECT_EQ(image->Draw(target.dc, &whole, &badSource), E_INVALIDARG);
    EXPECT_EQ(image->Draw(target.dc, &empty, nullptr), S_OK);
    EXPECT_EQ(image->Draw(target.dc, &whole, &emptySource), S_OK);
    EXPECT_EQ(image->Draw(target.dc, &whole, &outside), S_OK);
    // One check covers all the calls above: had any of them painted, some of the 16 pixels would
    // no longer be blue.
    EXPECT_EQ(target.Pixels(), std::vector<uint16_t>(16, kBlue));
    // A handle that names no DC: the blit's failure comes back.
    HDC gone = CreateCompatibleDC(nullptr);
    // The handle value stays non-null after deletion, so it gets past the null check and the
    // failure has to come from the drawing itself.
    DeleteDC(gone);
    EXPECT_TRUE(FAILED(image->Draw(gone, &whole, nullptr)));
    image->Release();
}

TEST_F(ImagingFactoryTest, ThumbnailIsANewPictureOfTheAskedSize) {
    IImage* image = FromBytes(QuadrantPng(2835, 2835));
    ASSERT_NE(image, nullptr);
    IImage* thumb = nullptr;
    ASSERT_EQ(image->GetThumbnailImage(2, 2, &thumb), S_OK);
    ASSERT_NE(thumb, image);
    ImageInfo info{};
    ASSERT_EQ(thumb->GetImageInfo(&info), S_OK);
    EXPECT_EQ(info.Width, 2u);
    EXPECT_EQ(info.Height, 2u);
    // The thumbnail keeps the resolution of its source, although it has fewer pixels.
    EXPECT_NEAR(info.Xdpi, 72.009, 0.001);
    EXPECT_TRUE(info.Flags & ImageFlagsHasAlpha);
    Target target(2, 2);
    RECT dst = {0, 0, 2, 2};
    ASSERT_EQ(thumb->Draw(target.dc, &dst, nullptr), S_OK);
    // At 2 x 2 one thumbnail pixel covers one flat quadrant, so averaging cannot mix colours and
    // exact values can be expected.
    EXPECT_EQ(target.Pixels(), (std::vector<uint16_t>{kRed, kGreen, kBlue, kHalfWhiteOverBlack}));
    EXPECT_EQ(thumb->Release(), 0u);

    IImage* none = reinterpret_cast<IImage*>(1);
    EXPECT_EQ(image->GetThumbnailImage(0, 2, &none), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
    // Too large a width is refused just like a zero one. The null result pointer below is a
    // different error, E_POINTER.
    EXPECT_EQ(image->GetThumbnailImage(40000, 2, &none), E_INVALIDARG);
    EXPECT_EQ(image->GetThumbnailImage(2, 2, nullptr), E_POINTER);
    image->Release();
}

TEST_F(ImagingFactoryTest, ReferencesAndDrawsHoldAcrossThreads) {
    IImage* image = FromBytes(QuadrantPng());
    ASSERT_NE(image, nullptr);
    constexpr int kThreads = 8, kRounds = 2000;
    std::vector<std::thread> threads;
    // Sized before the threads start, and a thread touches its own element only, so the counters
    // need no lock.
    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while threads run. The image pointer
        // is copied without a reference of its own: the test's reference keeps the image alive
        // until after the joins.
        threads.emplace_back([image, t, &wrong] {
            Target target(4, 4);
            RECT dst = {0, 0, 4, 4};
            for (int i = 0; i < kRounds; ++i) {
                // A round takes two references, this one and the query's, and gives both back, so
                // the 16000 rounds together must leave the count unchanged.
                image->AddRef();
                IUnknown* unknown = nullptr;
                if (image->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)) != S_OK)
                    ++wrong[t];
                // The target is cleared before each draw, since blending again over the last
                // result would brighten it: 128 over 128 gives about 192.
                target.Fill(kBlack);
                if (image->Draw(target.dc, &dst, nullptr) != S_OK || target.At(3, 3) != kHalfWhiteOverBlack) {
                    ++wrong[t];
                }
                unknown->Release();
                image->Release();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
    // The count is back at the test's single reference: AddRef makes it 2, then the releases give
    // 1 and 0. A lost or doubled update in the threads would show here.
    EXPECT_EQ(image->AddRef(), 2u);
    EXPECT_EQ(image->Release(), 1u);
    EXPECT_EQ(image->Release(), 0u);
}

TEST_F(ImagingFactoryTest, BadInputsGiveTheirErrorAndNoObject) {
    Bytes png = QuadrantPng();
    // Half the file keeps a valid signature but not the end of the picture, unlike the text file,
    // which already fails at its first bytes.
    WriteCeFile(L"\\cut.png", Bytes(png.begin(), png.begin() + long(png.size() / 2)));
    WriteCeFile(L"\\text.png", Bytes{'h', 'e', 'l', 'l', 'o'});
    WriteCeFile(L"\\empty.png", {});
    struct Case {
        const wchar_t* path;
        HRESULT result;
    };
    // A missing file and a missing folder must stay distinguishable, and so must a bad path
    // argument and bad contents.
    const Case cases[] = {
        {L"\\missing.png", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {L"\\no folder\\a.png", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {L"\\cut.png", HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
        {L"\\text.png", HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
        {L"\\empty.png", HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
        {L"", E_INVALIDARG},
        {nullptr, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        // A null path gets its own label, because a wstring must not be built from a null pointer.
        SCOPED_TRACE(c.path ? testing::PrintToString(std::wstring(c.path)) : "null");
        IImage* image = reinterpret_cast<IImage*>(1);
        EXPECT_EQ(factory_->CreateImageFromFile(c.path, &image), c.result);
        EXPECT_EQ(image, nullptr);
    }
    // The file is damaged too, yet E_POINTER is expected: the result pointer is checked ahead of
    // the contents.
    EXPECT_EQ(factory_->CreateImageFromFile(L"\\cut.png", nullptr), E_POINTER);

    IImage* image = reinterpret_cast<IImage*>(1);
    EXPECT_EQ(factory_->CreateImageFromStream(nullptr, &image), E_INVALIDARG);
    EXPECT_EQ(image, nullptr);
    // A null buffer is a bad argument even with a size, while a real buffer of size zero counts as
    // data that is no picture.
    EXPECT_EQ(factory_->CreateImageFromBuffer(nullptr, 10, &image), E_INVALIDARG);
    EXPECT_EQ(factory_->CreateImageFromBuffer(png.data(), 0, &image), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));

    IStream* garbage = nullptr;
    ASSERT_EQ(hs::com::CreateMemoryStream("not a picture", 13, &garbage), S_OK);
    EXPECT_EQ(factory_->CreateImageFromStream(garbage, &image), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    EXPECT_EQ(image, nullptr);
    garbage->Release();
}

TEST_F(ImagingFactoryTest, StreamIsReadFromItsPosition) {
    // Three bytes of other data stand before the PNG signature. A loader that rewound the stream
    // would meet them first and fail to recognise the picture.
    Bytes file = {'x', 'y', 'z'};
    Bytes png = QuadrantPng();
    file.insert(file.end(), png.begin(), png.end());
    IStream* stream = nullptr;
    ASSERT_EQ(hs::com::CreateMemoryStream(file.data(), file.size(), &stream), S_OK);
    LARGE_INTEGER skip{};
    skip.QuadPart = 3;
    // Creating the stream does not skip the prefix; this seek to offset 3 puts the position on the
    // signature.
    ASSERT_EQ(stream->Seek(skip, STREAM_SEEK_SET, nullptr), S_OK);
    IImage* image = nullptr;
    ASSERT_EQ(factory_->CreateImageFromStream(stream, &image), S_OK);
    ImageInfo info{};
    ASSERT_EQ(image->GetImageInfo(&info), S_OK);
    EXPECT_EQ(info.Width, 4u);
    image->Release();
    stream->Release();
}

}  // namespace
