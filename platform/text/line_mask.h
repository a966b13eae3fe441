// The coverage of a whole line of glyphs, blended into the DC in one go: glyph rows are short, so
// blending glyph by glyph spends more on each call and each row's end than on the pixels.
//
// Blending one combined mask gives exactly what blending the glyphs one after another gives as long
// as no pixel is covered by two glyphs. Where two do overlap, the later glyph goes into a mask of its
// own (a layer), blended after the layers of every glyph it overlaps, so the pixels stay the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "font_instance.h"
#include "handset/host/gdi.h"

namespace hs::text {

class LineMask {
public:
    static constexpr int kMaxLayers = 4;
    static constexpr size_t kMaxBytes = 256u << 10;  // per layer; larger lines blend glyph by glyph

    // Starts an empty mask over `box` (logical coordinates); false when the box is too large.
    bool Begin(const RECT& box);
    // Adds a glyph whose coverage's top-left corner is at (x, y); the parts outside the box are left
    // out. False when the line needs more layers than are kept: the mask is then unusable.
    bool Add(const Glyph& glyph, int x, int y);
    void BlendInto(gdi::DcAccess& dc, COLORREF color) const;

private:
    struct Layer {
        std::vector<uint8_t> bytes;
        RECT used{};  // in mask coordinates; empty while nothing is in the layer
    };
    uint8_t* Row(int layer, int y) { return layers_[layer].bytes.data() + size_t(y) * pitch_; }
    bool Conflicts(int layer, const Glyph& g, int mx, int my, int col, int row0, int row1, int cols) const;
    bool Compose(int layer, const Glyph& g, int mx, int my, int col, int row0, int row1, int cols);
    void Mark(int layer, int left, int top, int right, int bottom);
    void Open(int layer);

    Layer layers_[kMaxLayers];
    int used_ = 0;  // layers in use
    RECT box_{};
    int pitch_ = 0;
};

// The mask's row routines, exposed so that tests can hold the vector one to the portable one. Both
// take n bytes, a multiple of 16, and OR src into dst 16 bytes at a time until a 16-byte step in
// which some byte is non-zero in both; they answer how many bytes were stored (n when all were).
size_t ComposeRowPortable(uint8_t* dst, const uint8_t* src, size_t n);
size_t ComposeRowVector(uint8_t* dst, const uint8_t* src, size_t n);
// Takes back what a ComposeRow stored: the bytes of dst where src is non-zero go back to 0.
void UncomposeRow(uint8_t* dst, const uint8_t* src, size_t n);

}  // namespace hs::text
