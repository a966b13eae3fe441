// The process's glyph cache: every font instance keeps the glyphs it rendered (coverage and
// placement) in a table of its own, so that text drawn again is only blended, never rendered.
// The tables together stay within a byte budget: when it is exceeded, the tables of the fonts
// used least recently are dropped whole. A drawing holds the table it looked its glyphs up in
// (GlyphRun), so that dropping a table never pulls glyphs from under another thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string_view>

#include "font_instance.h"

namespace hs::text {

// The glyphs of one text, in order.
class GlyphRun {
public:
    GlyphRun() = default;
    GlyphRun(const GlyphRun&) = delete;
    GlyphRun& operator=(const GlyphRun&) = delete;

    size_t size() const { return count_; }
    const Glyph& operator[](size_t i) const { return *glyphs_[i]; }

private:
    friend class GlyphCache;
    static constexpr size_t kInline = 128;
    void Reset(size_t n);

    std::shared_ptr<const GlyphTable> table_;
    const Glyph** glyphs_ = inline_;
    size_t count_ = 0;
    std::unique_ptr<const Glyph*[]> heap_;
    size_t heapCapacity_ = 0;
    const Glyph* inline_[kInline];
};

class GlyphCache {
public:
    static GlyphCache& Instance();

    // The glyphs of `text` followed by those of `extra` (characters, or with `glyphIndices` glyph
    // indices of the primary face for `text`), rendering those not cached yet.
    void Lookup(const std::shared_ptr<FontInstance>& font, std::wstring_view text, bool glyphIndices,
                std::wstring_view extra, GlyphRun* run);

    static constexpr size_t kDefaultBudget = 4u << 20;
    static constexpr size_t kMaxFonts = 64;
    void SetBudget(size_t bytes);
    size_t bytes() const;
    // Glyphs rendered since the process started: a cached draw adds none.
    uint64_t renders() const { return renders_.load(std::memory_order_relaxed); }

private:
    GlyphCache() = default;
    void Touch(const std::shared_ptr<FontInstance>& font);
    const Glyph* Insert(GlyphTable& table, FontInstance& font, uint32_t key);
    void Evict(FontInstance& keep);
    void Drop(FontInstance& font);

    mutable std::mutex mutex_;
    std::list<std::shared_ptr<FontInstance>> lru_;  // most recently used first
    size_t bytes_ = 0;
    size_t budget_ = kDefaultBudget;
    std::atomic<uint64_t> renders_{0};
};

}  // namespace hs::text
