/*
 * Holds one GDI bitmap from loading to release. Initialize drops the earlier picture, loads the
 * new one and sizes rect_ from it; Render draws it only while the state flags allow. Clear deletes
 * the bitmap for both Initialize and the destructor.
 */
#include "base/bitmap_image.h"

#include <qorImage.h>

#include "base/trace.h"

BitmapImage::BitmapImage() = default;

BitmapImage::~BitmapImage() {
    destructing_ = true;
    initialized_ = false;
    Clear();
    path_.Empty();
}

HRESULT BitmapImage::Initialize(const wchar_t* path, int relative, int x, int y) {
    HRESULT hr = CheckInitialize(path, relative);
    if (FAILED(hr)) return hr;
    // Must come before KeepPath, since Clear empties path_ as well.
    Clear();
    hr = KeepPath(path, relative);
    if (FAILED(hr)) return hr;
    bitmap_ = qorLoadImageFromFile(path_.GetBuffer());
    rect_.Set(x, y, GetWidth(), GetHeight());
    initialized_ = true;
    return S_OK;
}

int BitmapImage::GetWidth() const {
    BITMAP info{};
    if (bitmap_ == nullptr || GetObject(bitmap_, sizeof info, &info) == 0) return 0;
    return int(info.bmWidth);
}

int BitmapImage::GetHeight() const {
    BITMAP info{};
    if (bitmap_ == nullptr || GetObject(bitmap_, sizeof info, &info) == 0) return 0;
    // A negative height is turned positive, so -320 counts as 320 rows.
    return int(info.bmHeight < 0 ? -info.bmHeight : info.bmHeight);
}

void BitmapImage::Render(HDC dc) {
    if (dc == nullptr || !visible_ || !initialized_ || destructing_ || bitmap_ == nullptr) return;
    BITMAP info{};
    if (GetObject(bitmap_, sizeof info, &info) == 0) return;
    HDC source = CreateCompatibleDC(dc);
    if (source == nullptr) return;
    HGDIOBJ previous = SelectObject(source, bitmap_);
    if (previous != nullptr && previous != HGDI_ERROR) {
        // With the constant alpha at 255, each pixel's own alpha alone sets its weight.
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        int height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
        AlphaBlend(dc, rect_.x, rect_.y, rect_.width, rect_.height, source, 0, 0, info.bmWidth, height,
                   blend);
        // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
        SelectObject(source, previous);
    }
    DeleteDC(source);
}

void BitmapImage::Clear() {
    if (bitmap_ != nullptr) {
        DeleteObject(bitmap_);
        bitmap_ = nullptr;
    }
    // A hidden image becomes visible again once cleared or reloaded.
    visible_ = true;
    initialized_ = false;
    path_.Empty();
}
