/*
 * Turns decoded pictures into 16-bit bitmaps that the caller then owns. The loading route decodes
 * a picture and its mask by name, converts each one and touches the caller's slots once everything
 * asked for exists. The composing route lays up to three pictures side by side in one bitmap of a
 * given width. Both draw on a black bitmap selected into a memory DC and hand it over after it has
 * been deselected; a canvas that goes out of scope early frees what it holds.
 */
#include "frame/tab_icon.h"

#include <initializer_list>

#include "base/drawing.h"
#include "base/image_factory.h"
#include "base/trace.h"

namespace {

// A draw that failed is tried once more on a fresh decoding after this pause: the first decoding
// may have been cut short by memory pressure.
constexpr DWORD kReloadPauseMs = 500;

void DeleteBitmap(HBITMAP* slot) {
    if (*slot != nullptr) DeleteObject(*slot);
    *slot = nullptr;
}

// A black 16-bit bitmap selected into a memory DC, made with the traces of its failing steps.
class Canvas {
public:
    // previous_ is set last, so dc() stays null after a failure at an earlier step, while the
    // destructor still frees what was made before it.
    Canvas(int width, int height) {
        dc_ = CreateCompatibleDC(nullptr);
        if (dc_ == nullptr) {
            DebugTrace(L"CreateCompatibleDC FAIL");
            return;
        }
        bitmap_ = CreateRGBDIB(dc_, width, height, nullptr, 0, 16);
        if (bitmap_ == nullptr) {
            DebugTrace(L"CreateRGBDIB FAIL");
            return;
        }
        previous_ = SelectObject(dc_, bitmap_);
        // SelectObject reports failure as null or as HGDI_ERROR; folding both into null lets dc()
        // and Release() test a single value.
        if (previous_ == nullptr || previous_ == HGDI_ERROR) {
            DebugTrace(L"SelectObject FAIL");
            previous_ = nullptr;
            return;
        }
        // Pixels that no picture covers keep this black, for example below a side picture that is
        // lower than the middle one.
        FillSolidRect(dc_, 0, 0, width, height, RGB(0, 0, 0));
    }
    ~Canvas() {
        // The bitmap has to leave the DC first, because GDI does not delete a bitmap that is still
        // selected. After Take() bitmap_ is null and nothing is deleted here.
        Release();
        if (bitmap_ != nullptr) DeleteObject(bitmap_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Null unless every step succeeded.
    HDC dc() const { return previous_ != nullptr ? dc_ : nullptr; }
    // The bitmap, no longer selected; the canvas keeps nothing.
    HBITMAP Take() {
        Release();
        HBITMAP bitmap = bitmap_;
        bitmap_ = nullptr;
        return bitmap;
    }

private:
    void Release() {
        if (previous_ != nullptr) SelectObject(dc_, previous_);
        previous_ = nullptr;
        if (dc_ != nullptr) DeleteDC(dc_);
        dc_ = nullptr;
    }

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

HRESULT DrawWhole(IImage* image, HDC dc, int width, int height) {
    // A null source rectangle means the whole picture, fitted to the destination rectangle.
    RECT whole = {0, 0, width, height};
    return image->Draw(dc, &whole, nullptr);
}

// The named picture as a bitmap, outside the image cache; null with the trace on failure.
HBITMAP LoadOne(ImageFactory* factory, const wchar_t* name) {
    IImage* image = nullptr;
    HRESULT hr = factory->Load(name, &image, FALSE);
    if (FAILED(hr) || image == nullptr) {
        DebugTrace(L"Load image FAIL 0x%x", hr);
        return nullptr;
    }
    HBITMAP bitmap = ImageToBitmap(image, factory, name);
    image->Release();
    if (bitmap == nullptr) DebugTrace(L"TabWidget_CreateBitmap FAIL");
    return bitmap;
}

}  // namespace

TabIcon::~TabIcon() {
    for (HBITMAP* slot : {&tabIcon, &tabIconMask, &stripIcon, &stripIconMask, &bigIcon, &bigIconMask})
        DeleteBitmap(slot);
}

HBITMAP ImageToBitmap(IImage* image, ImageFactory* factory, const wchar_t* name) {
    if (image == nullptr) return nullptr;
    ImageInfo info{};
    HRESULT hr = image->GetImageInfo(&info);
    if (FAILED(hr)) {
        DebugTrace(L"GetImageInfo FAIL 0x%x", hr);
        return nullptr;
    }
    const int width = int(info.Width);
    const int height = int(info.Height);
    Canvas canvas(width, height);
    if (canvas.dc() == nullptr) return nullptr;
    HDC dc = canvas.dc();
    hr = DrawWhole(image, dc, width, height);
    // The second attempt draws on the same canvas and overwrites hr. If the reload itself fails,
    // hr keeps the first draw's error, so the result is still null.
    if (FAILED(hr)) {
        DebugTrace(L"IImage::Draw FAIL hr=%x, width=%d, height=%d", hr, width, height);
        if (factory != nullptr && name != nullptr) {
            DebugTrace(L"Reload Image name = %s", name);
            Sleep(kReloadPauseMs);
            IImage* again = nullptr;
            HRESULT loaded = factory->LoadEx(name, &again);
            if (FAILED(loaded) || again == nullptr) {
                DebugTrace(L"ReLoad image FAIL 0x%x", loaded);
            } else {
                hr = DrawWhole(again, dc, width, height);
                if (FAILED(hr)) DebugTrace(L"Reload IImage::Draw FAIL hr=%x", hr);
                again->Release();
            }
        }
    }
    return SUCCEEDED(hr) ? canvas.Take() : nullptr;
}

bool LoadBitmapPair(ImageFactory* factory, const wchar_t* imageName, const wchar_t* maskName,
                    HBITMAP* imageSlot, HBITMAP* maskSlot) {
    if (factory == nullptr || imageName == nullptr || imageSlot == nullptr) return false;
    HBITMAP image = LoadOne(factory, imageName);
    if (image == nullptr) return false;
    HBITMAP mask = nullptr;
    // A missing mask name or mask slot is not an error: the picture is then loaded alone.
    const bool wantMask = maskName != nullptr && maskSlot != nullptr;
    if (wantMask) {
        mask = LoadOne(factory, maskName);
        if (mask == nullptr) {
            // The new picture is in no slot yet, so it is deleted here; both slots keep their old
            // bitmaps.
            DeleteObject(image);
            return false;
        }
    }
    // Everything that can fail is behind us, so the old picture and mask are replaced together.
    DeleteBitmap(imageSlot);
    *imageSlot = image;
    if (wantMask) {
        DeleteBitmap(maskSlot);
        *maskSlot = mask;
    }
    return true;
}

namespace {

// Owns one reference to a loaded picture, so an early return from the composing code releases the
// parts loaded up to then.
struct Part {
    IImage* image = nullptr;
    ImageInfo info{};
    ~Part() {
        if (image != nullptr) image->Release();
    }
};

// Loads image `index` of the layout's list; a -1 index is no part (true, nothing loaded).
bool LoadPart(ImageFactory* factory, int index, Part* part) {
    if (index < 0) return true;
    IImage* image = nullptr;
    HRESULT hr = factory->Load(factory->GetImageName(index), &image, FALSE);
    if (FAILED(hr) || image == nullptr) {
        DebugTrace(L"Load image FAIL 0x%x", hr);
        return false;
    }
    // Stored before the size is queried, so that the part releases the picture if that query
    // fails.
    part->image = image;
    hr = image->GetImageInfo(&part->info);
    if (FAILED(hr)) {
        DebugTrace(L"GetImageInfo FAIL 0x%x", hr);
        return false;
    }
    return true;
}

LONG ToHimetric(int pixels, double dpi) {
    // HIMETRIC units are hundredths of a millimetre, 2540 to the inch: 48 pixels at 96 dpi give
    // 1270. A picture without a resolution counts as 96 dpi.
    return LONG(2540.0 * pixels / (dpi > 0 ? dpi : 96.0));
}

}  // namespace

HBITMAP CreateThreePartBitmap(int left, int middle, int right, int width) {
    ImageFactory* factory = ImageFactory::Instance();
    if (factory == nullptr) {
        DebugTrace(L"ImageFactory::Instance() FAIL");
        return nullptr;
    }
    if (middle < 0 || width <= 0) return nullptr;
    Part parts[3];
    if (!LoadPart(factory, left, &parts[0]) || !LoadPart(factory, middle, &parts[1]) ||
        !LoadPart(factory, right, &parts[2]))
        return nullptr;
    // An absent side has width 0, so the middle picture then runs right up to that edge.
    const int leftWidth = parts[0].image != nullptr ? int(parts[0].info.Width) : 0;
    const int rightWidth = parts[2].image != nullptr ? int(parts[2].info.Width) : 0;
    const int middleWidth = int(parts[1].info.Width);
    const int height = int(parts[1].info.Height);

    Canvas canvas(width, height);
    if (canvas.dc() == nullptr) return nullptr;
    HDC dc = canvas.dc();
    if (parts[0].image != nullptr) {
        RECT at = {0, 0, leftWidth, int(parts[0].info.Height)};
        parts[0].image->Draw(dc, &at, nullptr);
    }
    // With width 100, sides of 10 and a middle of 30, end is 90: full copies go to 10 and 40, and
    // the 20 pixels from 70 are left for the cut copy. The test for a positive middleWidth keeps
    // the loop from running forever.
    const int end = width - rightWidth;
    int x = leftWidth;
    for (; middleWidth > 0 && x + middleWidth <= end; x += middleWidth) {
        RECT at = {x, 0, x + middleWidth, height};
        parts[1].image->Draw(dc, &at, nullptr);
    }
    if (x < end && middleWidth > 0) {
        // The left-hand part of one more copy; the source rectangle is in the picture's HIMETRIC.
        const int rest = end - x;
        RECT at = {x, 0, end, height};
        RECT source = {0, 0, ToHimetric(rest, parts[1].info.Xdpi), ToHimetric(height, parts[1].info.Ydpi)};
        parts[1].image->Draw(dc, &at, &source);
    }
    if (parts[2].image != nullptr) {
        RECT at = {end, 0, width, int(parts[2].info.Height)};
        parts[2].image->Draw(dc, &at, nullptr);
    }
    return canvas.Take();
}
