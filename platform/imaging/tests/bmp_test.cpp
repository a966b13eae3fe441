// BMP: every depth and compression the loader takes, written here by hand, through both loaders;
// and the files it must refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "handset/errors.h"
#include "handset/imaging.h"
#include "imaging_fixture.h"

using namespace imaging_test;

namespace {

// Five pixels leave padding in the rows of every depth here but 32: at 24 bits, 15 bytes become
// 16.
constexpr int kWidth = 5;
constexpr int kHeight = 3;

// RGBQUAD starts with blue, so these are red, green, blue and white.
const RGBQUAD kColours[4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}};

// The test picture: a colour index per pixel (top row first).
int IndexAt(int x, int y, int colours) {
    // With four colours the first row is 0 1 2 3 0 and the second 2 3 0 1 2.
    return (x + 2 * y) % colours;
}

void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// One layout: what MakeBmp writes and what SHLoadDIBitmap must make of it. The masks also steer
// EncodeRow, even where the file itself carries none: the green mask selects 5-6-5, and a nonzero
// fourth mask puts alpha into 32-bit pixels.
struct BmpSpec {
    const char* name;
    int bits;
    DWORD compression;
    int headerBytes;  // 12, 40 or 108
    bool topDown;
    int colours;        // palette size (0: none)
    uint32_t masks[4];  // BI_BITFIELDS
    int expectDibBits;  // what SHLoadDIBitmap gives
    DWORD expectDibCompression;
};

// Pixel bytes of one row as the format stores them.
using RowEncoder = std::function<Bytes(int y)>;

// Gives one uncompressed row, with y counted from the top of the picture. MakeBmp writes these
// rows into the file, and the DIB loader's test compares against them where the depth is kept.
Bytes EncodeRow(const BmpSpec& s, int y) {
    // Rows are rounded up to whole 32-bit words: five pixels of 16 bits are 80 bits, which take 12
    // bytes.
    Bytes row((size_t(kWidth) * s.bits + 31) / 32 * 4, 0);
    for (int x = 0; x < kWidth; ++x) {
        int i = IndexAt(x, y, s.colours ? s.colours : 4);
        const RGBQUAD& c = kColours[i];
        switch (s.bits) {
            case 1:
            case 4:
            case 8: {
                int perByte = 8 / s.bits;
                // The leftmost pixel sits in the highest bits: at 4 bits, pixel 0 is shifted by 4
                // and pixel 1 by 0.
                row[x / perByte] |= uint8_t(i << (8 - s.bits * (x % perByte + 1)));
                break;
            }
            case 16: {
                bool is565 = s.masks[1] == 0x07E0;
                uint32_t v = is565 ? (c.rgbRed >> 3) << 11 | (c.rgbGreen >> 2) << 5 | c.rgbBlue >> 3
                                   : (c.rgbRed >> 3) << 10 | (c.rgbGreen >> 3) << 5 | c.rgbBlue >> 3;
                Put16(row, size_t(x) * 2, v);
                break;
            }
            case 24:
                row[x * 3] = c.rgbBlue;
                row[x * 3 + 1] = c.rgbGreen;
                row[x * 3 + 2] = c.rgbRed;
                break;
            case 32: {
                // Only white is half transparent, and its colour is stored unmultiplied. Without
                // an alpha mask the fourth byte is 0, yet Expected still wants 255: the loader
                // must not read that byte as alpha.
                uint32_t alpha = s.masks[3] ? (i == 3 ? 128u : 255u) : 0u;
                Put32(row, size_t(x) * 4,
                      alpha << 24 | uint32_t(c.rgbRed) << 16 | c.rgbGreen << 8 | c.rgbBlue);
                break;
            }
        }
    }
    return row;
}

// RLE rows: one run per pixel pair (RLE4 pairs share a byte), rows bottom first.
Bytes EncodeRle(const BmpSpec& s, bool endMark) {
    Bytes data;
    for (int fileRow = 0; fileRow < kHeight; ++fileRow) {
        int y = kHeight - 1 - fileRow;
        if (s.bits == 8) {
            // A literal run of three, then single-pixel runs.
            data.insert(data.end(), {0, 3});
            for (int x = 0; x < 3; ++x) data.push_back(uint8_t(IndexAt(x, y, s.colours)));
            // A literal run takes an even number of bytes. Three is also the shortest one there
            // is, because 0, 1 and 2 after a zero byte are the marks for end of row, end of
            // picture and a move.
            data.push_back(0);  // word padding
            for (int x = 3; x < kWidth; ++x) data.insert(data.end(), {1, uint8_t(IndexAt(x, y, s.colours))});
        } else {
            for (int x = 0; x < kWidth; x += 2) {
                int n = std::min(2, kWidth - x);
                // The first row becomes 02 01, 02 23, 01 00; the last run covers one pixel, so its
                // low half goes unused.
                int hi = IndexAt(x, y, s.colours), lo = n > 1 ? IndexAt(x + 1, y, s.colours) : 0;
                data.insert(data.end(), {uint8_t(n), uint8_t(hi << 4 | lo)});
            }
        }
        // The end-of-row mark stands between rows only; after the last row comes the
        // end-of-picture mark, if asked for.
        if (fileRow + 1 < kHeight) data.insert(data.end(), {0, 0});
    }
    if (endMark) data.insert(data.end(), {0, 1});
    return data;
}

// Builds the file in order: headers, masks, palette, pixels. Offsets count from the start of the
// file, so they are 14 more than those within the info header.
Bytes MakeBmp(const BmpSpec& s, bool rleEndMark = true) {
    Bytes header(14 + size_t(s.headerBytes), 0);
    header[0] = 'B';
    header[1] = 'M';
    Put32(header, 14, uint32_t(s.headerBytes));
    // The core header has 16-bit sizes and no compression field or colour count, so its fields lie
    // elsewhere.
    if (s.headerBytes == 12) {
        Put16(header, 18, kWidth);
        Put16(header, 20, kHeight);
        Put16(header, 22, 1);
        Put16(header, 24, uint32_t(s.bits));
    } else {
        Put32(header, 18, kWidth);
        // A negative height marks rows stored top first.
        Put32(header, 22, uint32_t(s.topDown ? -kHeight : kHeight));
        Put16(header, 26, 1);
        Put16(header, 28, uint32_t(s.bits));
        Put32(header, 30, s.compression);
        Put32(header, 46, uint32_t(s.colours));
        if (s.headerBytes >= 108) {
            for (int i = 0; i < 4; ++i) Put32(header, 54 + 4 * i, s.masks[i]);
        }
    }
    Bytes extra;
    // A 40-byte header has no room for masks, so three follow it; the 108-byte one holds all four
    // itself.
    if (s.compression == BI_BITFIELDS && s.headerBytes == 40) {
        extra.resize(12);
        for (int i = 0; i < 3; ++i) Put32(extra, size_t(4 * i), s.masks[i]);
    }
    for (int i = 0; i < s.colours; ++i) {
        const RGBQUAD& c = kColours[i];
        extra.insert(extra.end(), {c.rgbBlue, c.rgbGreen, c.rgbRed});
        // Palette entries after a core header are three bytes long, elsewhere four.
        if (s.headerBytes != 12) extra.push_back(0);
    }
    Bytes pixels;
    if (s.compression == 1 || s.compression == 2) {
        pixels = EncodeRle(s, rleEndMark);
    } else {
        for (int fileRow = 0; fileRow < kHeight; ++fileRow) {
            Bytes row = EncodeRow(s, s.topDown ? fileRow : kHeight - 1 - fileRow);
            pixels.insert(pixels.end(), row.begin(), row.end());
        }
    }
    Bytes file = header;
    file.insert(file.end(), extra.begin(), extra.end());
    // At this point the size is exactly where the pixels will start, 54 for the 24-bit files; the
    // total size can be filled in only after they are added.
    Put32(file, 10, uint32_t(file.size()));
    file.insert(file.end(), pixels.begin(), pixels.end());
    Put32(file, 2, uint32_t(file.size()));
    return file;
}

// The damage test picks entries 0 and 10 by position, so a new layout belongs at the end.
const BmpSpec kSpecs[] = {
    {"24 bits bottom-up", 24, BI_RGB, 40, false, 0, {}, 24, BI_RGB},
    {"24 bits top-down", 24, BI_RGB, 40, true, 0, {}, 24, BI_RGB},
    {"32 bits", 32, BI_RGB, 40, false, 0, {}, 32, BI_RGB},
    {"32 bits with alpha", 32, BI_BITFIELDS, 108, false, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 32, BI_RGB},
    {"16 bits 5-5-5", 16, BI_RGB, 40, false, 0, {0x7C00, 0x03E0, 0x001F, 0}, 16, BI_RGB},
    {"16 bits 5-6-5", 16, BI_BITFIELDS, 40, false, 0, {0xF800, 0x07E0, 0x001F, 0}, 16, BI_BITFIELDS},
    {"8 bits", 8, BI_RGB, 40, false, 4, {}, 24, BI_RGB},
    {"8 bits, core header", 8, BI_RGB, 12, false, 4, {}, 24, BI_RGB},
    {"4 bits top-down", 4, BI_RGB, 40, true, 4, {}, 24, BI_RGB},
    {"1 bit", 1, BI_RGB, 40, false, 2, {}, 1, BI_RGB},
    {"RLE8", 8, 1, 40, false, 4, {}, 24, BI_RGB},
    {"RLE4", 4, 2, 40, false, 4, {}, 24, BI_RGB},
};

Bgra Expected(const BmpSpec& s, int x, int y) {
    int i = IndexAt(x, y, s.colours ? s.colours : 4);
    const RGBQUAD& c = kColours[i];
    // 255 × 128 / 255 is 128 in each colour.
    if (s.masks[3] && i == 3) return Bgra{128, 128, 128, 128};  // white at alpha 128, premultiplied
    return Bgra{c.rgbBlue, c.rgbGreen, c.rgbRed, 255};
}

// SHLoadImageFile must give 32-bit premultiplied pixels whatever the file's depth, so one Expected
// serves all layouts.
TEST(BmpLoader, EveryLayoutGivesItsPixels) {
    for (const BmpSpec& s : kSpecs) {
        SCOPED_TRACE(s.name);
        WriteCeFile(L"\\pic.bmp", MakeBmp(s));
        HBITMAP bitmap = SHLoadImageFile(L"\\pic.bmp");
        ASSERT_NE(bitmap, nullptr) << GetLastError();
        DibPixels dib = ReadDib(bitmap);
        ASSERT_EQ(dib.width, kWidth);
        ASSERT_EQ(dib.height, kHeight);
        ASSERT_EQ(dib.bits, 32);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                EXPECT_EQ(dib.pixels[size_t(y * kWidth + x)], Expected(s, x, y)) << x << "," << y;
            }
        }
        DeleteObject(bitmap);
    }
}

// SHLoadDIBitmap keeps 1, 16, 24 and 32 bits as they are, while 4 and 8 bits, run-length coded or
// not, come out as 24. The result is bottom-up even for a top-down file.
TEST(BmpLoader, DibLoaderKeepsTheFilesDepthWhereDrawingHasIt) {
    for (const BmpSpec& s : kSpecs) {
        SCOPED_TRACE(s.name);
        WriteCeFile(L"\\pic.bmp", MakeBmp(s));
        HBITMAP bitmap = SHLoadDIBitmap(L"\\pic.bmp");
        ASSERT_NE(bitmap, nullptr) << GetLastError();
        DibPixels dib = ReadDib(bitmap);
        EXPECT_EQ(dib.bits, s.expectDibBits);
        EXPECT_EQ(dib.compression, s.expectDibCompression);
        EXPECT_EQ(dib.headerHeight, kHeight);  // bottom-up
        for (int y = 0; y < kHeight; ++y) {
            const Bytes& row = dib.rows[size_t(y)];
            // Where the depth is kept, the row must match byte for byte, padding included. Alpha
            // therefore stays unmultiplied here, unlike in the other loader.
            if (s.expectDibBits == s.bits) {
                Bytes expected = EncodeRow(s, y);
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), row.begin())) << "row " << y;
                continue;
            }
            for (int x = 0; x < kWidth; ++x) {
                Bgra e = Expected(s, x, y);
                // A 24-bit row has no alpha, so 255 is filled in to compare whole Bgra values.
                EXPECT_EQ((Bgra{row[size_t(3 * x)], row[size_t(3 * x + 1)], row[size_t(3 * x + 2)], 255}), e)
                    << x << "," << y;
            }
        }
        DeleteObject(bitmap);
    }
}

// Each case starts from a file MakeBmp writes and spoils it, then both loaders must return no
// bitmap and set ERROR_INVALID_DATA. A case without a spec uses the plain 24-bit file.
TEST(BmpLoader, DamagedFilesAreRefused) {
    const BmpSpec& plain = kSpecs[0];
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        bool rleEndMark = true;
        const BmpSpec* spec = nullptr;
    };
    // The red mask 0xF0F0 is two separate groups of bits. The masks do not overlap, so the gap
    // alone is the fault, and the expected results go unused.
    const BmpSpec bitfields = {"holes", 16, BI_BITFIELDS, 40, false, 0, {0xF0F0, 0x0F00, 0x000F, 0}, 0, 0};
    // Cutting four bytes from this file, written without its end mark, takes away the last two
    // single-pixel runs, so the top row stops after three pixels.
    const BmpSpec rle = kSpecs[10];
    // In the plain file the width is at byte 18, the height at 22, the depth at 28 and the
    // compression at 30; the pixels start at 54.
    const Case cases[] = {
        {"truncated pixels", [](Bytes& b) { b.resize(b.size() - 4); }},
        {"only the headers", [](Bytes& b) { b.resize(54); }},
        {"too wide", [](Bytes& b) { Put32(b, 18, 40000); }},
        {"too many pixels", [](Bytes& b) { Put32(b, 18, 30000), Put32(b, 22, 30000); }},
        {"no width", [](Bytes& b) { Put32(b, 18, 0); }},
        {"negative width", [](Bytes& b) { Put32(b, 18, uint32_t(-5)); }},
        {"seven bits", [](Bytes& b) { Put16(b, 28, 7); }},
        {"JPEG inside", [](Bytes& b) { Put32(b, 30, 4); }},
        {"unknown header size", [](Bytes& b) { Put32(b, 14, 20); }},
        {"pixels beyond the end", [](Bytes& b) { Put32(b, 10, uint32_t(b.size())); }},
        {"header beyond the end", [](Bytes& b) { b.resize(30); }},
        {"not a bitmap", [](Bytes& b) { b[1] = 'X'; }},
        {"mask with holes", [](Bytes&) {}, true, &bitfields},
        // Once read past the end: a 52-byte header has no room for the alpha mask.
        {"alpha bit fields in a 52-byte header, nothing after it",
         [](Bytes& b) {
             // 66 is the 14-byte file header plus the 52-byte info header, so the pixel offset
             // equals the file's length.
             b.resize(66);
             Put32(b, 10, 66);
             Put32(b, 14, 52);
             Put16(b, 28, 32);
             Put32(b, 30, 6);
         }},
        {"RLE without its end", [](Bytes& b) { b.resize(b.size() - 4); }, false, &rle},
    };
    for (const Case& c : cases) {
        Bytes file = MakeBmp(c.spec ? *c.spec : plain, c.rleEndMark);
        c.damage(file);
        WriteCeFile(L"\\bad.bmp", file);
        for (auto load : {&SHLoadImageFile, &SHLoadDIBitmap}) {
            // Clears what the previous load left, so that its error cannot pass for this one's.
            SetLastError(0);
            HBITMAP bitmap = load(L"\\bad.bmp");
            EXPECT_EQ(bitmap, nullptr) << c.what;
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA)) << c.what;
            if (bitmap) DeleteObject(bitmap);
        }
    }
}

}  // namespace
