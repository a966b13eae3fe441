/*
 * Holds one reference to a picture and draws it at a position, loading it again from its path when
 * drawing fails. Initialize gets the picture from ImageFactory, InitializeFromImage takes one that
 * is already loaded, and both finish in TakeInfo, without which the Render methods do nothing.
 * Clear returns the object to its empty state before a new picture is taken and at destruction. A
 * picture passed in from outside has no path and so cannot be reloaded.
 */
#include "base/image.h"

#include <cmath>
#include <cstdint>

#include "base/image_factory.h"
#include "base/trace.h"

namespace {

constexpr double kHimetricPerInch = 2540.0;

// Pointers appear in the traces as the 32-bit numbers the format's %d takes.
int TraceId(const void* pointer) {
    return int(reinterpret_cast<intptr_t>(pointer));
}

const wchar_t* TraceText(const CStr& text) {
    return text.GetBuffer() ? text.GetBuffer() : L"";
}

// Pixels to HIMETRIC, truncated toward zero; a factor from a picture without a resolution must not
// take the conversion out of range.
LONG ToHimetric(LONG pixels, float factor) {
    // At 96 dpi the factor is about 26.458, so 100 pixels give 2645. A resolution of 0 makes the
    // factor infinite: 0 pixels then yield NaN, returned as 0, and other values are capped at
    // 2147483520, the largest float below 2^31.
    float value = float(pixels) * factor;
    if (std::isnan(value)) return 0;
    if (value >= 2147483520.0f) return LONG(2147483520);
    if (value <= -2147483520.0f) return LONG(-2147483520);
    return LONG(value);
}

}  // namespace

Image::Image() = default;

Image::~Image() {
    destructing_ = true;
    initialized_ = false;
    Clear();
    path_.Empty();
}

HRESULT Image::Initialize(const wchar_t* path, int relative, int x, int y, BOOL cache) {
    HRESULT check = CheckInitialize(path, relative);
    if (FAILED(check)) return check;
    // Must precede KeepPath, because Clear empties path_.
    Clear();
    check = KeepPath(path, relative);
    if (FAILED(check)) return check;

    ImageFactory* factory = ImageFactory::Instance();
    if (factory == nullptr) return E_FAIL;
    HRESULT hr = factory->Load(path_.GetBuffer(), &image_, cache);
    if (FAILED(hr)) return hr;
    hr = TakeInfo(x, y);
    if (FAILED(hr)) return hr;
    // A missing resolution is only traced; the picture still counts as initialized.
    if (info_.Xdpi * kHimetricPerInch < 0.0001) {
        DebugTrace(L"QorHome m_ImageInfo.Xdpi(%f) * 2540 < 0.0001", info_.Xdpi);
    }
    if (info_.Ydpi * kHimetricPerInch < 0.0001) {
        DebugTrace(L"QorHome m_ImageInfo.Ydpi(%f) * 2540 < 0.0001", info_.Ydpi);
    }
    return S_OK;
}

HRESULT Image::InitializeRelative(const wchar_t* name, int x, int y, BOOL cache) {
    return Initialize(name, 1, x, y, cache);
}

HRESULT Image::InitializeFromImage(IImage* image, int x, int y) {
    if (image == nullptr) return E_INVALIDARG;
    if (destructing_) {
        DebugTrace(L"QorHome Img:Initialize IImage=%d Xpos=%d Ypos=%d", TraceId(image), x, y);
        return E_INVALIDARG;
    }
    Clear();
    // Takes a reference of its own beside the caller's. If this object already held the same
    // picture, Clear has just released it, so the caller's reference must keep it alive until
    // here.
    image->AddRef();
    image_ = image;
    return TakeInfo(x, y);
}

// The description, the HIMETRIC factors and the rectangle of the picture just taken.
HRESULT Image::TakeInfo(int x, int y) {
    HRESULT hr = image_->GetImageInfo(&info_);
    if (FAILED(hr)) {
        DebugTrace(L"QorHome Img::m_pImage->GetImageInfo Err");
        // Dropping the picture here spares both callers the clean-up and leaves the object
        // uninitialized.
        image_->Release();
        image_ = nullptr;
        return hr;
    }
    himetricX_ = float(1.0 / info_.Xdpi * kHimetricPerInch);
    himetricY_ = float(1.0 / info_.Ydpi * kHimetricPerInch);
    rect_.Set(x, y, int(info_.Width), int(info_.Height));
    initialized_ = true;
    return S_OK;
}

void Image::Render(HDC dc) {
    if (dc == nullptr || image_ == nullptr || !visible_ || !initialized_) return;
    if (destructing_) {
        DebugTrace(L"QorHome Img:Render Image=%d Visible=%d", TraceId(image_), int(visible_));
        return;
    }
    RECT dst;
    rect_.ToRECT(&dst);
    Draw(dc, dst, nullptr);
}

void Image::Render2(HDC dc, const RECT* dst) {
    if (dc == nullptr || image_ == nullptr || !visible_ || !initialized_ || dst == nullptr) return;
    if (destructing_) {
        DebugTrace(L"QorHome Img:Render2 Image=%d Visible=%d", TraceId(image_), int(visible_));
        return;
    }
    Draw(dc, *dst, nullptr);
}

void Image::Render3(HDC dc, RECT* src, const RECT* dst) {
    if (dc == nullptr || image_ == nullptr || !visible_ || !initialized_ || dst == nullptr) return;
    if (destructing_) {
        DebugTrace(L"QorHome Img:Render3 Image=%d Visible=%d", TraceId(image_), int(visible_));
        return;
    }
    // IImage::Draw expects the source rectangle in HIMETRIC. The conversion overwrites the
    // caller's rectangle, which must be set in pixels again before another call. A null src draws
    // the whole picture.
    if (src != nullptr) {
        src->left = ToHimetric(src->left, himetricX_);
        src->top = ToHimetric(src->top, himetricY_);
        src->right = ToHimetric(src->right, himetricX_);
        src->bottom = ToHimetric(src->bottom, himetricY_);
    }
    Draw(dc, *dst, src);
}

void Image::Draw(HDC dc, const RECT& dst, const RECT* src) {
    IImage* image = image_;
    // The extra reference keeps the picture alive through the call even if image_ is released
    // meanwhile.
    image->AddRef();
    HRESULT hr = image->Draw(dc, &dst, src);
    image->Release();
    if (SUCCEEDED(hr)) return;
    // One retry at most, with the same src, already converted.
    if (FAILED(ForceReloadImage()) || image_ == nullptr) return;
    image = image_;
    image->AddRef();
    hr = image->Draw(dc, &dst, src);
    image->Release();
    if (FAILED(hr)) DebugTrace(L"QorHome Image::Render() Draw Failed after reloading image !!!");
}

HRESULT Image::ForceReloadImage() {
    DebugTrace(L"QorHome Image::ForceReloadImage()");
    if (path_.IsEmpty()) {
        DebugTrace(L"QorHome Image::ForceReloadImage() m_szImagePath == NULL");
        return E_FAIL;
    }
    if (destructing_) {
        DebugTrace(L"QorHome Image:ForceReloadImage() m_bDestruct = true");
        return E_FAIL;
    }
    if (!initialized_) {
        DebugTrace(L"QorHome Image:ForceReloadImage() m_bInitial == false");
        return E_FAIL;
    }
    // The old picture is given up before the new load and is not restored if that fails. Size,
    // factors and position stay as they were.
    if (image_ != nullptr) {
        image_->Release();
        image_ = nullptr;
    }
    ImageFactory* factory = ImageFactory::Instance();
    HRESULT hr = factory != nullptr ? factory->LoadEx(path_.GetBuffer(), &image_) : E_FAIL;
    if (FAILED(hr)) {
        DebugTrace(L"QorHome Image::ForceReloadImage() ImageFactory::Instance()->LoadEx Failed");
        return hr;
    }
    return S_OK;
}

void Image::Clear() {
    if (image_ != nullptr)
        DebugTrace(L"QorHome Image::Clear() image %s (%d)", TraceText(path_), TraceId(image_));
    // The member is emptied before the release, so image_ never points to a released picture.
    // Visibility returns to true, so a hidden image must be hidden again after a new
    // initialization.
    IImage* old = image_;
    image_ = nullptr;
    visible_ = true;
    if (old != nullptr) old->Release();
    initialized_ = false;
    himetricX_ = 0;
    himetricY_ = 0;
    path_.Empty();
    if (destructing_) DebugTrace(L"QorHome Image::Clear() image=%d End", TraceId(image_));
}
