// The line mask.
#include "line_mask.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hs::text {

namespace {

// Gathers the glyphs of a line into byte masks and blends them in one colour. Begin sets the box
// and opens layer 0; Add clips a glyph to the box and puts it on a layer where it shares no
// covered pixel with another; BlendInto then blends the layers in order. Overlapping glyphs thus
// stay on separate layers and are blended one after the other, not merged. Layer buffers are kept
// and reused, so Begin must succeed before each new line is added.
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kHigh = 0x8080808080808080ull;

// The top bit of every byte of v that is not 0.
inline uint64_t NonZeroBytes(uint64_t v) {
    // Adding 0x7F to the low seven bits reaches the top bit when any of them is set: 0x01 gives
    // 0x80, 0x00 only 0x7F. Or-ing v back in catches 0x80 itself. The sum is at most 0xFE, so
    // nothing carries into the next byte.
    return (((v & kLow7) + kLow7) | v) & kHigh;
}

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    // The copy allows addresses that are not aligned to 8 bytes.
    std::memcpy(&v, p, 8);
    return v;
}

inline void Store64(uint8_t* p, uint64_t v) {
    std::memcpy(p, &v, 8);
}

// Works in steps of 16 bytes, so n must be a multiple of 16 or it runs past the end. Returns n
// when the whole row went in, otherwise the offset of the first step with a conflict; that step is
// left unwritten and those before it are done.
inline size_t ComposeRowSwar(uint8_t* dst, const uint8_t* src, size_t n) {
    for (size_t i = 0; i < n; i += 16) {
        uint64_t s0 = Load64(src + i), s1 = Load64(src + i + 8);
        uint64_t d0 = Load64(dst + i), d1 = Load64(dst + i + 8);
        if ((NonZeroBytes(s0) & NonZeroBytes(d0)) | (NonZeroBytes(s1) & NonZeroBytes(d1))) return i;
        Store64(dst + i, s0 | d0);
        Store64(dst + i + 8, s1 | d1);
    }
    return n;
}

inline size_t ComposeRow(uint8_t* dst, const uint8_t* src, size_t n) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (size_t i = 0; i < n; i += 16) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i free = _mm_or_si128(_mm_cmpeq_epi8(s, zero), _mm_cmpeq_epi8(d, zero));
        // Each of the 16 bits says that source or destination is 0 in that byte; one clear bit
        // means both cover the pixel.
        if (_mm_movemask_epi8(free) != 0xFFFF) return i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(s, d));
    }
    return n;
#else
    return ComposeRowSwar(dst, src, n);
#endif
}

// The byte-wise forms, for glyphs that the box cuts at the side (their rows are not padded there).
size_t ComposeBytes(uint8_t* dst, const uint8_t* src, size_t n) {
    // Stops at the exact byte that conflicts, with the bytes before it already written.
    for (size_t i = 0; i < n; ++i) {
        if (src[i] && dst[i]) return i;
        dst[i] |= src[i];
    }
    return n;
}

bool RowConflicts(const uint8_t* dst, const uint8_t* src, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (src[i] && dst[i]) return true;
    }
    return false;
}

}  // namespace

size_t ComposeRowPortable(uint8_t* dst, const uint8_t* src, size_t n) {
    return ComposeRowSwar(dst, src, n);
}

size_t ComposeRowVector(uint8_t* dst, const uint8_t* src, size_t n) {
    return ComposeRow(dst, src, n);
}

// Composing writes a covered byte only where the destination was 0, so setting it back to 0
// restores the row. This holds only for bytes that really were composed from this source.
void UncomposeRow(uint8_t* dst, const uint8_t* src, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (src[i]) dst[i] = 0;
    }
}

bool LineMask::Begin(const RECT& box) {
    int w = box.right - box.left, h = box.bottom - box.top;
    if (w <= 0 || h <= 0 || w > int(kMaxBytes) || h > int(kMaxBytes)) return false;
    // Room after the box's width for a glyph's padded last step (its padding is 0).
    int pitch = (w + 15 + 15) & ~15;
    // A box 100 wide gets a pitch of (100 + 30) & ~15 = 128, enough for a padded glyph that ends
    // at most 15 bytes past the width.
    if (size_t(pitch) * size_t(h) > kMaxBytes) return false;
    box_ = box;
    pitch_ = pitch;
    used_ = 0;
    Open(0);
    return true;
}

// Layers must be opened in order, since used_ becomes this layer plus one. The buffer only grows,
// and just the part this box needs is cleared.
void LineMask::Open(int layer) {
    size_t bytes = size_t(pitch_) * size_t(box_.bottom - box_.top);
    Layer& l = layers_[layer];
    if (l.bytes.size() < bytes) l.bytes.resize(bytes);
    std::memset(l.bytes.data(), 0, bytes);
    l.used = RECT{};
    used_ = layer + 1;
}

bool LineMask::Conflicts(int layer, const Glyph& g, int mx, int my, int col, int row0, int row1,
                         int cols) const {
    for (int r = row0; r < row1; ++r) {
        const uint8_t* dst = layers_[layer].bytes.data() + size_t(my + r) * pitch_ + (mx + col);
        if (RowConflicts(dst, g.coverage + ptrdiff_t(r) * g.pitch + col, size_t(cols))) return true;
    }
    return false;
}

bool LineMask::Compose(int layer, const Glyph& g, int mx, int my, int col, int row0, int row1, int cols) {
    // Complete glyphs pass their pitch as cols, a multiple of 16, and take the fast path; a cut
    // glyph does so only if its width happens to be one.
    bool steps = cols % 16 == 0;
    uint8_t* dst = Row(layer, my + row0) + (mx + col);
    const uint8_t* src = g.coverage + ptrdiff_t(row0) * g.pitch + col;
    for (int r = row0; r < row1; ++r, dst += pitch_, src += g.pitch) {
        size_t done = steps ? ComposeRow(dst, src, size_t(cols)) : ComposeBytes(dst, src, size_t(cols));
        if (done == size_t(cols)) continue;
        // Two glyphs cover a pixel here: take this glyph out again, for a layer of its own.
        UncomposeRow(dst, src, done);
        // The rows before this one went in whole, so they are taken out whole, and the layer is as
        // it was before the call.
        for (int k = row0; k < r; ++k) {
            UncomposeRow(Row(layer, my + k) + (mx + col), g.coverage + ptrdiff_t(k) * g.pitch + col,
                         size_t(cols));
        }
        return false;
    }
    return true;
}

void LineMask::Mark(int layer, int left, int top, int right, int bottom) {
    RECT& u = layers_[layer].used;
    // An empty rectangle is replaced, not joined, or the box's corner at 0, 0 would be drawn in.
    if (u.left >= u.right) {
        u = RECT{left, top, right, bottom};
        return;
    }
    u.left = std::min<LONG>(u.left, left);
    u.top = std::min<LONG>(u.top, top);
    u.right = std::max<LONG>(u.right, right);
    u.bottom = std::max<LONG>(u.bottom, bottom);
}

// Here x and y place the coverage's top-left corner; g.left and g.top are not added. A glyph with
// nothing to draw inside the box succeeds. False means the layers have run out, and then no part
// of the glyph is left in the mask.
bool LineMask::Add(const Glyph& g, int x, int y) {
    if (!g.coverage) return true;
    int mx = x - box_.left, my = y - box_.top;
    // A glyph 10 rows high that starts 3 rows above a box of 20 keeps rows 3 to 9.
    int row0 = std::max(0, -my), row1 = std::min(g.height, int(box_.bottom - box_.top) - my);
    int col0 = std::max(0, -mx), col1 = std::min(g.width, int(box_.right - box_.left) - mx);
    if (row0 >= row1 || col0 >= col1) return true;
    // A glyph the box does not cut at the side goes in whole 16-byte steps, padding and all.
    bool whole = col0 == 0 && col1 == g.width;
    int cols = whole ? g.pitch : col1 - col0;

    // The glyph's layer comes after the last layer holding a glyph it overlaps.
    int layer = -1;
    // Searched from the top, so the first conflict found is the highest. Layer 0 is left to
    // Compose below, which tests and writes in one pass, as most useful when nothing overlaps.
    for (int l = used_ - 1; l >= 1; --l) {
        if (Conflicts(l, g, mx, my, col0, row0, row1, cols)) {
            layer = l + 1;
            break;
        }
    }
    if (layer < 0) {
        if (Compose(0, g, mx, my, col0, row0, row1, cols)) {
            Mark(0, mx + col0, my + row0, mx + col1, my + row1);
            return true;
        }
        layer = 1;
    }
    if (layer >= kMaxLayers) return false;
    // The chosen layer is at most used_, so one new layer is enough.
    if (layer >= used_) Open(layer);
    Compose(layer, g, mx, my, col0, row0, row1, cols);  // overlaps nothing there
    Mark(layer, mx + col0, my + row0, mx + col1, my + row1);
    return true;
}

void LineMask::BlendInto(gdi::DcAccess& dc, COLORREF color) const {
    // Ascending order blends a glyph after the earlier ones it overlaps.
    for (int l = 0; l < used_; ++l) {
        const RECT& u = layers_[l].used;
        if (u.left >= u.right || u.top >= u.bottom) continue;
        // Only the marked rectangle is passed on, with the layer's pitch to step between rows.
        const uint8_t* first = layers_[l].bytes.data() + size_t(u.top) * pitch_ + u.left;
        dc.BlendCoverage(box_.left + u.left, box_.top + u.top, first, pitch_, u.right - u.left,
                         u.bottom - u.top, color);
    }
}

}  // namespace hs::text
