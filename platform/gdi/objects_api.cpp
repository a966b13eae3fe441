// Objects: stock objects, brushes, pens, bitmaps, selection, description and deletion.
#include <cstring>

#include "api_support.h"
#include "raster.h"

using namespace hs::gdi;

namespace {

HBITMAP AddBitmap(std::shared_ptr<Bitmap> bitmap) {
    return static_cast<HBITMAP>(AddObject(std::move(bitmap)));
}

// A copy of a bitmap's picture (pattern brushes keep their own).
std::shared_ptr<Bitmap> CopyOf(const Bitmap& source, DWORD* error) {
    // The copy is top-down with rows padded to 4 bytes, however the source is stored. It keeps the
    // source's kind, because that decides whether a monochrome pattern takes the DC's colours.
    BitmapSpec spec{source.format(), source.width(), source.height(), RowOrder::TopDown, 4, source.kind()};
    auto copy = Bitmap::Create(spec, error);
    if (!copy) return nullptr;
    const Surface& from = source.surface();
    // Only the bytes that hold pixels, without padding, since the two bitmaps may pad their rows
    // differently. Ten 1-bit pixels give (10 + 7) / 8 = 2 bytes; five 24-bit pixels give 15.
    size_t rowBytes = (size_t(from.width) * size_t(BitsPerPixel(from.format)) + 7) / 8;
    for (int y = 0; y < from.height; ++y) std::memcpy(copy->surface().Row(y), from.Row(y), rowBytes);
    copy->SetPalette(from.palette[0], from.palette[1]);
    return copy;
}

// The brush gets a private copy, so the caller may draw on or delete the bitmap afterwards without
// changing the brush.
HBRUSH PatternBrush(const Bitmap& picture, UINT style) {
    DWORD error = 0;
    auto copy = CopyOf(picture, &error);
    if (!copy) {
        SetLastError(error);
        return nullptr;
    }
    return static_cast<HBRUSH>(AddObject(Brush::Pattern(std::move(copy), style)));
}

}  // namespace

extern "C" {

HGDIOBJ GetStockObject(int fnObject) {
    HGDIOBJ handle = StockObject(fnObject);
    if (!handle) SetLastError(ERROR_INVALID_PARAMETER);
    return handle;
}

HBRUSH CreateSolidBrush(COLORREF crColor) {
    return static_cast<HBRUSH>(AddObject(Brush::Solid(crColor)));
}

// A handle to any other kind of object fails just like an unknown one, with ERROR_INVALID_HANDLE.
HBRUSH CreatePatternBrush(HBITMAP hbmp) {
    auto bitmap = LookupObjectAs<Bitmap>(hbmp);
    if (!bitmap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return PatternBrush(*bitmap, BS_PATTERN);
}

HBRUSH CreateDIBPatternBrushPt(const void* lpPackedDIB, UINT iUsage) {
    const auto* info = static_cast<const BITMAPINFO*>(lpPackedDIB);
    DibFormat f;
    if (!ParseDibHeader(info, iUsage, &f)) return nullptr;
    // What lies between header and pixels: two palette entries (8 bytes) for 1-bit pictures, three
    // colour masks (12 bytes) for BI_BITFIELDS, otherwise nothing. A 40-byte header with masks
    // puts the pixels at offset 52.
    size_t colors = f.format == PixelFormat::Mono1                  ? 2 * sizeof(RGBQUAD)
                    : info->bmiHeader.biCompression == BI_BITFIELDS ? 3 * sizeof(DWORD)
                                                                    : 0;
    const auto* bits = reinterpret_cast<const uint8_t*>(info) + info->bmiHeader.biSize + colors;
    DWORD error = 0;
    // Takes over the source's row order and 4-byte row padding, so the pixels can be copied below
    // as one block without reordering.
    BitmapSpec spec{f.format, f.width,
                    f.height, f.bottomUp ? RowOrder::BottomUp : RowOrder::TopDown,
                    4,        BitmapKind::DibSection};
    auto bitmap = Bitmap::Create(spec, &error);
    if (!bitmap) {
        SetLastError(error);
        return nullptr;
    }
    std::memcpy(bitmap->memory(), bits, f.bytes);
    bitmap->SetPalette(f.palette[0], f.palette[1]);
    return static_cast<HBRUSH>(AddObject(Brush::Pattern(std::move(bitmap), BS_DIBPATTERNPT)));
}

// The lbHatch member changes meaning with the style: a bitmap handle for BS_PATTERN, a pointer to
// a packed DIB for BS_DIBPATTERNPT. BS_NULL makes no new object but returns the shared stock
// brush.
HBRUSH CreateBrushIndirect(const LOGBRUSH* lplb) {
    if (!lplb) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    switch (lplb->lbStyle) {
        case BS_SOLID:
            return CreateSolidBrush(lplb->lbColor);
        case BS_NULL:
            return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        case BS_PATTERN:
            return CreatePatternBrush(reinterpret_cast<HBITMAP>(lplb->lbHatch));
        case BS_DIBPATTERNPT:
            return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(lplb->lbHatch), DIB_RGB_COLORS);
        default:
            Unsupported("this brush style");
            return nullptr;
    }
}

// A null pen is the shared stock pen, whatever width and colour were asked for. For the others the
// Pen constructor clamps the width: 0 becomes 1, and 5000 becomes 4096.
HPEN CreatePen(int fnPenStyle, int nWidth, COLORREF crColor) {
    if (fnPenStyle != PS_SOLID && fnPenStyle != PS_DASH && fnPenStyle != PS_NULL) {
        Unsupported("this pen style");
        return nullptr;
    }
    if (fnPenStyle == PS_NULL) return static_cast<HPEN>(GetStockObject(NULL_PEN));
    return static_cast<HPEN>(AddObject(std::make_shared<Pen>(UINT(fnPenStyle), nWidth, crColor & 0xFFFFFF)));
}

HPEN CreatePenIndirect(const LOGPEN* lplgpn) {
    if (!lplgpn) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreatePen(int(lplgpn->lopnStyle), lplgpn->lopnWidth.x, lplgpn->lopnColor);
}

// The format comes from the header alone; `hdc` plays no part. The caller gets a pointer straight
// into the bitmap's own memory, so that pointer is good only while the bitmap exists.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT iUsage, void** ppvBits, HANDLE hSection,
                         DWORD dwOffset) {
    // Cleared before anything can fail, so on every failure the caller finds null and not a stale
    // pointer.
    if (ppvBits) *ppvBits = nullptr;
    if (hSection) {
        Unsupported("CreateDIBSection over a file mapping");
        return nullptr;
    }
    DibFormat f;
    if (!ParseDibHeader(pbmi, iUsage, &f)) return nullptr;
    DWORD error = 0;
    BitmapSpec spec{f.format, f.width,
                    f.height, f.bottomUp ? RowOrder::BottomUp : RowOrder::TopDown,
                    4,        BitmapKind::DibSection};
    auto bitmap = Bitmap::Create(spec, &error);
    if (!bitmap) {
        SetLastError(error);
        return nullptr;
    }
    bitmap->SetPalette(f.palette[0], f.palette[1]);
    // The stored header is normalised: its size becomes that of the plain header even if the
    // caller passed a longer one, and an image size of 0 is filled in. At 100 x 50 and 16 bits a
    // row takes 200 bytes, so 10000 is stored.
    BITMAPINFOHEADER header = pbmi->bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    if (header.biSizeImage == 0) header.biSizeImage = DWORD(f.bytes);
    bitmap->SetDibHeader(header, f.masks);
    // Has to be read before the move on the next line, which leaves `bitmap` empty.
    void* bits = bitmap->memory();
    HBITMAP handle = AddBitmap(std::move(bitmap));
    if (handle && ppvBits) *ppvBits = bits;
    return handle;
}

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT cPlanes, UINT cBitsPerPel, const void* lpvBits) {
    if (nWidth < 0 || nHeight < 0 || cPlanes != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // An empty size is no error: it gives the shared 1 x 1 stock bitmap. Negative sizes were
    // turned away above.
    if (nWidth == 0 || nHeight == 0) return static_cast<HBITMAP>(DefaultBitmapHandle());
    PixelFormat format;
    switch (cBitsPerPel) {
        case 1:
            format = PixelFormat::Mono1;
            break;
        case 16:
            format = PixelFormat::Rgb565;
            break;
        case 24:
            format = PixelFormat::Bgr888;
            break;
        case 32:
            format = PixelFormat::Bgra8888;
            break;
        default:
            Unsupported("CreateBitmap at this depth");
            return nullptr;
    }
    DWORD error = 0;
    auto bitmap =
        Bitmap::Create(BitmapSpec{format, nWidth, nHeight, RowOrder::TopDown, 2, BitmapKind::Device}, &error);
    if (!bitmap) {
        SetLastError(error);
        return nullptr;
    }
    // The caller's rows must be padded to 2 bytes as in the new bitmap, since everything is copied
    // as one block. Three 24-bit pixels take 9 bytes and are padded to 10; seventeen 1-bit pixels
    // take 3 and are padded to 4.
    if (lpvBits) std::memcpy(bitmap->memory(), lpvBits, bitmap->byteSize());
    return AddBitmap(std::move(bitmap));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int nWidth, int nHeight) {
    PixelFormat format = PixelFormat::Rgb565;
    bool ok = WithDc(hdc, false, [&](DeviceContext& dc) {
        // A memory DC still holding its 1 x 1 default makes screen bitmaps, as a screen DC does.
        if (dc.kind() == DcKind::Memory && dc.CurrentObject(OBJ_BITMAP) != DefaultBitmapHandle()) {
            // Only a memory DC with a bitmap of its own selected passes on its format; in other
            // cases the 16-bit 565 default stands.
            format = dc.bitmap()->format();
        }
        return true;
    });
    // The DC is checked before the size, so a bad DC handle fails even when width or height is 0.
    if (!ok) return nullptr;
    if (nWidth < 0 || nHeight < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (nWidth == 0 || nHeight == 0) return static_cast<HBITMAP>(DefaultBitmapHandle());
    DWORD error = 0;
    auto bitmap =
        Bitmap::Create(BitmapSpec{format, nWidth, nHeight, RowOrder::TopDown, 4, BitmapKind::Device}, &error);
    if (!bitmap) {
        SetLastError(error);
        return nullptr;
    }
    return AddBitmap(std::move(bitmap));
}

// Looks up the object first, then the DC, and picks the selection by the object's actual class.
// `object` keeps it alive until the selection is done, even if another thread deletes the handle
// meanwhile.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hgdiobj) {
    auto object = LookupObject(hgdiobj);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return WithDc(hdc, HGDIOBJ(nullptr), [&](DeviceContext& dc) -> HGDIOBJ {
        if (auto bitmap = std::dynamic_pointer_cast<Bitmap>(object)) return dc.SelectBitmap(bitmap, hgdiobj);
        if (auto brush = std::dynamic_pointer_cast<Brush>(object)) return dc.SelectBrush(brush, hgdiobj);
        if (auto pen = std::dynamic_pointer_cast<Pen>(object)) return dc.SelectPen(pen, hgdiobj);
        if (auto region = std::dynamic_pointer_cast<Region>(object)) {
            // The DC gets a copy trimmed to its own area, so later changes to the region do not
            // move the clip. The kind has to be read before the set is moved away, and it is
            // returned in place of a previous handle.
            RectSet set = region->Get();
            set.Intersect(dc.LogicalArea());
            int kind = set.kind();
            dc.SetClipRegion(std::move(set));
            return reinterpret_cast<HGDIOBJ>(uintptr_t(kind));
        }
        // Fonts are recognised by type code, not by class, because the stock font factory may
        // supply classes other than PlaceholderFont. Icons report type 0 and so end in the error
        // below.
        if (object->ObjectType() == OBJ_FONT) return dc.SelectFont(object, hgdiobj);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    });
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT uObjectType) {
    return WithDc(hdc, HGDIOBJ(nullptr), [&](DeviceContext& dc) { return dc.CurrentObject(uObjectType); });
}

int GetObjectW(HGDIOBJ hgdiobj, int cbBuffer, LPVOID lpvObject) {
    auto object = LookupObject(hgdiobj);
    if (!object) return 0;
    // A null buffer is let through whatever its size, as it asks Describe how many bytes are
    // needed.
    if (lpvObject && cbBuffer <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return object->Describe(cbBuffer, lpvObject);
}

// An icon yields 0, the same answer as a handle that is not in the table.
DWORD GetObjectType(HGDIOBJ h) {
    auto object = LookupObject(h);
    return object ? object->ObjectType() : 0;
}

BOOL DeleteObject(HGDIOBJ hObject) {
    auto object = LookupObject(hObject);
    if (!object) return FALSE;
    DWORD type = object->ObjectType();
    if (type == 0 || type == OBJ_DC || type == OBJ_MEMDC) {
        SetLastError(ERROR_INVALID_HANDLE);  // icons and DCs have their own calls
        return FALSE;
    }
    // Lets go of this function's own reference, so that it does not keep the object alive while
    // the table removes it.
    object.reset();
    // Bitmaps pass false where all other types pass true. A deferred deletion and a stock object
    // both count as success for the caller; only a refusal reports ERROR_BUSY.
    switch (DeleteFromTable(hObject, type != OBJ_BITMAP)) {
        case Deletion::Deleted:
        case Deletion::Deferred:
        case Deletion::Stock:
            return TRUE;
        case Deletion::Refused:
            SetLastError(ERROR_BUSY);
            return FALSE;
        case Deletion::Invalid:
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
    }
    return FALSE;
}

}  // extern "C"
