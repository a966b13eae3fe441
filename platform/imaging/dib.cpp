/*
 * Builds DIB sections from a DibSpec and copies a finished canvas into a 24-bit one. CreateDib
 * fills the header with its masks or palette and returns the bitmap together with a pointer to its
 * pixels. CreateDib24 calls it and then writes the canvas rows in reverse, since a positive height
 * stores the bottom row first. The caller owns the bitmap.
 */
#include "dib.h"

#include <cstring>

#include "handset/errors.h"

namespace hs::imaging {

HBITMAP CreateDib(const DibSpec& spec, void** bits, DWORD* error) {
    // The header followed by room for two colours or three masks.
    struct {
        BITMAPINFOHEADER header;
        DWORD extra[3];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = spec.width;
    info.header.biHeight = spec.height;
    info.header.biPlanes = 1;
    info.header.biBitCount = WORD(spec.bits);
    info.header.biCompression = spec.compression;
    // The sign only gives the row order; the byte size needs the plain count of rows.
    int rows = spec.height < 0 ? -spec.height : spec.height;
    info.header.biSizeImage = DWORD(DibStride(spec.width, spec.bits) * size_t(rows));
    if (spec.compression == BI_BITFIELDS) {
        std::memcpy(info.extra, spec.masks, sizeof spec.masks);
    } else if (spec.bits == 1) {
        info.header.biClrUsed = 2;
        std::memcpy(info.extra, spec.palette, sizeof spec.palette);
    }
    HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                      bits, nullptr, 0);
    if (!bitmap) {
        // A failure that recorded no code is reported as lack of memory, so the caller never sees
        // a failure with error zero.
        DWORD last = GetLastError();
        *error = last ? last : ERROR_NOT_ENOUGH_MEMORY;
    }
    return bitmap;
}

HBITMAP CreateDib24(const Canvas& canvas, DWORD* error) {
    DibSpec spec;
    spec.width = canvas.width();
    spec.height = canvas.height();
    spec.bits = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDib(spec, &bits, error);
    if (!bitmap) return nullptr;
    // Rows are padded: at width 5, 15 bytes of colour take a stride of 16.
    size_t stride = DibStride(spec.width, 24);
    for (int y = 0; y < spec.height; ++y) {
        const uint8_t* in = canvas.Row(y);
        // With height 3, canvas row 0 goes to stored row 2.
        uint8_t* out = static_cast<uint8_t*>(bits) + size_t(spec.height - 1 - y) * stride;
        for (int x = 0; x < spec.width; ++x, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
    return bitmap;
}

}  // namespace hs::imaging
