// Pixel storage: a bitmap owns its format, size, row order, pitch and memory, made only whole.
// Drawing goes through device contexts (device_context.h); a bitmap only answers where its rows are.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "handset/gdi.h"
#include "handset/host/gdi.h"

namespace hs::gdi {

enum class RowOrder { TopDown, BottomUp };
enum class BitmapKind {
    DibSection,  // bits reachable through GetObject
    Device,      // CreateBitmap, CreateCompatibleBitmap: GetObject gives no bits
};

struct BitmapSpec {
    PixelFormat format = PixelFormat::Rgb565;
    int width = 0;
    int height = 0;
    RowOrder order = RowOrder::TopDown;
    int rowAlignment = 4;  // bytes; device bitmaps use 2
    BitmapKind kind = BitmapKind::DibSection;
};

// The largest picture a bitmap may hold; bigger requests fail cleanly.
constexpr int kMaxBitmapSide = 32767;
constexpr uint64_t kMaxBitmapBytes = uint64_t(256) << 20;

// Checked layout arithmetic: false when the sides are out of range or the size overflows.
bool BitmapLayout(PixelFormat format, int width, int height, int rowAlignment, size_t* pitch, size_t* bytes);

class Bitmap final : public GdiObject {
public:
    // A zero-filled bitmap, or null with *error set (ERROR_INVALID_PARAMETER for a bad size,
    // ERROR_NOT_ENOUGH_MEMORY when it is too large or the memory cannot be had).
    static std::shared_ptr<Bitmap> Create(const BitmapSpec& spec, DWORD* error);
    // A bitmap over memory it does not own (the frame buffer), top-down.
    static std::shared_ptr<Bitmap> Wrap(const BitmapSpec& spec, uint8_t* memory, size_t pitch, bool isScreen);
    ~Bitmap() override;

    DWORD ObjectType() const override { return OBJ_BITMAP; }
    int Describe(int size, void* buffer) const override;

    const Surface& surface() const { return surface_; }
    PixelFormat format() const { return surface_.format; }
    int width() const { return surface_.width; }
    int height() const { return surface_.height; }
    BitmapKind kind() const { return kind_; }
    RowOrder order() const { return order_; }
    uint8_t* memory() const { return memory_; }  // lowest address: the bottom row when bottom-up
    size_t pitch() const { return pitch_; }
    size_t byteSize() const { return bytes_; }

    // Monochrome device bitmaps take their colours from the DCs they are drawn with; monochrome
    // DIB sections from their colour table.
    bool monoUsesDcColors() const {
        return surface_.format == PixelFormat::Mono1 && kind_ == BitmapKind::Device;
    }
    void SetPalette(COLORREF zero, COLORREF one);
    // What GetObject(DIBSECTION) answers: the header as given to CreateDIBSection and its masks.
    void SetDibHeader(const BITMAPINFOHEADER& header, const DWORD masks[3]);

private:
    Bitmap() = default;

    Surface surface_;
    BitmapKind kind_ = BitmapKind::DibSection;
    RowOrder order_ = RowOrder::TopDown;
    uint8_t* memory_ = nullptr;
    bool owned_ = false;
    size_t pitch_ = 0;
    size_t bytes_ = 0;
    BITMAPINFOHEADER header_{};
    DWORD masks_[3] = {0, 0, 0};
};

}  // namespace hs::gdi
