/*
 * Decodes pictures through one process-wide factory object and shares the results by path.
 * Instance makes the object, but loads return E_FAIL until Initialize has started COM and created
 * the imaging factory. Load asks the cache first and decodes on a miss; LoadEx and LoadFromStream
 * go past the cache. Reference counts tie it together: the cache holds one reference per entry,
 * and each successful load gives the caller another. Deinitialize takes everything down in the
 * reverse order, COM last.
 */
#include "base/image_factory.h"

#include <atomic>
#include <new>

#include "base/drawing.h"
#include "base/trace.h"

namespace {

// Created on the user-interface thread at start-up, before any other thread exists.
ImageFactory* g_instance = nullptr;
// A single slot: a later SetDeinitializeHook replaces the earlier hook, and null removes it.
std::atomic<void (*)()> g_deinitializeHook{nullptr};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The cache

ImageCacheItem::~ImageCacheItem() {
    if (image != nullptr) image->Release();
}

// The list holds bare pointers, so the items are deleted here; each one releases its picture.
ImageCache::~ImageCache() {
    for (int i = 0; i < items_.GetCount(); ++i) delete *items_.GetAt(i);
    items_.RemoveAll();
}

HRESULT ImageCache::Lookup(const wchar_t* path, IImage** image) {
    if (path == nullptr || image == nullptr) return E_INVALIDARG;
    CAutoLock hold(lock_.GetCritSec());
    for (int i = 0; i < items_.GetCount(); ++i) {
        ImageCacheItem* item = *items_.GetAt(i);
        if (item->path.Equals(path, TRUE)) {
            // Added while the lock is held, so the caller owns its reference before another thread
            // can touch the entry. On a miss *image is left as it was.
            item->image->AddRef();
            *image = item->image;
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT ImageCache::Add(const wchar_t* path, IImage* image) {
    if (path == nullptr || image == nullptr) return E_INVALIDARG;
    auto* item = new (std::nothrow) ImageCacheItem;
    if (item == nullptr) return E_OUTOFMEMORY;
    CAutoLock hold(lock_.GetCritSec());
    // Taken before the steps that can fail, so that deleting the item releases exactly this
    // reference and the caller's own count is unchanged.
    image->AddRef();
    item->image = image;
    if (!item->path.Assign(path) || !items_.Add(item)) {
        delete item;  // drops the reference just added
        return E_FAIL;
    }
    return S_OK;
}

int ImageCache::GetCount() {
    CAutoLock hold(lock_.GetCritSec());
    return items_.GetCount();
}

// ---------------------------------------------------------------------------------------------
// The factory

ImageFactory* ImageFactory::Instance() {
    if (g_instance == nullptr) {
        DebugTrace(L"QorHome ImageFactory::Instance() new itself");
        g_instance = new (std::nothrow) ImageFactory;
        DebugTrace(L"QorHome ImageFactory::Instance() new itself End");
    }
    return g_instance;
}

void ImageFactory::SetDeinitializeHook(void (*hook)()) {
    g_deinitializeHook.store(hook);
}

void ImageFactory::Deinitialize() {
    // Runs even when no singleton exists, and before the delete, so pictures held elsewhere are
    // released while COM is still up.
    if (void (*hook)() = g_deinitializeHook.load()) hook();
    if (g_instance == nullptr) return;
    DebugTrace(L"QorHome ImageFactory::Deinitialize() delete itself");
    // Copied out because the flag is gone once the object is deleted.
    bool endCom = g_instance->comStarted_;
    delete g_instance;
    g_instance = nullptr;
    // Must follow the delete: the destructor still releases the imaging factory and the cached
    // pictures, which are COM objects.
    if (endCom) CoUninitialize();
    DebugTrace(L"QorHome ImageFactory::Deinitialize() delete itself End");
}

ImageFactory::ImageFactory() {
    DebugTrace(L"QorHome ImageFactory::ImageFactory()");
    DebugTrace(L"QorHome ImageFactory::ImageFactory() End");
}

// The cache is a member, so its pictures are released after this body has run, later than factory_
// itself.
ImageFactory::~ImageFactory() {
    DebugTrace(L"QorHome ImageFactory::~ImageFactory()");
    if (factory_ != nullptr) {
        factory_->Release();
        factory_ = nullptr;
    }
    imageNames_.RemoveAll();
    DebugTrace(L"QorHome ImageFactory::~ImageFactory() End");
}

HRESULT ImageFactory::Initialize() {
    if (initialized_) return S_OK;
    if (!comStarted_) {
        HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (FAILED(hr)) return hr;
        // Remembered apart from initialized_: if creating the factory fails below, a second
        // Initialize tries that step again without another CoInitializeEx, and the single
        // CoUninitialize in Deinitialize still balances.
        comStarted_ = true;
    }
    HRESULT hr = CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                  reinterpret_cast<void**>(&factory_));
    if (FAILED(hr)) {
        factory_ = nullptr;
        return hr;
    }
    initialized_ = true;
    return S_OK;
}

HRESULT ImageFactory::Load(const wchar_t* path, IImage** image, BOOL cache) {
    if (path == nullptr || image == nullptr) return E_INVALIDARG;
    *image = nullptr;
    if (factory_ == nullptr) return E_FAIL;
    // A hit is returned even when `cache` is FALSE; that flag only decides whether a fresh
    // decoding is stored.
    if (SUCCEEDED(cache_.Lookup(path, image))) return S_OK;
    HRESULT hr = factory_->CreateImageFromFile(path, image);
    if (FAILED(hr)) {
        *image = nullptr;
        return hr;
    }
    if (!cache) return hr;
    // The picture now has two references, the caller's and the cache's. The lock is not held
    // between Lookup and here, so two threads that miss the same path each add an entry, and
    // Lookup then finds the earlier one.
    HRESULT added = cache_.Add(path, *image);
    if (FAILED(added)) {
        // A failure hands out no picture, so no caller can lose a reference.
        (*image)->Release();
        *image = nullptr;
    }
    return added;
}

HRESULT ImageFactory::LoadEx(const wchar_t* path, IImage** image) {
    if (path == nullptr || image == nullptr) return E_INVALIDARG;
    *image = nullptr;
    if (factory_ == nullptr) return E_FAIL;
    HRESULT hr = factory_->CreateImageFromFile(path, image);
    if (FAILED(hr)) {
        *image = nullptr;
        DebugTrace(L"QorHome ImageFactory::LoadEx() Failed !!!");
    }
    return hr;
}

HRESULT ImageFactory::LoadFromStream(IStream* stream, IImage** image) {
    if (stream == nullptr || image == nullptr) return E_INVALIDARG;
    *image = nullptr;
    if (factory_ == nullptr) return E_FAIL;
    HRESULT hr = factory_->CreateImageFromStream(stream, image);
    if (FAILED(hr)) {
        *image = nullptr;
        return hr;
    }
    return S_OK;
}

HBITMAP ImageFactory::LoadBitmap(const wchar_t* path, int relative, BOOL cache) {
    if (path == nullptr || factory_ == nullptr) return nullptr;
    CStr fullPath;
    // With relative 1, "a.png" becomes "\Windows\a.png"; any other value takes the path as given.
    if (!(relative == 1 ? fullPath.Format(L"%s%s", L"\\Windows\\", path) : fullPath.Assign(path)))
        return nullptr;

    IImage* image = nullptr;
    if (FAILED(Load(fullPath.GetBuffer(), &image, cache))) return nullptr;
    HBITMAP bitmap = nullptr;
    ImageInfo info{};
    HDC dc = nullptr;
    HGDIOBJ previous = nullptr;
    bool drawn = false;
    if (SUCCEEDED(image->GetImageInfo(&info)) && (dc = CreateCompatibleDC(nullptr)) != nullptr) {
        int width = int(info.Width), height = int(info.Height);
        bitmap = CreateRGBDIB(dc, width, height, nullptr, 0, 16);
        if (bitmap != nullptr && (previous = SelectObject(dc, bitmap)) != nullptr && previous != HGDI_ERROR) {
            // Black first, so that parts the picture leaves transparent have a defined colour.
            FillSolidRect(dc, 0, 0, width, height, 0);
            RECT whole = {0, 0, width, height};
            drawn = SUCCEEDED(image->Draw(dc, &whole, nullptr));
            // The bitmap must leave the DC before it is deleted below or handed to the caller; GDI
            // does not delete a bitmap that is still selected.
            SelectObject(dc, previous);
        }
    }
    // Drops only the reference from Load; a cached picture lives on in the cache.
    image->Release();
    if (dc != nullptr) DeleteDC(dc);
    if (!drawn && bitmap != nullptr) {
        DeleteObject(bitmap);
        bitmap = nullptr;
    }
    return bitmap;
}

const wchar_t* ImageFactory::GetImageName(int index) const {
    // Indices come from layout text and GetAt does not check them, so the range is tested here.
    if (index < 0 || index >= imageNames_.GetCount()) return nullptr;
    return imageNames_.GetAt(index);
}
