// Fuzz target: any bytes, as both loaders take them, give a picture or a refusal, and neither
// crash nor leak.
#include <cstddef>
#include <cstdint>

#include "decoders.h"
#include "handset/gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs::imaging::FileBytes file(data, size);
    hs::imaging::MemoryCanvas canvas;
    DWORD error = 0;
    hs::imaging::DecodePicture(file, canvas, &error);
    if (hs::imaging::SniffFormat(file) == hs::imaging::FileFormat::Bmp) {
        if (HBITMAP bitmap = hs::imaging::LoadBmpAsDib(file, &error)) DeleteObject(bitmap);
    }
    return 0;
}
