/*
 * Turns packed DIBs, PNG data and existing bitmaps into bitmaps and icon pictures. Parse checks a
 * packed DIB against the size of its data and records where palette and pixels lie; the row and
 * pixel helpers then read from that record and depend on those checks. The icon routes differ in
 * where colours and mask bits come from, but meet in FillIcon, which writes a premultiplied
 * picture and a matching mask. Failures return null or false, with the reason in the caller's
 * error variable.
 */
#include "packed_dib.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "blend.h"
#include "handset/errors.h"
#include "pixels.h"

namespace hs::gdi {

namespace {

// A view of a packed DIB: `bits` and `end` point into the caller's data, which must outlive it.
// `pitch` is the length of a row in bytes, padding included.
struct Packed {
    int width = 0;
    int rows = 0;  // rows of the colour picture
    bool bottomUp = true;
    int bpp = 0;
    PixelFormat direct = PixelFormat::Rgb565;  // 16, 24, 32 bits
    std::vector<uint32_t> palette;             // canonical colours, 1 to 8 bits
    const uint8_t* bits = nullptr;
    size_t pitch = 0;
    const uint8_t* end = nullptr;
};

// `icon`: the height counts the AND mask too, and the picture is always bottom-up.
bool Parse(const uint8_t* data, size_t size, bool icon, Packed* out) {
    // Copied out, not cast, because the data may start at an address that is not aligned for the
    // structure.
    BITMAPINFOHEADER h;
    if (!data || size < sizeof h) return false;
    std::memcpy(&h, data, sizeof h);
    // Longer headers are accepted as long as they fit in the data. A negative height is valid and
    // means top-down rows.
    if (h.biSize < sizeof h || h.biSize > size || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1)
        return false;
    Packed p;
    p.width = h.biWidth;
    // Widened before negating, because the lowest 32-bit value has no positive counterpart in 32
    // bits.
    int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
    // A 32-row icon states a height of 64. An odd height cannot be split into picture and mask, so
    // it is rejected.
    if (icon) {
        if (h.biHeight < 0 || height % 2) return false;
        height /= 2;
    }
    p.rows = int(height);
    p.bottomUp = h.biHeight > 0;
    p.bpp = h.biBitCount;
    // Runs past the header, then past any separate masks, then past the palette, and ends at the
    // first pixel byte.
    size_t offset = h.biSize;
    DWORD masks[3] = {0, 0, 0};
    if (h.biCompression == BI_BITFIELDS) {
        if (p.bpp != 16 && p.bpp != 32) return false;
        // After a plain 40-byte header the masks are separate data, so the offset moves on by 12.
        // In a longer header they are bytes 40 to 51, already covered by biSize, and the offset
        // stays.
        if (h.biSize == sizeof h) {
            if (size < offset + sizeof masks) return false;
            std::memcpy(masks, data + offset, sizeof masks);
            offset += sizeof masks;
        } else {
            // A longer header carries them inside; one too short to hold them all is no known header.
            if (h.biSize < sizeof h + sizeof masks) return false;
            std::memcpy(masks, data + sizeof h, sizeof masks);
        }
    } else if (h.biCompression != BI_RGB) {
        return false;
    }
    switch (p.bpp) {
        case 1:
        case 4:
        case 8: {
            // A count of 0 means the full table, 16 entries at 4 bits. More entries than the depth
            // can address are rejected.
            uint32_t count = h.biClrUsed ? h.biClrUsed : (1u << p.bpp);
            if (count > (1u << p.bpp) || size < offset + size_t(count) * 4) return false;
            // Always full size, with missing entries black, so that no pixel value can index past
            // the end. With 5 colours at 4 bits, values 5 to 15 read as black.
            p.palette.resize(size_t(1) << p.bpp, 0);
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t* q = data + offset + i * 4;
                // Entries are stored blue first: bytes 0x10, 0x20, 0x30 become 0x302010. The
                // fourth byte is ignored, leaving the alpha bits 0.
                p.palette[i] = uint32_t(q[0]) | (uint32_t(q[1]) << 8) | (uint32_t(q[2]) << 16);
            }
            offset += size_t(count) * 4;
            break;
        }
        case 16:
            // Without masks, 16-bit pixels are 5-5-5 by definition of the format; 5-6-5 has to be
            // spelled out by its masks.
            if (h.biCompression == BI_RGB ||
                (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F)) {
                p.direct = PixelFormat::Rgb555;
            } else if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) {
                p.direct = PixelFormat::Rgb565;
            } else {
                return false;
            }
            break;
        case 24:
            p.direct = PixelFormat::Bgr888;
            break;
        case 32:
            if (h.biCompression == BI_BITFIELDS &&
                !(masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF)) {
                return false;
            }
            p.direct = PixelFormat::Bgra8888;
            break;
        default:
            return false;
    }
    size_t bytes = 0;
    PixelFormat layoutFormat = p.bpp == 1 ? PixelFormat::Mono1 : p.direct;
    if (p.bpp == 4 || p.bpp == 8) {
        // Rows of 4 or 8 bits: the layout arithmetic by hand, with the same limits.
        if (p.width > kMaxBitmapSide || p.rows > kMaxBitmapSide || p.rows <= 0) return false;
        // Rounds the row's bits up to whole 32-bit units: 9 pixels at 4 bits are 36 bits, so two
        // units or 8 bytes.
        p.pitch = (size_t(p.width) * size_t(p.bpp) + 31) / 32 * 4;
        bytes = p.pitch * size_t(p.rows);
    } else if (!BitmapLayout(layoutFormat, p.width, p.rows, 4, &p.pitch, &bytes)) {
        return false;
    }
    // The first test keeps the unsigned subtraction in the second from wrapping. Once this passes,
    // all picture rows lie inside the data, and the readers below make no checks of their own.
    if (size < offset || size - offset < bytes) return false;
    p.bits = data + offset;
    p.end = data + size;
    *out = std::move(p);
    return true;
}

// The canonical colour of pixel x of a packed row.
uint32_t PackedPixel(const Packed& p, const uint8_t* row, int x) {
    // The leftmost pixel sits in the highest bits of its byte. At 1 bit, x = 10 is byte 1 shifted
    // right by 5; at 4 bits, x = 3 is the low half of byte 1.
    switch (p.bpp) {
        case 1:
            return p.palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
        case 4:
            return p.palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
        case 8:
            return p.palette[row[x]];
        default:
            return ArgbFromNative(p.direct, ReadPixel(p.direct, row, x));
    }
}

const uint8_t* PackedRow(const Packed& p, int y) {  // y counted from the picture's top
    // In a bottom-up picture of 32 rows, the top row y = 0 is row 31 in memory.
    int memoryRow = p.bottomUp ? p.rows - 1 - y : y;
    return p.bits + size_t(memoryRow) * p.pitch;
}

uint32_t Premultiplied(uint32_t argb) {
    uint32_t a = argb >> 24;
    if (a == 255) return argb;
    return (a << 24) | (Mul255((argb >> 16) & 0xFF, a) << 16) | (Mul255((argb >> 8) & 0xFF, a) << 8) |
           Mul255(argb & 0xFF, a);
}

// On false one of the two outputs may still be set, so callers must go by the result and not by
// the pointers.
bool MakeIconBitmaps(int width, int height, std::shared_ptr<Bitmap>* color, std::shared_ptr<Bitmap>* mask,
                     DWORD* error) {
    *color = Bitmap::Create(BitmapSpec{PixelFormat::Bgra8888, width, height, RowOrder::TopDown, 4}, error);
    *mask = Bitmap::Create(BitmapSpec{PixelFormat::Mono1, width, height, RowOrder::TopDown, 4}, error);
    return *color && *mask;
}

// Fills an icon's picture from per-pixel colours and mask bits: with alpha the alpha rules,
// otherwise the mask makes pixels transparent. An inverting pixel (mask 1, colour not 0) is
// transparent here: the picture has no way to invert what lies under it.
template <class ColorAt, class MaskAt>
void FillIcon(Bitmap& color, Bitmap& mask, bool useAlpha, ColorAt&& colorAt, MaskAt&& maskAt) {
    const Surface& c = color.surface();
    const Surface& m = mask.surface();
    for (int y = 0; y < c.height; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(c.Row(y));
        for (int x = 0; x < c.width; ++x) {
            uint32_t argb = colorAt(x, y);
            bool transparent;
            // With alpha, `maskAt` is never called and the mask is derived from the finished
            // picture. IconFromImage depends on this when its data holds no mask.
            if (useAlpha) {
                argb = Premultiplied(argb);
                transparent = (argb >> 24) == 0;
            } else {
                transparent = maskAt(x, y);
                // A transparent pixel becomes 0 in all channels, as premultiplied colour requires;
                // the others are made fully opaque.
                argb = transparent ? 0 : (argb | 0xFF000000u);
            }
            out[x] = argb;
            WritePixel(PixelFormat::Mono1, m.Row(y), x, transparent ? 1 : 0);
        }
    }
}

bool IconFromPng(const uint8_t* data, size_t size, std::shared_ptr<Bitmap>* color,
                 std::shared_ptr<Bitmap>* mask, DWORD* error) {
    png_image image;
    // libpng requires the structure to be zeroed, with only the version set, before reading
    // begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        *error = ERROR_INVALID_DATA;
        return false;
    }
    image.format = PNG_FORMAT_BGRA;
    // The size is checked before the pixel buffer is allocated, which limits that buffer to 1024 *
    // 1024 * 4 bytes, or 4 MB.
    if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024) {
        png_image_free(&image);
        *error = ERROR_INVALID_DATA;
        return false;
    }
    std::vector<uint32_t> pixels(size_t(image.width) * image.height);
    // A row stride of 0 means rows without gaps, which matches the one 32-bit value per pixel in
    // the buffer.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        *error = ERROR_INVALID_DATA;
        return false;
    }
    int w = int(image.width), h = int(image.height);
    if (!MakeIconBitmaps(w, h, color, mask, error)) return false;
    // PNG pictures always use the alpha rules. One without transparency is decoded with alpha 255
    // and comes out opaque.
    FillIcon(
        **color, **mask, true, [&](int x, int y) { return pixels[size_t(y) * size_t(w) + size_t(x)]; },
        [](int, int) { return false; });
    return true;
}

}  // namespace

std::shared_ptr<Bitmap> BitmapFromPackedDib(const uint8_t* data, size_t size, DWORD* error) {
    Packed p;
    if (!Parse(data, size, false, &p)) {
        *error = ERROR_INVALID_DATA;
        return nullptr;
    }
    RowOrder order = p.bottomUp ? RowOrder::BottomUp : RowOrder::TopDown;
    // Pictures of 4 or 8 bits are expanded to 24 bits through the palette. They return without a
    // stored DIB header, since the original one would no longer describe the pixels.
    if (p.bpp == 4 || p.bpp == 8) {
        auto bitmap = Bitmap::Create(BitmapSpec{PixelFormat::Bgr888, p.width, p.rows, order, 4}, error);
        if (!bitmap) return nullptr;
        const Surface& s = bitmap->surface();
        for (int y = 0; y < p.rows; ++y) {
            const uint8_t* row = PackedRow(p, y);
            for (int x = 0; x < p.width; ++x)
                WritePixel(PixelFormat::Bgr888, s.Row(y), x, PackedPixel(p, row, x));
        }
        return bitmap;
    }
    PixelFormat format = p.bpp == 1 ? PixelFormat::Mono1 : p.direct;
    auto bitmap = Bitmap::Create(BitmapSpec{format, p.width, p.rows, order, 4}, error);
    if (!bitmap) return nullptr;
    // Row order and 4-byte padding are the same on both sides, so the pixels can be copied as one
    // block.
    std::memcpy(bitmap->memory(), p.bits, bitmap->byteSize());
    if (p.bpp == 1) bitmap->SetPalette(ColorFromArgb(p.palette[0]), ColorFromArgb(p.palette[1]));
    BITMAPINFOHEADER header{};
    std::memcpy(&header, data, sizeof header);
    header.biSize = sizeof header;
    DWORD masks[3] = {0, 0, 0};
    // Parse lets only these masks through for 5-6-5, so they can be written as constants; the
    // other formats store zeros.
    if (format == PixelFormat::Rgb565) masks[0] = 0xF800, masks[1] = 0x07E0, masks[2] = 0x001F;
    bitmap->SetDibHeader(header, masks);
    return bitmap;
}

bool IconFromImage(const uint8_t* data, size_t size, std::shared_ptr<Bitmap>* color,
                   std::shared_ptr<Bitmap>* mask, DWORD* error) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data && size >= 8 && std::memcmp(data, kPng, 8) == 0)
        return IconFromPng(data, size, color, mask, error);
    Packed p;
    if (!Parse(data, size, true, &p)) {
        *error = ERROR_INVALID_DATA;
        return false;
    }
    // The AND mask follows the picture: 1 bit per pixel, bottom-up, rows of whole DWORDs.
    size_t maskPitch = (size_t(p.width) + 31) / 32 * 4;
    const uint8_t* maskBits = p.bits + p.pitch * size_t(p.rows);
    // Parse made sure that the picture ends within the data, so the difference cannot be negative.
    bool hasMask = size_t(p.end - maskBits) >= maskPitch * size_t(p.rows);
    bool useAlpha = false;
    if (p.bpp == 32) {
        for (int y = 0; y < p.rows && !useAlpha; ++y) {
            const uint8_t* row = PackedRow(p, y);
            // One non-zero alpha byte anywhere makes the whole picture use alpha. If all are 0,
            // the alpha channel counts as unused and the mask decides; otherwise such an icon
            // would be wholly invisible.
            for (int x = 0; x < p.width && !useAlpha; ++x) useAlpha = row[x * 4 + 3] != 0;
        }
    }
    // A missing or short mask is acceptable only when alpha takes its place.
    if (!useAlpha && !hasMask) {
        *error = ERROR_INVALID_DATA;
        return false;
    }
    if (!MakeIconBitmaps(p.width, p.rows, color, mask, error)) return false;
    FillIcon(
        **color, **mask, useAlpha,
        [&](int x, int y) {
            uint32_t argb = PackedPixel(p, PackedRow(p, y), x);
            return p.bpp == 32 ? argb : (argb & 0xFFFFFF);
        },
        [&](int x, int y) {
            const uint8_t* row = maskBits + size_t(p.rows - 1 - y) * maskPitch;
            return ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0;
        });
    return true;
}

bool IconFromBitmaps(const Bitmap* color, const Bitmap& mask, std::shared_ptr<Bitmap>* iconColor,
                     std::shared_ptr<Bitmap>* iconMask, DWORD* error) {
    if (mask.format() != PixelFormat::Mono1) {
        *error = ERROR_INVALID_PARAMETER;
        return false;
    }
    int w = mask.width();
    // Without a colour bitmap the mask holds two pictures, so a 32 x 64 mask makes a 32 x 32 icon.
    int h = color ? color->height() : mask.height() / 2;
    if (color) w = color->width();
    // The mask may be larger than the icon, in which case its top left part is used, but never
    // smaller, because maskAt reads it at each icon pixel.
    if (h <= 0 || w <= 0 || mask.width() < w || mask.height() < h) {
        *error = ERROR_INVALID_PARAMETER;
        return false;
    }
    const Surface& ms = mask.surface();
    bool useAlpha = false;
    if (color && color->format() == PixelFormat::Bgra8888) {
        const Surface& cs = color->surface();
        for (int y = 0; y < h && !useAlpha; ++y) {
            const uint8_t* row = cs.Row(y);
            for (int x = 0; x < w && !useAlpha; ++x) useAlpha = row[x * 4 + 3] != 0;
        }
    }
    if (!MakeIconBitmaps(w, h, iconColor, iconMask, error)) return false;
    // A monochrome bitmap that normally takes a DC's colours has no DC here, so its 0 bits become
    // black and its 1 bits white.
    uint32_t mono[2] = {0x000000, 0xFFFFFF};
    auto maskAt = [&](int x, int y) { return ReadPixel(PixelFormat::Mono1, ms.Row(y), x) != 0; };
    if (color) {
        const Surface& cs = color->surface();
        uint32_t palette[2] = {ArgbFromColor(cs.palette[0]), ArgbFromColor(cs.palette[1])};
        FillIcon(
            **iconColor, **iconMask, useAlpha,
            [&](int x, int y) {
                uint32_t argb;
                LoadArgb(cs.format, cs.Row(y), x, 1, &argb, color->monoUsesDcColors() ? mono : palette);
                // Only 32-bit pixels keep their alpha byte; FillIcon makes the others opaque
                // wherever the mask is 0.
                return cs.format == PixelFormat::Bgra8888 ? argb : (argb & 0xFFFFFF);
            },
            maskAt);
    } else {
        // A monochrome icon: the AND mask above, the XOR picture below, in one bitmap.
        FillIcon(
            **iconColor, **iconMask, false,
            [&](int x, int y) { return ReadPixel(PixelFormat::Mono1, ms.Row(y + h), x) ? 0xFFFFFFu : 0u; },
            maskAt);
    }
    return true;
}

}  // namespace hs::gdi
