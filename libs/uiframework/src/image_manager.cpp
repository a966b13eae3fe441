// CqImageManager: the reference-counted picture cache.
#include <cwchar>
#include <new>
#include <vector>

#include "qfwImageManager.h"
#include "trace.h"

// Caches pictures so that repeated loads of one file or resource share a single object. The public
// loaders all lead to Load, which looks for an entry, creates and fills one if there is none, and
// counts the use; ReleaseImage counts down and frees the entry at zero. Entries are keyed either
// by path or by module and resource ID. The cache owns the images it hands out, so callers give
// them back through ReleaseImage and must not delete them.
class CqImageManagerImp {
public:
    std::vector<ST_IBMPRENDER_INFO*> entries;
};

namespace {
// Treats a rectangle with no positive edge as not given, so 0,0,0,0 has the same effect as null.
bool Present(const RECT* rect) {
    return rect && (rect->left > 0 || rect->top > 0 || rect->right > 0 || rect->bottom > 0);
}

// Deleting null is harmless, so this also suits entries without an image or without a path.
void FreeEntry(ST_IBMPRENDER_INFO* entry) {
    delete entry->image;
    delete[] entry->path;
    delete entry;
}
}  // namespace

CqImageManager CqImageManager::s_ImgManager;

// If the allocation fails the object still exists with a null list, which is why the methods that
// use the list test it first.
CqImageManager::CqImageManager() : m_imp(new (std::nothrow) CqImageManagerImp) {
    if (!m_imp) QFW_ERROR(L"CqImageManager - Failed to new CqImageManagerImp!");
}

CqImageManager::~CqImageManager() {
    if (!m_imp) return;
    // Frees every entry whatever its count, so image pointers still held elsewhere are invalid
    // afterwards.
    for (ST_IBMPRENDER_INFO* entry : m_imp->entries) FreeEntry(entry);
    delete m_imp;
}

CqImageManager* CqImageManager::GetInstance() {
    return &s_ImgManager;
}

// Looks up without touching the count. Paths match regardless of case but are compared as text, so
// two spellings of one location give two entries.
ST_IBMPRENDER_INFO* CqImageManager::CheckIsPicLoaded(LPCWSTR path) {
    if (!path || !*path) {
        QFW_ERROR(L"_CheckIsPicLoaded - The picture file path is invalid!");
        return nullptr;
    }
    if (!m_imp) {
        QFW_ERROR(L"_CheckIsPicLoaded - The list of the IBmpInfo is invalid!");
        return nullptr;
    }
    for (ST_IBMPRENDER_INFO* entry : m_imp->entries)
        if (entry->path && _wcsicmp(entry->path, path) == 0) return entry;
    return nullptr;
}

ST_IBMPRENDER_INFO* CqImageManager::CheckIsPicLoaded(HINSTANCE module, WORD resourceId) {
    if (!module) {
        QFW_ERROR(L"_CheckIsPicLoaded - The handler of the resource module is invalid!");
        return nullptr;
    }
    if (!m_imp) {
        QFW_ERROR(L"_CheckIsPicLoaded - The list of the IBmpInfo is invalid!");
        return nullptr;
    }
    // Entries loaded from a file have a path and are passed over, so the two kinds of key cannot
    // be mixed up.
    for (ST_IBMPRENDER_INFO* entry : m_imp->entries)
        if (!entry->path && entry->module == module && entry->resourceId == resourceId) return entry;
    return nullptr;
}

// Returns 0 on success, 1 if the picture cannot be loaded, 2 for a bad argument and 3 when memory
// runs out. The output pointer is cleared early, so it is null after a failure.
long CqImageManager::Load(bool icon, LPCWSTR path, HINSTANCE module, WORD resourceId, EM_DISPLAY_TYPE type,
                          ST_PIC_INFO& info, IqBitmap** out) {
    const bool byPath = path != nullptr || !module;
    const wchar_t* kind = icon ? L"LoadIcon" : L"LoadImage";
    if (!out) return 2;
    *out = nullptr;
    if (byPath && (!path || !*path)) {
        QFW_ERROR(L"%s - The file path is invalid!", kind);
        return 2;
    }
    if (!byPath && !module) {
        QFW_ERROR(L"%s - The handler of resource file is invalid!", kind);
        return 2;
    }
    if (!m_imp) return 3;

    ST_IBMPRENDER_INFO* entry = byPath ? CheckIsPicLoaded(path) : CheckIsPicLoaded(module, resourceId);
    const bool fresh = entry == nullptr;
    if (fresh) {
        entry = new (std::nothrow) ST_IBMPRENDER_INFO{};
        wchar_t* copy = nullptr;
        if (entry && byPath) {
            const size_t length = wcslen(path);
            copy = new (std::nothrow) wchar_t[length + 1];
            if (copy) wmemcpy(copy, path, length + 1);
        }
        // If the entry itself failed no copy was attempted, and if the copy failed it is null, so
        // deleting the entry is enough here.
        if (!entry || (byPath && !copy)) {
            QFW_ERROR(L"%s - Failed to new ST_IBMPRENDER_INFO, IqBitmap or the FilePath array.", kind);
            delete entry;
            return 3;
        }
        entry->path = copy;
        entry->module = byPath ? nullptr : module;
        entry->resourceId = byPath ? 0 : resourceId;
    }
    // A cached entry made by a display type without an image gets its picture at the first load
    // that wants one.
    if (type == DISPLAY_TYPE_IMAGE && !entry->image) {
        IqBitmap* image = icon ? static_cast<IqBitmap*>(new (std::nothrow) CqIconGDI)
                               : static_cast<IqBitmap*>(new (std::nothrow) CqBitmapGDI);
        if (!image) {
            QFW_ERROR(L"%s - Failed to new ST_IBMPRENDER_INFO, IqBitmap or the FilePath array.", kind);
            if (fresh) FreeEntry(entry);
            return 3;
        }
        HBITMAP bitmap = nullptr;
        HICON iconHandle = nullptr;
        if (icon)
            iconHandle = byPath ? image->LoadIconW(path) : image->LoadIconW(module, resourceId);
        else
            bitmap = byPath ? image->LoadBitmapW(path) : image->LoadBitmapW(module, resourceId);
        if (!bitmap && !iconHandle) {
            if (icon)
                QFW_ERROR(byPath ? L"LoadImage - Failed to load the icon from the file."
                                 : L"LoadImage - Failed to load the icon from the resource file.");
            else
                QFW_ERROR(byPath ? L"LoadImage - Failed to load the picture from the file."
                                 : L"LoadImage - Failed to load the picture from the resource file.");
            delete image;
            // A new entry is not on the list yet and can simply be freed. One that was cached
            // already stays, with its count unchanged.
            if (fresh) FreeEntry(entry);
            return 1;
        }
        entry->image = image;
        _SetImagePropertiesGDI(byPath ? nullptr : module, image, info, bitmap, iconHandle);
    }
    *out = entry->image;
    // A new entry joins the list only now that nothing can fail any more, with a count of 1. A
    // second load of the same picture makes it 2.
    if (entry->refCount++ == 0 && fresh) m_imp->entries.push_back(entry);
    return 0;
}

long CqImageManager::LoadImageW(LPCWSTR path, EM_DISPLAY_TYPE type, ST_PIC_INFO& info, IqBitmap** out) {
    if (!path) path = L"";
    return Load(false, path, nullptr, 0, type, info, out);
}
long CqImageManager::LoadImageW(HINSTANCE module, WORD resourceId, EM_DISPLAY_TYPE type, ST_PIC_INFO& info,
                                IqBitmap** out) {
    // Caught here because Load takes a null path together with a null module for a load by path
    // and would report the wrong error.
    if (!module) {
        QFW_ERROR(L"LoadImage - The handler of resource file is invalid!");
        if (out) *out = nullptr;
        return 2;
    }
    return Load(false, nullptr, module, resourceId, type, info, out);
}
long CqImageManager::LoadIconW(LPCWSTR path, EM_DISPLAY_TYPE type, ST_PIC_INFO& info, IqBitmap** out) {
    if (!path) path = L"";
    return Load(true, path, nullptr, 0, type, info, out);
}
long CqImageManager::LoadIconW(HINSTANCE module, WORD resourceId, EM_DISPLAY_TYPE type, ST_PIC_INFO& info,
                               IqBitmap** out) {
    if (!module) {
        QFW_ERROR(L"LoadIcon - The handler of resource file is invalid!");
        if (out) *out = nullptr;
        return 2;
    }
    return Load(true, nullptr, module, resourceId, type, info, out);
}

// The order matters: SetBitmap fixes the source area, and the transparency step comes last because
// merging a mask needs the owned bitmap and its size in place.
long CqImageManager::_SetImagePropertiesGDI(HINSTANCE module, IqBitmap* image, ST_PIC_INFO& info,
                                            HBITMAP bitmap, HICON icon) {
    if (!image) {
        QFW_ERROR(L"_SetImagePropertiesGDI - The handler of iBmp is invalid. ");
        return 2;
    }
    RECT* source = Present(info.sourceArea) ? info.sourceArea : nullptr;
    RECT* grid = Present(info.grid) ? info.grid : nullptr;
    // The image already holds this handle from its loader, so the call does not change ownership;
    // it supplies the block count and source area.
    if (bitmap)
        image->SetBitmap(bitmap, info.blockCount < 1 ? 1u : static_cast<UINT>(info.blockCount), source);
    else if (icon)
        image->SetIcon(icon);
    // Only the low four bits go to the blit mode; the next four are taken below as transparency. A
    // mode of 0x21 splits into 0x1 and 0x20.
    image->SetBltMode(static_cast<em_BltMode>(info.mode & 0xF), grid);

    CqBitmapGDI* mask = nullptr;
    // A resource ID of 1 or more takes precedence over a mask path.
    if (info.maskId >= 1 || (info.maskPath && *info.maskPath)) {
        mask = new (std::nothrow) CqBitmapGDI;
        if (!mask)
            QFW_ERROR(L"_SetImagePropertiesGDI - Failed to allocate the memory for CqBitmapGDI. ");
        else if (info.maskId >= 1)
            mask->LoadBitmapW(module, static_cast<UINT>(info.maskId));
        else
            mask->LoadBitmapW(info.maskPath);
    }
    const DWORD transparency = info.mode & 0xF0;
    if (transparency == TRANS_KEYCOLOR)
        image->SetTrasparentMode(TRANS_KEYCOLOR, static_cast<long>(info.keyColor));
    else if (transparency == TRANS_ALPHA)
        image->SetTrasparentMode(TRANS_ALPHA, mask ? reinterpret_cast<long>(mask->GetBitmap()) : 0);
    else
        image->SetTrasparentMode(static_cast<em_TransparentMode>(transparency), 0);
    // The mask can go at once, since its pixels were copied into the picture's alpha and no handle
    // to it is kept.
    delete mask;
    return 0;
}

// Each successful load that returned this image needs one call. After two loads the first call
// leaves a count of 1 and the second frees the image. An image not in the cache is ignored and
// gives 0.
long CqImageManager::ReleaseImage(IqBitmap* image) {
    if (!image) {
        QFW_ERROR(L"ReleaseImage - The IbmpRender handler is invalid!");
        return 2;
    }
    if (!m_imp) {
        QFW_ERROR(L"ReleaseImage - The list of the IBmpInfo is invalid!");
        return 0;
    }
    ST_IBMPRENDER_INFO* gone = nullptr;
    for (ST_IBMPRENDER_INFO* entry : m_imp->entries) {
        if (entry->image != image) continue;
        if (--entry->refCount <= 0) {
            // Remembered and erased after the loop, because removing it here would invalidate the
            // iteration.
            gone = entry;
            break;
        }
    }
    if (!gone) return 0;
    std::erase(m_imp->entries, gone);
    FreeEntry(gone);
    return 0;
}
