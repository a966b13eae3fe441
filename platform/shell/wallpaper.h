// The wallpaper's work apart from the screen it runs on (the fuzz target gives its own size).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "handset/base.h"

namespace hs::shell {

struct WallpaperFile {
    int width;
    int height;
    std::vector<uint8_t> jpeg;
};

// The picture decoded, covering each orientation of a width x height screen (portrait first as
// given, then turned; one for a square screen) and encoded. ERROR_SUCCESS, or the error and none.
DWORD MakeWallpapers(std::span<const uint8_t> picture, int width, int height,
                     std::vector<WallpaperFile>* files);

// Makes picture the wallpaper of a width x height screen, "Wall" = wall. ERROR_SUCCESS, or the
// error with nothing written.
DWORD ApplyWallpaper(std::span<const uint8_t> picture, int width, int height, LPCWSTR wall);

}  // namespace hs::shell
