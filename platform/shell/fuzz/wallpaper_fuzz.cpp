// Fuzz target: any bytes as the picture of a wallpaper for a 48 x 64 screen give one JPEG per
// orientation that decodes back at its size, or a refusal with none, and neither crash nor leak.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../imaging/decoders.h"
#include "handset/errors.h"
#include "wallpaper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<hs::shell::WallpaperFile> files;
    const DWORD error = hs::shell::MakeWallpapers({data, size}, 48, 64, &files);
    if (error != ERROR_SUCCESS) {
        if (!files.empty()) __builtin_trap();
        return 0;
    }
    if (files.size() != 2 || files[0].width != 48 || files[1].width != 64) __builtin_trap();
    for (const hs::shell::WallpaperFile& file : files) {
        hs::imaging::MemoryCanvas canvas;
        DWORD decodeError = 0;
        if (!hs::imaging::DecodeJpeg(file.jpeg, canvas, &decodeError) || canvas.width() != file.width ||
            canvas.height() != file.height)
            __builtin_trap();
    }
    return 0;
}
