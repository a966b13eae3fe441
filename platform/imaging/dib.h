// DIB sections as the loaders make them.
#pragma once

#include "canvas.h"
#include "handset/base.h"
#include "handset/gdi.h"

namespace hs::imaging {

struct DibSpec {
    int width = 0;
    int height = 0;  // negative: top-down
    int bits = 32;   // 1, 16, 24 or 32
    DWORD compression = BI_RGB;
    DWORD masks[3] = {0, 0, 0};                               // BI_BITFIELDS: red, green, blue
    RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};  // 1 bit
};

// A zero-filled DIB section, or NULL with *error set.
HBITMAP CreateDib(const DibSpec& spec, void** bits, DWORD* error);

// A bottom-up 24-bit DIB section of a decoded picture: premultiplied colours, that is the
// picture over black.
HBITMAP CreateDib24(const Canvas& canvas, DWORD* error);

// Bytes per row of a DIB: rows end on a 4-byte boundary.
inline size_t DibStride(int width, int bits) {
    return (size_t(width) * size_t(bits) + 31) / 32 * 4;
}

}  // namespace hs::imaging
