// The library's exported functions.
#include "qorImage.h"

#include "bitmap_ops.h"
#include "dib_section.h"
#include "image_file_loader.h"
#include "png_reader.h"

using namespace qorimage;

namespace {

bool HasPngExtension(LPCWSTR path) {
    // Only the last dot counts: "a.b.PNG" matches, "a.png.bak" does not.
    const wchar_t* dot = wcsrchr(path, L'.');
    return dot && _wcsicmp(dot, L".png") == 0;
}

// The picture as an icon: the colour bitmap with an all-zero mask, drawn as it is.
HICON IconFromBitmap(HBITMAP bitmap) {
    PixelLayout layout;
    int width = 0, height = 0;
    if (!LayoutOf(bitmap, &layout, &width, &height)) return NULL;
    BitmapOwner mask(CreateBitmap(width, height, 1, 1, nullptr));
    if (!mask.get()) return NULL;
    ICONINFO info = {};
    info.fIcon = TRUE;
    info.hbmMask = mask.get();
    info.hbmColor = bitmap;
    // The system copies both bitmaps into the icon, so `mask` is freed here and the caller still
    // owns `bitmap`.
    return CreateIconIndirect(&info);
}

}  // namespace

extern "C" {

HBITMAP qorCopyImage(HBITMAP source, int left, int top, int right, int bottom) {
    Rect rect;
    if (!source || !MakeRect(left, top, right, bottom, &rect)) return NULL;
    return CopyBitmapRect(source, rect);
}

HICON qorLoadIconFromFile(LPCWSTR path) {
    // The bitmap is only a step towards the icon, so its owner deletes it on return. Paths ending
    // in ".png" take this loader too, not the library's reader.
    BitmapOwner bitmap(ModuleImageFileLoader().Load(path));
    if (!bitmap.get()) return NULL;
    return IconFromBitmap(bitmap.get());
}

HICON qorLoadIconFromResource(HINSTANCE module, UINT resourceId) {
    // Zero sizes without LR_DEFAULTSIZE make LoadImageW use the resource's own size.
    return static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCE(resourceId), IMAGE_ICON, 0, 0, 0));
}

HBITMAP qorLoadImageFromFile(LPCWSTR path) {
    if (!path) return NULL;
    if (HasPngExtension(path)) {
        // The reader accepts only 8-bit RGBA, so a palette or grey PNG gives NULL here and falls
        // through to the platform's loader.
        if (HBITMAP bitmap = DecodePngFile(path, Alpha::Premultiply)) return bitmap;
    }
    return ModuleImageFileLoader().Load(path);
}

HBITMAP qorLoadImageFromResource(HINSTANCE module, UINT resourceId) {
    return static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCE(resourceId), IMAGE_BITMAP, 0, 0, 0));
}

HBITMAP qorRotateImage(HBITMAP source, int left, int top, int right, int bottom, int type) {
    Rect rect;
    if (!source || !MakeRect(left, top, right, bottom, &rect)) return NULL;
    // The range is checked before the cast because Turn's switch has no default: another value
    // would leave the result's pixels unset.
    if (type < QOR_ROTATE_NONE || type > QOR_ROTATE_270) return NULL;
    return RotateBitmapRect(source, rect, static_cast<QuarterTurns>(type));
}

HBITMAP qorStretchImage(HBITMAP source, int sourceLeft, int sourceTop, int sourceRight, int sourceBottom,
                        int gridLeft, int gridTop, int gridRight, int gridBottom, int width, int height) {
    Rect rect;
    if (!source || !MakeRect(sourceLeft, sourceTop, sourceRight, sourceBottom, &rect)) return NULL;
    // MakeRect would refuse an empty grid, so this one is built directly and StretchNineGrid
    // checks its order and bounds.
    Rect grid{gridLeft, gridTop, gridRight, gridBottom};  // may be empty: a grid of two lines in one place
    return StretchNineGrid(source, rect, grid, width, height);
}

}  // extern "C"
