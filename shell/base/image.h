// Image: a picture file decoded by the imaging factory (through ImageFactory and its cache),
// placed at a position with its natural size and drawn into a device context.
#pragma once

#include <windows.h>

#include "base/cstr.h"
#include "base/layout_records.h"
#include "base/placed_picture.h"

class Image : public PlacedPicture {
public:
    Image();
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Loads the file (through the image cache when `cache` is set) and places it at (x, y) with its
    // natural size. A relative flag of exactly 1 puts "\Windows\" before the name.
    HRESULT Initialize(const wchar_t* path, int relative, int x, int y, BOOL cache);
    HRESULT InitializeRelative(const wchar_t* name, int x, int y, BOOL cache);
    // Adopts a decoded picture (one reference added); such an image has no path to reload from.
    HRESULT InitializeFromImage(IImage* image, int x, int y);

    int GetWidth() const { return int(info_.Width); }
    int GetHeight() const { return int(info_.Height); }

    // The whole picture into the image's rectangle.
    void Render(HDC dc);
    // The whole picture scaled into dst.
    void Render2(HDC dc, const RECT* dst);
    // The pixel rectangle src of the picture scaled into dst; src holds HIMETRIC afterwards.
    void Render3(HDC dc, RECT* src, const RECT* dst);

    // A fresh, uncached decoding of the same file in place of the picture.
    HRESULT ForceReloadImage();
    void Clear();

private:
    // One draw, then on failure one reload and one more draw.
    void Draw(HDC dc, const RECT& dst, const RECT* src);
    HRESULT TakeInfo(int x, int y);

    IImage* image_ = nullptr;
    ImageInfo info_{};
    float himetricX_ = 0;
    float himetricY_ = 0;
};
