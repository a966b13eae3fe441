// The shell library's wallpaper: both orientations covered and centred, the older files gone, the
// Today setting and the broadcast; bad pictures change nothing; JPEGs decode at the scale needed.
#include <cstring>
#include <string>
#include <vector>

#include "../../imaging/decoders.h"
#include "handset/testing/bmp_file.h"
#include "handset/wallpaper.h"
#include "user_test_support.h"

namespace {

using namespace user_test;

// Runs SHSetWallpaper from source file to result: the helpers plant pictures, older wallpapers and
// Today registry values, and the tests then read back the files, the registry and the broadcast. A
// good picture must replace all of these, a refused one must leave the planted values as they
// were. The last test skips the shell call and checks the JPEG decoder's choice of scale directly.
void WriteBytes(const wchar_t* path, const std::vector<uint8_t>& bytes) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr));
    CloseHandle(file);
}

// Uses the loader SHSetWallpaper itself reads with. The result and error are dropped, so a caller
// must check for empty bytes.
std::vector<uint8_t> ReadBytes(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    DWORD error = 0;
    hs::imaging::ReadPictureFile(path.c_str(), &bytes, &error);
    return bytes;
}

// Must match the name ApplyWallpaper renames its files to: 240 and 320 give
// \Windows\tdywater_240_320.jpg.
std::wstring WallpaperName(int w, int h) {
    return L"\\Windows\\tdywater_" + std::to_wstring(w) + L"_" + std::to_wstring(h) + L".jpg";
}

// Gives an empty string when the key or the value is missing, since the buffer starts zeroed.
std::wstring TodayString(const wchar_t* name) {
    HKEY key = nullptr;
    wchar_t value[MAX_PATH] = {};
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Today", 0, 0, &key) != ERROR_SUCCESS)
        return L"";
    // One character is held back, so a value stored without its terminator still ends in a zero.
    DWORD size = sizeof value - sizeof(wchar_t), type = 0;
    RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return value;
}

void SetToday(const wchar_t* wall, DWORD useStart) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Today", 0, nullptr, 0, 0, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminator: "\Windows\old.jpg" counts as 17
    // characters, not 16.
    RegSetValueExW(key, L"Wall", 0, REG_SZ, reinterpret_cast<const BYTE*>(wall),
                   DWORD((wcslen(wall) + 1) * sizeof(wchar_t)));
    RegSetValueExW(key, L"UseStartImage", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&useStart),
                   sizeof useStart);
    RegCloseKey(key);
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(Wallpaper, EachOrientationIsCoveredCentredAndTheTodayScreenIsTold) {
    const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
    WriteBytes(L"\\Windows\\split.bmp", hs::testing::SplitBmp(200, 100));
    // Three bytes are enough for these two: they are only there to be deleted, and they match the
    // "tdywater*" pattern with and without a size and with another extension.
    WriteBytes(L"\\Windows\\tdywater.jpg", {1, 2, 3});
    WriteBytes(L"\\Windows\\tdywater_240_320.png", {1, 2, 3});
    // Both values start out different from what a successful call writes, so a call that skipped
    // either would show.
    SetToday(L"\\Windows\\old.jpg", 1);
    // The listener is a top-level window, though never shown, and has to exist before the call for
    // the broadcast to reach it.
    HWND listener = MakeWindow(WS_POPUP, 0, 0, 10, 10);

    ASSERT_TRUE(SHSetWallpaper(nullptr, L"\\Windows\\split.bmp", SHWP_COVER, 0));

    EXPECT_FALSE(Exists(L"\\Windows\\tdywater.jpg"));
    EXPECT_FALSE(Exists(L"\\Windows\\tdywater_240_320.png"));
    // The split picture is wider than either orientation: the middle of it shows, its halves
    // meeting in the middle of the screen.
    for (auto [w, h] : {std::pair{W, H}, std::pair{H, W}}) {
        // On a 240 x 320 screen the 200 x 100 picture is scaled by 3.2 to 640 x 320. The 400 extra
        // columns are split 200 to a side, so the seam at column 320 lands at 120, half the width.
        const std::vector<uint8_t> file = ReadBytes(WallpaperName(w, h));
        ASSERT_FALSE(file.empty()) << w << "x" << h;
        hs::imaging::MemoryCanvas canvas;
        DWORD error = 0;
        ASSERT_TRUE(hs::imaging::DecodePicture(file, canvas, &error));
        ASSERT_EQ(canvas.width(), w);
        ASSERT_EQ(canvas.height(), h);
        // Top, middle and bottom rows: one the picture failed to cover would be black and fail the
        // bright checks.
        for (int y : {0, h / 2, h - 1}) {
            // Pixels are four bytes, blue first and red third, so the left half must be red and
            // the right half blue. Sampling 8 pixels from the seam avoids its blur, and the limits
            // 200 and 60 leave room for JPEG loss.
            const uint8_t* left = canvas.Row(y) + size_t(w / 2 - 8) * 4;
            const uint8_t* right = canvas.Row(y) + size_t(w / 2 + 8) * 4;
            EXPECT_GT(left[2], 200) << w << "x" << h << " y " << y;
            EXPECT_LT(left[0], 60);
            EXPECT_GT(right[0], 200);
            EXPECT_LT(right[2], 60);
        }
    }
    EXPECT_FALSE(Exists(L"\\Windows\\~wall_" + std::to_wstring(W) + L"_" + std::to_wstring(H) + L".tmp"));
    EXPECT_EQ(TodayString(L"Wall"), L"\\Windows\\split.bmp");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Today", 0, 0, &key), ERROR_SUCCESS);
    // 7 is neither the 1 planted before nor the 0 expected, so a failed read cannot pass.
    DWORD useStart = 7, size = sizeof useStart;
    RegQueryValueExW(key, L"UseStartImage", nullptr, nullptr, reinterpret_cast<BYTE*>(&useStart), &size);
    RegCloseKey(key);
    EXPECT_EQ(useStart, 0u);
    // Other setting changes arrive as the same message, so wParam has to be checked as well.
    ASSERT_TRUE(PumpUntil([&] {
        for (const Seen& seen : Received(listener, WM_SETTINGCHANGE))
            if (seen.wParam == SPI_SETDESKWALLPAPER) return true;
        return false;
    }));
    DestroyWindow(listener);
}

TEST(Wallpaper, WhatIsNoPictureOrNotAskedForChangesNothing) {
    const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
    // Three bytes that are no picture serve as a marker: finding them unchanged shows that the
    // file was neither deleted nor replaced.
    WriteBytes(WallpaperName(W, H).c_str(), {9, 9, 9});
    SetToday(L"\\Windows\\old.jpg", 1);
    WriteBytes(L"\\Windows\\text.jpg", std::vector<uint8_t>{'n', 'o', ' ', 'p', 'i', 'c'});
    WriteBytes(L"\\Windows\\empty.png", {});
    // 20000 x 20000 is 400 million pixels, 1.6 billion bytes at four a pixel; the size alone has
    // to get it refused as invalid data.
    WriteBytes(L"\\Windows\\huge.bmp", hs::testing::SplitBmp(20000, 20000, false));
    WriteBytes(L"\\Windows\\split.bmp", hs::testing::SplitBmp(200, 100));
    struct Case {
        const wchar_t* path;
        DWORD mode;
        DWORD reserved;
        DWORD error;
    };
    const Case cases[] = {
        {L"\\Windows\\missing.jpg", SHWP_COVER, 0, ERROR_FILE_NOT_FOUND},
        {L"\\Windows\\text.jpg", SHWP_COVER, 0, ERROR_INVALID_DATA},
        {L"\\Windows\\empty.png", SHWP_COVER, 0, ERROR_INVALID_DATA},
        {L"\\Windows\\huge.bmp", SHWP_COVER, 0, ERROR_INVALID_DATA},
        {L"\"\\Windows\\split.bmp\"", SHWP_COVER, 0, ERROR_INVALID_NAME},
        {L"\\Windows\\split.bmp", 1, 0, ERROR_NOT_SUPPORTED},
        {L"\\Windows\\split.bmp", SHWP_COVER, 1, ERROR_INVALID_PARAMETER},
        {L"", SHWP_COVER, 0, ERROR_INVALID_PARAMETER},
    };
    // split.bmp is a good picture, so its cases fail on the mode, the reserved value or the quotes
    // alone. Quotes are not stripped from the path.
    for (const Case& c : cases) {
        EXPECT_FALSE(SHSetWallpaper(nullptr, c.path, c.mode, c.reserved)) << c.path;
        // SHSetWallpaper sets the error after writing its debug message, so the code read here is
        // the one it decided on.
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    EXPECT_EQ(ReadBytes(WallpaperName(W, H)), (std::vector<uint8_t>{9, 9, 9}));
    EXPECT_FALSE(Exists(WallpaperName(H, W)));
    EXPECT_EQ(TodayString(L"Wall"), L"\\Windows\\old.jpg");
}

TEST(Wallpaper, AJpegIsDecodedAtTheSmallestScaleThatStillCovers) {
    const std::vector<uint8_t> beach = ReadBytes(L"\\Windows\\beach.jpg");
    ASSERT_FALSE(beach.empty());
    struct Case {
        int cover;
        int width, height;
    };
    // 1024 x 768: a half reaches 384, so 640 takes the whole; an eighth covers 96, a quarter 97.
    const Case cases[] = {{0, 1024, 768}, {640, 1024, 768}, {384, 512, 384}, {96, 128, 96}, {97, 256, 192}};
    for (const Case& c : cases) {
        hs::imaging::MemoryCanvas canvas;
        DWORD error = 0;
        // Both sides get the same length, as MakeWallpapers does with the screen's longer side so
        // that one decode serves both orientations. For 320 the half, 512 x 384, would do, while
        // the quarter, 256 x 192, would not. A cover of 0 takes the picture whole.
        ASSERT_TRUE(hs::imaging::DecodeJpegCovering(beach, c.cover, c.cover, canvas, &error)) << c.cover;
        EXPECT_EQ(canvas.width(), c.width) << c.cover;
        EXPECT_EQ(canvas.height(), c.height) << c.cover;
    }
}

}  // namespace
