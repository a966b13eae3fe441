// The picture the cross-process screen tests draw and look for: bands of solid colours, a
// stretched 2 x 2 picture and a blended square, so that fills, blits and blends all show.
#pragma once

#include "handset/host/screen.h"
#include "windows.h"

namespace screen_test {

inline void Draw(HDC screen) {
    const COLORREF bands[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
    for (int i = 0; i < 4; ++i) {
        RECT r{0, i * 10, 480, i * 10 + 10};
        HBRUSH brush = CreateSolidBrush(bands[i]);
        FillRect(screen, &r, brush);
        DeleteObject(brush);
    }
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{{sizeof(BITMAPINFOHEADER), 2, -2, 1, 16, BI_BITFIELDS, 8, 0, 0, 3, 0}, {0xF800, 0x07E0, 0x001F}};
    void* bits = nullptr;
    HBITMAP picture =
        CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* p = static_cast<uint16_t*>(bits);
    p[0] = 0x1111, p[1] = 0x2222, p[2] = 0x3333, p[3] = 0x4444;
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, picture);
    StretchBlt(screen, 100, 100, 20, 20, mem, 0, 0, 2, 2, SRCCOPY);
    BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
    AlphaBlend(screen, 0, 0, 10, 10, mem, 0, 0, 2, 2, half);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(picture);
}

// Pixels that differ from what Draw leaves.
inline int Mismatches(const hs::screen::FrameBuffer& fb) {
    auto at = [&fb](int x, int y) { return fb.pixels[y * fb.stride + x]; };
    int bad = 0;
    const uint16_t bands[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    for (int i = 1; i < 4; ++i)
        for (int x = 0; x < 480; x += 7) bad += at(x, i * 10 + 5) != bands[i];
    for (int x = 10; x < 480; x += 7) bad += at(x, 5) != 0xF800;
    const uint16_t corners[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    for (int q = 0; q < 4; ++q) {
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                bad += at(100 + (q % 2) * 10 + x, 100 + (q / 2) * 10 + y) != corners[q];
    }
    // Half of 0x1111 over red, channel by channel: MUL(s, 128) + MUL(d, 127) on widened values.
    auto mul = [](int a, int b) {
        int t = a * b + 128;
        return (t + (t >> 8)) >> 8;
    };
    int r = mul((0x1111 >> 11) << 3 | (0x1111 >> 11) >> 2, 128) + mul(255, 127);
    int g = mul(((0x1111 >> 5) & 63) << 2 | ((0x1111 >> 5) & 63) >> 4, 128);
    int b = mul((0x1111 & 31) << 3 | (0x1111 & 31) >> 2, 128);
    bad += at(2, 2) != uint16_t(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
    return bad;
}

}  // namespace screen_test
