// Fuzz target: any bytes read as a BITMAP resource or an icon image give a picture or an error,
// and neither crash nor read outside the bytes.
#include <cstddef>
#include <cstdint>

#include "packed_dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DWORD error = 0;
    auto bitmap = hs::gdi::BitmapFromPackedDib(data, size, &error);
    std::shared_ptr<hs::gdi::Bitmap> color, mask;
    hs::gdi::IconFromImage(data, size, &color, &mask, &error);
    return 0;
}
