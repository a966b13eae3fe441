// The imaging factory as COM: IImagingFactory decodes picture files and streams into IImage
// objects that draw themselves, scaled and with per-pixel alpha, into any device context.
//
//   1. Identities
//   2. ImageInfo
//   3. IImage
//   4. IImagingFactory
//
// Formats: those of SHLoadImageFile (imaging.h): PNG, JPEG, GIF (the first frame) and BMP, told
// by the contents. A picture is decoded once, when it is created, and kept as premultiplied
// 32-bit pixels; the objects are immutable afterwards and may be used from any thread.
// Reference counts are thread-safe.
//
// Failures give no object (*ppImage is NULL): E_INVALIDARG for a NULL or empty file name or a
// NULL stream, E_POINTER for a NULL out pointer, HRESULT_FROM_WIN32 of the file error for a file
// that cannot be opened (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ...) and of
// ERROR_INVALID_DATA for contents that are no picture, damaged, truncated or larger than the
// loaders take, E_OUTOFMEMORY when the pixels cannot be had.
#pragma once

#include "handset/com.h"
#include "handset/gdi.h"

// ---------------------------------------------------------------------------------------------
// 1. Identities

DEFINE_GUID(CLSID_ImagingFactory, 0x327ABDA8, 0x072B, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);
DEFINE_GUID(IID_IImagingFactory, 0x327ABDA7, 0x072B, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);
DEFINE_GUID(IID_IImage, 0x327ABDA9, 0x072B, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);

// ---------------------------------------------------------------------------------------------
// 2. ImageInfo

typedef INT PixelFormatID;

#define PixelFormat16bppRGB565 ((PixelFormatID)0x00021006)
#define PixelFormat24bppRGB ((PixelFormatID)0x00021808)
#define PixelFormat32bppRGB ((PixelFormatID)0x00022009)
#define PixelFormat32bppARGB ((PixelFormatID)0x0026200A)
#define PixelFormat32bppPARGB ((PixelFormatID)0x000E200B)

#define ImageFlagsNone 0x0000
#define ImageFlagsHasAlpha 0x0002  // some pixel is not fully opaque
#define ImageFlagsColorSpaceRGB 0x0010
#define ImageFlagsHasRealDPI 0x1000  // the resolution is the file's own, not the 96 dpi default
#define ImageFlagsHasRealPixelSize 0x2000

// What a picture is. PixelFormat is the file's kind of pixels as far as drawing cares:
// PixelFormat32bppARGB for pictures with transparency, PixelFormat24bppRGB for the others.
// Xdpi and Ydpi are the file's resolution (PNG pHYs, JPEG JFIF density, BMP pixels per metre)
// when it gives one, else 96.
typedef struct tagImageInfo {
    PixelFormatID PixelFormat;
    UINT Width;
    UINT Height;
    double Xdpi;
    double Ydpi;
    UINT Flags;
} ImageInfo;

// ---------------------------------------------------------------------------------------------
// 3. IImage

struct IImage : public IUnknown {
    // The picture's size in HIMETRIC (1/100 mm): pixels × 2540 / dpi, rounded.
    virtual HRESULT STDMETHODCALLTYPE GetPhysicalDimension(SIZE* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetImageInfo(ImageInfo* imageInfo) = 0;
    // Draws the source part of the picture into dstRect (logical coordinates of hdc), scaled by
    // nearest pixel, blended with the picture's alpha (premultiplied OVER) where it has
    // transparency, copied where it has none. srcRect is in HIMETRIC (2540 / dpi per pixel,
    // rounded to the nearest pixel); NULL is the whole picture. A source reaching past the picture
    // is cut to it, the destination with it. E_INVALIDARG for a NULL DC or destination, or an
    // inverted rectangle; an empty one draws nothing (S_OK); a failing blit gives the DC's error.
    virtual HRESULT STDMETHODCALLTYPE Draw(HDC hdc, const RECT* dstRect, const RECT* srcRect) = 0;
    // A new picture of width × height pixels (the whole picture scaled, nearest pixel), with the
    // same resolution and transparency. E_INVALIDARG for a zero or oversized side.
    virtual HRESULT STDMETHODCALLTYPE GetThumbnailImage(UINT thumbWidth, UINT thumbHeight,
                                                        IImage** thumbImage) = 0;
};

// ---------------------------------------------------------------------------------------------
// 4. IImagingFactory

// Made by CoCreateInstance(CLSID_ImagingFactory, NULL, CLSCTX_INPROC_SERVER, IID_IImagingFactory).
struct IImagingFactory : public IUnknown {
    // Reads the rest of the stream from its current position (at most 64 MiB).
    virtual HRESULT STDMETHODCALLTYPE CreateImageFromStream(IStream* stream, IImage** image) = 0;
    // A CE path of the handset's file system.
    virtual HRESULT STDMETHODCALLTYPE CreateImageFromFile(const WCHAR* filename, IImage** image) = 0;
    // A picture file held in memory; the bytes are read during the call only.
    virtual HRESULT STDMETHODCALLTYPE CreateImageFromBuffer(const void* buffer, UINT size,
                                                            IImage** image) = 0;
};
