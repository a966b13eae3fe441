// Tiny DIB sections selected into memory DCs, with their pixels read and written by position.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "windows.h"

namespace gdi_test {

// Gives tests a small bitmap whose pixels can be touched from two sides: GDI calls draw through
// its memory DC, while the accessors read and write the same memory directly. The constructor
// describes the format, creates the DIB section and selects it into a DC, where it stays until
// destruction. Reads and writes all go through one row lookup, so y counts from the top in both
// row orders. The free functions at the end compute expected colours and blends without calling
// GDI.
enum class Depth { Rgb565, Rgb555, Bgr888, Bgra8888, Mono };

class Dib {
public:
    Dib(int width, int height, Depth depth, bool topDown = true)
        : width_(width), height_(height), depth_(depth) {
        // A BITMAPINFO has room for only one colour entry, so this struct adds three DWORDs
        // directly behind the header, where GDI looks for the bit-field masks or the palette.
        struct {
            BITMAPINFOHEADER header;
            DWORD extra[3];
        } info{};
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = width;
        // A negative height tells GDI that the first row in memory is the top one.
        info.header.biHeight = topDown ? -height : height;
        info.header.biPlanes = 1;
        info.header.biCompression = BI_RGB;
        switch (depth) {
            case Depth::Rgb565:
                info.header.biBitCount = 16;
                info.header.biCompression = BI_BITFIELDS;
                info.extra[0] = 0xF800;
                info.extra[1] = 0x07E0;
                info.extra[2] = 0x001F;
                break;
            case Depth::Rgb555:
                info.header.biBitCount = 16;
                // No masks are needed here: 16 bits with BI_RGB already means 5-5-5.
                break;
            case Depth::Bgr888:
                info.header.biBitCount = 24;
                break;
            case Depth::Bgra8888:
                info.header.biBitCount = 32;
                break;
            case Depth::Mono:
                info.header.biBitCount = 1;
                info.extra[0] = 0x000000;  // palette: black, white
                info.extra[1] = 0xFFFFFF;
                break;
        }
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                                   nullptr, 0);
        EXPECT_NE(bitmap_, nullptr);
        bits_ = static_cast<uint8_t*>(bits);
        BITMAP bm{};
        GetObjectW(bitmap_, sizeof bm, &bm);
        // Rows are padded to whole DWORDs, so the pitch can exceed the pixel bytes: 3 pixels of 16
        // bits take 6 bytes but the pitch is 8.
        pitch_ = bm.bmWidthBytes;
        topDown_ = topDown;
        dc_ = CreateCompatibleDC(nullptr);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~Dib() {
        // The bitmap must leave the DC first, because DeleteObject refuses one that is still
        // selected.
        SelectObject(dc_, old_);
        DeleteDC(dc_);
        DeleteObject(bitmap_);
    }
    // A copy would release the same DC and bitmap a second time.
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    int width() const { return width_; }
    int height() const { return height_; }
    uint8_t* bits() const { return bits_; }
    int pitch() const { return pitch_; }

    // In a bottom-up picture of height 2, y = 0 gives memory row 1. Nothing checks y, so callers
    // stay within the height.
    uint8_t* Row(int y) const { return bits_ + size_t(topDown_ ? y : height_ - 1 - y) * size_t(pitch_); }
    // The pixel's own value: a 16-bit word, B | G << 8 | R << 16 (24 bits), the 32-bit word, or a bit.
    uint32_t At(int x, int y) const {
        const uint8_t* p = Row(y);
        switch (depth_) {
            case Depth::Rgb565:
            case Depth::Rgb555: {
                uint16_t v;
                std::memcpy(&v, p + x * 2, 2);
                return v;
            }
            case Depth::Bgr888:
                return p[x * 3] | (p[x * 3 + 1] << 8) | (uint32_t(p[x * 3 + 2]) << 16);
            case Depth::Bgra8888: {
                uint32_t v;
                std::memcpy(&v, p + x * 4, 4);
                return v;
            }
            case Depth::Mono:
                // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
                return (p[x >> 3] >> (7 - (x & 7))) & 1;
        }
        return 0;
    }
    void Set(int x, int y, uint32_t v) {
        uint8_t* p = Row(y);
        switch (depth_) {
            case Depth::Rgb565:
            case Depth::Rgb555: {
                uint16_t w = uint16_t(v);
                std::memcpy(p + x * 2, &w, 2);
                break;
            }
            case Depth::Bgr888:
                p[x * 3] = uint8_t(v);
                p[x * 3 + 1] = uint8_t(v >> 8);
                p[x * 3 + 2] = uint8_t(v >> 16);
                break;
            case Depth::Bgra8888:
                std::memcpy(p + x * 4, &v, 4);
                break;
            case Depth::Mono:
                // Any nonzero value sets the bit, and the other seven pixels in the byte are kept.
                if (v) {
                    p[x >> 3] |= uint8_t(0x80 >> (x & 7));
                } else {
                    p[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
                }
                break;
        }
    }
    void Fill(uint32_t v) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) Set(x, y, v);
    }
    // Pixels of the picture, top row first, as text for comparisons in failure messages.
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> out;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) out.push_back(At(x, y));
        return out;
    }

private:
    int width_, height_;
    Depth depth_;
    bool topDown_ = true;
    HBITMAP bitmap_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
    // This memory belongs to the bitmap and goes away with it.
    uint8_t* bits_ = nullptr;
    int pitch_ = 0;
};

// Drops the low bits without rounding: (0x12, 0xA4, 0xE8) gives 0x1000 | 0x0520 | 0x1D = 0x153D.
// Blue is not masked, so channels must be 0 to 255.
inline uint16_t Rgb565(int r, int g, int b) {
    return uint16_t(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

// The blend rule written out on its own, channel by channel (not the library's code).
inline uint32_t Mul(uint32_t a, uint32_t b) {
    // Divides by 255 with rounding, without a division, for factors up to 255: 255 * 128 gives t =
    // 32768, then 32896 >> 8 = 128.
    uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}
inline int Widen5(int v) {
    // Repeating the top bits at the bottom makes full scale reach 255: 31 gives 248 | 7.
    return (v << 3) | (v >> 2);
}
inline int Widen6(int v) {
    return (v << 2) | (v >> 4);
}

}  // namespace gdi_test
