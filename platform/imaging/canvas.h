// Where the decoders put a picture: rows of premultiplied blue, green, red, alpha bytes, top row
// first, in a DIB section (the loader's answer) or in memory (pictures converted afterwards).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "handset/base.h"

namespace hs::imaging {

// The largest picture the loaders take; bigger ones are refused before anything is allocated.
constexpr int kMaxSide = 32767;
constexpr uint64_t kMaxPixels = uint64_t(1) << 25;

bool AcceptableSize(int64_t width, int64_t height);

class Canvas {
public:
    virtual ~Canvas() = default;

    // Room for a width × height picture, all transparent (zero). False with *error when the size
    // is not acceptable (ERROR_INVALID_DATA) or the memory cannot be had. Once only.
    virtual bool Allocate(int width, int height, DWORD* error) = 0;

    int width() const { return width_; }
    int height() const { return height_; }
    uint8_t* Row(int y) const { return top_ + ptrdiff_t(y) * pitch_; }

protected:
    void Place(uint8_t* top, ptrdiff_t pitch, int width, int height);

private:
    uint8_t* top_ = nullptr;
    ptrdiff_t pitch_ = 0;
    int width_ = 0;
    int height_ = 0;
};

class MemoryCanvas final : public Canvas {
public:
    bool Allocate(int width, int height, DWORD* error) override;

private:
    std::vector<uint8_t> pixels_;
};

// A top-down 32-bit DIB section, deleted with the canvas unless it was released.
class DibCanvas final : public Canvas {
public:
    DibCanvas() = default;
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;
    ~DibCanvas() override;

    bool Allocate(int width, int height, DWORD* error) override;
    HBITMAP Release();

private:
    HBITMAP bitmap_ = nullptr;
};

// Straight alpha to premultiplied: each colour byte becomes value × alpha / 255, rounded down.
void PremultiplyRow(uint8_t* row, int width);

}  // namespace hs::imaging
