// Bitmap and icon resources, and icons: LoadImage, LoadBitmap, LoadIcon, CreateIconIndirect,
// GetIconInfo, DestroyIcon, DrawIcon, DrawIconEx.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api_support.h"
#include "blend.h"
#include "handset/host/modules.h"
#include "packed_dib.h"
#include "raster.h"

using namespace hs::gdi;

namespace {

// Turns icon and bitmap resources, or bitmaps the caller already has, into objects in the GDI
// handle table, and copies, draws and deletes icons through their handles. The load calls narrow
// down to LoadImageW, which finds the resource bytes in a module, has them decoded, resamples the
// result if another size was asked for, and adds it to the table. An icon takes two lookups, first
// the group that lists the available images, then the chosen image by its id. Failures come back
// as null or FALSE.
constexpr int kPreferredIconSide = 32;

#pragma pack(push, 1)
struct GroupIconHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
// Packing keeps this at 14 bytes, the stride of entries in the resource. With natural alignment
// the DWORD would pad it to 16, and every entry after the first would be read from the wrong
// offset.
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colors;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// The entry of an icon group to load: the one nearest the wanted size (32 x 32 when none is
// asked for), the deepest among equals.
bool ChooseIcon(const uint8_t* data, DWORD size, int cx, int cy, WORD* id) {
    GroupIconHeader header;
    if (size < sizeof header) return false;
    // Copied out rather than cast, since the resource bytes need not be aligned for these types.
    std::memcpy(&header, data, sizeof header);
    // The whole entry array is checked against the size once, so the loop can read without further
    // checks: two entries need 6 + 2 * 14 = 34 bytes. An empty group is refused here, so a true
    // result always comes with `id` set.
    if (header.type != 1 || header.count == 0 ||
        size < sizeof header + size_t(header.count) * sizeof(GroupIconEntry)) {
        return false;
    }
    int wantW = cx ? cx : kPreferredIconSide, wantH = cy ? cy : kPreferredIconSide;
    long best = -1;
    int bestBits = -1;
    for (WORD i = 0; i < header.count; ++i) {
        GroupIconEntry e;
        std::memcpy(&e, data + sizeof header + i * sizeof e, sizeof e);
        // The width and height are single bytes, so 0 stands for 256.
        int w = e.width ? e.width : 256, h = e.height ? e.height : 256;
        long distance = long(std::abs(w - wantW)) + long(std::abs(h - wantH));
        // Distance is the sum of the differences on both axes. For a wanted 32 x 32, entries of 16
        // x 16 and 48 x 48 both score 32, and the one with more bits per pixel wins; at equal
        // depth the earlier entry stays.
        if (best < 0 || distance < best || (distance == best && e.bitCount > bestBits)) {
            best = distance;
            bestBits = e.bitCount;
            *id = e.id;
        }
    }
    return true;
}

// Nearest-pixel resampling of an icon's two bitmaps to the size asked for.
std::shared_ptr<Bitmap> Resampled(const Bitmap& from, int width, int height, DWORD* error) {
    auto to = Bitmap::Create(BitmapSpec{from.format(), width, height, RowOrder::TopDown, 4}, error);
    if (!to) return nullptr;
    // Both bitmaps have the same format, so pixel values cross over unconverted and keep their
    // meaning only if the two palette entries come along.
    to->SetPalette(from.surface().palette[0], from.surface().palette[1]);
    const Surface& s = from.surface();
    const Surface& d = to->surface();
    for (int y = 0; y < height; ++y) {
        int sy = MapAxis(y, height, s.height, false);
        for (int x = 0; x < width; ++x) {
            WritePixel(d.format, d.Row(y), x,
                       ReadPixel(s.format, s.Row(sy), MapAxis(x, width, s.width, false)));
        }
    }
    return to;
}

HANDLE LoadIconResource(HINSTANCE hinst, LPCWSTR name, int cx, int cy) {
    const void* group = nullptr;
    DWORD groupSize = 0;
    WORD id = 0;
    // Resource type 14 is the icon group and type 3, below, a single icon image; the group
    // supplies only the id for the second lookup.
    if (!hs::modules::FindResourceData(hinst, MAKEINTRESOURCE(14), name, &group, &groupSize) ||
        !ChooseIcon(static_cast<const uint8_t*>(group), groupSize, cx, cy, &id)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const void* image = nullptr;
    DWORD imageSize = 0;
    if (!hs::modules::FindResourceData(hinst, MAKEINTRESOURCE(3), MAKEINTRESOURCE(id), &image, &imageSize)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    std::shared_ptr<Bitmap> color, mask;
    DWORD error = 0;
    if (!IconFromImage(static_cast<const uint8_t*>(image), imageSize, &color, &mask, &error)) {
        SetLastError(error);
        return nullptr;
    }
    // A zero side keeps the image's own length on that axis: a 32 x 32 image loaded with cx 64 and
    // cy 0 becomes 64 x 32. Colour and mask are resampled together because drawing uses one source
    // rectangle for both.
    if ((cx && cx != color->width()) || (cy && cy != color->height())) {
        int w = cx ? cx : color->width(), h = cy ? cy : color->height();
        color = Resampled(*color, w, h, &error);
        mask = color ? Resampled(*mask, w, h, &error) : nullptr;
        if (!color || !mask) {
            SetLastError(error);
            return nullptr;
        }
    }
    // Worked out before `color` is moved into the icon, as the pointer can't be relied on
    // afterwards.
    POINT hotspot{color->width() / 2, color->height() / 2};
    return AddObject(std::make_shared<Icon>(std::move(color), std::move(mask), true, hotspot));
}

HANDLE LoadBitmapResource(HINSTANCE hinst, LPCWSTR name, int cx, int cy) {
    const void* data = nullptr;
    DWORD size = 0;
    if (!hs::modules::FindResourceData(hinst, MAKEINTRESOURCE(2), name, &data, &size)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    DWORD error = 0;
    auto bitmap = BitmapFromPackedDib(static_cast<const uint8_t*>(data), size, &error);
    if (bitmap && ((cx && cx != bitmap->width()) || (cy && cy != bitmap->height()))) {
        bitmap = Resampled(*bitmap, cx ? cx : bitmap->width(), cy ? cy : bitmap->height(), &error);
    }
    // One check covers both a failed decode and a failed resample, since either leaves `bitmap`
    // null with its reason in `error`.
    if (!bitmap) {
        SetLastError(error);
        return nullptr;
    }
    return AddObject(std::move(bitmap));
}

}  // namespace

extern "C" {

HANDLE LoadImageW(HINSTANCE hinst, LPCWSTR lpszName, UINT uType, int cxDesired, int cyDesired, UINT fuLoad) {
    if (fuLoad & LR_LOADFROMFILE) {
        Unsupported("LoadImage from a file");
        return nullptr;
    }
    if (!lpszName || cxDesired < 0 || cyDesired < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Fills in only the sides left at zero. Without the flag, a zero merely steers ChooseIcon
    // towards 32, and the image keeps its stored size.
    if ((fuLoad & LR_DEFAULTSIZE) && uType == IMAGE_ICON) {
        if (!cxDesired) cxDesired = kPreferredIconSide;
        if (!cyDesired) cyDesired = kPreferredIconSide;
    }
    switch (uType) {
        case IMAGE_BITMAP:
            return LoadBitmapResource(hinst, lpszName, cxDesired, cyDesired);
        case IMAGE_ICON:
            return LoadIconResource(hinst, lpszName, cxDesired, cyDesired);
        default:
            Unsupported("LoadImage of this type");
            return nullptr;
    }
}

HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
    return static_cast<HBITMAP>(LoadImageW(hInstance, lpBitmapName, IMAGE_BITMAP, 0, 0, 0));
}

HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
    if (!hInstance) {
        Unsupported("LoadIcon of the system's icons");
        return nullptr;
    }
    return static_cast<HICON>(LoadImageW(hInstance, lpIconName, IMAGE_ICON, 0, 0, 0));
}

HICON CreateIconIndirect(PICONINFO piconinfo) {
    if (!piconinfo || !piconinfo->hbmMask) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto mask = LookupObjectAs<Bitmap>(piconinfo->hbmMask);
    std::shared_ptr<Bitmap> color;
    // The mask is required and the colour bitmap optional, but a colour handle that is given must
    // name a bitmap. Without one, IconFromBitmaps receives null for the colour.
    if (!mask || (piconinfo->hbmColor && !(color = LookupObjectAs<Bitmap>(piconinfo->hbmColor)))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::shared_ptr<Bitmap> iconColor, iconMask;
    DWORD error = 0;
    if (!IconFromBitmaps(color.get(), *mask, &iconColor, &iconMask, &error)) {
        SetLastError(error);
        return nullptr;
    }
    // For an icon the caller's hotspot is ignored and the centre used; only a cursor keeps the
    // given point.
    POINT hotspot = piconinfo->fIcon ? POINT{iconColor->width() / 2, iconColor->height() / 2}
                                     : POINT{LONG(piconinfo->xHotspot), LONG(piconinfo->yHotspot)};
    return static_cast<HICON>(AddObject(std::make_shared<Icon>(std::move(iconColor), std::move(iconMask),
                                                               piconinfo->fIcon != FALSE, hotspot)));
}

BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo) {
    auto icon = LookupObjectAs<Icon>(hIcon);
    if (!icon || !piconinfo) {
        SetLastError(icon ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD error = 0;
    // Gives the caller a separate bitmap under its own handle, which the caller must delete. The
    // plain memory copy relies on the icon's bitmap having the same layout as the one created
    // here.
    auto copy = [&error](const Bitmap& from) -> HBITMAP {
        auto to = Bitmap::Create(BitmapSpec{from.format(), from.width(), from.height(), RowOrder::TopDown, 4},
                                 &error);
        if (!to) return nullptr;
        std::memcpy(to->memory(), from.memory(), from.byteSize());
        to->SetPalette(from.surface().palette[0], from.surface().palette[1]);
        return static_cast<HBITMAP>(AddObject(std::move(to)));
    };
    HBITMAP color = copy(icon->color());
    HBITMAP mask = color ? copy(icon->mask()) : nullptr;
    // Either both copies are handed out or neither: a colour copy without its mask is deleted
    // again, and `piconinfo` stays untouched. The error is set last so that the deletion can't
    // overwrite it.
    if (!mask) {
        if (color) DeleteObject(color);
        SetLastError(error ? error : ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    piconinfo->fIcon = icon->isIcon();
    piconinfo->xHotspot = DWORD(icon->hotspot().x);
    piconinfo->yHotspot = DWORD(icon->hotspot().y);
    piconinfo->hbmColor = color;
    piconinfo->hbmMask = mask;
    return TRUE;
}

BOOL DestroyIcon(HICON hIcon) {
    // Checks the type first, because the table would delete any kind of object by its handle. A
    // draw in progress holds its own reference, so the icon's bitmaps last until it ends.
    if (!LookupObjectAs<Icon>(hIcon)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return DeleteFromTable(hIcon, false) == Deletion::Deleted;
}

BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                HBRUSH hbrFlickerFreeDraw, UINT diFlags) {
    auto icon = LookupObjectAs<Icon>(hIcon);
    if (!icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if ((diFlags & DI_NORMAL) == 0 || cxWidth < 0 || cyWidth < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Bitmap& color = icon->color();
    int w = cxWidth ? cxWidth : color.width(), h = cyWidth ? cyWidth : color.height();
    if (hbrFlickerFreeDraw) {
        RECT r{xLeft, yTop, xLeft + w, yTop + h};
        // The background is filled before `dst` opens the DC for the icon itself, and a failed
        // fill stops the drawing.
        if (!FillRect(hdc, &r, hbrFlickerFreeDraw)) return FALSE;
    }
    DcAccess dst(hdc);
    if (!dst.ok()) return FALSE;
    BltSource source;
    source.surface = color.surface();
    BltGeometry g{xLeft, yTop, w, h, 0, 0, color.width(), color.height()};
    switch (diFlags & DI_NORMAL) {
        case DI_NORMAL:
            // Transparency comes from the colour bitmap's per-pixel alpha, with the constant alpha
            // at 255 adding nothing; the mask isn't read in this case.
            return AlphaBlendBlt(dst, source, g, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
        case DI_IMAGE:
            return RasterBlt(dst, &source, g, SRCCOPY);
        // Only DI_MASK alone gets here, as zero was refused above. The mask is ANDed onto the
        // destination using the colour bitmap's size in `g`, so the two must match.
        default: {
            BltSource maskSource;
            maskSource.surface = icon->mask().surface();
            return RasterBlt(dst, &maskSource, g, SRCAND);
        }
    }
}

BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
    // Zero width and height select the icon's own size in DrawIconEx.
    return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL);
}

}  // extern "C"
