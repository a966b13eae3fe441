/*
 * Reads the layout of existing bitmaps and makes DIB sections, plus the memory contexts used to
 * draw them. A layout from LayoutOf can be passed straight to CreateDib, which is how a result
 * gets its source's format.
 */
#include "dib_section.h"

namespace qorimage {

namespace {

// BITMAPINFO with room for three masks or a two-colour palette.
struct DibInfo {
    // The header must come first with `extra` directly behind it, where GDI looks for the masks or
    // the palette.
    BITMAPINFOHEADER header;
    DWORD extra[3];
};

constexpr DWORD kMasks565[3] = {0xF800, 0x07E0, 0x001F};

}  // namespace

bool LayoutOf(HBITMAP bitmap, PixelLayout* layout, int* width, int* height) {
    if (!bitmap || GetObjectType(bitmap) != OBJ_BITMAP) return false;
    DIBSECTION dib = {};
    // The returned size tells the kinds apart: a DIB section fills the whole DIBSECTION, a device
    // bitmap just the BITMAP at its start.
    int size = GetObjectW(bitmap, sizeof dib, &dib);
    if (size < static_cast<int>(sizeof(BITMAP))) return false;
    const BITMAP& bm = dib.dsBm;
    if (bm.bmWidth <= 0 || bm.bmHeight <= 0) return false;
    *layout = PixelLayout{};
    switch (bm.bmBitsPixel) {
        case 1:
        case 24:
        case 32:
            layout->bitsPerPixel = bm.bmBitsPixel;
            break;
        case 16:
            layout->bitsPerPixel = 16;
            if (size >= static_cast<int>(sizeof dib) && dib.dsBmih.biSize != 0) {
                // A DIB section: BI_RGB is 5-5-5, BI_BITFIELDS carries its masks.
                if (dib.dsBmih.biCompression == BI_BITFIELDS) {
                    for (int i = 0; i < 3; ++i) layout->masks[i] = dib.dsBitfields[i];
                }
            } else {
                // Device bitmaps of 16 bits are the screen's 5-6-5.
                for (int i = 0; i < 3; ++i) layout->masks[i] = kMasks565[i];
            }
            break;
        default:
            layout->bitsPerPixel = 24;
            break;
    }
    *width = bm.bmWidth;
    *height = bm.bmHeight;
    return true;
}

size_t DibStride(int width, WORD bitsPerPixel) {
    if (width <= 0) return 0;
    int64_t bits = int64_t(width) * bitsPerPixel;
    // Rounds up to whole DWORDs: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 DWORDs, so
    // 16 bytes.
    return static_cast<size_t>((bits + 31) / 32 * 4);
}

HBITMAP CreateDib(HDC dc, int width, int height, const PixelLayout& layout, RowOrder order, uint8_t** bits) {
    // The product is taken in 64 bits so that it cannot wrap. 4096 x 4096 is exactly the limit and
    // passes. `bits` is left unwritten on this return.
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxPixels) return NULL;
    size_t stride = DibStride(width, layout.bitsPerPixel);
    DibInfo info = {};
    BITMAPINFOHEADER& h = info.header;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    // A negative height is how GDI marks a top-down DIB.
    h.biHeight = order == RowOrder::TopDown ? -height : height;
    h.biPlanes = 1;
    h.biBitCount = layout.bitsPerPixel;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(height));
    // All-zero masks stay BI_RGB, which GDI reads as 5-5-5 at 16 bits.
    if (layout.bitsPerPixel == 16 && (layout.masks[0] | layout.masks[1] | layout.masks[2]) != 0) {
        h.biCompression = BI_BITFIELDS;
        for (int i = 0; i < 3; ++i) info.extra[i] = layout.masks[i];
    } else if (layout.bitsPerPixel == 1) {
        h.biClrUsed = 2;
        info.extra[0] = 0x000000;  // black, then white, as RGBQUADs
        info.extra[1] = 0xFFFFFF;
    }
    void* memory = nullptr;
    HBITMAP bitmap =
        CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &memory, NULL, 0);
    if (bitmap && !memory) {
        DeleteObject(bitmap);
        return NULL;
    }
    if (bits) *bits = static_cast<uint8_t*>(memory);
    return bitmap;
}

MemoryDc::MemoryDc(HDC compatible, HBITMAP bitmap) : dc_(CreateCompatibleDC(compatible)) {
    if (!dc_) return;
    // A failed selection leaves previous_ NULL, which is what ok() reports.
    HGDIOBJ previous = SelectObject(dc_, bitmap);
    if (previous != NULL && previous != HGDI_ERROR) previous_ = previous;
}

MemoryDc::~MemoryDc() {
    if (!dc_) return;
    // The bitmap has to be deselected first, as DeleteObject fails on one still selected into a
    // context.
    if (previous_) SelectObject(dc_, previous_);
    DeleteDC(dc_);
}

}  // namespace qorimage
