// PNG: every file of the PngSuite decodes to the pixels libpng's simplified reader gives, and the
// malformed files are refused cleanly.
#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "handset/errors.h"
#include "handset/imaging.h"
#include "handset/testing/handset_test.h"
#include "imaging_fixture.h"

namespace fs = std::filesystem;
using namespace imaging_test;

namespace {

// The loader takes samples as stored (no gamma): the reference reads a copy without the chunks
// that would make libpng correct colours.
Bytes WithoutColourChunks(const Bytes& file) {
    // The 8-byte signature is copied unseen, so the caller must pass at least that many bytes.
    Bytes out(file.begin(), file.begin() + 8);
    size_t at = 8;
    // A chunk has 12 bytes around its data: length, type and CRC of 4 each. Requiring them all
    // keeps the reads of length and type inside the file.
    while (at + 12 <= file.size()) {
        uint32_t length = uint32_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
        // The length is widened before the addition, so that with a 64-bit size_t a length near
        // the 32-bit limit cannot wrap to a small total. A header chunk with length 13 gives 25.
        size_t total = size_t(length) + 12;
        // A chunk that claims more than what is left ends the copy; it and everything after it are
        // dropped.
        if (total > file.size() - at) break;
        const char* type = reinterpret_cast<const char*>(&file[at + 4]);
        bool colour = !std::memcmp(type, "gAMA", 4) || !std::memcmp(type, "sRGB", 4) ||
                      !std::memcmp(type, "iCCP", 4) || !std::memcmp(type, "cHRM", 4) ||
                      !std::memcmp(type, "sBIT", 4);
        // Chunks are copied whole with their CRC, so the result needs no new checksums. Palette
        // and transparency chunks stay, as they decide the pixels.
        if (!colour) out.insert(out.end(), file.begin() + at, file.begin() + at + total);
        at += total;
    }
    return out;
}

// libpng's simplified reader, premultiplied the loader's way.
std::vector<Bgra> Reference(const Bytes& file, int* width, int* height) {
    // The copy must live until png_image_finish_read, because libpng reads from this memory rather
    // than taking its own.
    Bytes plain = WithoutColourChunks(file);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, plain.data(), plain.size())) << image.message;
    // Set only after the begin call, which fills in the file's own format; PNG_IMAGE_SIZE below
    // then counts 4 bytes per pixel.
    image.format = PNG_FORMAT_RGBA;
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;  // 16-bit samples are scaled, not linearised
    Bytes rgba(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) << image.message;
    *width = int(image.width);
    *height = int(image.height);
    std::vector<Bgra> pixels;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        unsigned a = rgba[i + 3];
        // Red and blue change places, and the division truncates: 200 at alpha 128 gives 25600 /
        // 255 = 100. The test compares exactly, so rounding here instead would report mismatches.
        pixels.push_back(Bgra{uint8_t(rgba[i + 2] * a / 255), uint8_t(rgba[i + 1] * a / 255),
                              uint8_t(rgba[i] * a / 255), uint8_t(a)});
    }
    png_image_free(&image);
    return pixels;
}

std::vector<fs::path> PngFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".png") files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes each run visit the files in the same order.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(PngLoader, EverySuiteFileGivesItsPixels) {
    HS_REQUIRE_TESTDATA("pngsuite");
    fs::path suite = fs::path(hs::testing::TestDataDir()) / "pngsuite";
    std::vector<fs::path> files = PngFiles(suite);
    for (const fs::path& file : PngFiles(suite / "interlaced")) files.push_back(file);
    // An empty folder would otherwise let the loop pass without checking anything.
    ASSERT_FALSE(files.empty()) << suite;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        std::string name = path.filename().string();
        // libpng's simplified reader mis-converts some interlaced files (the suite lists them):
        // an interlaced file is checked against the reference of its plain twin.
        fs::path twin = suite / name.substr(1);
        // A file "iabc.png" is compared with "abc.png" of the suite folder if that exists;
        // otherwise it serves as its own reference.
        fs::path referencePath = (name[0] == 'i' && fs::exists(twin)) ? twin : path;
        int width = 0, height = 0;
        std::vector<Bgra> expected = Reference(ReadHostFile(referencePath.string()), &width, &height);

        WriteCeFile(L"\\suite.png", ReadHostFile(path.string()));
        HBITMAP bitmap = SHLoadImageFile(L"\\suite.png");
        ASSERT_NE(bitmap, nullptr) << GetLastError();
        DibPixels dib = ReadDib(bitmap);
        EXPECT_EQ(dib.bits, 32);
        // A negative height means the rows run from the top down, the order of the reference.
        EXPECT_EQ(dib.headerHeight, -height);
        EXPECT_EQ(dib.compression, DWORD(BI_RGB));
        ASSERT_EQ(dib.width, width);
        // Sizes must agree before the loop below uses one index for both arrays.
        ASSERT_EQ(dib.pixels.size(), expected.size());
        int mismatches = 0;
        // Three mismatches are enough to show a pattern; a wholly wrong picture would flood the
        // log.
        for (size_t i = 0; i < expected.size() && mismatches < 3; ++i) {
            if (dib.pixels[i] == expected[i]) continue;
            ++mismatches;
            // The index becomes column and row: with width 32, pixel 70 is reported as 6,2.
            ADD_FAILURE() << "pixel " << i % width << "," << i / width << ": " << ToString(dib.pixels[i])
                          << " expected " << ToString(expected[i]);
        }
        DeleteObject(bitmap);
    }
}

TEST(PngLoader, MalformedFilesAreRefused) {
    HS_REQUIRE_TESTDATA("png-malformed");
    fs::path folder = fs::path(hs::testing::TestDataDir()) / "png-malformed";
    std::vector<fs::path> files = PngFiles(folder);
    ASSERT_FALSE(files.empty()) << folder;
    for (const fs::path& path : files) {
        WriteCeFile(L"\\bad.png", ReadHostFile(path.string()));
        SetLastError(0);
        HBITMAP bitmap = SHLoadImageFile(L"\\bad.png");
        EXPECT_EQ(bitmap, nullptr) << path;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA)) << path;
        // The expectations above do not stop the test, so a bitmap that was made after all is
        // freed before the next file.
        if (bitmap) DeleteObject(bitmap);
    }
}

}  // namespace
