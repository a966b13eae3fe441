// Fuzz target: any bytes read as a PNG must give a bitmap or NULL, and neither crash nor leak.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "png_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;
    if (HBITMAP bitmap = qorimage::ReadPng(file, qorimage::Alpha::Premultiply)) DeleteObject(bitmap);
    fclose(file);
    return 0;
}
