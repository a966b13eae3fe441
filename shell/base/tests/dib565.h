// A top-down 5-6-5 DIB section selected into a memory DC, for tests that look at drawn pixels.
#pragma once

#include <windows.h>

#include <cstdint>

// Gives tests a bitmap that GDI can draw into and that they can read directly as 16-bit words. The
// constructor creates the DC and the section, selects one into the other and clears the pixels;
// the destructor undoes this. Drawing goes in through dc(), and At, CountInk and SamePixels read
// the result from the same memory through bits_. The object owns its handles and cannot be copied.
class Dib565 {
public:
    Dib565(int width, int height) : width_(width), height_(height) {
        // BITMAPINFO has room for one colour entry only, while BI_BITFIELDS needs three masks
        // right after the header.
        struct {
            BITMAPINFOHEADER header;
            DWORD masks[3];
        } info = {};
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = width;
        // A negative height makes row 0 the top row, which At relies on.
        info.header.biHeight = -height;
        info.header.biPlanes = 1;
        info.header.biBitCount = 16;
        info.header.biCompression = BI_BITFIELDS;
        info.masks[0] = 0xF800;
        info.masks[1] = 0x07E0;
        info.masks[2] = 0x001F;
        dc_ = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap_ =
            CreateDIBSection(dc_, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<uint16_t*>(bits);
        previous_ = SelectObject(dc_, bitmap_);
        Fill(0);
    }
    ~Dib565() {
        // The old bitmap goes back first, because a bitmap still selected into a DC cannot be
        // deleted.
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Dib565(const Dib565&) = delete;
    Dib565& operator=(const Dib565&) = delete;

    bool ok() const { return dc_ != nullptr && bits_ != nullptr; }
    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return (width_ + 1) & ~1; }  // rows are whole DWORDs
    uint16_t* bits() const { return bits_; }
    uint16_t At(int x, int y) const { return bits_[y * stride() + x]; }

    void Fill(uint16_t pixel) {
        for (int i = 0; i < stride() * height_; ++i) bits_[i] = pixel;
    }
    // Pixels that differ from `background` inside [left, right) x [top, bottom).
    int CountInk(uint16_t background, int left, int top, int right, int bottom) const {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) count += At(x, y) != background;
        return count;
    }
    int CountInk(uint16_t background) const { return CountInk(background, 0, 0, width_, height_); }
    // Expects both sections to have the same size, and compares the padding pixels of odd widths
    // too.
    bool SamePixels(const Dib565& other) const {
        for (int i = 0; i < stride() * height_; ++i)
            if (bits_[i] != other.bits_[i]) return false;
        return true;
    }

private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    uint16_t* bits_ = nullptr;
};
