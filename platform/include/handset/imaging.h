// Picture files loaded as bitmaps: the shell library's image-file loader (also served as
// "imaging.dll", where the system looks it up by name) and the DIB loader.
//
// Formats: BMP (1, 4, 8, 16, 24 and 32 bits; BI_RGB, BI_BITFIELDS, RLE), PNG (every colour type
// and depth, interlaced, transparency), JPEG (baseline, progressive, greyscale, CMYK) and GIF
// (the first frame, transparency). The format is taken from the file's contents, never from its
// name. A file that cannot be opened gives NULL with the file error; a file that is no picture,
// is damaged, truncated, or larger than the loaders take (sides above 32767 or more than 2^25
// pixels) gives NULL with ERROR_INVALID_DATA. The caller deletes the bitmap with DeleteObject.
#pragma once

#include "handset/base.h"

extern "C" {

// A top-down 32-bit DIB section (BI_RGB; bytes blue, green, red, alpha) with premultiplied alpha,
// as AlphaBlend with AC_SRC_ALPHA takes it: each colour byte is value × alpha / 255 (integer
// division, the remainder dropped). Pictures without transparency have alpha 255 throughout; a
// GIF's transparent colour and the area outside its first frame are 0 in all four bytes.
HBITMAP SHLoadImageFile(LPCWSTR pszFileName);

// A bottom-up DIB section. A BMP file keeps its own depth where drawing has it: 1 bit (with its
// two colours), 16 bits (5-6-5 or 5-5-5), 24 bits and 32 bits; 4- and 8-bit, RLE and other
// bit-field files become 24 bits. Any other picture comes as 24 bits, its transparent parts
// black.
HBITMAP SHLoadDIBitmap(LPCWSTR szFileName);

}  // extern "C"
