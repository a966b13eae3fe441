// Blits and blends: BitBlt, StretchBlt, PatBlt, MaskBlt, AlphaBlend, TransparentImage,
// SetDIBitsToDevice, StretchDIBits, ScrollDC.
#include <cstdlib>

#include "api_support.h"
#include "blend.h"
#include "raster.h"

using namespace hs::gdi;

namespace {

// Every blit whose source (when the operation reads one) is a DC: the source is taken first, then
// the destination is locked, and `draw(dst, source or null)` runs. Two memory DCs that no other
// thread holds are locked together for the blit instead, without counting references.
template <class Draw>
BOOL FromDcToDc(HDC hdcDest, HDC hdcSrc, bool useSource, Draw draw) {
    // When useSource is false hdcSrc is never looked up, so it may be null, and draw receives a
    // null source.
    BltSource source;
    if (useSource) {
        hs::kernel::CheckTerminated();
        BOOL result = FALSE;
        auto pinned = [&](DeviceContext& locked, DeviceContext& from) {
            SourceOfLockedDc(from, &source);
            DcAccess dst(hdcDest, locked);
            result = draw(dst, &source);
        };
        // The return value says only whether the pinned attempt ran. The outcome of the drawing is
        // in result, so a draw that failed is not tried a second time by the path below.
        if (WithPinnedDcs(hdcDest, hdcSrc, pinned)) return result;
    }
    if (useSource && !SourceOfDc(hdcSrc, &source)) return FALSE;
    DcAccess dst(hdcDest);
    if (!dst.ok()) return FALSE;
    return draw(dst, useSource ? &source : nullptr);
}

// Bits 16 to 23 of the raster operation hold its ternary code, which decides whether a source is
// needed: SRCCOPY (0x00CC0020) has 0xCC and reads one, PATCOPY (0x00F00021) has 0xF0 and does not.
BOOL DcBlt(HDC hdcDest, HDC hdcSrc, BltGeometry g, DWORD rop) {
    return FromDcToDc(hdcDest, hdcSrc, RopUsesSource(uint8_t(rop >> 16)),
                      [&](DcAccess& dst, const BltSource* source) { return RasterBlt(dst, source, g, rop); });
}

// The caller's bits and their header, or false (ERROR_INVALID_PARAMETER for missing bits).
bool ParseBits(const void* bits, const BITMAPINFO* info, UINT usage, DibFormat* f) {
    if (bits && ParseDibHeader(info, usage, f)) return true;
    if (!bits) SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

// A source row counted from the picture's top, refused outside the blitters' coordinate range.
bool TopRow(int64_t top64, int* top) {
    // Callers work the row out in 64 bits, since a height minus a YSrc of -2147483648 would
    // overflow an int. Within these limits the narrowing cast is exact.
    if (top64 <= -(int64_t(1) << 27) || top64 >= (int64_t(1) << 27)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *top = int(top64);
    return true;
}

// A caller's DIB bits as a source. Bottom-up bits hold rows from the bottom of the picture, the
// band's first scan line first; `bandTop` is where the band's top row lies in the picture.
bool SourceOfBits(const void* bits, const DibFormat& f, int firstScan, int scans, BltSource* source,
                  int* bandTop) {
    // Callers must keep firstScan + scans within the picture's height, because the row pointers
    // are derived from them unchecked. The bits are not copied, so they have to stay valid until
    // the blit is over.
    Surface& s = source->surface;
    s.format = f.format;
    s.width = f.width;
    s.height = scans;
    s.palette[0] = f.palette[0];
    s.palette[1] = f.palette[1];
    // Surface keeps a writable pointer, so const is cast off although the bits serve as a source.
    auto* base = static_cast<uint8_t*>(const_cast<void*>(bits));
    if (f.bottomUp) {
        // The band's top row is its last scan line. In a picture 100 high, 30 scans from scan 20
        // cover rows 20 to 49 counted from the bottom, so top is 29 rows into the bits and bandTop
        // is 100 - 20 - 30 = 50.
        s.top = base + ptrdiff_t(scans - 1) * ptrdiff_t(f.pitch);
        s.pitch = -ptrdiff_t(f.pitch);
        *bandTop = f.height - firstScan - scans;
    } else {
        s.top = base;
        s.pitch = ptrdiff_t(f.pitch);
        *bandTop = firstScan;
    }
    source->origin = POINT{0, 0};
    return true;
}

}  // namespace

extern "C" {

// Source and destination get the same extents, so this is StretchBlt at 1 : 1.
BOOL BitBlt(HDC hdcDest, int nXDest, int nYDest, int nWidth, int nHeight, HDC hdcSrc, int nXSrc, int nYSrc,
            DWORD dwRop) {
    return DcBlt(hdcDest, hdcSrc, BltGeometry{nXDest, nYDest, nWidth, nHeight, nXSrc, nYSrc, nWidth, nHeight},
                 dwRop);
}

BOOL StretchBlt(HDC hdcDest, int nXOriginDest, int nYOriginDest, int nWidthDest, int nHeightDest, HDC hdcSrc,
                int nXOriginSrc, int nYOriginSrc, int nWidthSrc, int nHeightSrc, DWORD dwRop) {
    return DcBlt(hdcDest, hdcSrc,
                 BltGeometry{nXOriginDest, nYOriginDest, nWidthDest, nHeightDest, nXOriginSrc, nYOriginSrc,
                             nWidthSrc, nHeightSrc},
                 dwRop);
}

BOOL PatBlt(HDC hdc, int nXLeft, int nYLeft, int nWidth, int nHeight, DWORD dwRop) {
    // There is no source DC to offer, so operations that read one are refused here. That is what
    // lets DcBlt be given a null handle.
    if (RopUsesSource(uint8_t(dwRop >> 16))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return DcBlt(hdc, nullptr, BltGeometry{nXLeft, nYLeft, nWidth, nHeight, 0, 0, nWidth, nHeight}, dwRop);
}

BOOL MaskBlt(HDC hdcDest, int nXDest, int nYDest, int nWidth, int nHeight, HDC hdcSrc, int nXSrc, int nYSrc,
             HBITMAP hbmMask, int xMask, int yMask, DWORD dwRop) {
    BltGeometry g{nXDest, nYDest, nWidth, nHeight, nXSrc, nYSrc, nWidth, nHeight};
    // Without a mask there is no background operation to choose, so the top byte is dropped and
    // the foreground one applies everywhere.
    if (!hbmMask) return DcBlt(hdcDest, hdcSrc, g, dwRop & 0xFFFFFF);
    // This reference is held until the blit returns, so the mask outlives a deletion of its handle
    // in the meantime.
    auto mask = LookupObjectAs<Bitmap>(hbmMask);
    if (!mask) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Either operation may need the source, the foreground one in bits 16 to 23 or the background
    // one in bits 24 to 31. 0xAACC0020 copies the source under the mask (0xCC) and keeps the
    // destination elsewhere (0xAA).
    bool useSource = RopUsesSource(uint8_t(dwRop >> 16)) || RopUsesSource(uint8_t(dwRop >> 24));
    return FromDcToDc(hdcDest, hdcSrc, useSource, [&](DcAccess& dst, const BltSource* source) {
        return MaskedBlt(dst, source, g, *mask, xMask, yMask, dwRop);
    });
}

BOOL AlphaBlend(HDC hdcDest, int nXOriginDest, int nYOriginDest, int nWidthDest, int nHeightDest, HDC hdcSrc,
                int nXOriginSrc, int nYOriginSrc, int nWidthSrc, int nHeightSrc,
                BLENDFUNCTION blendFunction) {
    BltGeometry g{nXOriginDest, nYOriginDest, nWidthDest, nHeightDest,
                  nXOriginSrc,  nYOriginSrc,  nWidthSrc,  nHeightSrc};
    // The source is always requested, so the pointer can be dereferenced without a null test.
    return FromDcToDc(hdcDest, hdcSrc, true, [&](DcAccess& dst, const BltSource* source) {
        return AlphaBlendBlt(dst, *source, g, blendFunction);
    });
}

BOOL TransparentImage(HDC hdcDest, int nXDest, int nYDest, int nWidthDest, int nHeightDest, HANDLE hSrc,
                      int nXSrc, int nYSrc, int nWidthSrc, int nHeightSrc, COLORREF crTransparentColor) {
    auto object = LookupObject(hSrc);
    BltSource source;
    if (!object) return FALSE;
    DWORD type = object->ObjectType();
    // Only the type was wanted from this lookup. The calls below resolve the handle again, so the
    // reference is not kept through the blit.
    object.reset();
    if (type == OBJ_BITMAP) {
        if (!SourceOfBitmap(static_cast<HBITMAP>(hSrc), &source)) return FALSE;
    } else if (type == OBJ_DC || type == OBJ_MEMDC) {
        if (!SourceOfDc(static_cast<HDC>(hSrc), &source)) return FALSE;
    } else {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (nWidthDest < 0 || nHeightDest < 0 || nWidthSrc < 0 || nHeightSrc < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DcAccess dst(hdcDest);
    if (!dst.ok()) return FALSE;
    BltGeometry g{nXDest, nYDest, nWidthDest, nHeightDest, nXSrc, nYSrc, nWidthSrc, nHeightSrc};
    return KeyedBlt(dst, source, g, crTransparentColor);
}

BOOL TransparentBlt(HDC hdcDest, int nXOriginDest, int nYOriginDest, int nWidthDest, int nHeightDest,
                    HDC hdcSrc, int nXOriginSrc, int nYOriginSrc, int nWidthSrc, int nHeightSrc,
                    UINT crTransparent) {
    // TransparentImage also takes bitmap handles, while this call takes only DCs, so other handles
    // are turned away first.
    if (!LookupDc(hdcSrc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TransparentImage(hdcDest, nXOriginDest, nYOriginDest, nWidthDest, nHeightDest, hdcSrc, nXOriginSrc,
                            nYOriginSrc, nWidthSrc, nHeightSrc, crTransparent);
}

int SetDIBitsToDevice(HDC hdc, int XDest, int YDest, DWORD dwWidth, DWORD dwHeight, int XSrc, int YSrc,
                      UINT uStartScan, UINT cScanLines, const void* lpvBits, const BITMAPINFO* lpbmi,
                      UINT fuColorUse) {
    DibFormat f;
    if (!ParseBits(lpvBits, lpbmi, fuColorUse, &f)) return 0;
    // The limit on the sides makes the later casts to int exact, and the limit on uStartScan keeps
    // the subtraction below from wrapping.
    if (dwWidth > DWORD(kMaxBitmapSide) || dwHeight > DWORD(kMaxBitmapSide) || uStartScan >= UINT(f.height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Clamps the band to the rows left in the picture: with a height of 100, 30 lines from scan 90
    // become 10. The clamped number is also what the call returns on success.
    int scans = int(cScanLines < UINT(f.height) - uStartScan ? cScanLines : UINT(f.height) - uStartScan);
    if (scans <= 0) return 0;
    BltSource source;
    int bandTop = 0;
    SourceOfBits(lpvBits, f, int(uStartScan), scans, &source, &bandTop);
    DcAccess dst(hdc);
    if (!dst.ok()) return 0;
    // The source's lower-left corner is (XSrc, YSrc), counted from the picture's bottom.
    int w = int(dwWidth), h = int(dwHeight);
    int top = 0;
    // Turns a corner counted from the bottom into a row of the band. With height 100, YSrc 25, h
    // 20 and bandTop 50 the row is 100 - 25 - 20 - 50 = 5.
    if (!TopRow(int64_t(f.height) - YSrc - h - bandTop, &top)) return 0;
    if (!RasterBlt(dst, &source, BltGeometry{XDest, YDest, w, h, XSrc, top, w, h}, SRCCOPY)) return 0;
    return scans;
}

int StretchDIBits(HDC hdc, int XDest, int YDest, int nDestWidth, int nDestHeight, int XSrc, int YSrc,
                  int nSrcWidth, int nSrcHeight, const void* lpBits, const BITMAPINFO* lpBitsInfo,
                  UINT iUsage, DWORD dwRop) {
    DibFormat f;
    if (!ParseBits(lpBits, lpBitsInfo, iUsage, &f)) return 0;
    BltSource source;
    int bandTop = 0;
    // The band is the whole picture, so bandTop comes out as 0 for either row order and is left
    // out of the sum below.
    SourceOfBits(lpBits, f, 0, f.height, &source, &bandTop);
    DcAccess dst(hdc);
    if (!dst.ok()) return 0;
    int top = 0;
    if (!TopRow(int64_t(f.height) - YSrc - nSrcHeight, &top)) return 0;
    BltGeometry g{XDest, YDest, nDestWidth, nDestHeight, XSrc, top, nSrcWidth, nSrcHeight};
    bool useSource = RopUsesSource(uint8_t(dwRop >> 16));
    if (!RasterBlt(dst, useSource ? &source : nullptr, g, dwRop)) return 0;
    // The result counts source rows, so a negative, mirrored height is returned as its magnitude.
    return nSrcHeight < 0 ? -nSrcHeight : nSrcHeight;
}

BOOL ScrollDC(HDC hDC, int dx, int dy, const RECT* lprcScroll, const RECT* lprcClip, HRGN hrgnUpdate,
              LPRECT lprcUpdate) {
    std::shared_ptr<Region> update;
    // Looked up before anything moves, so a bad region handle fails with the picture unchanged.
    if (hrgnUpdate && !(update = LookupObjectAs<Region>(hrgnUpdate))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    RECT area{}, limit{};
    // The DC is held only while its bounds are read, then let go before the blit takes it again.
    // The clip bounds are shifted back by the origin because the caller's rectangles are logical.
    bool ok = WithDc(hDC, false, [&](DeviceContext& dc) {
        dc.Refresh();
        POINT o = dc.origin();
        RECT whole = IsEmpty(dc.clipBounds()) ? RECT{} : Offset(dc.clipBounds(), -o.x, -o.y);
        area = lprcScroll ? Intersect(*lprcScroll, whole) : whole;
        // Without a clip rectangle the limit is the scrolled area itself, so no pixels land
        // outside it.
        limit = lprcClip ? Intersect(*lprcClip, whole) : area;
        return true;
    });
    if (!ok) return FALSE;
    // A scroll further than the area moves nothing in (and cannot overflow the coordinates).
    bool far = std::llabs(int64_t(dx)) >= (int64_t(1) << 27) || std::llabs(int64_t(dy)) >= (int64_t(1) << 27);
    // For an area of 100 by 100 scrolled by dy = -10, the target is rows 0 to 89, copied from rows
    // 10 to 99, and rows 90 to 99 are left as uncovered.
    RECT moved = far ? RECT{} : Intersect(Offset(area, dx, dy), limit);
    if (!IsEmpty(moved)) {
        BltSource source;
        if (!SourceOfDc(hDC, &source)) return FALSE;
        DcAccess dst(hDC);
        if (!dst.ok()) return FALSE;
        int w = moved.right - moved.left, h = moved.bottom - moved.top;
        RasterBlt(dst, &source,
                  BltGeometry{moved.left, moved.top, w, h, moved.left - dx, moved.top - dy, w, h}, SRCCOPY);
    }
    // What the scroll uncovered: the limit's part of the area that nothing moved into.
    RectSet uncovered(Intersect(area, limit));
    // If nothing moved, because the scroll was too far or was clipped away, moved is empty and the
    // whole common part counts as uncovered.
    uncovered.Subtract(moved);
    // Both outputs are optional and in logical coordinates. The region gets the exact uncovered
    // shape, the rectangle only its bounding box.
    if (update) update->Set(uncovered);
    if (lprcUpdate) *lprcUpdate = uncovered.bounds();
    return TRUE;
}

}  // extern "C"
