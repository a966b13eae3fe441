// Fuzz target: any bytes as the picture of a wallpaper for a 48 x 64 screen give both files or a
// refusal that writes nothing, and neither crash nor leak.
#include <cstddef>
#include <cstdint>

#include "handset/files.h"
#include "wallpaper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const DWORD error = hs::shell::ApplyWallpaper({data, size}, 48, 64, L"\\Windows\\fuzz.jpg");
    // A refusal leaves nothing half-written beside the wallpapers.
    if (GetFileAttributesW(L"\\Windows\\~wall_48_64.tmp") != INVALID_FILE_ATTRIBUTES ||
        (error == ERROR_SUCCESS &&
         GetFileAttributesW(L"\\Windows\\tdywater_64_48.jpg") == INVALID_FILE_ATTRIBUTES))
        __builtin_trap();
    return 0;
}
