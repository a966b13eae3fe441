// The vector rows of the fades and masked composites against the portable rows: every width the
// CPU runs, on random pixels over widths that leave every kind of tail, at unaligned positions,
// with keys among the mask words, and with rows that overlap.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "base/dib_composite.h"
#include "base/pixel_rows.h"
#include "base/pixels565.h"

namespace {

using pixel_rows::Width;

class WidthScope {
public:
    explicit WidthScope(Width width) : previous_(pixel_rows::SetWidth(width)) {}
    ~WidthScope() { pixel_rows::SetWidth(previous_); }

private:
    Width previous_;
};

// The widths a row takes: below one step, whole 8- and 16-lane steps, and every kind of tail.
const int kWidths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 47, 63, 64, 65, 100, 481};

std::vector<Width> VectorWidths() {
    std::vector<Width> widths;
    for (Width w : {Width::Sse2, Width::Avx2})
        if (w <= pixel_rows::Widest()) widths.push_back(w);
    return widths;
}

std::vector<WORD> RandomWords(std::mt19937& rng, size_t n, std::vector<WORD> keys = {}) {
    std::vector<WORD> words(n);
    for (WORD& w : words) w = keys.empty() || rng() % 3 != 0 ? WORD(rng()) : keys[rng() % keys.size()];
    return words;
}

// The pixels `draw` leaves with the portable rows and with the vector rows of `width`.
template <class Pixels>
void ExpectSamePixels(Width width, const std::function<Pixels()>& draw, const char* what, int n) {
    Pixels portable, vector;
    {
        WidthScope scope(Width::Portable);
        portable = draw();
    }
    {
        WidthScope scope(width);
        vector = draw();
    }
    EXPECT_EQ(portable, vector) << what << ", width " << n << ", lanes " << (width == Width::Avx2 ? 16 : 8);
}

TEST(VectorRows, FadeAndMaskedBlendGiveThePortablePixels) {
    std::mt19937 rng(16);
    for (Width width : VectorWidths()) {
        for (int n : kWidths) {
            const int stride = n + 5;  // areas start at x = 3: no row is aligned
            auto destination = RandomWords(rng, size_t(stride) * 3);
            auto source = RandomWords(rng, size_t(stride) * 3);
            auto mask = RandomWords(rng, size_t(stride) * 3, {0x0000, 0x001F, 0xFFFF, 0x07E0});
            for (int alpha : {1, 77, 128, 254}) {
                ExpectSamePixels<std::vector<WORD>>(
                    width,
                    [&] {
                        auto d = destination;
                        Blend565Rect(d.data(), stride, 3, 3, 1, n, 2, source.data(), stride, 3, 1, 0, alpha);
                        return d;
                    },
                    "fade", n);
            }
            ExpectSamePixels<std::vector<WORD>>(
                width,
                [&] {
                    auto d = destination;
                    BlendMasked565(d.data(), stride, 3, 3, 1, n, 2, source.data(), stride, 3, 1, 0,
                                   mask.data(), 2, 1, stride, 3);
                    return d;
                },
                "masked", n);
        }
    }
}

// A section of the depth holding the bytes, and the bytes of the one the composite made.
HBITMAP Section(int width, int height, int depth, const std::vector<uint8_t>& bytes) {
    void* bits = nullptr;
    HBITMAP bitmap = CreateRGBDIBEx(nullptr, width, height, &bits, 1, depth);
    if (bitmap != nullptr) std::memcpy(bits, bytes.data(), bytes.size());
    return bitmap;
}
size_t RowBytes(int width, int depth) {
    return size_t((width * depth + 31) & ~31) / 8;
}
std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n, std::vector<WORD> keys = {}) {
    auto words = RandomWords(rng, (n + 1) / 2, std::move(keys));
    std::vector<uint8_t> bytes(n);
    std::memcpy(bytes.data(), words.data(), n);
    return bytes;
}
std::vector<uint8_t> BitsOf(HBITMAP bitmap) {
    DIBSECTION ds{};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof ds, &ds) == 0) return {};
    auto* bits = static_cast<const uint8_t*>(ds.dsBm.bmBits);
    return std::vector<uint8_t>(bits, bits + size_t(ds.dsBm.bmWidthBytes) * ds.dsBm.bmHeight);
}

TEST(VectorRows, MaskedCompositesGiveThePortablePixels) {
    struct Keys {
        COLORREF a, b;
        int alpha;
        bool mask;
    } keys16[] = {{0xFFFF, 0, 255, true},
                  {0xFFFF, 0, 200, true},
                  {0, 0xFFFF, 255, true},
                  {0x07E0, 0xF81F, 255, true},
                  {0xFFFF, 0xF800, 255, true},  // key B's own weight is 31: only
                                                // the key keeps it
                  {0xFFFF, 0, 90, false}},
      keys24[] = {{0xFFFFFF, 0, 255, true}, {0xFFFFFF, 0, 90, true}, {0xFFFFFF, 0, 90, false}};
    std::mt19937 rng(24);
    for (Width width : VectorWidths()) {
        for (int n : kWidths) {
            for (int depth : {16, 24}) {
                // The picture and mask n x 2, the background wider and taller, placed at (3, 1).
                auto picture = RandomBytes(rng, RowBytes(n, depth) * 2);
                auto mask =
                    RandomBytes(rng, RowBytes(n, depth) * 2, {0x0000, 0xFFFF, 0x07E0, 0xF81F, 0xF800});
                auto background = RandomBytes(rng, RowBytes(n + 4, depth) * 3);
                for (const Keys& k : depth == 16 ? std::vector<Keys>(std::begin(keys16), std::end(keys16))
                                                 : std::vector<Keys>(std::begin(keys24), std::end(keys24))) {
                    ExpectSamePixels<std::vector<uint8_t>>(
                        width,
                        [&] {
                            HBITMAP p = Section(n, 2, depth, picture), m = Section(n, 2, depth, mask);
                            HBITMAP b = Section(n + 4, 3, depth, background), out = nullptr;
                            HRESULT hr = depth == 16 ? AlphaMaskComposite565(p, k.mask ? m : nullptr, k.a,
                                                                             k.b, b, 3, 1, &out, k.alpha, 1)
                                                     : AlphaMaskComposite24(p, k.mask ? m : nullptr, &k.a,
                                                                            &k.b, b, 3, 1, &out, k.alpha, 1);
                            EXPECT_EQ(hr, S_OK);
                            auto bits = BitsOf(out);
                            for (HBITMAP h : {p, m, b, out}) DeleteObject(h);
                            return bits;
                        },
                        depth == 16 ? "composite 5-6-5" : "composite 24", n);
                }
            }
        }
    }
}

// Rows that share pixels with their output: in place they take the vector rows, partly
// overlapping they keep the portable steps' results.
TEST(VectorRows, OverlappingRowsGiveThePortablePixels) {
    std::mt19937 rng(7);
    const int stride = 70;
    auto buffer = RandomWords(rng, size_t(stride) * 4);
    auto mask = RandomWords(rng, size_t(stride) * 4, {0});
    struct Case {
        const char* what;
        int sourceX, sourceY;
    } cases[] = {{"in place", 4, 1},
                 {"source 3 to the right", 7, 1},
                 {"source 3 to the left", 1, 1},
                 {"source a row up", 4, 0}};
    for (Width width : VectorWidths()) {
        for (const Case& c : cases) {
            ExpectSamePixels<std::vector<WORD>>(
                width,
                [&] {
                    auto b = buffer;
                    Blend565Rect(b.data(), stride, 4, 4, 1, 61, 3, b.data(), stride, 4, c.sourceX, c.sourceY,
                                 100);
                    return b;
                },
                c.what, 61);
            ExpectSamePixels<std::vector<WORD>>(
                width,
                [&] {
                    auto b = buffer;
                    BlendMasked565(b.data(), stride, 4, 4, 1, 61, 3, b.data(), stride, 4, c.sourceX,
                                   c.sourceY, mask.data(), 0, 0, stride, 4);
                    return b;
                },
                c.what, 61);
        }
        // The background as the output: each pixel is read before it is written.
        ExpectSamePixels<std::vector<uint8_t>>(
            width,
            [&] {
                const size_t bytes = RowBytes(37, 16) * 2;
                std::mt19937 same(3);
                HBITMAP p = Section(37, 2, 16, RandomBytes(same, bytes));
                HBITMAP m = Section(37, 2, 16, RandomBytes(same, bytes, {0, 0xFFFF}));
                HBITMAP b = Section(37, 2, 16, RandomBytes(same, bytes));
                HBITMAP out = b;
                EXPECT_EQ(AlphaMaskComposite565(p, m, 0xFFFF, 0, b, 0, 0, &out, 255, 1), S_OK);
                auto bits = BitsOf(b);
                for (HBITMAP h : {p, m, b}) DeleteObject(h);
                return bits;
            },
            "composite into its background", 37);
    }
}

}  // namespace
