// ImageFactory: the shell's one door to the platform's imaging factory. A process-wide singleton
// that starts COM (multithreaded), decodes picture files and streams, keeps the cache of decoded
// pictures by path, renders a file into a 16-bit bitmap and holds the layout file's image names.
#pragma once

#include <windows.h>

#include "base/cstr.h"
#include "base/list.h"
#include "base/locks.h"
#include "base/str_list.h"

// One cached picture: the path as given to ImageFactory::Load and the cache's own reference.
class ImageCacheItem {
public:
    ImageCacheItem() = default;
    ImageCacheItem(const ImageCacheItem&) = delete;
    ImageCacheItem& operator=(const ImageCacheItem&) = delete;
    ~ImageCacheItem();

    CStr path;
    IImage* image = nullptr;
};

// Decoded pictures by path (no case), in insertion order; no limit and no eviction. Every call
// holds the lock for its own walk or append only, never across a decoding.
class ImageCache {
public:
    ImageCache() = default;
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;
    ~ImageCache();

    // The first entry for the path, with a reference added for the caller; E_FAIL on a miss.
    HRESULT Lookup(const wchar_t* path, IImage** image);
    // Appends an entry (no duplicate check) holding a reference of its own.
    HRESULT Add(const wchar_t* path, IImage* image);
    int GetCount();

private:
    List<ImageCacheItem*> items_;
    CMclCritSec lock_;
};

class ImageFactory {
public:
    // The singleton, created on first call; null only when it cannot be made.
    static ImageFactory* Instance();
    // Runs the deinitialise hook, then deletes the singleton (if any) and ends the COM it started.
    static void Deinitialize();
    // Called first by Deinitialize: releases what still holds cached pictures (the people tab's
    // phone-type icons).
    static void SetDeinitializeHook(void (*hook)());

    // COM for this thread and the imaging factory; once.
    HRESULT Initialize();
    // From the cache when the path is there (whatever `cache` says), else a fresh decoding that
    // `cache` adds to it. The caller receives its own reference; on failure *image is NULL.
    HRESULT Load(const wchar_t* path, IImage** image, BOOL cache);
    // Always a fresh decoding; the cache is neither read nor written.
    HRESULT LoadEx(const wchar_t* path, IImage** image);
    HRESULT LoadFromStream(IStream* stream, IImage** image);
    // A new top-down 5-6-5 DIB section of the picture's natural size, the picture drawn on black;
    // NULL on any failure. The caller deletes it.
    HBITMAP LoadBitmap(const wchar_t* path, int relative, BOOL cache);

    // Entry `index` of the image-name list, or NULL outside it.
    const wchar_t* GetImageName(int index) const;
    // The list the layout reader fills with the layout file's image paths.
    CStrList* GetImageNames() { return &imageNames_; }
    ImageCache* GetCache() { return &cache_; }

private:
    ImageFactory();
    ~ImageFactory();
    ImageFactory(const ImageFactory&) = delete;
    ImageFactory& operator=(const ImageFactory&) = delete;

    IImagingFactory* factory_ = nullptr;
    ImageCache cache_;
    bool initialized_ = false;
    CStrList imageNames_;
    bool comStarted_ = false;  // this factory's CoInitializeEx succeeded
};
