// The platform's image-file loader: "SHLoadImageFile" of "imaging.dll" when the library and its
// export were found at attach, else the shell library's own, imported.
#pragma once

#include <windows.h>

namespace qorimage {

using ImageFileLoaderProc = HBITMAP (*)(LPCWSTR path);

class ImageFileLoader {
public:
    // At process attach and detach of the module.
    void Attach();
    void Detach();

    HBITMAP Load(LPCWSTR path) const;

    // Test seam: every load goes to `proc` while it is set.
    void ReplaceForTesting(ImageFileLoaderProc proc) { replacement_ = proc; }

private:
    HMODULE imaging_ = NULL;
    ImageFileLoaderProc found_ = nullptr;
    ImageFileLoaderProc replacement_ = nullptr;
};

// The module's one loader.
ImageFileLoader& ModuleImageFileLoader();

}  // namespace qorimage
