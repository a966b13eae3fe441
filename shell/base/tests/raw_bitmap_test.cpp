// Raw ".brn" pictures: rows padded to 4 bytes, and every malformed file refused before anything
// is allocated.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/raw_bitmap.h"

namespace {

// The fields in file order, 12 bytes in all: two of 4 bytes, then two of 2. Picture writes them
// one by one, low byte first.
struct Header {
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitsPerPixel;
};

// The pixel at (x, y) of a test picture; padding bytes hold a value no pixel has.
uint16_t Pattern(int x, int y) {
    // The mask clears the top bit, so a pixel is at most 0x7FFF and cannot be mistaken for the
    // 0xFFFF of two padding bytes.
    return uint16_t((y * 37 + x * 11) & 0x7FFF);
}

// Builds a whole file in memory, also for headers the loader must refuse, so a bad case can differ
// from a good one in a single field.
std::vector<uint8_t> Picture(const Header& h) {
    std::vector<uint8_t> bytes(12);
    for (int i = 0; i < 4; ++i) {
        bytes[i] = uint8_t(uint32_t(h.width) >> (8 * i));
        bytes[4 + i] = uint8_t(uint32_t(h.height) >> (8 * i));
    }
    bytes[8] = uint8_t(h.planes);
    bytes[9] = uint8_t(h.planes >> 8);
    bytes[10] = uint8_t(h.bitsPerPixel);
    bytes[11] = uint8_t(h.bitsPerPixel >> 8);
    // Such sizes get the header alone: a huge case costs 12 bytes here, and the loader has to
    // judge it without pixel data behind it.
    if (h.width <= 0 || h.height <= 0 || h.width > 4096 || h.height > 4096) return bytes;
    int rowBytes = RawBitmap::RowBytes(h.width, h.bitsPerPixel);
    for (int y = 0; y < h.height; ++y) {
        size_t row = bytes.size();
        // The new row starts as all 0xFF and the loop overwrites the pixels: at width 31 that is
        // bytes 0 to 61, leaving 62 and 63 as padding.
        bytes.resize(row + rowBytes, 0xFF);
        // The second condition keeps the two-byte writes inside the row when 8 bits per pixel make
        // it shorter than two bytes a pixel.
        for (int x = 0; x < h.width && (x + 1) * 2 <= rowBytes; ++x) {
            bytes[row + x * 2] = uint8_t(Pattern(x, y));
            bytes[row + x * 2 + 1] = uint8_t(Pattern(x, y) >> 8);
        }
    }
    return bytes;
}

void Write(const wchar_t* path, const std::vector<uint8_t>& bytes) {
    FILE* file = _wfopen(path, L"wb");
    // A failed assertion returns from Write alone; the calling test goes on to its Load.
    ASSERT_NE(file, nullptr);
    // An empty vector still leaves a file of length zero, since opening with "wb" has already
    // created or cut it.
    if (!bytes.empty()) {
        EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    fclose(file);
}

// The 5-6-5 words of the DIB the loader selected into its DC.
uint16_t PixelOf(const RawBitmap& picture, int x, int y) {
    DIBSECTION section = {};
    // GetObjectW returns the full DIBSECTION size just for a DIB section, so this also checks what
    // kind of bitmap the loader made.
    EXPECT_EQ(GetObjectW(picture.GetBitmap(), sizeof section, &section), int(sizeof section));
    auto* bits = static_cast<const uint8_t*>(section.dsBm.bmBits);
    // Row y is counted from the start of the bits, so the tests expect the DIB to hold its rows in
    // the file's order.
    return *reinterpret_cast<const uint16_t*>(bits + size_t(y) * section.dsBm.bmWidthBytes + x * 2);
}

TEST(RawBitmap, RowsArePaddedToFourBytes) {
    EXPECT_EQ(RawBitmap::RowBytes(30, 16), 60);
    // 31 pixels take 62 bytes, rounded up to 64. Picture uses the same function, so these literal
    // values are what pins the padding down.
    EXPECT_EQ(RawBitmap::RowBytes(31, 16), 64);
    // Width 30 fills its 60 bytes exactly, while 31 and 1 both end in two padding bytes that must
    // not shift the next row.
    for (int width : {30, 31, 1}) {
        Write(L"\\rain.brn", Picture({width, 5, 1, 16}));
        RawBitmap picture;
        HDC dc = picture.Load(L"\\rain.brn");
        ASSERT_NE(dc, nullptr) << width;
        EXPECT_EQ(picture.GetWidth(), width);
        EXPECT_EQ(picture.GetHeight(), 5);
        EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), picture.GetBitmap());
        BITMAP info = {};
        ASSERT_EQ(GetObjectW(picture.GetBitmap(), sizeof info, &info), int(sizeof info));
        EXPECT_EQ(info.bmWidth, width);
        EXPECT_EQ(info.bmHeight, 5);
        EXPECT_EQ(info.bmBitsPixel, 16);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(PixelOf(picture, x, y), Pattern(x, y)) << width << " at " << x << "," << y;
    }
}

TEST(RawBitmap, BadFilesFailCleanly) {
    // The good file has 12 + 4 * 60 = 252 bytes, and the cut copies keep 251, 12 and 11 of them.
    std::vector<uint8_t> good = Picture({30, 4, 1, 16});
    std::vector<uint8_t> lastByteMissing(good.begin(), good.end() - 1);
    std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 12);
    std::vector<uint8_t> shortHeader(good.begin(), good.begin() + 11);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"short header", shortHeader},
        {"header only", headerOnly},
        {"last byte missing", lastByteMissing},
        {"24 bits", Picture({30, 4, 1, 24})},
        {"8 bits", Picture({30, 4, 1, 8})},
        {"two planes", Picture({30, 4, 2, 16})},
        {"zero width", Picture({0, 4, 1, 16})},
        {"negative height", Picture({30, -4, 1, 16})},
        {"wider than the screen", Picture({4000, 1, 1, 16})},
        {"huge", Picture({0x7FFFFFFF, 0x7FFFFFFF, 1, 16})},
        {"huge height, one row", Picture({1, 0x40000000, 1, 16})},
    };
    for (const auto& c : cases) {
        Write(L"\\bad.brn", c.bytes);
        // A new object for each case, because a failed load would leave an earlier picture in
        // place.
        RawBitmap picture;
        EXPECT_EQ(picture.Load(L"\\bad.brn"), nullptr) << c.what;
        EXPECT_EQ(picture.GetDC(), nullptr) << c.what;
        EXPECT_EQ(picture.GetWidth(), 0) << c.what;
        // Release has to be harmless with nothing loaded, and when called twice.
        picture.Release();
        picture.Release();
    }
    RawBitmap missing;
    EXPECT_EQ(missing.Load(L"\\no such.brn"), nullptr);
    EXPECT_EQ(missing.Load(nullptr), nullptr);
    missing.Release();
}

TEST(RawBitmap, FailedLoadKeepsThePictureHeld) {
    Write(L"\\good.brn", Picture({8, 2, 1, 16}));
    Write(L"\\bad.brn", Picture({8, 2, 1, 24}));
    RawBitmap picture;
    HDC dc = picture.Load(L"\\good.brn");
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(picture.Load(L"\\bad.brn"), nullptr);
    EXPECT_EQ(picture.GetDC(), dc);
    // The last pixel of the 8 x 2 picture, 37 + 77 = 114, shows that the bits survived along with
    // the DC.
    EXPECT_EQ(PixelOf(picture, 7, 1), Pattern(7, 1));

    Write(L"\\other.brn", Picture({3, 3, 1, 16}));
    // A load that succeeds replaces the held picture without a Release in between.
    HDC other = picture.Load(L"\\other.brn");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(picture.GetWidth(), 3);
    picture.Release();
    EXPECT_EQ(picture.GetDC(), nullptr);
    EXPECT_EQ(picture.GetBitmap(), nullptr);
}

}  // namespace
