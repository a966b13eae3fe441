// The frame takes up a wallpaper the shell library makes: the Today screen's file of its size,
// loaded again when the library's broadcast arrives.
#include <gtest/gtest.h>

#include <vector>

#include "handset/testing/bmp_file.h"
#include "handset/wallpaper.h"
#include "shell_support.h"

namespace {

class FrameWallpaperTest : public frame_test::ShellTest {};

// The file is created or overwritten. A failed ASSERT_NE returns from this helper only, which is
// why it returns void, and the calling test carries on.
void WriteSplitPicture(const wchar_t* path, int width, int height) {
    const std::vector<uint8_t> file = hs::testing::SplitBmp(width, height);
    HANDLE out = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(out, file.data(), DWORD(file.size()), &written, nullptr);
    CloseHandle(out);
}

TEST_F(FrameWallpaperTest, TheLibrarysWallpaperReplacesTheDefaultOnItsBroadcast) {
    EnableTabs({L"Home"});
    StartShell();
    WaitForLoader();
    FrameControl* frame = FrameControl::Current();
    ASSERT_NE(frame, nullptr);
    // Checked before the change, so that the false result further down can only come from the new
    // wallpaper.
    EXPECT_TRUE(frame->IsDefaultWallpaper());

    WriteSplitPicture(L"\\Windows\\split.bmp", 200, 100);
    ASSERT_TRUE(SHSetWallpaper(nullptr, L"\\Windows\\split.bmp", SHWP_COVER, 0));
    // The broadcast reached the shell's window before this message does.
    SendMessageW(window_, WM_NULL, 0, 0);
    EXPECT_FALSE(frame->IsDefaultWallpaper());

    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run top-down, so row y starts at y * width in the pixel
    // array. At 32 bits a row needs no padding.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, target);
    // With no destination given, the wallpaper is drawn over the whole bitmap selected into dc.
    frame->DrawWallpaper(dc, nullptr, 0, 0);
    const auto* pixels = static_cast<const uint32_t*>(bits);
    // Each pixel reads as 0xRRGGBB with blue in the low byte, so the left half must be red and the
    // right half blue. Sampling 8 pixels to either side of the centre keeps clear of colours
    // blended at the seam: on a 480 wide screen these are columns 232 and 248.
    for (int y : {height / 4, height / 2}) {
        const uint32_t left = pixels[size_t(y) * width + width / 2 - 8],
                       right = pixels[size_t(y) * width + width / 2 + 8];
        EXPECT_GT((left >> 16) & 0xFF, 200u) << std::hex << left;
        EXPECT_LT(left & 0xFF, 60u) << std::hex << left;
        EXPECT_GT(right & 0xFF, 200u) << std::hex << right;
        EXPECT_LT((right >> 16) & 0xFF, 60u) << std::hex << right;
    }
    // The bitmap has to leave the device context before it can be deleted.
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(target);
    EXPECT_EQ(0, CloseGuarded());
}

}  // namespace
