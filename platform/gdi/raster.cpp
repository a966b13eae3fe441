/*
 * Carries out blits and fills on a device context's surface: plain, masked and colour-keyed
 * copies, raster operations with a brush, and rectangle fills. A source is first described by a
 * BltSource, and logical coordinates become surface positions by adding the origins. BltWalker
 * then clips the geometry against destination and source and hands out horizontal runs, which the
 * blits copy, convert or combine in chunks of kChunk pixels. Colours and patterns are turned into
 * native values of the destination format beforehand, so ApplyRop works on plain bits. Afterwards
 * the touched bounds are reported as damage. Scratch vectors are per thread and reused from call
 * to call.
 */
#include "raster.h"

#include <cstring>

#include "fast_paths.h"
#include "handset/errors.h"
#include "object_table.h"

namespace hs::gdi {

// ---------------------------------------------------------------------------------------------
// Scratch memory

std::vector<int>& ScratchMap() {
    // One vector per thread spares an allocation for each blit. A scaled BltWalker leaves its
    // column map here, so constructing another on the same thread overwrites the first one's map.
    thread_local std::vector<int> map;
    return map;
}
std::vector<uint8_t>& ScratchRow() {
    thread_local std::vector<uint8_t> row;
    return row;
}
// Holds the source rows of a blit within one surface. The walker only ever enlarges it, and its
// contents last until the next such blit on the thread.
std::vector<uint8_t>& ScratchCopy() {
    thread_local std::vector<uint8_t> copy;
    return copy;
}

// ---------------------------------------------------------------------------------------------
// Sources

bool SourceOfDc(HDC hdc, BltSource* source) {
    // The lock is held until return, so the surface, origin and colours are read as one consistent
    // state.
    DcLock lock(hdc);
    if (!lock.object()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    auto& dc = *static_cast<DeviceContext*>(lock.object());
    SourceOfLockedDc(dc, source);
    // The source outlives the lock, so it keeps its own hold on the bitmap whose pixels it points
    // to.
    source->keep = dc.bitmapShared();
    return true;
}

// A bare bitmap has no DC to supply an origin or colours. It starts at 0, 0, a monochrome one
// reads through its own palette, and white is the background, so a colour bitmap copied to
// monochrome gives 1 only for white pixels.
bool SourceOfBitmap(HBITMAP bitmap, BltSource* source) {
    auto bm = LookupObjectAs<Bitmap>(bitmap);
    if (!bm) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // The surface has to be taken before bm is moved into keep below.
    source->surface = bm->surface();
    source->origin = POINT{0, 0};
    source->bkColor = 0xFFFFFF;
    source->monoUsesDcColors = false;
    source->keep = std::move(bm);
    return true;
}

// Accepts the layouts that match a PixelFormat exactly and refuses the others, including 4 and 8
// bits and any unusual channel masks. The result is built in a local and written to *out only on
// success, so a failed call leaves the caller's DibFormat as it was.
bool ParseDibHeader(const BITMAPINFO* info, UINT usage, DibFormat* out) {
    if (!info || usage != DIB_RGB_COLORS || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    DibFormat f;
    // What follows the header is found by its own biSize, which may be larger than
    // BITMAPINFOHEADER.
    const auto* extra = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    DWORD masks[3] = {0, 0, 0};
    // Masks follow the header only for the depths that take them.
    bool bitfields = h.biCompression == BI_BITFIELDS;
    if (bitfields && (h.biBitCount == 16 || h.biBitCount == 32)) std::memcpy(masks, extra, sizeof masks);
    bool ok = h.biPlanes == 1;
    switch (h.biBitCount) {
        case 1: {
            ok = ok && h.biCompression == BI_RGB;
            const auto* quads = reinterpret_cast<const RGBQUAD*>(extra);
            // The two colours are read only once the plane count and compression have passed.
            for (int i = 0; i < 2 && ok; ++i)
                f.palette[i] = RGB(quads[i].rgbRed, quads[i].rgbGreen, quads[i].rgbBlue);
            f.format = PixelFormat::Mono1;
            break;
        }
        case 16:
            // Without masks 16 bits mean 5-5-5. A 5-6-5 picture has to say so through
            // BI_BITFIELDS, and ok still carries the plane check from above.
            if (h.biCompression == BI_RGB || (h.biCompression == BI_BITFIELDS && masks[0] == 0x7C00 &&
                                              masks[1] == 0x03E0 && masks[2] == 0x001F)) {
                f.format = PixelFormat::Rgb555;
            } else if (h.biCompression == BI_BITFIELDS && masks[0] == 0xF800 && masks[1] == 0x07E0 &&
                       masks[2] == 0x001F) {
                f.format = PixelFormat::Rgb565;
            } else {
                ok = false;
            }
            break;
        case 24:
            ok = ok && h.biCompression == BI_RGB;
            f.format = PixelFormat::Bgr888;
            break;
        case 32:
            ok = ok &&
                 (h.biCompression == BI_RGB || (h.biCompression == BI_BITFIELDS && masks[0] == 0xFF0000 &&
                                                masks[1] == 0xFF00 && masks[2] == 0xFF));
            f.format = PixelFormat::Bgra8888;
            break;
        default:
            ok = false;
    }
    // INT32_MIN has no positive counterpart in 32 bits, so it must be refused before the height is
    // negated below.
    if (!ok || h.biHeight == INT32_MIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    f.width = h.biWidth;
    f.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // A positive height means that the first row in memory is the bottom one; a negative height is
    // a top-down picture.
    f.bottomUp = h.biHeight > 0;
    std::memcpy(f.masks, masks, sizeof masks);
    // DIB rows are padded to 32 bits: a 24-bit row of 3 pixels has 9 bytes and takes 12.
    if (!BitmapLayout(f.format, f.width, f.height, 4, &f.pitch, &f.bytes)) {
        // The error tells two failures apart: sides that are zero, negative or over the limit are
        // a bad parameter, while acceptable sides whose layout still fails count as lack of
        // memory.
        bool sane = f.width > 0 && f.height > 0 && f.width <= kMaxBitmapSide && f.height <= kMaxBitmapSide;
        SetLastError(sane ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
        return false;
    }
    *out = f;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Geometry

bool InsaneGeometry() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

// Expects surface coordinates. It makes all extents positive, finds valid_, the part of the
// destination for which source pixels exist, and cuts that by the clip to get touched_. If source
// and destination are one surface and the areas meet, it finally redirects src_ to a copy.
BltWalker::BltWalker(const Surface& dst, const std::vector<RECT>& clip, const Surface* src, BltGeometry g)
    : dst_(dst), clip_(clip), g_(g) {
    // The caller's source extents mean nothing here; taking over the destination's keeps a zero
    // among them from ending the blit at the next test.
    if (!src) {
        g_.sw = g_.dw;
        g_.sh = g_.dh;
    }
    if (g_.dw == 0 || g_.dh == 0 || g_.sw == 0 || g_.sh == 0) return;
    // A negative extent reaches back from its start: dx 10 with dw -4 becomes dx 6 with dw 4,
    // mirrored. The start must move before the sign changes. Since each flip toggles the flag,
    // negative extents on both source and destination cancel out.
    if (g_.dw < 0) g_.dx += g_.dw, g_.dw = -g_.dw, mirrorX_ = !mirrorX_;
    if (g_.dh < 0) g_.dy += g_.dh, g_.dh = -g_.dh, mirrorY_ = !mirrorY_;
    if (g_.sw < 0) g_.sx += g_.sw, g_.sw = -g_.sw, mirrorX_ = !mirrorX_;
    if (g_.sh < 0) g_.sy += g_.sh, g_.sh = -g_.sh, mirrorY_ = !mirrorY_;
    dstRect_ = RECT{g_.dx, g_.dy, g_.dx + g_.dw, g_.dy + g_.dh};
    if (!src) {
        valid_ = dstRect_;
    } else {
        hasSource_ = true;
        src_ = *src;
        // A mirrored blit of equal size also counts as scaled, because it needs the column map.
        scaled_ = g_.dw != g_.sw || g_.dh != g_.sh || mirrorX_ || mirrorY_;
        if (!scaled_) {
            // The whole source surface placed in destination coordinates. With dx 10, sx 3 and a
            // source 20 wide it covers 7 to 27, so a destination from 10 to 40 is valid from 10 to
            // 27.
            RECT sourceArea{g_.dx - g_.sx, g_.dy - g_.sy, g_.dx - g_.sx + src_.width,
                            g_.dy - g_.sy + src_.height};
            valid_ = Intersect(dstRect_, sourceArea);
        } else {
            // Only the part that both the clip and the source allow is mapped.
            RECT wanted{};
            for (const RECT& c : clip_) wanted = Bounds(wanted, Intersect(dstRect_, c));
            if (IsEmpty(wanted)) return;
            std::vector<int>& xs = ScratchMap();
            // Entry 0 of the map belongs to this destination column, not to the left edge of the
            // rectangle.
            mapLeft_ = wanted.left;
            xs.resize(size_t(wanted.right - wanted.left));
            int first = -1, last = -1;
            // Positions count from the edge of the full rectangle even when only part is wanted.
            // Counting from the clip would make a partial repaint pick other source columns than a
            // full one.
            for (int i = wanted.left - g_.dx; i < wanted.right - g_.dx; ++i) {
                int sx = g_.sx + MapAxis(i, g_.dw, g_.sw, mirrorX_);
                xs[size_t(i - (wanted.left - g_.dx))] = sx;
                // Columns that fall outside the source stay in the map, but first and last keep
                // them out of valid_.
                if (sx >= 0 && sx < src_.width) {
                    if (first < 0) first = i;
                    last = i;
                }
            }
            // Rows are only tested for their range here; unlike the columns, their mapping is not
            // stored.
            int top = -1, bottom = -1;
            for (int j = wanted.top - g_.dy; j < wanted.bottom - g_.dy; ++j) {
                int sy = g_.sy + MapAxis(j, g_.dh, g_.sh, mirrorY_);
                if (sy >= 0 && sy < src_.height) {
                    if (top < 0) top = j;
                    bottom = j;
                }
            }
            if (first < 0 || top < 0) return;
            valid_ = RECT{g_.dx + first, g_.dy + top, g_.dx + last + 1, g_.dy + bottom + 1};
        }
    }
    // This is the bounding box of the visible pieces, so with several clip rectangles it can
    // include pixels that are never written.
    for (const RECT& c : clip_) touched_ = Bounds(touched_, Intersect(valid_, c));
    empty_ = IsEmpty(touched_);
    // Equal top pointers are what identifies one surface.
    if (empty_ || !hasSource_ || src_.top != dst_.top) return;
    // Source and destination on one surface: read from a copy of the source rows when they meet.
    RECT sourceRect = Intersect(Normalized(g_.sx, g_.sy, g_.sx + g_.sw, g_.sy + g_.sh),
                                RECT{0, 0, src_.width, src_.height});
    // Both rectangles are in the coordinates of the same surface here, so they can be compared
    // directly. Without an overlap the blit reads the surface itself and no copy is made.
    if (IsEmpty(Intersect(sourceRect, touched_))) return;
    size_t pitch = size_t(src_.pitch < 0 ? -src_.pitch : src_.pitch);
    // Only bytes that hold pixels are copied, not the padding: a Mono1 row of 10 pixels has 2.
    size_t rowBytes = (size_t(src_.width) * size_t(BitsPerPixel(src_.format)) + 7) / 8;
    int rows = sourceRect.bottom - sourceRect.top;
    std::vector<uint8_t>& copy = ScratchCopy();
    if (copy.size() < pitch * size_t(rows)) copy.resize(pitch * size_t(rows));
    for (int y = 0; y < rows; ++y)
        std::memcpy(copy.data() + pitch * size_t(y), src_.Row(sourceRect.top + y), rowBytes);
    src_.top = copy.data();
    // The copy is always top-down, whatever the sign of the surface's pitch.
    src_.pitch = ptrdiff_t(pitch);
    src_.height = rows;
    // The copy starts at the first source row used, so sy moves with it: if the source is rows 40
    // to 59, row 40 is now row 0 and an sy of 40 becomes 0.
    g_.sy -= sourceRect.top;
}

// ---------------------------------------------------------------------------------------------
// Readers

void SourceReader::Convert(const uint32_t* raw, uint32_t* out, int n) const {
    // Equal formats pass through bit for bit. Monochrome to monochrome therefore ignores the text
    // and background colours. Each branch also works when raw and out are the same array.
    if (from == to) {
        if (raw != out) std::memcpy(out, raw, size_t(n) * 4);
        return;
    }
    if (from == PixelFormat::Mono1) {
        for (int i = 0; i < n; ++i) out[i] = mono[raw[i] & 1];
        return;
    }
    for (int i = 0; i < n; ++i) {
        uint32_t argb = ArgbFromNative(from, raw[i]);
        // Colour to monochrome is an exact comparison, not a brightness test: 1 where the pixel
        // equals the source's background colour, otherwise 0. Alpha takes no part.
        out[i] = to == PixelFormat::Mono1 ? ((argb & 0xFFFFFF) == bkArgb ? 1 : 0) : NativeFromArgb(to, argb);
    }
}

// Resolves colours once per blit, so that Convert only looks them up. The two colours of a
// monochrome source come from the destination's DC state, whereas the background colour that
// colour pixels are compared with comes from the source.
SourceReader MakeSourceReader(const BltSource& src, const DcState& dstState, PixelFormat dstFormat) {
    SourceReader r;
    r.from = src.surface.format;
    r.to = dstFormat;
    if (r.from != PixelFormat::Mono1) {
        // nothing to resolve
    } else if (src.monoUsesDcColors) {
        // Monochrome device bitmaps: 0 bits in the text colour, 1 bits in the background colour.
        r.mono[0] = PixelFromColor(dstFormat, dstState.textColor);
        r.mono[1] = PixelFromColor(dstFormat, dstState.bkColor);
    } else {
        r.mono[0] = PixelFromColor(dstFormat, src.surface.palette[0]);
        r.mono[1] = PixelFromColor(dstFormat, src.surface.palette[1]);
    }
    r.bkArgb = ArgbFromColor(src.bkColor & 0xFFFFFF);
    return r;
}

// Takes surface positions and repeats the pattern in both directions from its offset.
void PatternReader::Read(int x, int y, int n, uint32_t* out) const {
    if (solid) {
        for (int i = 0; i < n; ++i) out[i] = value;
        return;
    }
    int py = (y - offsetY) % height;
    // The remainder keeps the sign of the dividend, so positions left of or above the offset need
    // this step: -3 % 8 is -3, which becomes 5.
    if (py < 0) py += height;
    int px = (x - offsetX) % width;
    if (px < 0) px += width;
    const uint32_t* row = pixels + size_t(py) * size_t(width);
    int i = 0;
    while (i < n) {
        // The first piece runs from the phase to the end of the pattern row and later ones start
        // at its column 0. For 20 pixels at phase 5 of a pattern 8 wide the pieces are 3, 8, 8 and
        // 1.
        int m = width - px < n - i ? width - px : n - i;
        std::memcpy(out + i, row + px, size_t(m) * 4);
        i += m;
        px = 0;
    }
}

// False, with *reader untouched, when there is no brush or it is a null brush. The reader may
// point into scratch or into pixels that the brush holds, so both must stay unchanged as long as
// it is in use.
bool MakePatternReader(const Brush* brush, const DeviceContext& dc, PixelFormat format,
                       std::vector<uint32_t>& scratch, PatternReader* reader) {
    if (!brush || brush->isNull()) return false;
    PatternReader r;
    if (!brush->pattern()) {
        r.solid = true;
        r.value = PixelFromColor(format, brush->color());
    } else {
        const Bitmap& pattern = *brush->pattern();
        r.solid = false;
        r.width = pattern.width();
        r.height = pattern.height();
        // Such a pattern takes the DC's current text and background colours, which can differ at
        // each call, so it is expanded anew into scratch.
        if (pattern.monoUsesDcColors()) {
            uint32_t colors[2] = {PixelFromColor(format, dc.state.textColor),
                                  PixelFromColor(format, dc.state.bkColor)};
            scratch.resize(size_t(r.width) * size_t(r.height));
            for (int y = 0; y < r.height; ++y) {
                uint32_t* row = scratch.data() + size_t(y) * size_t(r.width);
                LoadNative(PixelFormat::Mono1, pattern.surface().Row(y), 0, r.width, row);
                for (int x = 0; x < r.width; ++x) row[x] = colors[row[x]];
            }
            r.pixels = scratch.data();
        } else {
            r.pixels = brush->PatternPixels(format).data();
        }
        // Both origins are added because Read is given surface positions, not logical ones.
        POINT origin = dc.origin();
        r.offsetX = origin.x + dc.state.brushOrigin.x;
        r.offsetY = origin.y + dc.state.brushOrigin.y;
    }
    *reader = r;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Raster operations

void ApplyRop(uint8_t rop, const uint32_t* p, const uint32_t* s, uint32_t* d, int n, uint32_t mask) {
    // Works in place on d. The mask appears only where an inversion could set bits that the format
    // lacks; the other operations cannot leave the range of their operands. An operand that the
    // operation does not use may be null.
    switch (rop) {
        case 0x00:
            std::memset(d, 0, size_t(n) * 4);
            return;
        case 0xFF:
            for (int i = 0; i < n; ++i) d[i] = mask;
            return;
        case 0xCC:
            std::memcpy(d, s, size_t(n) * 4);
            return;  // SRCCOPY
        case 0x33:
            for (int i = 0; i < n; ++i) d[i] = ~s[i] & mask;
            return;  // NOTSRCCOPY
        case 0xEE:
            for (int i = 0; i < n; ++i) d[i] |= s[i];
            return;  // SRCPAINT
        case 0x88:
            for (int i = 0; i < n; ++i) d[i] &= s[i];
            return;  // SRCAND
        case 0x66:
            for (int i = 0; i < n; ++i) d[i] ^= s[i];
            return;  // SRCINVERT
        case 0x44:
            for (int i = 0; i < n; ++i) d[i] = s[i] & ~d[i] & mask;
            return;  // SRCERASE
        case 0x11:
            for (int i = 0; i < n; ++i) d[i] = ~(s[i] | d[i]) & mask;
            return;  // NOTSRCERASE
        case 0xBB:
            for (int i = 0; i < n; ++i) d[i] = (~s[i] | d[i]) & mask;
            return;  // MERGEPAINT
        case 0xC0:
            for (int i = 0; i < n; ++i) d[i] = p[i] & s[i];
            return;  // MERGECOPY
        case 0xF0:
            std::memcpy(d, p, size_t(n) * 4);
            return;  // PATCOPY
        case 0x5A:
            for (int i = 0; i < n; ++i) d[i] ^= p[i];
            return;  // PATINVERT
        case 0x55:
            for (int i = 0; i < n; ++i) d[i] = ~d[i] & mask;
            return;  // DSTINVERT
        case 0xAA:
            return;  // the destination
        case 0xFB:
            for (int i = 0; i < n; ++i) d[i] = (p[i] | ~s[i] | d[i]) & mask;
            return;  // PATPAINT
        default:
            break;
    }
    // Any other operation from its truth table: bit (P << 2 | S << 1 | D) of the index.
    for (int i = 0; i < n; ++i) {
        // A missing operand reads as 0, which is harmless because the table of an operation that
        // ignores it gives the same result for 0 and 1.
        uint32_t P = p ? p[i] : 0, S = s ? s[i] : 0, D = d[i], r = 0;
        for (int m = 0; m < 8; ++m) {
            // Each set bit of the index adds one combination of inputs, for all 32 bit positions
            // at once. 0xCA has bits 1, 3, 6 and 7 set, which together give S where P is 1 and D
            // where P is 0.
            if ((rop >> m) & 1) r |= ((m & 4) ? P : ~P) & ((m & 2) ? S : ~S) & ((m & 1) ? D : ~D);
        }
        d[i] = r & mask;
    }
}

// The run may be longer than one row when rows lie in memory without gaps, as FillSurfaceRect uses
// it.
void FillRun(PixelFormat format, uint8_t* row, int x, int n, uint32_t value) {
    switch (format) {
        case PixelFormat::Rgb555:
        case PixelFormat::Rgb565: {
            auto* p = reinterpret_cast<uint16_t*>(row) + x;
            // True means that the routine has filled the run; otherwise the loops below do it.
            if (fast::Fill16(p, n, uint16_t(value))) return;
            // The multiplication repeats the pixel in all four places: 0x1234 becomes
            // 0x1234123412341234.
            uint64_t v4 = uint64_t(value & 0xFFFF) * 0x0001000100010001ull;
            int i = 0;
            // Single pixels lead up to an 8-byte boundary. A run of 13 that starts 2 bytes past
            // one takes 3 singles, two groups of 4 and 2 singles at the end.
            for (; i < n && (reinterpret_cast<uintptr_t>(p + i) & 7) != 0; ++i) p[i] = uint16_t(value);
            for (; i + 4 <= n; i += 4) std::memcpy(p + i, &v4, 8);
            for (; i < n; ++i) p[i] = uint16_t(value);
            return;
        }
        case PixelFormat::Bgra8888: {
            auto* p = reinterpret_cast<uint32_t*>(row) + x;
            for (int i = 0; i < n; ++i) p[i] = value;
            return;
        }
        default: {
            // The buffer is filled once, with no more than n values, and stored for each chunk.
            uint32_t buf[kChunk];
            for (int i = 0; i < kChunk && i < n; ++i) buf[i] = value;
            for (int done = 0; done < n; done += kChunk) {
                StoreNative(format, row, x + done, n - done < kChunk ? n - done : kChunk, buf);
            }
        }
    }
}

namespace {

// Used when Convert8888To565Routine offers nothing. Alpha is dropped without blending.
void Convert8888To565Portable(uint16_t* d, const uint32_t* s, int n) {
    for (int i = 0; i < n; ++i) d[i] = uint16_t(Pack565(s[i]));
}

// Moves the bytes of a row; the short rows of small rectangles as two overlapping pieces, both
// read before either is written, in place of a call.
template <size_t Size>
inline void MovePieces(uint8_t* to, const uint8_t* from, size_t bytes) {
    // Requires Size <= bytes <= 2 * Size, or the pieces would overrun the row or leave a gap. For
    // 11 bytes in pieces of 8 they are bytes 0 to 7 and 3 to 10.
    uint8_t head[Size], tail[Size];
    std::memcpy(head, from, Size);
    std::memcpy(tail, from + bytes - Size, Size);
    std::memcpy(to, head, Size);
    std::memcpy(to + bytes - Size, tail, Size);
}
// Each branch picks the largest piece that fits, and its upper bound is at most twice that piece,
// as MovePieces requires. Zero bytes move nothing.
inline void MoveRow(uint8_t* to, const uint8_t* from, size_t bytes) {
    if (bytes > 64) {
        std::memmove(to, from, bytes);
    } else if (bytes >= 32) {
        MovePieces<32>(to, from, bytes);
    } else if (bytes >= 16) {
        MovePieces<16>(to, from, bytes);
    } else if (bytes >= 8) {
        MovePieces<8>(to, from, bytes);
    } else if (bytes >= 4) {
        MovePieces<4>(to, from, bytes);
    } else if (bytes >= 2) {
        MovePieces<2>(to, from, bytes);
    } else if (bytes == 1) {
        *to = *from;
    }
}

// The general routine: chunks of destination, source and pattern values through ApplyRop.
struct RopRun {
    PixelFormat format;
    uint8_t rop;
    // src must be set if useS is, and pat if useP is; otherwise neither is touched.
    bool useS, useP, useD;
    uint32_t mask;
    const SourceReader* src;
    const PatternReader* pat;

    void operator()(const Run& run) const {
        uint32_t D[kChunk], S[kChunk], P[kChunk];
        for (int done = 0; done < run.count; done += kChunk) {
            int m = run.count - done < kChunk ? run.count - done : kChunk;
            // The surface column serves the pattern as well, so its phase carries on across
            // chunks.
            int x = run.dstX + done;
            // Reading the destination is skipped when the result does not depend on it.
            if (useD) LoadNative(format, run.dstRow, x, m, D);
            if (useS) src->Read(run.srcRow, run.srcX + done, m, S);
            if (useP) pat->Read(x, run.dstY, m, P);
            ApplyRop(rop, P, S, D, m, mask);
            StoreNative(format, run.dstRow, x, m, D);
        }
    }
};

// The copies and conversions of most blits: SRCCOPY 1 : 1 between two surfaces through one clip
// rectangle, same format or 8-8-8-8 to 5-6-5, without the walker. Apart from the rest, so that
// it sets up nothing else. False when the blit is not that one.
bool CopyDirect(DeviceContext& dc, const BltSource& src, const BltGeometry& logical) {
    const Surface& ds = dc.surface();  // the DC's own, inline
    const PixelFormat df = ds.format, sf = src.surface.format;
    const int bpp = BytesPerPixel(df);
    fast::ConvertRow convertRow = nullptr;
    // Monochrome is left to the general routine even between equal formats, since its pixels do
    // not start on byte boundaries.
    if (sf != df || bpp == 0) {
        if (sf != PixelFormat::Bgra8888 || df != PixelFormat::Rgb565) return false;
        convertRow = fast::Convert8888To565Routine();
        if (!convertRow) convertRow = Convert8888To565Portable;
    }
    const POINT o = dc.origin();
    const int dx = logical.dx + o.x, dy = logical.dy + o.y;
    const int sx = logical.sx + src.origin.x, sy = logical.sy + src.origin.y;
    RECT touched;
    bool done;
    if (convertRow) {
        auto convert = [convertRow](const Run& run) {
            convertRow(reinterpret_cast<uint16_t*>(run.dstRow) + run.dstX,
                       reinterpret_cast<const uint32_t*>(run.srcRow) + run.srcX, run.count);
        };
        done =
            DirectRows(ds, dc.clip(), src.surface, dx, dy, logical.dw, logical.dh, sx, sy, &touched, convert);
    } else {
        auto copy = [bpp](const Run& run) {
            MoveRow(run.dstRow + ptrdiff_t(run.dstX) * bpp, run.srcRow + ptrdiff_t(run.srcX) * bpp,
                    size_t(run.count) * size_t(bpp));
        };
        done = DirectRows(ds, dc.clip(), src.surface, dx, dy, logical.dw, logical.dh, sx, sy, &touched, copy);
    }
    // The damage is added here because RasterBlt returns at once after a direct copy. If the
    // answer is false, touched is not looked at.
    if (done && !IsEmpty(touched)) dc.AddDamage(touched);
    return done;
}

bool RasterBltGeneral(DcAccess& dst, const BltSource* src, const BltGeometry& logical, DWORD rop,
                      const Brush* brush);

}  // namespace

// Tries the direct copy first and falls back to the general routine when CopyDirect declines.
bool RasterBlt(DcAccess& dst, const BltSource* src, const BltGeometry& logical, DWORD rop,
               const Brush* brush) {
    if (!SaneGeometry(logical)) return false;
    // The operation's index is in bits 16 to 23: SRCCOPY, 0x00CC0020, gives 0xCC. Sizes must be
    // equal and positive, so scaled and mirrored copies go to the walker.
    if (uint8_t(rop >> 16) == 0xCC && src && logical.dw == logical.sw && logical.dh == logical.sh &&
        logical.dw > 0 && logical.dh > 0 && CopyDirect(*dst.context(), *src, logical)) {
        return true;
    }
    return RasterBltGeneral(dst, src, logical, rop, brush);
}

namespace {

// Picks the cheapest loop that suits the operation and the two formats, from whole-row copies down
// to RopRun. The order of the tests matters: each branch relies on the earlier ones having taken
// their cases.
__attribute__((noinline)) bool RasterBltGeneral(DcAccess& dst, const BltSource* src,
                                                const BltGeometry& logical, DWORD rop, const Brush* brush) {
    DeviceContext& dc = *dst.context();
    uint8_t r = uint8_t(rop >> 16);
    bool useS = RopUsesSource(r), useP = RopUsesPattern(r), useD = RopUsesDest(r);
    if (useS && !src) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const Surface& ds = dc.surface();  // the DC's own, inline
    PixelFormat df = ds.format;
    PixelFormat sf = useS ? src->surface.format : df;
    int bpp = BytesPerPixel(df);
    POINT o = dc.origin();
    auto copy = [bpp](const Run& run) {
        MoveRow(run.dstRow + ptrdiff_t(run.dstX) * bpp, run.srcRow + ptrdiff_t(run.srcX) * bpp,
                size_t(run.count) * size_t(bpp));
    };
    fast::ConvertRow convertRow = nullptr;
    if (r == 0xCC && sf == PixelFormat::Bgra8888 && df == PixelFormat::Rgb565) {
        convertRow = fast::Convert8888To565Routine();
        if (!convertRow) convertRow = Convert8888To565Portable;
    }
    auto convert = [convertRow](const Run& run) {
        convertRow(reinterpret_cast<uint16_t*>(run.dstRow) + run.dstX,
                   reinterpret_cast<const uint32_t*>(run.srcRow) + run.srcX, run.count);
    };
    BltGeometry g = logical;
    // g becomes surface coordinates here, which the walker and the pattern reader both expect.
    g.dx += o.x;
    g.dy += o.y;
    if (useS) {
        g.sx += src->origin.x;
        g.sy += src->origin.y;
    }
    // pat can point into this vector, so it has to keep its contents until the walk is over.
    thread_local std::vector<uint32_t> monoPattern;
    PatternReader pat;
    if (useP && !MakePatternReader(brush ? brush : dc.brush(), dc, df, monoPattern, &pat)) {
        return true;  // NULL_BRUSH paints nothing
    }
    // The source is passed on only if the operation reads it; otherwise its bounds would cut off a
    // pure pattern or destination operation.
    BltWalker walk(ds, dc.clip(), useS ? &src->surface : nullptr, g);
    if (walk.empty()) return true;
    SourceReader reader;
    if (useS) reader = MakeSourceReader(*src, dc.state, df);

    if (r == 0xCC && sf == df && bpp != 0) {
        // Copying in one piece is tried first, and the runs are walked only if that is refused.
        if (!walk.AsOneRun(copy)) walk.ForEachRun(copy);
    } else if (convertRow) {
        if (!walk.AsOneRun(convert)) walk.ForEachRun(convert);
    } else if (r == 0xCC) {
        // The remaining plain copies: conversions without a routine of their own, and monochrome
        // to monochrome.
        walk.ForEachRun([&reader, df](const Run& run) {
            uint32_t buf[kChunk];
            for (int done = 0; done < run.count; done += kChunk) {
                int m = run.count - done < kChunk ? run.count - done : kChunk;
                reader.Read(run.srcRow, run.srcX + done, m, buf);
                StoreNative(df, run.dstRow, run.dstX + done, m, buf);
            }
        });
    } else if (!useD && !useS && (r == 0x00 || r == 0xFF || (r == 0xF0 && pat.solid))) {
        // WHITENESS sets every bit the format has, so in Bgra8888 the alpha byte becomes 0xFF as
        // well.
        uint32_t value = r == 0x00 ? 0 : r == 0xFF ? PixelMask(df) : pat.value;
        auto fill = [df, value](const Run& run) { FillRun(df, run.dstRow, run.dstX, run.count, value); };
        if (!walk.AsOneRun(fill)) walk.ForEachRun(fill);
    } else if (r == 0xF0) {
        walk.ForEachRun([&pat, df](const Run& run) {
            uint32_t buf[kChunk];
            for (int done = 0; done < run.count; done += kChunk) {
                int m = run.count - done < kChunk ? run.count - done : kChunk;
                pat.Read(run.dstX + done, run.dstY, m, buf);
                StoreNative(df, run.dstRow, run.dstX + done, m, buf);
            }
        });
    } else if (r != 0xAA) {
        // The operation 0xAA leaves the destination as it is, so it gets neither a loop nor,
        // below, any damage.
        walk.ForEachRun(RopRun{df, r, useS, useP, useD, PixelMask(df), &reader, &pat});
    }
    if (r != 0xAA) dst.Damage(walk.touched());
    return true;
}

}  // namespace

// Draws with one operation where the mask is 1 and with another where it is 0. Source and
// destination have the same size here, as nothing is scaled.
bool MaskedBlt(DcAccess& dst, const BltSource* src, BltGeometry g, const Bitmap& mask, int maskX, int maskY,
               DWORD rop4) {
    if (!SaneGeometry(g)) return false;
    DeviceContext& dc = *dst.context();
    // With 0xAACC0020 the foreground is 0xCC and the background 0xAA: the source is copied where
    // the mask is 1 and the destination stays elsewhere.
    uint8_t fore = uint8_t(rop4 >> 16), back = uint8_t(rop4 >> 24);
    bool useS = RopUsesSource(fore) || RopUsesSource(back);
    bool useP = RopUsesPattern(fore) || RopUsesPattern(back);
    if ((useS && !src) || mask.format() != PixelFormat::Mono1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const Surface& ds = dst.surface();
    PixelFormat df = ds.format;
    POINT o = dst.origin();
    g.dx += o.x;
    g.dy += o.y;
    // Has to follow the shift of g by the origin. With maskX 2 and a surface dx of 10 the offset
    // is -8, so surface column 12 reads mask column 4.
    int maskOffsetX = maskX - g.dx, maskOffsetY = maskY - g.dy;  // surface position to mask position
    if (useS) {
        g.sx += src->origin.x;
        g.sy += src->origin.y;
    }
    g.sw = g.dw;
    g.sh = g.dh;
    thread_local std::vector<uint32_t> monoPattern;
    PatternReader pat;
    // Unlike in RasterBlt, a missing pattern does not end the blit, since the other operation may
    // still paint.
    bool hasBrush = !useP || MakePatternReader(dc.brush(), dc, df, monoPattern, &pat);
    if (!hasBrush) pat = PatternReader{};  // a NULL brush reads as black
    BltWalker walk(ds, dst.clip(), useS ? &src->surface : nullptr, g);
    if (walk.empty()) return true;
    SourceReader reader;
    if (useS) reader = MakeSourceReader(*src, dc.state, df);
    const Surface& ms = mask.surface();
    uint32_t pixelMask = PixelMask(df);
    walk.ForEachRun([&](const Run& run) {
        uint32_t D[kChunk], F[kChunk], S[kChunk], P[kChunk], M[kChunk];
        int my = run.dstY + maskOffsetY;
        for (int done = 0; done < run.count; done += kChunk) {
            int m = run.count - done < kChunk ? run.count - done : kChunk;
            int x = run.dstX + done;
            LoadNative(df, run.dstRow, x, m, D);
            // ApplyRop overwrites its destination operand, so each of the two operations needs its
            // own copy of the old pixels.
            std::memcpy(F, D, size_t(m) * 4);
            if (useS) reader.Read(run.srcRow, run.srcX + done, m, S);
            if (useP) pat.Read(x, run.dstY, m, P);
            for (int i = 0; i < m; ++i) {
                int mx = x + i + maskOffsetX;
                // Positions beyond the mask count as 0 and so get the background operation.
                M[i] = (my >= 0 && my < ms.height && mx >= 0 && mx < ms.width)
                           ? ReadPixel(PixelFormat::Mono1, ms.Row(my), mx)
                           : 0;
            }
            // Both results are worked out for the whole chunk, and the loop below then picks F
            // wherever the mask is 1.
            ApplyRop(fore, P, S, F, m, pixelMask);
            ApplyRop(back, P, S, D, m, pixelMask);
            for (int i = 0; i < m; ++i) {
                if (M[i]) D[i] = F[i];
            }
            StoreNative(df, run.dstRow, x, m, D);
        }
    });
    dst.Damage(walk.touched());
    return true;
}

// Copies the source except for pixels of the key colour, scaling where the sizes differ. The test
// is made on source values before conversion, because narrowing could make different colours
// equal.
bool KeyedBlt(DcAccess& dst, const BltSource& src, BltGeometry g, COLORREF key) {
    if (!SaneGeometry(g)) return false;
    DeviceContext& dc = *dst.context();
    const Surface& ds = dst.surface();
    PixelFormat df = ds.format, sf = src.surface.format;
    POINT o = dst.origin();
    g.dx += o.x;
    g.dy += o.y;
    g.sx += src.origin.x;
    g.sy += src.origin.y;
    BltWalker walk(ds, dst.clip(), &src.surface, g);
    if (walk.empty()) return true;
    SourceReader reader = MakeSourceReader(src, dc.state, df);
    key &= 0xFFFFFF;
    // Alpha is left out of the comparison, so a 32-bit pixel matches by its colour alone.
    uint32_t keyMask = sf == PixelFormat::Bgra8888 ? 0xFFFFFF : PixelMask(sf);
    uint32_t keyValue;
    if (sf == PixelFormat::Mono1) {
        // A monochrome source is keyed on the colour its bits stand for.
        COLORREF one = src.monoUsesDcColors ? dc.state.bkColor : src.surface.palette[1];
        COLORREF zero = src.monoUsesDcColors ? dc.state.textColor : src.surface.palette[0];
        // No 1-bit pixel has the value 2, so if neither colour is the key, everything is drawn.
        keyValue = (one & 0xFFFFFF) == key ? 1 : (zero & 0xFFFFFF) == key ? 0 : 2;
    } else {
        // The key is narrowed like any pixel: in 5-6-5 both RGB(255, 0, 255) and RGB(250, 3, 248)
        // become 0xF81F and leave out the same pixels.
        keyValue = PixelFromColor(sf, key) & keyMask;
    }
    walk.ForEachRun([&](const Run& run) {
        uint32_t raw[kChunk], conv[kChunk];
        for (int done = 0; done < run.count; done += kChunk) {
            int m = run.count - done < kChunk ? run.count - done : kChunk;
            LoadNative(sf, run.srcRow, run.srcX + done, m, raw);
            reader.Convert(raw, conv, m);
            int i = 0;
            while (i < m) {
                while (i < m && (raw[i] & keyMask) == keyValue) ++i;
                // Start of a stretch to draw. For key, A, B, key, C the stores are pixels 1 to 2
                // and then pixel 4; a stretch that crosses a chunk boundary is stored in two
                // parts.
                int start = i;
                while (i < m && (raw[i] & keyMask) != keyValue) ++i;
                // Nothing is left to store if the keyed pixels reached the end of the chunk.
                if (i > start) StoreNative(df, run.dstRow, run.dstX + done + start, i - start, conv + start);
            }
        }
    });
    dst.Damage(walk.touched());
    return true;
}

// Expects surface coordinates and a native pixel value.
void FillSurfaceRect(DcAccess& dst, const RECT& rect, uint32_t value) {
    const Surface& s = dst.surface();
    int bpp = BytesPerPixel(s.format);
    RECT touched{};
    for (const RECT& c : dst.clip()) {
        RECT r = Intersect(rect, c);
        if (IsEmpty(r)) continue;
        // Rows without padding form one run: 10 full rows of 240 pixels are filled as 2400. A
        // negative pitch never equals the row size, so such surfaces are filled row by row.
        if (bpp != 0 && r.left == 0 && r.right == s.width && s.pitch == ptrdiff_t(s.width) * bpp) {
            FillRun(s.format, s.Row(r.top), 0, s.width * (r.bottom - r.top), value);  // whole rows, no gaps
        } else {
            for (int y = r.top; y < r.bottom; ++y)
                FillRun(s.format, s.Row(y), r.left, r.right - r.left, value);
        }
        touched = Bounds(touched, r);
    }
    dst.Damage(touched);
}

// Takes surface coordinates and a native value like FillSurfaceRect, which also does the plain
// R2_COPYPEN.
void Rop2SurfaceRect(DcAccess& dst, const RECT& rect, int rop2, uint32_t value) {
    if (rop2 == R2_COPYPEN) {
        FillSurfaceRect(dst, rect, value);
        return;
    }
    // Values out of range and R2_NOP draw nothing and report no damage.
    if (rop2 < R2_BLACK || rop2 > R2_WHITE || rop2 == R2_NOP) return;
    // A binary operation of pen P and destination D as the ROP3 that ignores the source.
    int f = rop2 - 1;
    uint8_t rop3 = 0;
    for (int m = 0; m < 8; ++m) {
        // f is a table of four bits indexed by P << 1 | D; each is copied to the two ROP3 entries
        // that differ only in S. R2_XORPEN is 7, so f is 6, bits 1, 3, 4 and 6 are set, and the
        // result is 0x5A, PATINVERT.
        if ((f >> (((m >> 2) << 1) | (m & 1))) & 1) rop3 |= uint8_t(1 << m);
    }
    const Surface& s = dst.surface();
    uint32_t mask = PixelMask(s.format);
    uint32_t P[kChunk], D[kChunk];
    for (int i = 0; i < kChunk; ++i) P[i] = value;
    RECT touched{};
    // A pixel in two clip rectangles would be combined twice, which an exclusive or would undo, so
    // the rectangles must not overlap.
    for (const RECT& c : dst.clip()) {
        RECT r = Intersect(rect, c);
        if (IsEmpty(r)) continue;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; x += kChunk) {
                int m = r.right - x < kChunk ? r.right - x : kChunk;
                LoadNative(s.format, s.Row(y), x, m, D);
                // The source can be null because an index built above never selects a case of
                // ApplyRop that reads it.
                ApplyRop(rop3, P, nullptr, D, m, mask);
                StoreNative(s.format, s.Row(y), x, m, D);
            }
        }
        touched = Bounds(touched, r);
    }
    dst.Damage(touched);
}

}  // namespace hs::gdi
