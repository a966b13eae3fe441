// Helpers of the loader's tests: files in the handset, the pixels of a loaded bitmap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "handset/base.h"
#include "handset/gdi.h"

namespace imaging_test {

using Bytes = std::vector<uint8_t>;

Bytes ReadHostFile(const std::string& path);
// Writes a file of the handset (a CE path such as L"\\pic.bmp").
void WriteCeFile(const wchar_t* cePath, const Bytes& bytes);

// A premultiplied BGRA pixel, as the loader gives them.
struct Bgra {
    uint8_t b, g, r, a;
    bool operator==(const Bgra&) const = default;
};
std::string ToString(const Bgra& p);

// What GetObject tells of a DIB section, and its pixels top row first.
struct DibPixels {
    int width = 0;
    int height = 0;  // rows
    int bits = 0;
    LONG headerHeight = 0;  // negative: top-down
    DWORD compression = 0;
    std::vector<Bgra> pixels;  // 32-bit sections only
    std::vector<Bytes> rows;   // raw bytes of each row, top row first
};
DibPixels ReadDib(HBITMAP bitmap);

}  // namespace imaging_test
