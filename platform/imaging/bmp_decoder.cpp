// BMP by hand: the file header, then a core (OS/2 1.x) or an info header of 40, 52, 56, 108 or
// 124 bytes; 1, 4, 8, 16, 24 and 32 bits; BI_RGB, BI_BITFIELDS (and its alpha form), BI_RLE8 and
// BI_RLE4; rows bottom-up or top-down. Every size and offset is checked against the file before
// it is used.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "decoders.h"
#include "dib.h"
#include "handset/errors.h"
#include "handset/gdi.h"

namespace hs::imaging {

namespace {

constexpr DWORD kRle8 = 1;
constexpr DWORD kRle4 = 2;
constexpr DWORD kBitFields = 3;
constexpr DWORD kAlphaBitFields = 6;
constexpr size_t kFileHeaderBytes = 14;

uint16_t Word(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t Dword(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One channel of a bit-field pixel: where it lies and how to widen it to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;  // the largest value of the field

    static bool Make(uint32_t mask, Channel* channel) {
        *channel = Channel{};
        if (!mask) return true;
        int shift = std::countr_zero(mask);
        uint32_t field = mask >> shift;
        if (field & (field + 1)) return false;  // not one run of bits
        *channel = Channel{mask, shift, field};
        return true;
    }
    uint8_t Value(uint32_t pixel) const {
        if (!mask) return 0;
        uint32_t v = (pixel & mask) >> shift;
        return uint8_t(max >= 255 ? v >> (std::bit_width(max) - 8) : (v * 255 + max / 2) / max);
    }
};

struct BmpFile {
    int width = 0;
    int height = 0;  // rows, always positive
    bool topDown = false;
    int bits = 0;
    DWORD compression = BI_RGB;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    std::vector<RGBQUAD> palette;      // 2^bits entries for palette pictures; unused ones black
    const uint8_t* pixels = nullptr;
    size_t pixelBytes = 0;  // from the pixel offset to the end of the file
    size_t stride = 0;
};

bool ParseBmp(FileBytes file, BmpFile* bmp) {
    const uint8_t* data = file.data();
    size_t size = file.size();
    if (size < kFileHeaderBytes + 12 || data[0] != 'B' || data[1] != 'M') return false;
    uint32_t pixelOffset = Dword(data + 10);
    uint32_t headerBytes = Dword(data + 14);
    if (headerBytes > size - kFileHeaderBytes) return false;
    const uint8_t* header = data + kFileHeaderBytes;
    size_t paletteEntryBytes = 4;
    uint32_t colorsUsed = 0;
    int64_t height = 0;
    if (headerBytes == 12) {
        bmp->width = Word(header + 4);
        height = Word(header + 6);
        bmp->bits = Word(header + 10);
        paletteEntryBytes = 3;
    } else if (headerBytes == 40 || headerBytes == 52 || headerBytes == 56 || headerBytes == 108 ||
               headerBytes == 124) {
        bmp->width = int32_t(Dword(header + 4));
        height = int32_t(Dword(header + 8));
        bmp->bits = Word(header + 14);
        bmp->compression = Dword(header + 16);
        colorsUsed = Dword(header + 32);
    } else {
        return false;
    }
    bmp->topDown = height < 0;
    bmp->height = int(height < 0 ? -height : height);
    if (!AcceptableSize(bmp->width, bmp->height)) return false;

    switch (bmp->compression) {
        case BI_RGB:
            if (bmp->bits != 1 && bmp->bits != 4 && bmp->bits != 8 && bmp->bits != 16 && bmp->bits != 24 &&
                bmp->bits != 32) {
                return false;
            }
            break;
        case kRle8:
        case kRle4:
            if (bmp->bits != (bmp->compression == kRle8 ? 8 : 4) || bmp->topDown) return false;
            break;
        case kBitFields:
        case kAlphaBitFields:
            if (bmp->bits != 16 && bmp->bits != 32) return false;
            break;
        default:
            return false;  // JPEG or PNG inside a BMP, Huffman: not taken
    }

    // Bit fields: in the header from 52 bytes on, else right after a 40-byte header.
    size_t at = kFileHeaderBytes + headerBytes;
    if (bmp->compression == kBitFields || bmp->compression == kAlphaBitFields) {
        const uint8_t* masks = header + 40;
        int count = 0;
        if (headerBytes == 40) {
            count = bmp->compression == kAlphaBitFields ? 4 : 3;
            if (size - at < size_t(count) * 4) return false;
            at += size_t(count) * 4;
        } else {
            count = headerBytes >= 56 ? 4 : 3;  // a 52-byte header has no alpha mask
        }
        for (int i = 0; i < count; ++i) bmp->masks[i] = Dword(masks + 4 * i);
    } else if (bmp->bits == 16) {
        bmp->masks[0] = 0x7C00;
        bmp->masks[1] = 0x03E0;
        bmp->masks[2] = 0x001F;
    } else if (bmp->bits == 32) {
        bmp->masks[0] = 0x00FF0000;
        bmp->masks[1] = 0x0000FF00;
        bmp->masks[2] = 0x000000FF;
    }

    if (bmp->bits <= 8) {
        size_t entries = size_t(1) << bmp->bits;
        size_t given = colorsUsed ? std::min<size_t>(colorsUsed, entries) : entries;
        // Writers that leave the count out (core headers always do) may still store fewer
        // colours: the pixels' offset tells how many there are room for.
        if (pixelOffset > at) given = std::min<size_t>(given, (pixelOffset - at) / paletteEntryBytes);
        if (pixelOffset < at || (size - at) / paletteEntryBytes < given) return false;
        bmp->palette.assign(entries, RGBQUAD{0, 0, 0, 0});
        for (size_t i = 0; i < given; ++i) {
            const uint8_t* entry = data + at + i * paletteEntryBytes;
            bmp->palette[i] = RGBQUAD{entry[0], entry[1], entry[2], 0};
        }
    }

    if (pixelOffset >= size) return false;
    bmp->pixels = data + pixelOffset;
    bmp->pixelBytes = size - pixelOffset;
    bmp->stride = DibStride(bmp->width, bmp->bits);
    if (bmp->compression != kRle8 && bmp->compression != kRle4 &&
        bmp->pixelBytes / bmp->stride < size_t(bmp->height)) {
        return false;  // truncated
    }
    return true;
}

// RLE pictures unpacked to one palette index per pixel, bottom row first. Pixels the runs never
// reach keep index 0. False when the data ends before the end-of-picture mark.
bool UnpackRle(const BmpFile& bmp, std::vector<uint8_t>* indices) {
    indices->assign(size_t(bmp.width) * size_t(bmp.height), 0);
    bool four = bmp.compression == kRle4;
    const uint8_t* p = bmp.pixels;
    const uint8_t* end = p + bmp.pixelBytes;
    int64_t x = 0, y = 0;
    auto put = [&](uint8_t index) {
        if (x < bmp.width && y < bmp.height) (*indices)[size_t(y) * size_t(bmp.width) + size_t(x)] = index;
        ++x;
    };
    while (y < bmp.height) {
        if (end - p < 2) return false;
        uint8_t count = p[0], value = p[1];
        p += 2;
        if (count) {
            for (int i = 0; i < count; ++i) put(four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of picture
            return true;
        } else if (value == 2) {  // move right and up
            if (end - p < 2) return false;
            x += p[0];
            y += p[1];
            p += 2;
        } else {  // literal pixels, padded to a whole word
            size_t bytes = four ? (size_t(value) + 1) / 2 : value;
            size_t padded = (bytes + 1) & ~size_t(1);
            if (size_t(end - p) < padded) return false;
            for (int i = 0; i < value; ++i) put(four ? ((i & 1) ? p[i / 2] & 0x0F : p[i / 2] >> 4) : p[i]);
            p += padded;
        }
    }
    return true;
}

void PutColor(uint8_t* out, const RGBQUAD& color) {
    out[0] = color.rgbBlue;
    out[1] = color.rgbGreen;
    out[2] = color.rgbRed;
    out[3] = 255;
}

// One file row (pixels in file order) as premultiplied BGRA.
void ConvertRow(const BmpFile& bmp, const Channel channels[4], const uint8_t* in, uint8_t* out) {
    int w = bmp.width;
    switch (bmp.bits) {
        case 1:
        case 4:
        case 8: {
            int perByte = 8 / bmp.bits;
            uint8_t mask = uint8_t((1 << bmp.bits) - 1);
            for (int x = 0; x < w; ++x) {
                int shift = 8 - bmp.bits * (x % perByte + 1);
                PutColor(out + 4 * x, bmp.palette[(in[x / perByte] >> shift) & mask]);
            }
            break;
        }
        case 24:
            for (int x = 0; x < w; ++x, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            }
            break;
        default: {  // 16 and 32 bits through the masks
            bool alpha = channels[3].mask != 0;
            int bytes = bmp.bits / 8;
            for (int x = 0; x < w; ++x, in += bytes) {
                uint32_t pixel = bytes == 2 ? Word(in) : Dword(in);
                uint8_t* px = out + 4 * x;
                px[0] = channels[2].Value(pixel);
                px[1] = channels[1].Value(pixel);
                px[2] = channels[0].Value(pixel);
                px[3] = alpha ? channels[3].Value(pixel) : 255;
            }
            if (alpha) PremultiplyRow(out, w);
            break;
        }
    }
}

bool MakeChannels(const BmpFile& bmp, Channel channels[4]) {
    for (int i = 0; i < 4; ++i) {
        if (!Channel::Make(bmp.masks[i], &channels[i])) return false;
    }
    return true;
}

// The file's own pixel layout, when drawing has it: copied row for row.
bool KeepsItsDepth(const BmpFile& bmp, DibSpec* spec) {
    spec->width = bmp.width;
    spec->height = bmp.height;
    spec->bits = bmp.bits;
    spec->compression = BI_RGB;
    auto masks = [&](uint32_t r, uint32_t g, uint32_t b) {
        return bmp.masks[0] == r && bmp.masks[1] == g && bmp.masks[2] == b;
    };
    switch (bmp.bits) {
        case 1:
            if (bmp.compression != BI_RGB) return false;
            spec->palette[0] = bmp.palette[0];
            spec->palette[1] = bmp.palette[1];
            return true;
        case 24:
            return true;
        case 16:
            if (masks(0x7C00, 0x03E0, 0x001F)) return true;
            if (!masks(0xF800, 0x07E0, 0x001F)) return false;
            spec->compression = BI_BITFIELDS;
            spec->masks[0] = 0xF800;
            spec->masks[1] = 0x07E0;
            spec->masks[2] = 0x001F;
            return true;
        case 32:
            return masks(0x00FF0000, 0x0000FF00, 0x000000FF);
        default:
            return false;
    }
}

}  // namespace

bool DecodeBmp(FileBytes file, Canvas& canvas, DWORD* error) {
    *error = ERROR_INVALID_DATA;
    BmpFile bmp;
    Channel channels[4];
    try {
        if (!ParseBmp(file, &bmp) || !MakeChannels(bmp, channels)) return false;
        std::vector<uint8_t> indices;
        bool rle = bmp.compression == kRle8 || bmp.compression == kRle4;
        if (rle && !UnpackRle(bmp, &indices)) return false;
        if (!canvas.Allocate(bmp.width, bmp.height, error)) return false;
        for (int y = 0; y < bmp.height; ++y) {
            int fileRow = bmp.topDown ? y : bmp.height - 1 - y;
            uint8_t* out = canvas.Row(y);
            if (rle) {
                const uint8_t* row = indices.data() + size_t(fileRow) * size_t(bmp.width);
                for (int x = 0; x < bmp.width; ++x) PutColor(out + 4 * x, bmp.palette[row[x]]);
            } else {
                ConvertRow(bmp, channels, bmp.pixels + size_t(fileRow) * bmp.stride, out);
            }
        }
    } catch (const std::bad_alloc&) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    return true;
}

HBITMAP LoadBmpAsDib(FileBytes file, DWORD* error) {
    *error = ERROR_INVALID_DATA;
    BmpFile bmp;
    DibSpec spec;
    try {
        if (!ParseBmp(file, &bmp)) return nullptr;
    } catch (const std::bad_alloc&) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    if (!KeepsItsDepth(bmp, &spec)) {
        MemoryCanvas canvas;
        return DecodeBmp(file, canvas, error) ? CreateDib24(canvas, error) : nullptr;
    }
    void* bits = nullptr;
    HBITMAP bitmap = CreateDib(spec, &bits, error);
    if (!bitmap) return nullptr;
    // Bottom-up as the file usually is; a top-down file is turned over.
    auto* out = static_cast<uint8_t*>(bits);
    for (int y = 0; y < bmp.height; ++y) {
        int fileRow = bmp.topDown ? bmp.height - 1 - y : y;
        std::memcpy(out + size_t(y) * bmp.stride, bmp.pixels + size_t(fileRow) * bmp.stride, bmp.stride);
    }
    return bitmap;
}

}  // namespace hs::imaging
