// The glyph cache.
#include "glyph_cache.h"

#include <array>
#include <deque>
#include <unordered_map>
#include <vector>

namespace hs::text {

// Keeps rendered glyphs in one table for each font and drops whole tables when their total passes
// a budget. Lookup moves the font to the front of the list, finds or renders each glyph, then
// evicts from the back. The run shares ownership of the table, so its glyph pointers outlive an
// eviction. The cache mutex guards the tables, list and byte count; FontSystemLock is taken inside
// it, so code holding that lock must not call Lookup.
class GlyphTable {
public:
    const Glyph* Find(uint32_t key) const {
        // Glyph-index keys carry the top bit, so they go to the map even when the index is small.
        if (key < latin_.size()) return latin_[key];
        auto it = others_.find(key);
        return it == others_.end() ? nullptr : it->second;
    }

    // Glyphs never move once added: the deques keep their elements in place.
    const Glyph* Add(uint32_t key, const Glyph& glyph, std::vector<uint8_t>&& pixels) {
        pixels_.push_back(std::move(pixels));
        Glyph& g = glyphs_.emplace_back(glyph);
        // Taken after the vector has reached its final place. A glyph without pixels gets null,
        // which users of the coverage test for.
        g.coverage = pixels_.back().empty() ? nullptr : pixels_.back().data();
        if (key < latin_.size()) {
            latin_[key] = &g;
        } else {
            others_.emplace(key, &g);
        }
        // An estimate that only grows. Lookup adds the growth to the cache's total and Drop
        // subtracts the whole, so the two must use the same figure.
        bytes_ += sizeof(Glyph) + pixels_.back().size() + 2 * sizeof(void*) + (key < latin_.size() ? 0 : 32);
        return &g;
    }

    size_t bytes() const { return bytes_; }

private:
    std::array<const Glyph*, 256> latin_{};  // direct slots for the first 256 characters
    std::unordered_map<uint32_t, const Glyph*> others_;
    std::deque<Glyph> glyphs_;
    std::deque<std::vector<uint8_t>> pixels_;
    size_t bytes_ = sizeof(GlyphTable);
};

// Up to 128 glyphs use the inline array and 129 go to the heap, whose array is kept for later
// runs. The slots hold nothing useful until Lookup fills them.
void GlyphRun::Reset(size_t n) {
    count_ = n;
    if (n <= kInline) {
        glyphs_ = inline_;
        return;
    }
    if (n > heapCapacity_) {
        heap_ = std::make_unique<const Glyph*[]>(n);
        heapCapacity_ = n;
    }
    glyphs_ = heap_.get();
}

GlyphCache& GlyphCache::Instance() {
    // Kept to the end of the process: drawing threads may still run while statics are destroyed.
    static GlyphCache* cache = new GlyphCache;
    return *cache;
}

void GlyphCache::Lookup(const std::shared_ptr<FontInstance>& font, std::wstring_view text, bool glyphIndices,
                        std::wstring_view extra, GlyphRun* run) {
    std::lock_guard<std::mutex> lock(mutex_);
    Touch(font);
    FontInstance::CacheSlot& slot = font->cacheSlot();
    size_t before = 0;  // a new table counts whole
    if (slot.table) {
        before = slot.table->bytes();
    } else {
        slot.table = std::make_shared<GlyphTable>();
    }
    GlyphTable& table = *slot.table;
    // The run takes its share before anything can be evicted below, so even dropping this very
    // table leaves its glyphs valid.
    run->table_ = slot.table;
    run->Reset(text.size() + extra.size());
    uint32_t bits = glyphIndices ? kGlyphIndexBit : 0;
    size_t i = 0;
    for (wchar_t c : text) {
        // Clearing the top bit first keeps an odd character value from passing as a glyph index.
        uint32_t key = (static_cast<uint32_t>(c) & ~kGlyphIndexBit) | bits;
        const Glyph* g = table.Find(key);
        // Insert adds to the table at once, so a character repeated in the text is rendered only
        // the first time.
        run->glyphs_[i++] = g ? g : Insert(table, *font, key);
    }
    // These are looked up as characters even when `text` holds glyph indices.
    for (wchar_t c : extra) {
        uint32_t key = static_cast<uint32_t>(c) & ~kGlyphIndexBit;
        const Glyph* g = table.Find(key);
        run->glyphs_[i++] = g ? g : Insert(table, *font, key);
    }
    bytes_ += table.bytes() - before;
    if (bytes_ > budget_) Evict(*font);
}

void GlyphCache::Touch(const std::shared_ptr<FontInstance>& font) {
    FontInstance::CacheSlot& slot = font->cacheSlot();
    if (slot.listed) {
        // Splicing moves the node without invalidating slot.lru.
        if (slot.lru != lru_.begin()) lru_.splice(lru_.begin(), lru_, slot.lru);
        return;
    }
    lru_.push_front(font);
    slot.lru = lru_.begin();
    slot.listed = true;
    while (lru_.size() > kMaxFonts) Drop(*lru_.back());
}

const Glyph* GlyphCache::Insert(GlyphTable& table, FontInstance& font, uint32_t key) {
    Glyph glyph;
    std::vector<uint8_t> pixels;
    {
        std::lock_guard<std::mutex> lock(FontSystemLock());
        font.Render(key, &glyph, &pixels);
    }
    renders_.fetch_add(1, std::memory_order_relaxed);
    return table.Add(key, glyph, std::move(pixels));
}

// Lookup has just put `keep` at the front, so the others go first, oldest first.
void GlyphCache::Evict(FontInstance& keep) {
    while (bytes_ > budget_ && lru_.size() > 1 && lru_.back().get() != &keep) Drop(*lru_.back());
    // One font alone over the budget starts again; the run that filled it keeps its table.
    if (bytes_ > budget_) Drop(keep);
}

void GlyphCache::Drop(FontInstance& font) {
    FontInstance::CacheSlot& slot = font.cacheSlot();
    // Uncounted even if a run still holds the table and its memory lives on.
    if (slot.table) bytes_ -= slot.table->bytes();
    slot.table.reset();
    if (slot.listed) {
        slot.listed = false;
        // Erasing may release the last reference to the font: take it out of the list last.
        std::shared_ptr<FontInstance> last = std::move(*slot.lru);
        lru_.erase(slot.lru);
        // May destroy the font and with it `slot`, so neither can be touched afterwards. The
        // destructor takes FontSystemLock while the cache mutex is held, the same order as in
        // Insert.
        last.reset();
    }
}

void GlyphCache::SetBudget(size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A smaller budget takes effect at once, and unlike Evict this may empty the list.
    budget_ = bytes;
    while (bytes_ > budget_ && !lru_.empty()) Drop(*lru_.back());
}

size_t GlyphCache::bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

}  // namespace hs::text
