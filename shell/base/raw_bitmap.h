// RawBitmap: a picture of the shell's raw 16-bit format (".brn"): a 12-byte header {int32 width,
// int32 height, uint16 planes, uint16 bits per pixel}, then the rows top first, each padded to a
// multiple of 4 bytes. Loaded into a 5-6-5 DIB selected into a memory DC.
#pragma once

#include <windows.h>

class RawBitmap {
public:
    static constexpr int kHeaderBytes = 12;

    RawBitmap() = default;
    RawBitmap(const RawBitmap&) = delete;
    RawBitmap& operator=(const RawBitmap&) = delete;
    ~RawBitmap() { Release(); }

    // The memory DC holding the picture, or NULL when the file is missing or not a 16-bit, one-plane
    // picture with every row present whose sides are at most the screen's longer side. A failed load
    // keeps the picture held before; a successful one replaces it.
    HDC Load(const wchar_t* path);
    void Release();

    static int RowBytes(int width, int bitsPerPixel) { return (width * bitsPerPixel / 8 + 3) / 4 * 4; }

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    HDC GetDC() const { return dc_; }
    HBITMAP GetBitmap() const { return bitmap_; }

private:
    int width_ = 0;
    int height_ = 0;
    WORD planes_ = 0;
    WORD bitsPerPixel_ = 0;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previousBitmap_ = nullptr;
};
