// qorImage: loads pictures into GDI bitmaps. PNG files go through the library's own reader into
// 32-bit top-down DIB sections with premultiplied alpha, ready for AlphaBlend; every other file,
// and any PNG the reader refuses, goes to the platform's image-file loader. Bitmaps and icons
// returned belong to the caller: DeleteObject for bitmaps, DestroyIcon for icons.
//
// Exports by ordinal (qorImage.def): 1 qorCopyImage, 2 qorLoadIconFromFile,
// 3 qorLoadIconFromResource, 4 qorLoadImageFromFile, 5 qorLoadImageFromResource,
// 6 qorRotateImage, 7 qorStretchImage.
#pragma once

#include <windows.h>

#if defined(QOR_IMAGE_BUILDING)
#define QOR_IMAGE_API __attribute__((visibility("default")))
#else
#define QOR_IMAGE_API
#endif

// qorRotateImage's types: clockwise quarter turns.
enum : int {
    QOR_ROTATE_NONE = 0,
    QOR_ROTATE_90 = 1,
    QOR_ROTATE_180 = 2,
    QOR_ROTATE_270 = 3,
};

extern "C" {

// A new bottom-up DIB section of (right - left) x (bottom - top) pixels, in the source's pixel
// format, holding that rectangle of the source; NULL for a NULL source or an empty rectangle.
QOR_IMAGE_API HBITMAP qorCopyImage(HBITMAP source, int left, int top, int right, int bottom);

// The picture at the path, loaded by the platform's image-file loader, as an icon; NULL when the
// loader gives nothing.
QOR_IMAGE_API HICON qorLoadIconFromFile(LPCWSTR path);

// The icon resource at its own size.
QOR_IMAGE_API HICON qorLoadIconFromResource(HINSTANCE module, UINT resourceId);

// A ".png" path (any case) is decoded by the library's reader: a top-down 32-bit DIB section,
// bytes B, G, R, A with B, G and R premultiplied by A. Other paths, and PNGs the reader refuses,
// come from the platform's image-file loader.
QOR_IMAGE_API HBITMAP qorLoadImageFromFile(LPCWSTR path);

// The bitmap resource at its own size.
QOR_IMAGE_API HBITMAP qorLoadImageFromResource(HINSTANCE module, UINT resourceId);

// The rectangle of the source turned by `type` clockwise quarter turns (QOR_ROTATE_*), as a new
// bottom-up DIB section in the source's pixel format; width and height are exchanged for 90 and
// 270. NULL for a NULL source, an empty rectangle or another type.
QOR_IMAGE_API HBITMAP qorRotateImage(HBITMAP source, int left, int top, int right, int bottom, int type);

// A nine-grid stretch of the source rectangle to width x height: the grid lines cut it into
// corners (copied as they are), edges (stretched along their length) and the centre (stretched
// both ways). The grid must lie within the rectangle, and the destination must hold the corners.
QOR_IMAGE_API HBITMAP qorStretchImage(HBITMAP source, int sourceLeft, int sourceTop, int sourceRight,
                                      int sourceBottom, int gridLeft, int gridTop, int gridRight,
                                      int gridBottom, int width, int height);

}  // extern "C"
