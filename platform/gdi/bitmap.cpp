/*
 * Works out how rows of pixels lie in memory, makes bitmaps over memory they own or borrow, and
 * answers size and format queries about them. Create allocates only what BitmapLayout has
 * accepted, so pitch, byte count and memory agree. Create and Wrap both reduce the row order to a
 * top pointer and a signed pitch in the Surface, which drawing code can follow without asking
 * which way up the rows are stored.
 */
#include "bitmap.h"

#include <cstring>

#include "handset/errors.h"

namespace hs::gdi {

// Rounds each row up to whole alignment units: 5 pixels of 16 bits are 80 bits, with 4-byte
// alignment (80 + 31) / 32 = 3 units, so the pitch is 12 bytes. On false the two outputs are left
// untouched.
bool BitmapLayout(PixelFormat format, int width, int height, int rowAlignment, size_t* pitch, size_t* bytes) {
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return false;
    if (rowAlignment != 2 && rowAlignment != 4) return false;
    uint64_t bits = uint64_t(width) * uint64_t(BitsPerPixel(format));
    uint64_t alignBits = uint64_t(rowAlignment) * 8;
    uint64_t rowBytes = (bits + alignBits - 1) / alignBits * uint64_t(rowAlignment);
    uint64_t total = rowBytes * uint64_t(height);  // both below 2^32: no overflow in 64 bits
    if (total > kMaxBitmapBytes) return false;
    *pitch = size_t(rowBytes);
    *bytes = size_t(total);
    return true;
}

std::shared_ptr<Bitmap> Bitmap::Create(const BitmapSpec& spec, DWORD* error) {
    size_t pitch = 0, bytes = 0;
    if (!BitmapLayout(spec.format, spec.width, spec.height, spec.rowAlignment, &pitch, &bytes)) {
        bool tooBig = spec.width > 0 && spec.height > 0 && spec.width <= kMaxBitmapSide &&
                      spec.height <= kMaxBitmapSide;
        *error = tooBig ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    // calloc: large blocks come straight from fresh, already zeroed pages.
    auto* memory = static_cast<uint8_t*>(std::calloc(1, bytes));
    if (!memory) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    std::shared_ptr<Bitmap> bitmap(new Bitmap);
    bitmap->memory_ = memory;
    bitmap->owned_ = true;
    bitmap->pitch_ = pitch;
    bitmap->bytes_ = bytes;
    bitmap->kind_ = spec.kind;
    bitmap->order_ = spec.order;
    Surface& s = bitmap->surface_;
    s.format = spec.format;
    s.width = spec.width;
    s.height = spec.height;
    if (spec.order == RowOrder::TopDown) {
        s.top = memory;
        s.pitch = ptrdiff_t(pitch);
    } else {
        // The picture's top row is the last one in memory. With 3 rows of 8 bytes, top is memory +
        // 16 and each step down the picture goes back 8 bytes.
        s.top = memory + (bytes - pitch);
        s.pitch = -ptrdiff_t(pitch);
    }
    return bitmap;
}

// The caller vouches for size and pitch, as nothing is checked here, and must keep the memory
// alive as long as the bitmap, because owned_ stays false and the destructor leaves it alone.
std::shared_ptr<Bitmap> Bitmap::Wrap(const BitmapSpec& spec, uint8_t* memory, size_t pitch, bool isScreen) {
    std::shared_ptr<Bitmap> bitmap(new Bitmap);
    bitmap->memory_ = memory;
    bitmap->pitch_ = pitch;
    bitmap->bytes_ = pitch * size_t(spec.height);
    bitmap->kind_ = spec.kind;
    Surface& s = bitmap->surface_;
    s.format = spec.format;
    s.width = spec.width;
    s.height = spec.height;
    s.top = memory;
    s.pitch = ptrdiff_t(pitch);
    s.isScreen = isScreen;
    return bitmap;
}

Bitmap::~Bitmap() {
    if (owned_) std::free(memory_);
}

void Bitmap::SetPalette(COLORREF zero, COLORREF one) {
    surface_.palette[0] = zero & 0xFFFFFF;
    surface_.palette[1] = one & 0xFFFFFF;
}

void Bitmap::SetDibHeader(const BITMAPINFOHEADER& header, const DWORD masks[3]) {
    header_ = header;
    std::memcpy(masks_, masks, sizeof masks_);
}

int Bitmap::Describe(int size, void* buffer) const {
    bool dib = kind_ == BitmapKind::DibSection;
    int full = dib ? int(sizeof(DIBSECTION)) : int(sizeof(BITMAP));
    // A null buffer only asks for the size, so it is answered before size is looked at.
    if (!buffer) return full;
    if (size < int(sizeof(BITMAP))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    DIBSECTION ds{};
    ds.dsBm.bmType = 0;
    ds.dsBm.bmWidth = surface_.width;
    ds.dsBm.bmHeight = surface_.height;
    ds.dsBm.bmWidthBytes = LONG(pitch_);
    ds.dsBm.bmPlanes = 1;
    ds.dsBm.bmBitsPixel = WORD(BitsPerPixel(surface_.format));
    ds.dsBm.bmBits = dib ? memory_ : nullptr;
    // A DIB section asked with room for a BITMAP but not a whole DIBSECTION still gets the BITMAP
    // part, bits pointer included.
    if (!dib || size < int(sizeof(DIBSECTION))) {
        std::memcpy(buffer, &ds.dsBm, sizeof(BITMAP));
        return int(sizeof(BITMAP));
    }
    ds.dsBmih = header_;
    std::memcpy(ds.dsBitfields, masks_, sizeof masks_);
    ds.dshSection = nullptr;
    ds.dsOffset = 0;
    std::memcpy(buffer, &ds, sizeof(DIBSECTION));
    return int(sizeof(DIBSECTION));
}

}  // namespace hs::gdi
