// A logical font realised: one face set at one pixel size, weight, slant, turn and rendering,
// with its text metrics and the glyphs it renders. Logical fonts that draw alike share one
// instance, and with it their cached glyphs (glyph_cache.h).
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "face_map.h"
#include "handset/text.h"

namespace hs::text {

// One glyph as drawn: its coverage and where it sits from the pen position.
struct Glyph {
    int advance = 0;  // pixels along the baseline to the next pen position
    int left = 0;     // the coverage's top-left corner from the pen position, y down
    int top = 0;
    int width = 0;
    int height = 0;
    int abcA = 0;  // unturned: from the pen position to the ink, and the ink's width
    int abcB = 0;
    // height rows of width bytes, 0 nothing to 255 full, `pitch` bytes apart; the bytes after
    // each row's width are 0, so rows can be read in whole 16-byte steps.
    const uint8_t* coverage = nullptr;
    int pitch = 0;
};

// The coverage pitch of a glyph `width` pixels wide.
constexpr int CoveragePitch(int width) {
    return (width + 15) & ~15;
}

// Glyph keys: a character, or with this bit a glyph index of the primary face (ETO_GLYPH_INDEX).
constexpr uint32_t kGlyphIndexBit = 0x80000000u;

// The screen's dots per inch: 96 for each 240 pixels of its shorter side, as GetDeviceCaps has it.
int ScreenDpi();
// The system font's character height in pixels (9 points at the screen's dots per inch).
int SystemCharHeight();

class GlyphTable;

class FontInstance {
public:
    // The instance for a logical font; null when no installed font can be read. Takes the lock.
    static std::shared_ptr<FontInstance> Get(const LOGFONTW& lf);
    ~FontInstance();
    FontInstance(const FontInstance&) = delete;
    FontInstance& operator=(const FontInstance&) = delete;

    const TEXTMETRICW& metrics() const { return metrics_; }
    const std::wstring& faceName() const { return faceName_; }
    int charHeight() const { return ppem_; }
    // The baseline's direction: (cos, -sin) of the escapement in y-down pixels.
    bool turned() const { return escapement_ != 0; }
    int escapement() const { return escapement_; }  // 0 to 3599
    double cosine() const { return cos_; }
    double sine() const { return sin_; }
    int underlinePosition() const { return underlinePosition_; }  // below the baseline
    int underlineThickness() const { return underlineThickness_; }
    int strikeoutPosition() const { return strikeoutPosition_; }  // above the baseline
    int strikeoutThickness() const { return strikeoutThickness_; }

    // Renders one glyph: its placement into *glyph and its coverage into *pixels (the glyph's
    // coverage pointer is left for the caller to set). Requires FontSystemLock.
    void Render(uint32_t key, Glyph* glyph, std::vector<uint8_t>* pixels);

    // Kept by the glyph cache, under its lock.
    struct CacheSlot {
        std::shared_ptr<GlyphTable> table;
        std::list<std::shared_ptr<FontInstance>>::iterator lru;
        bool listed = false;
    };
    CacheSlot& cacheSlot() { return cacheSlot_; }

private:
    FontInstance() = default;
    bool Realise(const LOGFONTW& lf);
    FT_Size SizeFor(FontFile* file);

    FaceSet* faces_ = nullptr;
    std::wstring faceName_;
    TEXTMETRICW metrics_{};
    int ppem_ = 12;
    double xScale_ = 1.0;
    int boldStrength_ = 0;  // 26.6 pixels added to emboldened outlines
    int boldAdvance_ = 0;
    bool mono_ = false;
    int escapement_ = 0;
    double cos_ = 1.0;
    double sin_ = 0.0;
    int underlinePosition_ = 1;
    int underlineThickness_ = 1;
    int strikeoutPosition_ = 3;
    int strikeoutThickness_ = 1;
    std::vector<std::pair<FontFile*, FT_Size>> sizes_;
    CacheSlot cacheSlot_;
};

}  // namespace hs::text
