/*
 * Turns a finished canvas into an IImage that draws itself. Create takes the section out of the
 * canvas, looks for transparency and lets the constructor fill the description that the size and
 * info calls answer from. Draw maps the asked part to pixels, cuts it to the picture and blits
 * from one memory DC, which drawLock_ guards along with the bitmap selected into it. A thumbnail
 * is sampled straight from the pixel rows into a new canvas, which goes through Create again.
 */
#include "picture_image.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "handset/errors.h"
#include "handset/kernel.h"

namespace hs::imaging {

namespace {

constexpr double kHimetricPerInch = 2540.0;

// Stops at the first alpha byte other than 255. One such pixel makes the whole picture draw
// through AlphaBlend; the scan relies on rows following each other without padding.
bool AnyTransparent(const uint8_t* top, int width, int height) {
    const uint8_t* end = top + size_t(width) * size_t(height) * 4;
    for (const uint8_t* p = top + 3; p < end; p += 4) {
        if (*p != 0xFF) return true;
    }
    return false;
}

// A GDI call can fail without setting an error, and HRESULT_FROM_WIN32(ERROR_SUCCESS) would be
// S_OK, so that case becomes E_FAIL.
HRESULT FromWin32(DWORD error) {
    if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) return E_OUTOFMEMORY;
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

// HIMETRIC to the nearest pixel, kept far from int's limits.
int ToPixels(LONG himetric, double dpi) {
    double pixels = std::round(double(himetric) * dpi / kHimetricPerInch);
    return int(std::clamp(pixels, -1073741824.0, 1073741824.0));
}

// Multiplies before dividing, in 64 bits, so the product keeps its precision; the fraction is
// dropped.
int Scale(int64_t value, int64_t numerator, int64_t denominator) {
    return int(value * numerator / denominator);
}

}  // namespace

HRESULT PictureImage::Create(DibCanvas& canvas, const Resolution& resolution, IImage** image) {
    *image = nullptr;
    // Size and first row are read before Release, after which the canvas no longer holds the
    // section. The pointer stays good as long as the bitmap lives.
    int width = canvas.width(), height = canvas.height();
    const uint8_t* top = canvas.Row(0);
    bool hasAlpha = AnyTransparent(top, width, height);
    HBITMAP bitmap = canvas.Release();
    auto* picture = new (std::nothrow) PictureImage(bitmap, top, width, height, resolution, hasAlpha);
    if (!picture) {
        // After Release nothing else owns the bitmap.
        DeleteObject(bitmap);
        return E_OUTOFMEMORY;
    }
    *image = picture;
    return S_OK;
}

PictureImage::PictureImage(HBITMAP bitmap, const uint8_t* top, int width, int height,
                           const Resolution& resolution, bool hasAlpha)
    : bitmap_(bitmap), top_(top), resolution_(resolution), hasAlpha_(hasAlpha) {
    // An opaque picture is reported as 24-bit although its section holds four bytes per pixel.
    info_.PixelFormat = hasAlpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
    info_.Width = UINT(width);
    info_.Height = UINT(height);
    info_.Xdpi = resolution.x;
    info_.Ydpi = resolution.y;
    info_.Flags = ImageFlagsColorSpaceRGB | ImageFlagsHasRealPixelSize | (hasAlpha ? ImageFlagsHasAlpha : 0) |
                  (resolution.stated ? ImageFlagsHasRealDPI : 0);
}

PictureImage::~PictureImage() {
    if (dc_) {
        // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
        // first.
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
    }
    DeleteObject(bitmap_);
}

HRESULT PictureImage::GetPhysicalDimension(SIZE* size) {
    if (!size) return E_POINTER;
    // Pixels over dots per inch, in hundredths of a millimetre: 640 pixels at 96 dpi give 16933.
    size->cx = LONG(std::lround(info_.Width * kHimetricPerInch / info_.Xdpi));
    size->cy = LONG(std::lround(info_.Height * kHimetricPerInch / info_.Ydpi));
    return S_OK;
}

HRESULT PictureImage::GetImageInfo(ImageInfo* imageInfo) {
    if (!imageInfo) return E_POINTER;
    *imageInfo = info_;
    return S_OK;
}

HDC PictureImage::SourceDC() {
    if (!dc_) {
        HDC dc = CreateCompatibleDC(nullptr);
        if (!dc) return nullptr;
        HGDIOBJ previous = SelectObject(dc, bitmap_);
        if (!previous || previous == HGDI_ERROR) {
            // DeleteDC may change the last error, which Draw turns into its result.
            DWORD error = GetLastError();
            DeleteDC(dc);
            SetLastError(error);
            return nullptr;
        }
        // The members are set only once the selection has worked, so after a failure the next draw
        // tries again.
        dc_ = dc;
        previous_ = previous;
    }
    return dc_;
}

// The source rectangle is in HIMETRIC, and none means the whole picture. Inverted rectangles are
// refused, while empty ones succeed and draw nothing.
HRESULT PictureImage::Draw(HDC hdc, const RECT* dstRect, const RECT* srcRect) {
    if (!hdc || !dstRect) return E_INVALIDARG;
    const RECT& dst = *dstRect;
    if (dst.right < dst.left || dst.bottom < dst.top) return E_INVALIDARG;
    int width = int(info_.Width), height = int(info_.Height);
    RECT src = {0, 0, width, height};
    if (srcRect) {
        if (srcRect->right < srcRect->left || srcRect->bottom < srcRect->top) return E_INVALIDARG;
        src = {ToPixels(srcRect->left, info_.Xdpi), ToPixels(srcRect->top, info_.Ydpi),
               ToPixels(srcRect->right, info_.Xdpi), ToPixels(srcRect->bottom, info_.Ydpi)};
    }
    int64_t dstWidth = int64_t(dst.right) - dst.left, dstHeight = int64_t(dst.bottom) - dst.top;
    int srcWidth = src.right - src.left, srcHeight = src.bottom - src.top;
    if (dstWidth == 0 || dstHeight == 0 || srcWidth <= 0 || srcHeight <= 0) return S_OK;

    // A source past the picture's edges draws only what the picture has, where it would land.
    RECT cut = {std::max<LONG>(src.left, 0), std::max<LONG>(src.top, 0), std::min<LONG>(src.right, width),
                std::min<LONG>(src.bottom, height)};
    if (cut.left >= cut.right || cut.top >= cut.bottom) return S_OK;
    RECT to = dst;
    bool whole =
        cut.left == src.left && cut.top == src.top && cut.right == src.right && cut.bottom == src.bottom;
    if (!whole) {
        // With a picture 100 pixels wide, a source from -50 to 150 and a target from 0 to 400, the
        // cut is 0 to 100 and lands on 100 to 300.
        to.left = dst.left + Scale(cut.left - src.left, dstWidth, srcWidth);
        to.right = dst.left + Scale(cut.right - src.left, dstWidth, srcWidth);
        to.top = dst.top + Scale(cut.top - src.top, dstHeight, srcHeight);
        to.bottom = dst.top + Scale(cut.bottom - src.top, dstHeight, srcHeight);
        if (to.left >= to.right || to.top >= to.bottom) return S_OK;
    }
    int toWidth = to.right - to.left, toHeight = to.bottom - to.top;
    int cutWidth = cut.right - cut.left, cutHeight = cut.bottom - cut.top;

    // Held through the blit, since callers share the one DC.
    std::lock_guard<std::mutex> hold(drawLock_);
    HDC source = SourceDC();
    if (!source) return FromWin32(GetLastError());
    BOOL drawn;
    if (hasAlpha_) {
        // The constant alpha of 255 leaves the pixels' own premultiplied alpha to decide.
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        drawn = AlphaBlend(hdc, to.left, to.top, toWidth, toHeight, source, cut.left, cut.top, cutWidth,
                           cutHeight, blend);
    } else if (toWidth == cutWidth && toHeight == cutHeight) {
        drawn = BitBlt(hdc, to.left, to.top, toWidth, toHeight, source, cut.left, cut.top, SRCCOPY);
    } else {
        drawn = StretchBlt(hdc, to.left, to.top, toWidth, toHeight, source, cut.left, cut.top, cutWidth,
                           cutHeight, SRCCOPY);
    }
    return drawn ? S_OK : FromWin32(GetLastError());
}

HRESULT PictureImage::GetThumbnailImage(UINT thumbWidth, UINT thumbHeight, IImage** thumbImage) {
    if (!thumbImage) return E_POINTER;
    *thumbImage = nullptr;
    if (thumbWidth == 0 || thumbHeight == 0 || !AcceptableSize(thumbWidth, thumbHeight)) return E_INVALIDARG;
    DibCanvas canvas;
    DWORD error = ERROR_SUCCESS;
    if (!canvas.Allocate(int(thumbWidth), int(thumbHeight), &error)) return FromWin32(error);
    // Each thumbnail pixel takes the picture's pixel under its centre.
    uint64_t width = info_.Width, height = info_.Height;
    for (UINT y = 0; y < thumbHeight; ++y) {
        // Ten rows reduced to three take rows 1, 5 and 8. The quotient stays below height, so no
        // row past the last is read.
        size_t sy = size_t((2 * uint64_t(y) + 1) * height / (2 * uint64_t(thumbHeight)));
        const auto* from = reinterpret_cast<const uint32_t*>(top_ + sy * width * 4);
        auto* to = reinterpret_cast<uint32_t*>(canvas.Row(int(y)));
        for (UINT x = 0; x < thumbWidth; ++x) {
            to[x] = from[(2 * uint64_t(x) + 1) * width / (2 * uint64_t(thumbWidth))];
        }
    }
    // Alpha is looked for afresh, so the thumbnail of a partly transparent picture may itself be
    // opaque.
    return Create(canvas, resolution_, thumbImage);
}

}  // namespace hs::imaging
