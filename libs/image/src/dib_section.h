// DIB sections and the device contexts that the library draws them through. Sizes are checked
// before anything is made, so a bitmap either comes back whole or not at all.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace qorimage {

enum class RowOrder { TopDown, BottomUp };

// How a bitmap's pixels are stored: bits per pixel and, for 16 bits, the channel masks.
struct PixelLayout {
    WORD bitsPerPixel = 32;
    DWORD masks[3] = {0, 0, 0};  // red, green, blue; all 0 for BI_RGB
};

// The layout of an existing bitmap (DIB section or device bitmap) and its size; false when the
// handle is no bitmap. Layouts the library cannot make again (palettes of 4 or 8 bits) become
// 24 bits, which keeps every colour.
bool LayoutOf(HBITMAP bitmap, PixelLayout* layout, int* width, int* height);

// Bytes of one row of a DIB of this width and depth (rows are DWORD-aligned); 0 when too large.
size_t DibStride(int width, WORD bitsPerPixel);

// A DIB section; NULL when a side is not positive, the pixels would pass the library's
// limit, or the platform refuses. `bits` receives the first byte of the memory (the top row for
// TopDown, the bottom row for BottomUp).
HBITMAP CreateDib(HDC dc, int width, int height, const PixelLayout& layout, RowOrder order, uint8_t** bits);

// Pixels the library decodes or makes in one bitmap at most: 64 MB of 32-bit pixels.
constexpr int64_t kMaxPixels = int64_t(1) << 24;

// The screen's device context for the life of the object.
class ScreenDc {
public:
    ScreenDc() : dc_(GetDC(NULL)) {}
    ~ScreenDc() {
        if (dc_) ReleaseDC(NULL, dc_);
    }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

// A memory device context with one bitmap selected into it; ok() is false when either failed.
class MemoryDc {
public:
    MemoryDc(HDC compatible, HBITMAP bitmap);
    ~MemoryDc();
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    bool ok() const { return previous_ != NULL; }
    HDC get() const { return dc_; }

private:
    HDC dc_;
    HGDIOBJ previous_ = NULL;
};

// Owns a bitmap until released.
class BitmapOwner {
public:
    explicit BitmapOwner(HBITMAP bitmap = NULL) : bitmap_(bitmap) {}
    ~BitmapOwner() {
        if (bitmap_) DeleteObject(bitmap_);
    }
    BitmapOwner(const BitmapOwner&) = delete;
    BitmapOwner& operator=(const BitmapOwner&) = delete;
    HBITMAP get() const { return bitmap_; }
    HBITMAP release() {
        HBITMAP bitmap = bitmap_;
        bitmap_ = NULL;
        return bitmap;
    }

private:
    HBITMAP bitmap_;
};

}  // namespace qorimage
