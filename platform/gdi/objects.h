// The small GDI objects: brushes, pens, regions, icons and the placeholder stock font.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "bitmap.h"
#include "rect_set.h"

namespace hs::gdi {

class Brush final : public GdiObject {
public:
    static std::shared_ptr<Brush> Solid(COLORREF color);
    static std::shared_ptr<Brush> Null();
    // The brush keeps its own copy of the picture; a monochrome device bitmap draws in the DC's
    // text (0 bits) and background (1 bits) colours.
    static std::shared_ptr<Brush> Pattern(std::shared_ptr<Bitmap> picture, UINT style);

    DWORD ObjectType() const override { return OBJ_BRUSH; }
    int Describe(int size, void* buffer) const override;

    UINT style() const { return style_; }
    COLORREF color() const { return color_; }
    bool isNull() const { return style_ == BS_NULL; }
    const Bitmap* pattern() const { return pattern_.get(); }
    // The pattern as native pixels of a format (row-major, pattern width x height); made once
    // per format. Not for patterns that take the DC's colours.
    const std::vector<uint32_t>& PatternPixels(PixelFormat format) const;

private:
    UINT style_ = BS_SOLID;
    COLORREF color_ = 0;
    std::shared_ptr<Bitmap> pattern_;
    mutable std::mutex cacheLock_;
    mutable std::array<std::unique_ptr<std::vector<uint32_t>>, 5> cache_;
};

class Pen final : public GdiObject {
public:
    static constexpr int kMaxWidth = 4096;
    Pen(UINT style, int width, COLORREF color)
        : style_(style),
          width_(width < 1           ? 1
                 : width > kMaxWidth ? kMaxWidth
                                     : width),
          color_(color) {}
    DWORD ObjectType() const override { return OBJ_PEN; }
    int Describe(int size, void* buffer) const override;

    UINT style() const { return style_; }
    int width() const { return width_; }
    COLORREF color() const { return color_; }
    bool isNull() const { return style_ == PS_NULL; }

private:
    UINT style_;
    int width_;
    COLORREF color_;
};

// A region object; its set is guarded so that one region can be used from several threads.
class Region final : public GdiObject {
public:
    explicit Region(const RectSet& set) : set_(set) {}
    DWORD ObjectType() const override { return OBJ_REGION; }
    int Describe(int size, void* buffer) const override;

    RectSet Get() const {
        std::lock_guard<std::mutex> guard(lock_);
        return set_;
    }
    void Set(const RectSet& set) {
        std::lock_guard<std::mutex> guard(lock_);
        set_ = set;
    }

private:
    mutable std::mutex lock_;
    RectSet set_;
};

// The stock fonts until the text module makes real ones.
class PlaceholderFont final : public GdiObject {
public:
    DWORD ObjectType() const override { return OBJ_FONT; }
    int Describe(int size, void* buffer) const override;
};

// An icon: a 32-bit premultiplied picture (transparent where the icon's mask was set) and the
// 1-bit mask that GetIconInfo hands out. Icons live in the object table but are no GDI objects
// for DeleteObject and GetObjectType.
class Icon final : public GdiObject {
public:
    Icon(std::shared_ptr<Bitmap> color, std::shared_ptr<Bitmap> mask, bool isIcon, POINT hotspot)
        : color_(std::move(color)), mask_(std::move(mask)), isIcon_(isIcon), hotspot_(hotspot) {}
    DWORD ObjectType() const override { return 0; }
    int Describe(int size, void* buffer) const override;

    const Bitmap& color() const { return *color_; }
    const Bitmap& mask() const { return *mask_; }
    bool isIcon() const { return isIcon_; }
    POINT hotspot() const { return hotspot_; }

private:
    std::shared_ptr<Bitmap> color_;
    std::shared_ptr<Bitmap> mask_;
    bool isIcon_;
    POINT hotspot_;
};

// The stock objects of GetStockObject, made on first use; NULL for an index that has none.
HGDIOBJ StockObject(int index);
// The 1 x 1 monochrome bitmap that every new memory DC holds.
HGDIOBJ DefaultBitmapHandle();
// A system colour of the handset's scheme (COLOR_*), for brushes given as COLOR_* + 1.
COLORREF SystemColor(int index);

}  // namespace hs::gdi
