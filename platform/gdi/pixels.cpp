/*
 * Moves runs of pixels between the packed bytes of a row and arrays of 32-bit values. Values
 * travel in two forms: native, the bits as the format stores them, and canonical, which the Argb
 * pair reaches by widening on load and narrowing on store. The native pair does the byte and bit
 * addressing, and the Argb pair hands it the formats that need no loop of their own. None of the
 * routines checks x, n or a position against the width of the row, so callers clip first.
 */
#include "pixels.h"

namespace hs::gdi {

// BytesPerPixel gives 0 for Mono1, whose pixels are smaller than a byte; that 0 becomes 1 bit
// here.
int BitsPerPixel(PixelFormat format) {
    int bytes = BytesPerPixel(format);
    return bytes ? bytes * 8 : 1;
}

// The high byte of the COLORREF is dropped and the pixel gets alpha 0, also in Bgra8888.
uint32_t PixelFromColor(PixelFormat format, COLORREF color) {
    return NativeFromArgb(format, ArgbFromColor(color & 0xFFFFFF));
}

COLORREF ColorFromPixel(PixelFormat format, uint32_t pixel) {
    // The channels' top bits as stored, the rest zero: what SetPixel kept of a colour.
    switch (format) {
        case PixelFormat::Rgb565:
            // White, 0xFFFF, comes back as RGB(0xF8, 0xFC, 0xF8), where Expand565 would fill the
            // low bits and give 0xFF in each channel.
            return RGB((pixel >> 8) & 0xF8, (pixel >> 3) & 0xFC, (pixel << 3) & 0xF8);
        case PixelFormat::Rgb555:
            return RGB((pixel >> 7) & 0xF8, (pixel >> 2) & 0xF8, (pixel << 3) & 0xF8);
        default:
            return ColorFromArgb(ArgbFromNative(format, pixel));
    }
}

void LoadNative(PixelFormat format, const uint8_t* row, int x, int n, uint32_t* out) {
    switch (format) {
        case PixelFormat::Mono1:
            for (int i = 0; i < n; ++i) {
                int px = x + i;
                // The leftmost pixel is the top bit of its byte: pixel 10 is in byte 1, shifted
                // down by 7 - 2 = 5.
                out[i] = (row[px >> 3] >> (7 - (px & 7))) & 1;
            }
            break;
        case PixelFormat::Rgb555:
        case PixelFormat::Rgb565: {
            const uint8_t* p = row + ptrdiff_t(x) * 2;
            for (int i = 0; i < n; ++i) {
                uint16_t v;
                // Copying the two bytes makes no demand on the alignment of the row.
                std::memcpy(&v, p + i * 2, 2);
                out[i] = v;
            }
            break;
        }
        case PixelFormat::Bgr888: {
            const uint8_t* p = row + ptrdiff_t(x) * 3;
            // Blue is the first byte in memory, so the result is 0x00RRGGBB with alpha 0.
            for (int i = 0; i < n; ++i, p += 3) out[i] = p[0] | (p[1] << 8) | (uint32_t(p[2]) << 16);
            break;
        }
        case PixelFormat::Bgra8888:
            std::memcpy(out, row + ptrdiff_t(x) * 4, size_t(n) * 4);
            break;
    }
}

void StoreNative(PixelFormat format, uint8_t* row, int x, int n, const uint32_t* in) {
    switch (format) {
        case PixelFormat::Mono1:
            for (int i = 0; i < n; ++i) {
                int px = x + i;
                uint8_t bit = uint8_t(0x80 >> (px & 7));
                // Only the low bit of a value counts. The byte is changed one bit at a time, so
                // that pixels beside the run keep their values.
                if (in[i] & 1) {
                    row[px >> 3] |= bit;
                } else {
                    row[px >> 3] &= uint8_t(~bit);
                }
            }
            break;
        case PixelFormat::Rgb555:
        case PixelFormat::Rgb565: {
            uint8_t* p = row + ptrdiff_t(x) * 2;
            for (int i = 0; i < n; ++i) {
                uint16_t v = uint16_t(in[i]);
                std::memcpy(p + i * 2, &v, 2);
            }
            break;
        }
        case PixelFormat::Bgr888: {
            uint8_t* p = row + ptrdiff_t(x) * 3;
            for (int i = 0; i < n; ++i, p += 3) {
                // Exactly three bytes are written per pixel; a 32-bit store would spill into the
                // next one.
                p[0] = uint8_t(in[i]);
                p[1] = uint8_t(in[i] >> 8);
                p[2] = uint8_t(in[i] >> 16);
            }
            break;
        }
        case PixelFormat::Bgra8888:
            std::memcpy(row + ptrdiff_t(x) * 4, in, size_t(n) * 4);
            break;
    }
}

void LoadArgb(PixelFormat format, const uint8_t* row, int x, int n, uint32_t* out, const uint32_t mono[2]) {
    switch (format) {
        case PixelFormat::Mono1:
            LoadNative(format, row, x, n, out);
            // LoadNative has left 0 or 1 in out, which serves as the index and is then replaced in
            // place.
            for (int i = 0; i < n; ++i) out[i] = mono[out[i]];
            break;
        case PixelFormat::Rgb555: {
            const uint8_t* p = row + ptrdiff_t(x) * 2;
            for (int i = 0; i < n; ++i) {
                uint16_t v;
                std::memcpy(&v, p + i * 2, 2);
                // Bit 15 of the stored word has no meaning in 5-5-5, and Expand555 ignores it.
                out[i] = Expand555(v);
            }
            break;
        }
        case PixelFormat::Rgb565: {
            const uint8_t* p = row + ptrdiff_t(x) * 2;
            for (int i = 0; i < n; ++i) {
                uint16_t v;
                std::memcpy(&v, p + i * 2, 2);
                out[i] = Expand565(v);
            }
            break;
        }
        case PixelFormat::Bgr888:
        case PixelFormat::Bgra8888:
            LoadNative(format, row, x, n, out);
            break;
    }
}

void StoreArgb(PixelFormat format, uint8_t* row, int x, int n, const uint32_t* in) {
    switch (format) {
        case PixelFormat::Rgb565: {
            uint8_t* p = row + ptrdiff_t(x) * 2;
            for (int i = 0; i < n; ++i) {
                uint16_t v = uint16_t(Pack565(in[i]));
                std::memcpy(p + i * 2, &v, 2);
            }
            break;
        }
        case PixelFormat::Bgra8888:
            // The native value of this format is the canonical pixel itself, so alpha is stored as
            // given.
            StoreNative(format, row, x, n, in);
            break;
        default: {
            // The input is const, so the narrowed values go through a stack buffer of kChunk
            // pixels. A Mono1 chunk may begin inside a byte, which StoreNative allows for.
            uint32_t buf[kChunk];
            for (int done = 0; done < n; done += kChunk) {
                int m = n - done < kChunk ? n - done : kChunk;
                for (int i = 0; i < m; ++i) buf[i] = NativeFromArgb(format, in[done + i]);
                StoreNative(format, row, x + done, m, buf);
            }
        }
    }
}

// The positions may repeat or run backwards, as a stretched or mirrored row needs, but each must
// lie within the source row.
void GatherRow(PixelFormat format, const uint8_t* row, const int* xs, int n, uint8_t* out) {
    switch (format) {
        case PixelFormat::Mono1:
            // The loop only sets bits, so the output bytes must start at zero: 10 pixels clear (10
            // + 7) / 8 = 2 bytes.
            std::memset(out, 0, size_t(n + 7) / 8);
            for (int i = 0; i < n; ++i) {
                if ((row[xs[i] >> 3] >> (7 - (xs[i] & 7))) & 1) out[i >> 3] |= uint8_t(0x80 >> (i & 7));
            }
            break;
        case PixelFormat::Rgb555:
        case PixelFormat::Rgb565: {
            auto* o = reinterpret_cast<uint16_t*>(out);
            for (int i = 0; i < n; ++i) std::memcpy(o + i, row + ptrdiff_t(xs[i]) * 2, 2);
            break;
        }
        case PixelFormat::Bgr888:
            for (int i = 0; i < n; ++i) std::memcpy(out + i * 3, row + ptrdiff_t(xs[i]) * 3, 3);
            break;
        case PixelFormat::Bgra8888: {
            auto* o = reinterpret_cast<uint32_t*>(out);
            for (int i = 0; i < n; ++i) std::memcpy(o + i, row + ptrdiff_t(xs[i]) * 4, 4);
            break;
        }
    }
}

}  // namespace hs::gdi
