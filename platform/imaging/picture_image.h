// The imaging factory's pictures: decoded pixels that draw themselves through the layer's GDI.
#pragma once

#include <mutex>

#include "canvas.h"
#include "handset/host/com.h"
#include "handset/imaging_factory.h"
#include "resolution.h"

HS_COM_INTERFACE(IImage, IID_IImage, IUnknown);
HS_COM_INTERFACE(IImagingFactory, IID_IImagingFactory, IUnknown);

namespace hs::imaging {

// The decoding of picture bytes as a new IImage (see imaging_factory.h for the results).
HRESULT CreatePictureImage(FileBytes file, IImage** image);

// Immutable pixels (a top-down 32-bit premultiplied DIB section) and their description. Draw
// keeps one memory DC with the section selected, made on the first draw, so that a paint costs
// the blit alone; the DC draws for one caller at a time.
class PictureImage final : public com::Object<IImage> {
public:
    // Takes the canvas's section. *image is NULL on failure.
    static HRESULT Create(DibCanvas& canvas, const Resolution& resolution, IImage** image);

    HRESULT STDMETHODCALLTYPE GetPhysicalDimension(SIZE* size) override;
    HRESULT STDMETHODCALLTYPE GetImageInfo(ImageInfo* imageInfo) override;
    HRESULT STDMETHODCALLTYPE Draw(HDC hdc, const RECT* dstRect, const RECT* srcRect) override;
    HRESULT STDMETHODCALLTYPE GetThumbnailImage(UINT thumbWidth, UINT thumbHeight,
                                                IImage** thumbImage) override;

private:
    PictureImage(HBITMAP bitmap, const uint8_t* top, int width, int height, const Resolution& resolution,
                 bool hasAlpha);
    ~PictureImage() override;

    // The memory DC holding the section; call with drawLock_ held.
    HDC SourceDC();

    HBITMAP bitmap_;
    const uint8_t* top_;  // rows of width × 4 bytes
    Resolution resolution_;
    ImageInfo info_;
    bool hasAlpha_;

    std::mutex drawLock_;
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

}  // namespace hs::imaging
