// The loaders as the system reaches them: by name from "imaging.dll", and what they answer for
// files that are no pictures.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "handset/errors.h"
#include "handset/files.h"
#include "handset/imaging.h"
#include "handset/modules.h"
#include "handset/testing/handset_test.h"
#include "imaging_fixture.h"

using namespace imaging_test;

namespace {

// Comparing addresses proves that the lookup by name returns the very function this test links
// against, not just some non-null pointer. Both sides are cast to void* because FARPROC and the
// loader have different function types.
TEST(ImageLoader, FoundByNameInImagingDll) {
    HMODULE imaging = LoadLibraryW(L"imaging.dll");
    ASSERT_NE(imaging, nullptr);
    FARPROC proc = GetProcAddress(imaging, L"SHLoadImageFile");
    EXPECT_EQ(reinterpret_cast<void*>(proc), reinterpret_cast<void*>(&SHLoadImageFile));
    FreeLibrary(imaging);
}

Bytes SuiteFile(const char* name) {
    return ReadHostFile((std::filesystem::path(hs::testing::TestDataDir()) / "pngsuite" / name).string());
}

TEST(ImageLoader, NonPicturesAreRefusedWithTheirReason) {
    HS_REQUIRE_TESTDATA("pngsuite");
    ASSERT_TRUE(CreateDirectoryW(L"\\folder", nullptr));
    WriteCeFile(L"\\empty.png", {});
    WriteCeFile(L"\\text.png", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    Bytes png = SuiteFile("basn6a08.png");
    // The first half still carries the PNG signature, so this file gets past a check of the
    // leading bytes that text.png already fails.
    WriteCeFile(L"\\cut.png", Bytes(png.begin(), png.begin() + long(png.size() / 2)));
    // Sides the loader refuses (one too long, or too many pixels in all), with a valid CRC.
    auto resized = [&png](uint32_t width, uint32_t height) {
        Bytes file = png;
        for (int i = 0; i < 4; ++i) {
            // Both sides are big-endian in the header: 8 signature bytes, 4 of length and 4 of
            // type put the width at 16 and the height at 20. A width of 40000 (0x9C40) is written
            // as 00 00 9C 40.
            file[size_t(16 + i)] = uint8_t(width >> (24 - 8 * i));
            file[size_t(20 + i)] = uint8_t(height >> (24 - 8 * i));
        }
        // The CRC covers the chunk type and its 13 data bytes, 17 from offset 12, and is stored
        // right behind them at 29. With a stale CRC the file could be refused for its checksum,
        // and the size limits would go untested.
        uLong crc = crc32(0, &file[12], 17);
        for (int i = 0; i < 4; ++i) file[size_t(29 + i)] = uint8_t(crc >> (24 - 8 * i));
        return file;
    };
    WriteCeFile(L"\\wide.png", resized(40000, 8));
    WriteCeFile(L"\\huge.png", resized(30000, 30000));
    struct Case {
        const wchar_t* path;
        DWORD error;
    };
    const Case cases[] = {
        {nullptr, ERROR_INVALID_PARAMETER},       {L"", ERROR_INVALID_PARAMETER},
        {L"\\missing.png", ERROR_FILE_NOT_FOUND}, {L"\\empty.png", ERROR_INVALID_DATA},
        {L"\\text.png", ERROR_INVALID_DATA},      {L"\\cut.png", ERROR_INVALID_DATA},
        {L"\\wide.png", ERROR_INVALID_DATA},      {L"\\huge.png", ERROR_INVALID_DATA},
    };
    for (const Case& c : cases) {
        // The two loaders share one signature, so the list deduces a single function pointer type.
        for (auto load : {&SHLoadImageFile, &SHLoadDIBitmap}) {
            // Without the reset, the code left by the previous case could satisfy the check below.
            SetLastError(0);
            EXPECT_EQ(load(c.path), nullptr) << (c.path ? c.path : L"(null)");
            EXPECT_EQ(GetLastError(), c.error) << (c.path ? c.path : L"(null)");
        }
    }
    SetLastError(0);
    EXPECT_EQ(SHLoadImageFile(L"\\folder"), nullptr);
    // For a folder only some error is demanded; which one is left open.
    EXPECT_NE(GetLastError(), DWORD(ERROR_SUCCESS));
}

TEST(ImageLoader, FormatComesFromTheContentsNotTheName) {
    HS_REQUIRE_TESTDATA("pngsuite");
    WriteCeFile(L"\\really-a-png.jpg", SuiteFile("basn2c08.png"));
    HBITMAP bitmap = SHLoadImageFile(L"\\REALLY-A-PNG.JPG");  // CE names match without case
    ASSERT_NE(bitmap, nullptr) << GetLastError();
    DibPixels dib = ReadDib(bitmap);
    EXPECT_EQ(dib.width, 32);
    // The source picture is plain RGB, so its pixels must come out opaque.
    EXPECT_EQ(dib.pixels[0].a, 255);
    DeleteObject(bitmap);
}

}  // namespace
