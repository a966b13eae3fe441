// Pixel values and row conversions. The canonical pixel is 0xAARRGGBB, which is how a Bgra8888
// pixel reads as a little-endian word. 5-6-5 and 5-5-5 widen to 8 bits by bit replication and
// narrow by truncation, as pixman does, so that widening and narrowing again is lossless.
#pragma once

#include <cstdint>
#include <cstring>

#include "handset/gdi.h"
#include "handset/host/gdi.h"

namespace hs::gdi {

constexpr int kChunk = 256;  // pixels per step of the chunked row loops (their stack buffers)

inline int BytesPerPixel(PixelFormat format) {
    switch (format) {
        case PixelFormat::Mono1:
            return 0;
        case PixelFormat::Rgb555:
        case PixelFormat::Rgb565:
            return 2;
        case PixelFormat::Bgr888:
            return 3;
        case PixelFormat::Bgra8888:
            return 4;
    }
    return 0;
}

// Every bit a pixel value of the format can hold (what raster operations keep).
inline uint32_t PixelMask(PixelFormat format) {
    switch (format) {
        case PixelFormat::Mono1:
            return 1;
        case PixelFormat::Rgb555:
            return 0x7FFF;
        case PixelFormat::Rgb565:
            return 0xFFFF;
        case PixelFormat::Bgr888:
            return 0xFFFFFF;
        case PixelFormat::Bgra8888:
            return 0xFFFFFFFF;
    }
    return 0;
}

inline uint32_t Expand565(uint32_t p) {
    uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}
inline uint32_t Expand555(uint32_t p) {
    uint32_t r = (p >> 10) & 0x1F, g = (p >> 5) & 0x1F, b = p & 0x1F;
    return (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
}
inline uint32_t Pack565(uint32_t argb) {
    return ((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) | ((argb >> 3) & 0x001F);
}
inline uint32_t Pack555(uint32_t argb) {
    return ((argb >> 9) & 0x7C00) | ((argb >> 6) & 0x03E0) | ((argb >> 3) & 0x001F);
}
// A COLORREF (0x00BBGGRR) as a canonical pixel with alpha 0.
inline uint32_t ArgbFromColor(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ColorFromArgb(uint32_t p) {
    return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

inline uint32_t ArgbFromNative(PixelFormat format, uint32_t v) {
    switch (format) {
        case PixelFormat::Mono1:
            return v ? 0xFFFFFF : 0;
        case PixelFormat::Rgb555:
            return Expand555(v);
        case PixelFormat::Rgb565:
            return Expand565(v);
        case PixelFormat::Bgr888:
            return v & 0xFFFFFF;
        case PixelFormat::Bgra8888:
            return v;
    }
    return 0;
}
// Mono1 takes the nearer of black (0) and white (1); blits from colour apply their own rule.
inline uint32_t NativeFromArgb(PixelFormat format, uint32_t argb) {
    switch (format) {
        case PixelFormat::Mono1:
            return ((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF) > 382 ? 1 : 0;
        case PixelFormat::Rgb555:
            return Pack555(argb);
        case PixelFormat::Rgb565:
            return Pack565(argb);
        case PixelFormat::Bgr888:
            return argb & 0xFFFFFF;
        case PixelFormat::Bgra8888:
            return argb;
    }
    return 0;
}

// Native values of n pixels of a row from pixel x on.
void LoadNative(PixelFormat format, const uint8_t* row, int x, int n, uint32_t* out);
void StoreNative(PixelFormat format, uint8_t* row, int x, int n, const uint32_t* in);
// Canonical pixels; a Mono1 row reads through the two given canonical colours.
void LoadArgb(PixelFormat format, const uint8_t* row, int x, int n, uint32_t* out, const uint32_t mono[2]);
// Stores canonical pixels, narrowing them to the format (Mono1 by NativeFromArgb).
void StoreArgb(PixelFormat format, uint8_t* row, int x, int n, const uint32_t* in);

inline uint32_t ReadPixel(PixelFormat format, const uint8_t* row, int x) {
    uint32_t v;
    LoadNative(format, row, x, 1, &v);
    return v;
}
inline void WritePixel(PixelFormat format, uint8_t* row, int x, uint32_t v) {
    StoreNative(format, row, x, 1, &v);
}

// Gathers the pixels at xs[0..n) of a row into a packed row of the same format at x 0.
void GatherRow(PixelFormat format, const uint8_t* row, const int* xs, int n, uint8_t* out);

}  // namespace hs::gdi
