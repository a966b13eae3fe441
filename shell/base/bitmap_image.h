// BitmapImage: a plain bitmap loaded by qorLoadImageFromFile (32-bit, premultiplied alpha), owned
// by the image and drawn with per-pixel AlphaBlend. No cache: each image owns its bitmap.
#pragma once

#include <windows.h>

#include "base/cstr.h"
#include "base/layout_records.h"
#include "base/placed_picture.h"

class BitmapImage : public PlacedPicture {
public:
    BitmapImage();
    ~BitmapImage();
    BitmapImage(const BitmapImage&) = delete;
    BitmapImage& operator=(const BitmapImage&) = delete;

    // Loads the bitmap and places it at (x, y) with its size. A file that cannot be loaded is not
    // reported: the image is then initialised, 0 x 0, and draws nothing.
    HRESULT Initialize(const wchar_t* path, int relative, int x, int y);
    // The bitmap's size as GetObject reports it; 0 without a bitmap.
    int GetWidth() const;
    int GetHeight() const;
    HBITMAP GetBitmap() const { return bitmap_; }
    // The whole bitmap into the image's rectangle, stretched when the sizes differ.
    void Render(HDC dc);
    void Clear();

private:
    HBITMAP bitmap_ = nullptr;
};
