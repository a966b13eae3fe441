// The wallpaper's work apart from the screen it runs on (the fuzz target gives its own size).
#pragma once

#include <cstdint>
#include <span>

#include "handset/base.h"

namespace hs::shell {

// Makes picture the wallpaper of a width x height screen, "Wall" = wall. ERROR_SUCCESS, or the
// error with nothing written.
DWORD ApplyWallpaper(std::span<const uint8_t> picture, int width, int height, LPCWSTR wall);

}  // namespace hs::shell
