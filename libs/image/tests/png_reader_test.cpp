// The PNG reader: which images it decodes, the pixels it gives, and how it refuses the rest.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "handset/testing/handset_test.h"
#include "image_test_support.h"
#include "png_reader.h"

using namespace qorimage_test;
using qorimage::Alpha;
using qorimage::DecodePngFile;

namespace {

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

std::string BaseName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// Decodes the bytes from a handset file; the bitmap is deleted with the result.
struct Decoded {
    HBITMAP bitmap = NULL;
    Picture picture;
    ~Decoded() {
        if (bitmap) DeleteObject(bitmap);
    }
};

void Decode(const std::string& bytes, Alpha alpha, Decoded* out, const std::wstring& name = L"\\decode.png") {
    out->bitmap = DecodePngFile(PutHandsetFile(name, bytes).c_str(), alpha);
    if (out->bitmap) ReadDib(out->bitmap, &out->picture);
}

TEST(PngReader, GivesTopDown32BitPixelsPremultipliedByAlpha) {
    struct Case {
        uint32_t argb;           // as written: alpha, red, green, blue
        uint32_t premultiplied;  // as decoded
    };
    const Case cases[] = {
        {0x80FF0000, 0x80800000},  // A 128, R 255 gives R 128
        {0x8000FF40, 0x00008020 | 0x80000000},
        {0x00FFFFFF, 0x00000000},  // A 0 clears the colour
        {0xFF123456, 0xFF123456},  // A 255 leaves it
        {0x01FFFFFF, 0x01010101},
        {0xC8646464, 0xC84E4E4E},  // 100 * 200 / 255 = 78.4
    };
    std::vector<uint32_t> pixels;
    for (const Case& c : cases) pixels.push_back(c.argb);
    for (Interlace interlace : {Interlace::None, Interlace::Adam7}) {
        SCOPED_TRACE(interlace == Interlace::Adam7 ? "interlaced" : "not interlaced");
        // Two rows, the second reversed, so that a row or column out of place shows.
        std::vector<uint32_t> twoRows = pixels;
        twoRows.insert(twoRows.end(), pixels.rbegin(), pixels.rend());
        const int width = static_cast<int>(pixels.size());
        Decoded d;
        Decode(EncodeRgbaPng(width, 2, twoRows, interlace), Alpha::Premultiply, &d);
        ASSERT_NE(d.bitmap, nullptr);
        EXPECT_EQ(d.picture.bitsPerPixel, 32);
        EXPECT_TRUE(d.picture.topDown);
        ASSERT_EQ(d.picture.width, width);
        ASSERT_EQ(d.picture.height, 2);
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(d.picture.at(x, 0), cases[x].premultiplied) << std::hex << cases[x].argb;
            EXPECT_EQ(d.picture.at(width - 1 - x, 1), cases[x].premultiplied) << std::hex << cases[x].argb;
        }

        Decoded kept;
        Decode(EncodeRgbaPng(width, 2, twoRows, interlace), Alpha::Keep, &kept);
        ASSERT_NE(kept.bitmap, nullptr);
        EXPECT_EQ(kept.picture.pixels, twoRows);
    }
}

// Every PngSuite image: the reader takes exactly the 8-bit RGBA ones and decodes them to libpng's
// own pixels, premultiplied; it refuses every other type with NULL (the image-file loader's turn).
TEST(PngReader, DecodesThePngSuitesRgbaImagesAndRefusesEveryOtherType) {
    HS_REQUIRE_TESTDATA("pngsuite");
    const auto files = FilesIn(TestDataPath("pngsuite"), ".png");
    ASSERT_GT(files.size(), 50u);
    int decoded = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::string bytes = ReadHostFile(file);
        int colourType = 0, bitDepth = 0;
        ASSERT_TRUE(PngHeader(bytes, &colourType, &bitDepth));
        Decoded d;
        Decode(bytes, Alpha::Premultiply, &d, L"\\" + Wide(BaseName(file)));
        if (colourType != 6 || bitDepth != 8) {
            EXPECT_EQ(d.bitmap, nullptr) << "type " << colourType << " depth " << bitDepth;
            continue;
        }
        ASSERT_NE(d.bitmap, nullptr);
        Picture reference;
        ASSERT_TRUE(ReferenceDecode(bytes, &reference));
        EXPECT_TRUE(d.picture.topDown);
        EXPECT_EQ(d.picture.bitsPerPixel, 32);
        EXPECT_EQ(d.picture.width, reference.width);
        EXPECT_EQ(d.picture.height, reference.height);
        EXPECT_EQ(d.picture.pixels, reference.pixels);
        ++decoded;
    }
    EXPECT_EQ(decoded, 2);  // basn6a08 and its interlaced twin
}

TEST(PngReader, RefusesEveryMalformedFile) {
    HS_REQUIRE_TESTDATA("png-malformed");
    const auto files = FilesIn(TestDataPath("png-malformed"), ".png");
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        Decoded d;
        Decode(ReadHostFile(file), Alpha::Premultiply, &d);
        EXPECT_EQ(d.bitmap, nullptr);
    }
}

// RGBA images broken where the reader gets furthest: after the bitmap exists, in the middle of
// the rows, and at the end. Each is refused, and (under the sanitizers) leaves nothing behind.
TEST(PngReader, RefusesBrokenRgbaImagesWhereverTheyBreak) {
    std::vector<uint32_t> pixels;
    for (uint32_t i = 0; i < 16 * 16; ++i) pixels.push_back(0x80000000u | i * 0x010203u);
    struct Case {
        const char* what;
        std::function<void(std::string*)> breakIt;
    };
    const Case cases[] = {
        {"cut inside the image data",
         [](std::string* png) { png->resize(FindChunk(*png, "IDAT") + 8 + 100); }},
        // The image data is one chunk, just before IEND: its CRC's last byte.
        {"image data with a wrong CRC",
         [](std::string* png) { (*png)[FindChunk(*png, "IEND") - 1] ^= 0x55; }},
        {"a row with filter type 5",
         [](std::string* png) {
             size_t idat = FindChunk(*png, "IDAT");
             (*png)[idat + 8 + 2 + 5] = 5;  // after the zlib and stored-block headers: the first row's filter
             FixChunkCrc(png, idat);
         }},
        {"a header with a wrong CRC", [](std::string* png) { (*png)[8 + 8 + 13] ^= 0x01; }},
        {"no IEND", [](std::string* png) { png->resize(FindChunk(*png, "IEND")); }},
        {"more rows in the header than in the data",
         [](std::string* png) {
             (*png)[8 + 8 + 7] = 32;  // height 16 -> 32
             FixChunkCrc(png, 8);
         }},
        {"image data longer than the file",
         [](std::string* png) {
             size_t idat = FindChunk(*png, "IDAT");
             (*png)[idat] = 0x3F;
         }},
        {"5000 x 5000 pixels, past the reader's limit",
         [](std::string* png) {
             const char side[4] = {0, 0, 0x13, char(0x88)};
             png->replace(16, 4, side, 4);
             png->replace(20, 4, side, 4);
             FixChunkCrc(png, 8);
         }},
        {"width 0",
         [](std::string* png) {
             png->replace(16, 4, std::string(4, '\0'));
             FixChunkCrc(png, 8);
         }},
    };
    for (Interlace interlace : {Interlace::None, Interlace::Adam7}) {
        const std::string good = EncodeRgbaPng(16, 16, pixels, interlace, Compression::Stored);
        {
            Decoded d;
            Decode(good, Alpha::Premultiply, &d);
            ASSERT_NE(d.bitmap, nullptr) << "the unbroken image decodes";
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (interlace == Interlace::Adam7 ? ", interlaced" : ""));
            std::string broken = good;
            c.breakIt(&broken);
            Decoded d;
            Decode(broken, Alpha::Premultiply, &d);
            EXPECT_EQ(d.bitmap, nullptr);
        }
    }
}

TEST(PngReader, AMissingFileOrPathGivesNull) {
    EXPECT_EQ(DecodePngFile(L"\\no such file.png", Alpha::Premultiply), nullptr);
    EXPECT_EQ(DecodePngFile(nullptr, Alpha::Premultiply), nullptr);
}

}  // namespace
