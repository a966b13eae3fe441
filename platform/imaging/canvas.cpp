/*
 * Gives decoded pictures their pixel storage: a size check, then a byte vector or a DIB section,
 * both zeroed and laid out as top-down rows of width × 4 bytes. Each Allocate checks the size
 * first and calls Place last, so Row is usable only after an Allocate that returned true.
 */
#include "canvas.h"

#include <new>

#include "dib.h"
#include "handset/errors.h"
#include "handset/gdi.h"

namespace hs::imaging {

bool AcceptableSize(int64_t width, int64_t height) {
    // The sides are bounded before they are multiplied, so the product stays far below 64 bits.
    // The area limit also acts alone: 32767 × 1024 = 33,553,408 passes, 32767 × 1025 does not.
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           uint64_t(width) * uint64_t(height) <= kMaxPixels;
}

void Canvas::Place(uint8_t* top, ptrdiff_t pitch, int width, int height) {
    top_ = top;
    pitch_ = pitch;
    width_ = width;
    height_ = height;
}

bool MemoryCanvas::Allocate(int width, int height, DWORD* error) {
    if (!AcceptableSize(width, height)) {
        *error = ERROR_INVALID_DATA;
        return false;
    }
    try {
        pixels_.assign(size_t(width) * size_t(height) * 4, 0);
    } catch (const std::bad_alloc&) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    Place(pixels_.data(), ptrdiff_t(width) * 4, width, height);
    return true;
}

DibCanvas::~DibCanvas() {
    if (bitmap_) DeleteObject(bitmap_);
}

bool DibCanvas::Allocate(int width, int height, DWORD* error) {
    if (!AcceptableSize(width, height)) {
        *error = ERROR_INVALID_DATA;
        return false;
    }
    DibSpec spec;
    spec.width = width;
    // A negative height makes the section top-down, so bits is the top row and the pitch is
    // positive.
    spec.height = -height;
    spec.bits = 32;
    void* bits = nullptr;
    bitmap_ = CreateDib(spec, &bits, error);
    if (!bitmap_) return false;
    Place(static_cast<uint8_t*>(bits), ptrdiff_t(width) * 4, width, height);
    return true;
}

HBITMAP DibCanvas::Release() {
    // Ownership passes to the caller; with the member cleared, the destructor leaves the bitmap
    // alone.
    HBITMAP bitmap = bitmap_;
    bitmap_ = nullptr;
    return bitmap;
}

void PremultiplyRow(uint8_t* row, int width) {
    for (int x = 0; x < width; ++x, row += 4) {
        unsigned a = row[3];
        // Full alpha would change nothing. With a = 128, a byte of 200 becomes 25600 / 255 = 100.
        if (a == 255) continue;
        row[0] = uint8_t(row[0] * a / 255);
        row[1] = uint8_t(row[1] * a / 255);
        row[2] = uint8_t(row[2] * a / 255);
    }
}

}  // namespace hs::imaging
