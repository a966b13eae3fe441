/*
 * Picks the function that loads a picture: the test replacement first, then the export found by
 * Attach, else the imported SHLoadImageFile.
 */
#include "image_file_loader.h"

namespace qorimage {

void ImageFileLoader::Attach() {
    imaging_ = LoadLibraryW(L"imaging.dll");
    if (imaging_)
        found_ = reinterpret_cast<ImageFileLoaderProc>(GetProcAddress(imaging_, L"SHLoadImageFile"));
}

void ImageFileLoader::Detach() {
    // Cleared along with the library, since the pointer leads into it.
    found_ = nullptr;
    if (imaging_) FreeLibrary(imaging_);
    imaging_ = NULL;
}

HBITMAP ImageFileLoader::Load(LPCWSTR path) const {
    if (!path) return NULL;
    if (replacement_) return replacement_(path);
    return found_ ? found_(path) : SHLoadImageFile(path);
}

ImageFileLoader& ModuleImageFileLoader() {
    static ImageFileLoader loader;
    return loader;
}

}  // namespace qorimage
