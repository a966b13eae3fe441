// Pictures stored in modules: a packed DIB (a BITMAP resource: header, colour table, rows) and
// the images of an icon resource (a packed DIB of twice the height with its AND mask, or a PNG).
// Every size and offset is checked against the bytes there are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "bitmap.h"

namespace hs::gdi {

// A DIB section of the picture: 16, 24 and 32 bits as they are, 1 bit with its two colours,
// 4 and 8 bits widened to 24. Null with *error (ERROR_INVALID_DATA for bytes that are no DIB).
std::shared_ptr<Bitmap> BitmapFromPackedDib(const uint8_t* data, size_t size, DWORD* error);

// An icon image as a 32-bit premultiplied top-down picture and its 1-bit mask (1: transparent).
bool IconFromImage(const uint8_t* data, size_t size, std::shared_ptr<Bitmap>* color,
                   std::shared_ptr<Bitmap>* mask, DWORD* error);

// The colour picture and mask of an icon from any bitmap and a 1-bit mask (CreateIconIndirect).
// A 32-bit colour bitmap with any alpha keeps it (straight alpha, premultiplied here).
bool IconFromBitmaps(const Bitmap* color, const Bitmap& mask, std::shared_ptr<Bitmap>* iconColor,
                     std::shared_ptr<Bitmap>* iconMask, DWORD* error);

}  // namespace hs::gdi
