#include "base/drawing.h"

#include <cstdint>
#include <cstring>

namespace {

// Largest pixel block a section may have; keeps every row and size product inside 32 bits.
constexpr int64_t kMaxSectionBytes = 0x7FFFFFFF;

// Row size in bytes (rows padded to 32 bits) times the height, or -1 when it does not fit.
int64_t SectionBytes(int width, int height, int bitsPerPixel) {
    if (width <= 0 || height <= 0) return -1;
    int64_t rowBytes = ((static_cast<int64_t>(width) * bitsPerPixel + 31) & ~int64_t{31}) / 8;
    if (rowBytes > kMaxSectionBytes / height) return -1;
    return rowBytes * height;
}

}  // namespace

void FillSolidRect(HDC dc, int x, int y, int width, int height, COLORREF colour) {
    RECT rect = {x, y, x + width, y + height};
    COLORREF previous = SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    SetBkColor(dc, previous);
}

BOOL BlitBitmap(HDC dc, int x, int y, int width, int height, HBITMAP bitmap, int sourceX, int sourceY) {
    if (dc == nullptr || bitmap == nullptr) return FALSE;
    HDC memory = CreateCompatibleDC(dc);
    if (memory == nullptr) return FALSE;
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BOOL result = FALSE;
    if (previous != nullptr && previous != HGDI_ERROR) {
        result = BitBlt(dc, x, y, width, height, memory, sourceX, sourceY, SRCCOPY);
        SelectObject(memory, previous);
    }
    DeleteDC(memory);
    return result;
}

Rgb565BitmapInfo* InitRgb565BitmapInfo(Rgb565BitmapInfo* info, int width, int height) {
    if (info == nullptr) return nullptr;
    std::memset(info, 0, sizeof(*info));
    BITMAPINFOHEADER& header = info->header;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 16;
    header.biCompression = BI_BITFIELDS;
    // A top-down header carries a negative height; the image size is still the block's size.
    DWORD rows = height < 0 ? 0u - static_cast<DWORD>(height) : static_cast<DWORD>(height);
    header.biSizeImage = static_cast<DWORD>(width) * 2u * rows;
    header.biClrUsed = 3;
    info->masks[0] = 0xF800;
    info->masks[1] = 0x07E0;
    info->masks[2] = 0x001F;
    return info;
}

HBITMAP CreateRGBDIB(HDC dc, int width, int height, void** bits, int bottomUp, int bitsPerPixel) {
    if (bitsPerPixel != 16 && bitsPerPixel != 24) return nullptr;
    // Refused before the header is built: a size whose pixel block overflows would wrap biSizeImage.
    if (SectionBytes(width, height, bitsPerPixel) < 0) return nullptr;
    int signedHeight = bottomUp != 0 ? height : -height;

    Rgb565BitmapInfo info;
    if (bitsPerPixel == 16) {
        InitRgb565BitmapInfo(&info, width, signedHeight);
    } else {
        std::memset(&info, 0, sizeof(info));
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = width;
        info.header.biHeight = signedHeight;
        info.header.biPlanes = 1;
        info.header.biBitCount = 24;
        info.header.biCompression = BI_RGB;
    }

    HDC screen = nullptr;
    if (dc == nullptr) {
        screen = GetDC(nullptr);
        if (screen == nullptr) return nullptr;
    }
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc != nullptr ? dc : screen, reinterpret_cast<const BITMAPINFO*>(&info),
                                      DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    if (bitmap != nullptr && bits != nullptr) *bits = pixels;
    return bitmap;
}
