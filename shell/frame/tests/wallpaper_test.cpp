// The frame takes up a wallpaper the shell library makes: the Today screen's file of its size,
// loaded again when the library's broadcast arrives.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "handset/wallpaper.h"
#include "shell_support.h"

namespace {

class FrameWallpaperTest : public frame_test::ShellTest {};

// A 24-bit BMP, the left half red and the right half blue.
void WriteSplitPicture(const wchar_t* path, int width, int height) {
    const int stride = (width * 3 + 3) & ~3;
    std::vector<uint8_t> file(54 + size_t(stride) * height, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    file[26] = 1;
    file[28] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            file[54 + size_t(y) * stride + size_t(x) * 3 + (x < width / 2 ? 2 : 0)] = 255;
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
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, target);
    frame->DrawWallpaper(dc, nullptr, 0, 0);
    const auto* pixels = static_cast<const uint32_t*>(bits);
    for (int y : {height / 4, height / 2}) {
        const uint32_t left = pixels[size_t(y) * width + width / 2 - 8],
                       right = pixels[size_t(y) * width + width / 2 + 8];
        EXPECT_GT((left >> 16) & 0xFF, 200u) << std::hex << left;
        EXPECT_LT(left & 0xFF, 60u) << std::hex << left;
        EXPECT_GT(right & 0xFF, 200u) << std::hex << right;
        EXPECT_LT((right >> 16) & 0xFF, 60u) << std::hex << right;
    }
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(target);
    EXPECT_EQ(0, CloseGuarded());
}

}  // namespace
