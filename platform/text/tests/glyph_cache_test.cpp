// The glyph cache: text drawn again is not rendered again, the cache keeps to its budget, and
// threads drawing at once get whole glyphs while tables are dropped under them.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../glyph_cache.h"
#include "canvas.h"

namespace hs::text::testing {
namespace {

// Draws text into a Canvas and judges the cache by the pixels and by its render and byte counters.
// The tests share the single GlyphCache::Instance(), so they compare counters before and after
// instead of expecting fixed values, and the ones that shrink the budget set the default again at
// the end. Pixels copies just the visible part of each row, without the stride's padding, so that
// two canvases can be compared as vectors.
std::vector<uint16_t> Pixels(const Canvas& c) {
    std::vector<uint16_t> p;
    for (int y = 0; y < c.height(); ++y)
        p.insert(p.end(), c.bits() + y * c.stride(), c.bits() + y * c.stride() + c.width());
    return p;
}

TEST(GlyphCache, TextDrawnAgainIsNotRenderedAgain) {
    GlyphCache& cache = GlyphCache::Instance();
    Canvas canvas(200, 60);
    RECT box{0, 0, 200, 60};
    canvas.UseFont(Font(L"Tahoma", -18));
    DrawTextW(canvas.dc(), L"Cache me", -1, &box, DT_SINGLELINE);
    uint64_t rendered = cache.renders();
    std::vector<uint16_t> first = Pixels(canvas);
    canvas.Clear(RGB(255, 255, 255));
    DrawTextW(canvas.dc(), L"Cache me", -1, &box, DT_SINGLELINE);
    EXPECT_EQ(cache.renders(), rendered);
    EXPECT_EQ(Pixels(canvas), first);
    // A new font object that draws alike shares the glyphs.
    canvas.UseFont(Font(L"tahoma", -18));
    // The same characters in another order, under a face name that differs only in case: glyphs
    // must be found one by one, not as a whole string.
    DrawTextW(canvas.dc(), L"me Cache", -1, &box, DT_SINGLELINE);
    EXPECT_EQ(cache.renders(), rendered);
    // Another size is another font.
    canvas.UseFont(Font(L"Tahoma", -19));
    DrawTextW(canvas.dc(), L"Cache me", -1, &box, DT_SINGLELINE);
    EXPECT_GT(cache.renders(), rendered);
}

TEST(GlyphCache, KeepsToItsBudget) {
    GlyphCache& cache = GlyphCache::Instance();
    constexpr size_t kBudget = 64 * 1024;
    cache.SetBudget(kBudget);
    Canvas canvas(240, 100);
    RECT box{0, 0, 240, 100};
    // Five sizes of 200 ideographs each give 1000 different glyphs to push through the budget.
    for (int size = 40; size < 60; size += 4) {
        canvas.UseFont(Font(L"Tahoma", -size));
        for (wchar_t first = 0x4E00; first < 0x4E00 + 200; first += 10) {
            std::wstring text;
            for (wchar_t c = first; c < first + 10; ++c) text += c;
            canvas.Clear(RGB(255, 255, 255));
            DrawTextW(canvas.dc(), text.c_str(), -1, &box, DT_SINGLELINE);
            // Checked after each draw, so the cache must be back within its budget whenever a draw
            // returns.
            ASSERT_LE(cache.bytes(), kBudget);
            ASSERT_GT(canvas.Darkness(), 0);
        }
    }
    cache.SetBudget(GlyphCache::kDefaultBudget);
}

TEST(GlyphCache, ThreadsDrawAtOnce) {
    GlyphCache& cache = GlyphCache::Instance();
    const std::wstring text = L"Threads \u4e2d\u6587 \u0416\u03a9 draw";
    LOGFONTW lf = Font(L"Helvetica Neue OTS", -16);
    std::vector<uint16_t> expected;
    {
        Canvas canvas(240, 40);
        canvas.UseFont(lf);
        RECT box{0, 0, 240, 40};
        DrawTextW(canvas.dc(), text.c_str(), -1, &box, DT_SINGLELINE);
        expected = Pixels(canvas);
    }
    // A budget this small drops tables all the time while the others draw from them.
    cache.SetBudget(8 * 1024);
    std::vector<std::thread> threads;
    // One counter for each thread, so no two threads write the same element.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            Canvas canvas(240, 40);
            // Threads 1 and 3 draw the font that `expected` was taken with and compare. Threads 0
            // and 2 draw Tahoma at -15 and -17 only to compete for the budget.
            canvas.UseFont(t % 2 ? lf : Font(L"Tahoma", -15 - t));
            RECT box{0, 0, 240, 40};
            for (int i = 0; i < 100; ++i) {
                canvas.Clear(RGB(255, 255, 255));
                DrawTextW(canvas.dc(), text.c_str(), -1, &box, DT_SINGLELINE);
                if (t % 2 && Pixels(canvas) != expected) ++mismatches[t];
            }
        });
    }
    // All threads must be done before the budget changes back and the counters are read.
    for (std::thread& t : threads) t.join();
    cache.SetBudget(GlyphCache::kDefaultBudget);
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace hs::text::testing
