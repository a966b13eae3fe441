// qorCopyImage, qorStretchImage and qorRotateImage on tiny bitmaps of each depth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_test_support.h"
#include "qorImage.h"

using namespace qorimage_test;

namespace {

// Owns a bitmap made by a test.
struct Owned {
    // One Owned per handle: the destructor deletes the bitmap, so a copy would delete it a second
    // time.
    HBITMAP bitmap;
    explicit Owned(HBITMAP b) : bitmap(b) {}
    ~Owned() {
        // The handle is null when the function under test refused the call.
        if (bitmap) DeleteObject(bitmap);
    }
};

// A picture given as letters, one string per row; each letter is a distinct pixel value.
using Letters = std::vector<std::string>;

struct Depth {
    int bits;
    const char* name;
};
const Depth kDepths[] = {{32, "32 bits"}, {24, "24 bits"}, {16, "16 bits 5-6-5"}};

// Builds a pixel whose channels differ, so that swapped channels show up as well as misplaced
// pixels. For 'b', n is 2: 0x8002060E in 32 bits, 0x02060E in 24 and 0x10C2 in 16. At 16 bits the
// low five bits are n itself, which is enough to keep the letters apart.
uint32_t PixelOf(char letter, int bits) {
    uint32_t n = static_cast<uint32_t>(letter - 'a' + 1);
    switch (bits) {
        case 32:
            return 0x80000000u | n << 16 | (n * 3) << 8 | (n * 7);
        case 24:
            return n << 16 | (n * 3) << 8 | (n * 7);
        default:
            return static_cast<uint16_t>(n << 11 | (n * 3) << 5 | n);
    }
}

// The width comes from the first row, so there must be at least one row and all rows must be
// equally long.
Picture Expected(const Letters& letters, int bits) {
    Picture p;
    p.height = static_cast<int>(letters.size());
    p.width = static_cast<int>(letters[0].size());
    for (const std::string& row : letters) {
        for (char c : row) p.pixels.push_back(PixelOf(c, bits));
    }
    return p;
}

HBITMAP Make(const Letters& letters, int bits) {
    Picture p = Expected(letters, bits);
    switch (bits) {
        case 32:
            return MakeDib32(p.width, p.height, p.pixels);
        case 24:
            return MakeDib24(p.width, p.height, p.pixels);
        default:
            // Narrowing to words loses nothing, because PixelOf has already cut the 16-bit values
            // to that size.
            return MakeDib16(p.width, p.height, std::vector<uint16_t>(p.pixels.begin(), p.pixels.end()));
    }
}

// The result is a bottom-up DIB section of the source's depth holding these letters.
void ExpectPicture(HBITMAP result, const Letters& letters, int bits) {
    ASSERT_NE(result, nullptr);
    Picture got;
    ASSERT_TRUE(ReadDib(result, &got));
    Picture expected = Expected(letters, bits);
    EXPECT_FALSE(got.topDown);
    EXPECT_EQ(got.bitsPerPixel, bits);
    ASSERT_EQ(got.width, expected.width);
    ASSERT_EQ(got.height, expected.height);
    EXPECT_EQ(got.pixels, expected.pixels);
}

const Letters kFourByThree = {"abcd", "efgh", "ijkl"};

TEST(CopyImage, CopiesTheRectangleInTheSourcesDepth) {
    for (const Depth& depth : kDepths) {
        SCOPED_TRACE(depth.name);
        Owned source(Make(kFourByThree, depth.bits));
        // Right and bottom are exclusive: 1, 1, 3, 3 takes columns 1 and 2 of rows 1 and 2, which
        // are "fg" and "jk".
        Owned copy(qorCopyImage(source.bitmap, 1, 1, 3, 3));
        ExpectPicture(copy.bitmap, {"fg", "jk"}, depth.bits);
        Owned whole(qorCopyImage(source.bitmap, 0, 0, 4, 3));
        ExpectPicture(whole.bitmap, kFourByThree, depth.bits);
    }
}

TEST(CopyImage, RefusesANullSourceAnotherObjectAndEmptyRectangles) {
    Owned source(Make(kFourByThree, 32));
    EXPECT_EQ(qorCopyImage(NULL, 0, 0, 2, 2), nullptr);
    // A brush is a valid GDI handle of the wrong kind, so a mere null check would not be enough to
    // refuse it.
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_EQ(qorCopyImage(reinterpret_cast<HBITMAP>(brush), 0, 0, 2, 2), nullptr);
    EXPECT_EQ(qorRotateImage(reinterpret_cast<HBITMAP>(brush), 0, 0, 2, 2, QOR_ROTATE_90), nullptr);
    EXPECT_EQ(qorStretchImage(reinterpret_cast<HBITMAP>(brush), 0, 0, 2, 2, 1, 1, 1, 1, 2, 2), nullptr);
    DeleteObject(brush);
    EXPECT_EQ(qorCopyImage(source.bitmap, 1, 1, 1, 3), nullptr);
    EXPECT_EQ(qorCopyImage(source.bitmap, 1, 1, 3, 1), nullptr);
    // Here the edges are crossed, with right and bottom below left and top; the two calls before
    // it have zero width and zero height.
    EXPECT_EQ(qorCopyImage(source.bitmap, 3, 3, 1, 1), nullptr);
}

TEST(StretchImage, ADestinationOfTheRectanglesSizeReproducesIt) {
    for (const Depth& depth : kDepths) {
        SCOPED_TRACE(depth.name);
        Owned source(Make(kFourByThree, depth.bits));
        Owned same(qorStretchImage(source.bitmap, 0, 0, 4, 3, 1, 1, 3, 2, 4, 3));
        ExpectPicture(same.bitmap, kFourByThree, depth.bits);
        Owned part(qorStretchImage(source.bitmap, 1, 0, 4, 3, 2, 1, 3, 2, 3, 3));
        ExpectPicture(part.bitmap, {"bcd", "fgh", "jkl"}, depth.bits);
    }
}

// One-pixel middles, so that every stretched pixel repeats its source pixel exactly.
TEST(StretchImage, CornersStayAndEdgesAndTheCentreStretch) {
    for (const Depth& depth : kDepths) {
        SCOPED_TRACE(depth.name);
        Owned source(Make({"abc", "def", "ghi"}, depth.bits));
        // The corners keep their one pixel, so the middle gets 5 - 2 = 3 columns and 4 - 2 = 2
        // rows: 'b' appears three times across, and the row "deeef" twice.
        Owned grown(qorStretchImage(source.bitmap, 0, 0, 3, 3, 1, 1, 2, 2, 5, 4));
        ExpectPicture(grown.bitmap, {"abbbc", "deeef", "deeef", "ghhhi"}, depth.bits);
        // Grid lines on the rectangle's edges: no corners, the whole rectangle is the centre.
        Owned centre(qorStretchImage(source.bitmap, 0, 0, 3, 3, 0, 0, 3, 3, 6, 3));
        // Three columns become six, so each letter doubles, while the three rows stay as they are.
        ExpectPicture(centre.bitmap, {"aabbcc", "ddeeff", "gghhii"}, depth.bits);
    }
}

TEST(StretchImage, RefusesGridsOutsideTheRectangleAndDestinationsSmallerThanTheCorners) {
    Owned source(Make({"abc", "def", "ghi"}, 32));
    struct Case {
        const char* what;
        // Both arrays hold left, top, right, bottom, in the order in which the call takes them.
        int rect[4], grid[4], width, height;
    };
    // Each case breaks one rule. The corners of the grid 1, 1, 2, 2 need 1 + 1 = 2 columns, so a
    // width of 1 is too small. The grid 1, 1, 1, 2 leaves 1 + 2 = 3 columns at the sides and none
    // in the middle, so a width of 5 would have to fill two columns from nothing.
    const Case cases[] = {
        {"grid left of the rectangle", {1, 0, 3, 3}, {0, 1, 2, 2}, 4, 4},
        {"grid below the rectangle", {0, 0, 3, 3}, {1, 1, 2, 4}, 4, 4},
        {"grid lines crossed", {0, 0, 3, 3}, {2, 1, 1, 2}, 4, 4},
        {"narrower than the corners", {0, 0, 3, 3}, {1, 1, 2, 2}, 1, 4},
        {"lower than the corners", {0, 0, 3, 3}, {1, 1, 2, 2}, 4, 1},
        {"an empty middle to widen", {0, 0, 3, 3}, {1, 1, 1, 2}, 5, 3},
        {"empty rectangle", {1, 1, 1, 3}, {1, 1, 1, 2}, 4, 4},
        {"no destination", {0, 0, 3, 3}, {1, 1, 2, 2}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(qorStretchImage(source.bitmap, c.rect[0], c.rect[1], c.rect[2], c.rect[3], c.grid[0],
                                  c.grid[1], c.grid[2], c.grid[3], c.width, c.height),
                  nullptr);
    }
    EXPECT_EQ(qorStretchImage(NULL, 0, 0, 3, 3, 1, 1, 2, 2, 4, 4), nullptr);
}

TEST(RotateImage, TurnsTheRectangleClockwiseByQuarterTurns) {
    struct Case {
        int type;
        Letters expected;
    };
    // At 90 degrees the first row is the source's left column read upwards, "da"; at 270 it is the
    // right column read downwards, "cf".
    const Case cases[] = {
        {QOR_ROTATE_NONE, {"abc", "def"}},
        {QOR_ROTATE_90, {"da", "eb", "fc"}},
        {QOR_ROTATE_180, {"fed", "cba"}},
        {QOR_ROTATE_270, {"cf", "be", "ad"}},
    };
    for (const Depth& depth : kDepths) {
        // The border of 'x' lies outside the rectangle, so an 'x' in a result means that the
        // offset was ignored.
        Owned source(Make({"xxxx", "xabc", "xdef"}, depth.bits));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(depth.name) + ", type " + std::to_string(c.type));
            Owned turned(qorRotateImage(source.bitmap, 1, 1, 4, 3, c.type));
            ExpectPicture(turned.bitmap, c.expected, depth.bits);
        }
    }
}

TEST(RotateImage, ExchangesWidthAndHeightForQuarterTurns) {
    // All pixels are alike because only the dimensions are checked here.
    Owned source(MakeDib32(10, 20, std::vector<uint32_t>(200, 0xFF102030u)));
    for (int type : {QOR_ROTATE_90, QOR_ROTATE_270}) {
        Owned turned(qorRotateImage(source.bitmap, 0, 0, 10, 20, type));
        BITMAP info = {};
        ASSERT_EQ(GetObjectW(turned.bitmap, sizeof info, &info), static_cast<int>(sizeof info));
        EXPECT_EQ(info.bmWidth, 20);
        EXPECT_EQ(info.bmHeight, 10);
    }
}

TEST(RotateImage, TurnsMonochromeBitmapsBitByBit) {
    // 10 x 2 device bitmap, rows WORD-aligned: top row 1100000001, bottom row 0000000011.
    const uint8_t bits[] = {0xC0, 0x40, 0x00, 0xC0};
    Owned source(CreateBitmap(10, 2, 1, 1, bits));
    ASSERT_NE(source.bitmap, nullptr);
    // The width of 10 makes each row run into a second byte, so the turn has to cross a byte
    // boundary.
    Owned turned(qorRotateImage(source.bitmap, 0, 0, 10, 2, QOR_ROTATE_90));
    Picture got;
    ASSERT_TRUE(ReadDib(turned.bitmap, &got));
    ASSERT_EQ(got.width, 2);
    ASSERT_EQ(got.height, 10);
    EXPECT_EQ(got.bitsPerPixel, 1);
    // Each pair is one result row: the bottom source pixel of a column, then the top one. Column 0
    // gives 0, 1; columns 2 to 7 give zeros; column 8 gives 1, 0 and column 9 gives 1, 1.
    const std::vector<uint32_t> expected = {0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1};
    EXPECT_EQ(got.pixels, expected);
}

TEST(RotateImage, RefusesOtherTypesANullSourceAndEmptyRectangles) {
    Owned source(Make(kFourByThree, 32));
    // The 90 shows that the type is a code and not an angle in degrees.
    for (int type : {-1, 4, 90}) EXPECT_EQ(qorRotateImage(source.bitmap, 0, 0, 4, 3, type), nullptr) << type;
    EXPECT_EQ(qorRotateImage(NULL, 0, 0, 4, 3, QOR_ROTATE_90), nullptr);
    EXPECT_EQ(qorRotateImage(source.bitmap, 2, 0, 2, 3, QOR_ROTATE_90), nullptr);
}

}  // namespace
