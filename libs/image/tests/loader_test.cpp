// qorLoadImageFromFile and qorLoadIconFromFile: which path a file takes (the library's PNG reader
// or the platform's image-file loader), seen through the reader's mutex hook and a recording loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_file_loader.h"
#include "handset/testing/handset_test.h"
#include "image_test_support.h"
#include "png_reader.h"
#include "qorImage.h"

using namespace qorimage_test;

namespace {

// Loads files placed on the handset and checks both the result and the route it came by. The
// fixture empties g_taken, puts RecordingLoader in the image-file loader's place and sets
// CountReaderRun as the PNG reader's hook, so every load leaves its trace there for the test to
// read. Tests that loop over files empty g_taken again just before each load, because the expected
// counts are for one load. RecordingLoader still passes the path on to SHLoadImageFile, so real
// bitmaps come back and their pixels can be compared.
struct Taken {
    int readerRuns = 0;
    // Owned copies in call order: comparing the whole vector checks how often the loader ran as
    // well as the path it was given.
    std::vector<std::wstring> loaderPaths;
};
// Global because RecordingLoader is a plain function that receives nothing but the path.
Taken g_taken;

HBITMAP RecordingLoader(LPCWSTR path) {
    g_taken.loaderPaths.push_back(path);
    return SHLoadImageFile(path);
}

// Runs once the reader holds its mutex, so an image the reader goes on to refuse still counts as a
// run.
void CountReaderRun(void*) {
    ++g_taken.readerRuns;
}

class LoadImageFromFile : public ::testing::Test {
protected:
    void SetUp() override {
        g_taken = Taken{};
        qorimage::ModuleImageFileLoader().ReplaceForTesting(RecordingLoader);
        qorimage::SetPngLockedHookForTesting(CountReaderRun, nullptr);
    }
    // The replacements live outside the fixture object, so each test has to take them out again or
    // later tests in the program would still run through them.
    void TearDown() override {
        qorimage::ModuleImageFileLoader().ReplaceForTesting(nullptr);
        qorimage::SetPngLockedHookForTesting(nullptr, nullptr);
    }
};

// Right for ASCII text only, as each char becomes one wchar_t with no decoding.
std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}
// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string comes
// back.
std::string BaseName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// Encoded on the first call and shared from then on, so a test that wants to alter the bytes has
// to copy them first.
const std::string& RgbaPng() {
    static const std::string png =
        EncodeRgbaPng(2, 2, {0x80FF0000, 0xFF00FF00, 0x000000FF, 0x40404040}, Interlace::None);
    return png;
}

TEST_F(LoadImageFromFile, TheExtensionFromTheLastDotDecidesInLowerCase) {
    // Needed for the "inside" case below: the last dot of that path belongs to the directory, so
    // what follows it is "png\inside" and not "png".
    ASSERT_TRUE(CreateDirectoryW(L"\\dir.png", nullptr));
    struct Case {
        const wchar_t* path;
        bool reader;
    };
    const Case cases[] = {
        {L"\\lower.png", true},        {L"\\UPPER.PNG", true},      {L"\\Mixed.Png", true},
        {L"\\two.dots.png", true},     {L"\\photo.jpg", false},     {L"\\noextension", false},
        {L"\\dir.png\\inside", false}, {L"\\twice.png.bmp", false}, {L"\\longer.pngx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.path));
        // Every case holds the same PNG bytes, even photo.jpg, so only the name can decide the
        // route.
        PutHandsetFile(c.path, RgbaPng());
        g_taken = Taken{};
        HBITMAP bitmap = qorLoadImageFromFile(c.path);
        EXPECT_EQ(g_taken.readerRuns, c.reader ? 1 : 0);
        EXPECT_EQ(g_taken.loaderPaths,
                  c.reader ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.path});
        if (c.reader) {
            Picture picture;
            ASSERT_TRUE(ReadDib(bitmap, &picture));
            EXPECT_TRUE(picture.topDown);
            // The first pixel was written as 0x80FF0000: red 255 * 128 / 255 = 128, which is 0x80,
            // and alpha stays 0x80.
            EXPECT_EQ(picture.at(0, 0), 0x80800000u);
        }
        if (bitmap) DeleteObject(bitmap);
    }
}

// Palette and 24-bit PNGs, and a PNG the reader finds corrupt, go to the reader first and then
// come back from the image-file loader, whose bitmap is the result.
TEST_F(LoadImageFromFile, PngsTheReaderRefusesComeFromTheImageFileLoader) {
    HS_REQUIRE_TESTDATA("pngsuite");
    std::string corrupt = RgbaPng();
    // FindChunk gives the offset of a chunk's length field, so the byte before IEND is the last
    // one of the preceding chunk. The header still says 8-bit RGBA, so it is the data and not the
    // type that gets this image refused.
    corrupt[FindChunk(corrupt, "IEND") - 1] ^= 0x55;  // the image data's CRC
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"basn3p08.png", ReadHostFile(TestDataPath("pngsuite/basn3p08.png"))},
        {"basn2c08.png", ReadHostFile(TestDataPath("pngsuite/basn2c08.png"))},
        {"corrupt.png", corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring path = PutHandsetFile(L"\\" + Wide(c.name), c.bytes);
        // Calls the platform directly, past RecordingLoader, to get the expected picture. It can
        // be null, and then the library has to give null too.
        HBITMAP direct = SHLoadImageFile(path.c_str());
        g_taken = Taken{};
        HBITMAP bitmap = qorLoadImageFromFile(path.c_str());
        EXPECT_EQ(g_taken.readerRuns, 1);
        EXPECT_EQ(g_taken.loaderPaths, std::vector<std::wstring>{path});
        if (direct) {
            Picture expected, got;
            ASSERT_TRUE(ReadDib(direct, &expected));
            ASSERT_TRUE(ReadDib(bitmap, &got));
            EXPECT_EQ(got.pixels, expected.pixels);
            EXPECT_EQ(got.bitsPerPixel, expected.bitsPerPixel);
            DeleteObject(direct);
        } else {
            EXPECT_EQ(bitmap, nullptr);
        }
        if (bitmap) DeleteObject(bitmap);
    }
}

// Every PngSuite image loads: 8-bit RGBA ones through the reader alone, every other type through
// the reader and then the image-file loader. Either way the pixels are libpng's, premultiplied.
TEST_F(LoadImageFromFile, EveryPngSuiteImageLoadsByItsTypesPathToTheRightPixels) {
    HS_REQUIRE_TESTDATA("pngsuite");
    const auto files = FilesIn(TestDataPath("pngsuite"), ".png");
    // Keeps the loop from passing on an empty or mostly empty directory.
    ASSERT_GT(files.size(), 50u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::string bytes = ReadHostFile(file);
        int colourType = 0, bitDepth = 0;
        ASSERT_TRUE(PngHeader(bytes, &colourType, &bitDepth));
        // Colour type 6 is RGB with alpha. It also comes with 16 bits per channel, and those
        // images go on to the loader.
        const bool reader = colourType == 6 && bitDepth == 8;
        std::wstring path = PutHandsetFile(L"\\" + Wide(BaseName(file)), bytes);
        g_taken = Taken{};
        HBITMAP bitmap = qorLoadImageFromFile(path.c_str());
        // One run for either kind: the .png name alone sends a file to the reader, which then
        // finds out the type.
        EXPECT_EQ(g_taken.readerRuns, 1);
        EXPECT_EQ(g_taken.loaderPaths.size(), reader ? 0u : 1u);
        Picture got, expected;
        ASSERT_TRUE(ReadDib(bitmap, &got));
        ASSERT_TRUE(ReferenceDecode(bytes, &expected));
        EXPECT_TRUE(got.topDown);
        EXPECT_EQ(got.bitsPerPixel, 32);
        EXPECT_EQ(got.width, expected.width);
        EXPECT_EQ(got.height, expected.height);
        EXPECT_EQ(got.pixels, expected.pixels);
        DeleteObject(bitmap);
    }
}

// The malformed files: the reader refuses each, and so does the image-file loader after it.
TEST_F(LoadImageFromFile, EveryMalformedPngIsRefused) {
    HS_REQUIRE_TESTDATA("png-malformed");
    const auto files = FilesIn(TestDataPath("png-malformed"), ".png");
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::wstring path = PutHandsetFile(L"\\" + Wide(BaseName(file)), ReadHostFile(file));
        g_taken = Taken{};
        HBITMAP bitmap = qorLoadImageFromFile(path.c_str());
        EXPECT_EQ(g_taken.readerRuns, 1);
        EXPECT_EQ(g_taken.loaderPaths.size(), 1u);
        EXPECT_EQ(bitmap, nullptr);
        // There is a bitmap here only when the check above has failed; the loop goes on after
        // that, so it is freed.
        if (bitmap) DeleteObject(bitmap);
    }
}

// Null is turned away before the hook or the loader is reached, so g_taken stays as SetUp left it.
TEST_F(LoadImageFromFile, ANullPathGivesNullAndAsksNoOne) {
    EXPECT_EQ(qorLoadImageFromFile(nullptr), nullptr);
    EXPECT_EQ(qorLoadIconFromFile(nullptr), nullptr);
    EXPECT_EQ(g_taken.readerRuns, 0);
    EXPECT_TRUE(g_taken.loaderPaths.empty());
}

// The loader's picture becomes a real icon: GetIconInfo answers it and DestroyIcon frees it.
TEST_F(LoadImageFromFile, IconsFromFilesAreTheLoadersPicturesAsIcons) {
    HS_REQUIRE_TESTDATA("pngsuite");
    std::wstring path = PutHandsetFile(L"\\icon.png", ReadHostFile(TestDataPath("pngsuite/basn2c08.png")));
    HICON icon = qorLoadIconFromFile(path.c_str());
    // Icons do not try the PNG reader, even for a .png name; the path goes straight to the
    // image-file loader.
    EXPECT_EQ(g_taken.readerRuns, 0);
    EXPECT_EQ(g_taken.loaderPaths, std::vector<std::wstring>{path});
    ASSERT_NE(icon, nullptr);
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour = {};
    ASSERT_EQ(GetObjectW(info.hbmColor, sizeof colour, &colour), static_cast<int>(sizeof colour));
    EXPECT_EQ(colour.bmWidth, 32);
    EXPECT_EQ(colour.bmHeight, 32);
    // GetIconInfo makes new bitmaps that belong to the caller, and DestroyIcon does not free them.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_TRUE(DestroyIcon(icon));

    EXPECT_EQ(qorLoadIconFromFile(L"\\missing.png"), nullptr);
}

}  // namespace
