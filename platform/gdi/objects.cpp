/*
 * Makes brushes, describes the small drawing objects to callers, and hands out the shared stock
 * objects and system colours. A pattern brush converts its picture to a target's pixel format on
 * first use and keeps the result under its own lock. Stock objects sit in one table built on the
 * first request. Its font slots are filled later through a factory, which has to be installed
 * before the first font is asked for, because whatever that request yields stays in the slot.
 */
#include "objects.h"

#include <atomic>
#include <cstring>

#include "handset/errors.h"
#include "object_table.h"
#include "pixels.h"

namespace hs::gdi {

// ---------------------------------------------------------------------------------------------
// Brushes and pens

std::shared_ptr<Brush> Brush::Solid(COLORREF color) {
    auto brush = std::make_shared<Brush>();
    brush->style_ = BS_SOLID;
    // Only the three colour bytes are kept: 0x020000FF becomes 0x0000FF.
    brush->color_ = color & 0xFFFFFF;
    return brush;
}

std::shared_ptr<Brush> Brush::Null() {
    auto brush = std::make_shared<Brush>();
    brush->style_ = BS_NULL;
    return brush;
}

std::shared_ptr<Brush> Brush::Pattern(std::shared_ptr<Bitmap> picture, UINT style) {
    auto brush = std::make_shared<Brush>();
    brush->style_ = style;
    brush->pattern_ = std::move(picture);
    return brush;
}

// A null buffer asks for the size needed, whatever `size` says; a short buffer fails and is left
// untouched. The hatch field is written as 0, so a pattern brush does not report its picture here.
int Brush::Describe(int size, void* buffer) const {
    if (!buffer) return int(sizeof(LOGBRUSH));
    if (size < int(sizeof(LOGBRUSH))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    LOGBRUSH lb{style_, color_, 0};
    std::memcpy(buffer, &lb, sizeof lb);
    return int(sizeof lb);
}

// Only for brushes that hold a picture. A filled slot is never replaced, so the returned reference
// stays valid after the lock is released, for as long as the brush lives. In a pattern 8 pixels
// wide, pixel (3, 2) is entry 2 * 8 + 3 = 19.
const std::vector<uint32_t>& Brush::PatternPixels(PixelFormat format) const {
    std::lock_guard<std::mutex> guard(cacheLock_);
    auto& slot = cache_[size_t(format)];
    if (!slot) {
        const Surface& s = pattern_->surface();
        auto pixels = std::make_unique<std::vector<uint32_t>>(size_t(s.width) * size_t(s.height));
        uint32_t mono[2] = {ArgbFromColor(s.palette[0]), ArgbFromColor(s.palette[1])};
        std::vector<uint32_t> row(size_t(s.width));
        for (int y = 0; y < s.height; ++y) {
            uint32_t* out = pixels->data() + size_t(y) * size_t(s.width);
            // A picture already in the wanted format is read directly; any other goes through ARGB
            // one row at a time, where `mono` gives 1-bit pixels their colours.
            if (s.format == format) {
                LoadNative(format, s.Row(y), 0, s.width, out);
            } else {
                LoadArgb(s.format, s.Row(y), 0, s.width, row.data(), mono);
                for (int x = 0; x < s.width; ++x) out[x] = NativeFromArgb(format, row[size_t(x)]);
            }
        }
        // Stored only once complete: an exception further up leaves the slot empty, and the next
        // call starts again.
        slot = std::move(pixels);
    }
    return *slot;
}

int Pen::Describe(int size, void* buffer) const {
    if (!buffer) return int(sizeof(LOGPEN));
    if (size < int(sizeof(LOGPEN))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The width travels in the x member of a POINT; y is written as 0.
    LOGPEN lp{style_, POINT{width_, 0}, color_};
    std::memcpy(buffer, &lp, sizeof lp);
    return int(sizeof lp);
}

int Region::Describe(int, void*) const {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

int PlaceholderFont::Describe(int, void*) const {
    // No face yet: the text module describes the fonts it makes.
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
}

int Icon::Describe(int, void*) const {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Stock objects

namespace {

std::atomic<StockFontFactory> g_fontFactory{nullptr};

constexpr int kStockCount = 20;

// Index 15 lies among the fonts but is not one. Its slot stays empty, so Get returns null for it.
bool IsFontIndex(int index) {
    return index >= 10 && index <= 17 && index != 15;
}

class StockTable {
public:
    // Slots not filled here stay null until a font is stored. The non-font slots never change
    // after construction, which is why Get can read them without the lock.
    StockTable() {
        handles_[WHITE_BRUSH] = AddStockObject(Brush::Solid(0xFFFFFF));
        handles_[LTGRAY_BRUSH] = AddStockObject(Brush::Solid(0xC0C0C0));
        handles_[GRAY_BRUSH] = AddStockObject(Brush::Solid(0x808080));
        handles_[DKGRAY_BRUSH] = AddStockObject(Brush::Solid(0x404040));
        handles_[BLACK_BRUSH] = AddStockObject(Brush::Solid(0x000000));
        handles_[NULL_BRUSH] = AddStockObject(Brush::Null());
        handles_[WHITE_PEN] = AddStockObject(std::make_shared<Pen>(PS_SOLID, 1, 0xFFFFFF));
        handles_[BLACK_PEN] = AddStockObject(std::make_shared<Pen>(PS_SOLID, 1, 0x000000));
        handles_[NULL_PEN] = AddStockObject(std::make_shared<Pen>(PS_NULL, 1, 0x000000));
        DWORD error = 0;
        BitmapSpec spec{PixelFormat::Mono1, 1, 1, RowOrder::TopDown, 2, BitmapKind::Device};
        defaultBitmap_ = AddStockObject(Bitmap::Create(spec, &error));
        placeholder_ = AddStockObject(std::make_shared<PlaceholderFont>());
    }

    HGDIOBJ Get(int index) {
        if (index < 0 || index >= kStockCount) return nullptr;
        if (!IsFontIndex(index)) return handles_[index];
        {
            std::lock_guard<std::mutex> guard(fontLock_);
            if (handles_[index]) return handles_[index];
        }
        // The factory runs unlocked: it may ask for other stock objects itself. A DC it makes
        // meanwhile on this thread starts with the placeholder instead of asking again.
        thread_local bool making = false;
        if (making) return placeholder_;
        std::shared_ptr<GdiObject> font;
        if (auto factory = g_fontFactory.load()) {
            making = true;
            font = factory(index);
            making = false;
        }
        // With no factory, or one that returns null, a placeholder takes the slot for good; a
        // factory set later does not replace it.
        if (!font) font = std::make_shared<PlaceholderFont>();
        std::lock_guard<std::mutex> guard(fontLock_);
        // Two threads may each have made a font for this slot while it was unlocked. The first one
        // stored wins and the other is dropped, so a handle already given out never changes.
        if (!handles_[index]) handles_[index] = AddStockObject(std::move(font));
        return handles_[index];
    }

    HGDIOBJ defaultBitmap() const { return defaultBitmap_; }

private:
    HGDIOBJ handles_[kStockCount] = {};
    HGDIOBJ defaultBitmap_ = nullptr;
    HGDIOBJ placeholder_ = nullptr;
    std::mutex fontLock_;
};

StockTable& Stock() {
    // Never deleted, so stock handles still work in code that runs during static destruction. The
    // language makes the first call's initialisation thread-safe.
    static StockTable* table = new StockTable;
    return *table;
}

}  // namespace

void SetStockFontFactory(StockFontFactory factory) {
    g_fontFactory.store(factory);
}

HGDIOBJ StockObject(int index) {
    return Stock().Get(index);
}
HGDIOBJ DefaultBitmapHandle() {
    return Stock().defaultBitmap();
}

COLORREF SystemColor(int index) {
    // The handset's scheme: white windows, black text, grey 3-D parts, blue selection.
    switch (index) {
        case COLOR_WINDOW:
        case COLOR_MENU:
        case COLOR_INFOBK:
        case COLOR_BTNHIGHLIGHT:
        case COLOR_HIGHLIGHTTEXT:
        case COLOR_CAPTIONTEXT:
        case COLOR_STATIC:
            return 0xFFFFFF;
        case COLOR_WINDOWTEXT:
        case COLOR_MENUTEXT:
        case COLOR_BTNTEXT:
        case COLOR_INFOTEXT:
        case COLOR_WINDOWFRAME:
        case COLOR_STATICTEXT:
        case COLOR_3DDKSHADOW:
            return 0x000000;
        case COLOR_BTNFACE:
        case COLOR_SCROLLBAR:
        case COLOR_ACTIVEBORDER:
        case COLOR_INACTIVEBORDER:
        case COLOR_3DLIGHT:
            return 0xC0C0C0;
        case COLOR_BTNSHADOW:
        case COLOR_GRAYTEXT:
        case COLOR_APPWORKSPACE:
        case COLOR_INACTIVECAPTION:
            return 0x808080;
        case COLOR_HIGHLIGHT:
        case COLOR_ACTIVECAPTION:
            // A COLORREF has red in its low byte, so 0x800000 is dark blue, and 0x808000 for the
            // desktop is teal.
            return 0x800000;
        case COLOR_INACTIVECAPTIONTEXT:
            return 0xC0C0C0;
        case COLOR_BACKGROUND:
            return 0x808000;
        default:
            return 0xFFFFFF;
    }
}

}  // namespace hs::gdi
