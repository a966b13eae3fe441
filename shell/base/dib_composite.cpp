/*
 * Blends pictures over backgrounds through a mask and an alpha, in 24-bit or 5-6-5 pixels, and
 * also fills and rotates bitmaps. The two AlphaMaskComposite functions check their keys, let
 * PrepareComposite check the bitmaps and fill a Composite plan, then choose a row loop. Those
 * loops do not repeat the checks, so the plan must come first. The drawing forms describe their
 * rectangle in a Placement for DrawThroughMask, which copies the DC's pixels into a work bitmap,
 * composites over it and draws the result back.
 */
#include "base/dib_composite.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/drawing.h"
#include "base/pixel_rows.h"
#include "base/pixels565.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Describing bitmaps

struct DibView {
    int width = 0;
    int height = 0;
    ptrdiff_t rowBytes = 0;
    int bitsPerPixel = 0;
    uint8_t* bits = nullptr;
    bool section = false;  // a full DIBSECTION description came back
    // Negative for a top-down section; stays 0 when only a BITMAP came back, as Describe clears
    // the structure first.
    LONG headerHeight = 0;
    DWORD compression = 0;

    // Rows count in memory order: row 0 of a bottom-up bitmap is the bottom line of the picture.
    uint8_t* Row(int y) const { return bits + static_cast<ptrdiff_t>(y) * rowBytes; }
};

// GetObjectW tells by its return size what it filled: a BITMAP alone for a device-dependent
// bitmap, whose bits stay null, or a whole DIBSECTION. The view may already be filled when this
// returns false, so use it only after true.
bool Describe(HBITMAP bitmap, DibView* view) {
    if (bitmap == nullptr) return false;
    DIBSECTION ds{};
    int got = GetObjectW(bitmap, sizeof(ds), &ds);
    if (got < static_cast<int>(sizeof(BITMAP))) return false;
    view->width = ds.dsBm.bmWidth;
    view->height = ds.dsBm.bmHeight;
    view->rowBytes = ds.dsBm.bmWidthBytes;
    view->bitsPerPixel = ds.dsBm.bmBitsPixel;
    view->bits = static_cast<uint8_t*>(ds.dsBm.bmBits);
    view->section = got >= static_cast<int>(sizeof(DIBSECTION));
    view->headerHeight = ds.dsBmih.biHeight;
    view->compression = ds.dsBmih.biCompression;
    // A description whose rows cannot hold its pixels is no use to the pixel loops.
    if (view->width <= 0 || view->height <= 0 ||
        view->rowBytes < (static_cast<int64_t>(view->width) * view->bitsPerPixel + 7) / 8) {
        // Five pixels at 24 bits need (5 * 24 + 7) / 8 = 15 bytes; a DIB row of that width has 16
        // and passes.
        return false;
    }
    return true;
}

bool HasDepthAndBits(const DibView& view, int depth) {
    return view.bitsPerPixel == depth && view.bits != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Checks and output shared by both depths

struct Composite {
    DibView picture;
    DibView mask;
    DibView background;
    DibView output;
    bool hasMask = false;
    // The area blended: the picture's size, cut to the mask's where that is smaller. A 100 x 50
    // picture with an 80 x 60 mask gives 80 x 50.
    int width = 0;
    int height = 0;
    // Where the area starts in the background; the other three bitmaps start at row 0, column 0.
    int x = 0;
    int y = 0;
};

// Every check of the composite before any pixel is touched; fills plan and, when *output is
// NULL, creates the output. keysValid is only consulted with a mask.
HRESULT PrepareComposite(int depth, HBITMAP picture, HBITMAP mask, bool keysValid, HBITMAP background, int x,
                         int y, HBITMAP* output, int topDown, Composite* plan) {
    // E_FAIL stands for a bitmap that cannot be described, E_NOTIMPL for one of another depth or
    // without reachable bits, E_INVALIDARG for sizes, a position or keys that do not fit.
    if (!Describe(picture, &plan->picture) || !Describe(background, &plan->background)) return E_FAIL;
    if (!HasDepthAndBits(plan->picture, depth) || !HasDepthAndBits(plan->background, depth)) return E_NOTIMPL;
    plan->width = plan->picture.width;
    plan->height = plan->picture.height;
    plan->hasMask = mask != nullptr;
    if (plan->hasMask) {
        if (!Describe(mask, &plan->mask)) return E_FAIL;
        if (!HasDepthAndBits(plan->mask, depth)) return E_NOTIMPL;
        plan->width = std::min(plan->width, plan->mask.width);
        plan->height = std::min(plan->height, plan->mask.height);
    }
    if (output == nullptr || x < 0 || y < 0) return E_INVALIDARG;
    // The sums are made in 64 bits, so a huge x cannot wrap past the test. A background 100 wide
    // takes an 80-wide area at x 20 but not at 21.
    if (int64_t{plan->background.width} < int64_t{plan->width} + x ||
        int64_t{plan->background.height} < int64_t{plan->height} + y) {
        return E_INVALIDARG;
    }
    if (plan->hasMask && !keysValid) return E_INVALIDARG;
    plan->x = x;
    plan->y = y;
    if (*output != nullptr) {
        if (!Describe(*output, &plan->output)) return E_FAIL;
        if (!HasDepthAndBits(plan->output, depth)) return E_NOTIMPL;
        if (plan->output.width != plan->width || plan->output.height != plan->height) return E_INVALIDARG;
        return S_OK;
    }
    HBITMAP created = CreateRGBDIBEx(nullptr, plan->width, plan->height, nullptr, topDown, depth);
    if (created == nullptr) return E_OUTOFMEMORY;
    if (!Describe(created, &plan->output) || !HasDepthAndBits(plan->output, depth)) {
        // *output is set only after the new bitmap has passed its checks, so on failure it stays
        // NULL and the caller has nothing to delete.
        DeleteObject(created);
        return E_OUTOFMEMORY;
    }
    *output = created;
    return S_OK;
}

// Rows where picture, background and output are copied whole (alpha 0 or 255 without a mask).
void CopyRows(const Composite& plan, bool fromPicture, int bytesPerPixel) {
    size_t rowBytes = static_cast<size_t>(plan.width) * bytesPerPixel;
    for (int row = 0; row < plan.height; ++row) {
        const uint8_t* from = fromPicture
                                  ? plan.picture.Row(row)
                                  : plan.background.Row(plan.y + row) + ptrdiff_t{plan.x} * bytesPerPixel;
        // memmove, since the output may share memory with the source row.
        std::memmove(plan.output.Row(row), from, rowBytes);
    }
}

// The vector rows when the CPU has them and the output row overlaps none of the inputs in part
// (an output that is an input itself is fine: each pixel is read before it is written).
const pixel_rows::VectorRows* VectorFor(const Composite& plan, int bytesPerPixel) {
    const pixel_rows::VectorRows* vector = pixel_rows::Vector();
    if (vector == nullptr) return nullptr;
    const size_t rowBytes = static_cast<size_t>(plan.width) * bytesPerPixel;
    for (int row = 0; row < plan.height; ++row) {
        const uint8_t* out = plan.output.Row(row);
        const uint8_t* background = plan.background.Row(plan.y + row) + ptrdiff_t{plan.x} * bytesPerPixel;
        if (!pixel_rows::NoPartialOverlap(out, plan.picture.Row(row), rowBytes) ||
            !pixel_rows::NoPartialOverlap(out, background, rowBytes) ||
            (plan.hasMask && !pixel_rows::NoPartialOverlap(out, plan.mask.Row(row), rowBytes))) {
            return nullptr;
        }
    }
    return vector;
}

// ---------------------------------------------------------------------------------------------
// 24 bits

using pixel_rows::Mix255;

// White shows, black keeps (every caller's keys): the weight of each byte is its mask byte times
// alpha / 255 in every channel, and the formula itself gives the picture for white at alpha 255
// and the background for black, so no pixel needs a test and the vectoriser takes the rows.
void Composite24WhiteOverBlack(const Composite& plan, uint32_t alpha) {
    // 16 is no multiple of 3, which does no harm as each byte is blended alike. A row 10 pixels
    // wide has 30 bytes: one chunk, then 14 bytes in the tail loop.
    constexpr int kChunk = 16;
    const int bytes = plan.width * 3;
    const pixel_rows::VectorRows* vector = VectorFor(plan, 3);
    for (int row = 0; row < plan.height; ++row) {
        const uint8_t* p = plan.picture.Row(row);
        const uint8_t* m = plan.mask.Row(row);
        const uint8_t* b = plan.background.Row(plan.y + row) + ptrdiff_t{plan.x} * 3;
        uint8_t* o = plan.output.Row(row);
        if (vector != nullptr) {
            vector->composite24(o, p, m, b, bytes, alpha);
            continue;
        }
        int i = 0;
        for (; i + kChunk <= bytes; i += kChunk) {
            uint8_t pv[kChunk], mv[kChunk], bv[kChunk], ov[kChunk];
            // Copied to local arrays first, so the compiler knows that the blended bytes cannot
            // alias the inputs, and an output that is itself an input is read before it is
            // written.
            std::memcpy(pv, p + i, kChunk);
            std::memcpy(mv, m + i, kChunk);
            std::memcpy(bv, b + i, kChunk);
            // Mask byte 128 at alpha 128 gives the weight 128 * 128 / 255 = 64, about a quarter
            // picture.
            for (int k = 0; k < kChunk; ++k) ov[k] = Mix255(uint16_t(mv[k] * alpha / 255), pv[k], bv[k]);
            std::memcpy(o + i, ov, kChunk);
        }
        for (; i < bytes; ++i) o[i] = Mix255(m[i] * alpha / 255, p[i], b[i]);
    }
}

void Composite24Masked(const Composite& plan, COLORREF keyA, COLORREF keyB, uint32_t alpha) {
    // Per channel (blue, green, red, the byte order of the pixels): the weight of each mask value.
    uint8_t weights[3][256];
    const uint8_t keyAChannel[3] = {GetBValue(keyA), GetGValue(keyA), GetRValue(keyA)};
    const uint8_t keyBChannel[3] = {GetBValue(keyB), GetGValue(keyB), GetRValue(keyB)};
    for (int c = 0; c < 3; ++c) {
        // Where key A is the higher one the mask byte is the weight; otherwise it is inverted.
        // With key A 0, key B 255 and alpha 255, mask byte 55 weighs 200. Equal channels count as
        // rising.
        bool rising = keyAChannel[c] >= keyBChannel[c];
        for (uint32_t i = 0; i < 256; ++i)
            weights[c][i] = static_cast<uint8_t>((rising ? i : 255 - i) * alpha / 255);
    }
    bool opaque = alpha == 255;
    for (int row = 0; row < plan.height; ++row) {
        const uint8_t* p = plan.picture.Row(row);
        const uint8_t* m = plan.mask.Row(row);
        const uint8_t* b = plan.background.Row(plan.y + row) + ptrdiff_t{plan.x} * 3;
        uint8_t* o = plan.output.Row(row);
        for (int col = 0; col < plan.width; ++col, p += 3, m += 3, b += 3, o += 3) {
            // Whole pixels are matched against the keys because a channel in which both keys agree
            // cannot tell them apart: with key A (255, 0, 0) and key B black, the table would give
            // a key A pixel weight 0 in green and take the background's. Below alpha 255 key A
            // must blend, so this test is left out.
            if (opaque && m[0] == keyAChannel[0] && m[1] == keyAChannel[1] && m[2] == keyAChannel[2]) {
                o[0] = p[0], o[1] = p[1], o[2] = p[2];
            } else if (m[0] == keyBChannel[0] && m[1] == keyBChannel[1] && m[2] == keyBChannel[2]) {
                o[0] = b[0], o[1] = b[1], o[2] = b[2];
            } else {
                o[0] = Mix255(weights[0][m[0]], p[0], b[0]);
                o[1] = Mix255(weights[1][m[1]], p[1], b[1]);
                o[2] = Mix255(weights[2][m[2]], p[2], b[2]);
            }
        }
    }
}

void Composite24Plain(const Composite& plan, uint32_t alpha) {
    if (alpha == 255 || alpha == 0) {
        CopyRows(plan, alpha == 255, 3);
        return;
    }
    const int bytes = plan.width * 3;
    const pixel_rows::VectorRows* vector = VectorFor(plan, 3);
    for (int row = 0; row < plan.height; ++row) {
        const uint8_t* p = plan.picture.Row(row);
        const uint8_t* b = plan.background.Row(plan.y + row) + ptrdiff_t{plan.x} * 3;
        uint8_t* o = plan.output.Row(row);
        if (vector != nullptr) {
            vector->composite24(o, p, nullptr, b, bytes, alpha);
        } else {
            for (int i = 0; i < bytes; ++i) o[i] = Mix255(alpha, p[i], b[i]);
        }
    }
}

// Each channel must be 0 or 255, so that mask values between two differing channels span the full
// weight range; 0xFF00FF passes, 0x800000 does not. The top byte is ignored.
bool Valid24Key(COLORREF key) {
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t channel = (key >> shift) & 0xFF;
        if (channel != 0 && channel != 0xFF) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// 16 bits

uint16_t To565Word(COLORREF value) {
    // A value up to 0xFFFF is taken as a 5-6-5 word already. A COLORREF without blue falls in that
    // range too: RGB(255, 0, 0) is 0x0000FF and is used as the word 0x00FF, not packed.
    return value > 0xFFFF ? PackRgb565(value) : static_cast<uint16_t>(value);
}

bool Valid565Key(uint16_t key) {
    uint32_t r = key & 0xF800, g = key & 0x07E0, b = key & 0x001F;
    return (r == 0 || r == 0xF800) && (g == 0 || g == 0x07E0) && (b == 0 || b == 0x001F);
}

// The weight of each mask word: its red field (flipped when key A's red lies below key B's)
// x alpha / 255; key A at alpha 255 and key B take the picture and the background as they are.
void Composite565Masked(const Composite& plan, uint16_t keyA, uint16_t keyB, uint32_t alpha) {
    pixel_rows::Keys565 keys;
    keys.keyA = keyA;
    keys.keyB = keyB;
    // Key A 0xFFFF over key B 0 compares 31 with 0 and gives flip 0; the keys exchanged give 31.
    // Keys with equal red also give 0.
    keys.flip = (keyA >> 11) >= (keyB >> 11) ? 0 : 31;
    keys.alpha = static_cast<uint16_t>(alpha);
    const pixel_rows::VectorRows* vector = VectorFor(plan, 2);
    for (int row = 0; row < plan.height; ++row) {
        auto* p = reinterpret_cast<const uint16_t*>(plan.picture.Row(row));
        auto* m = reinterpret_cast<const uint16_t*>(plan.mask.Row(row));
        auto* b = reinterpret_cast<const uint16_t*>(plan.background.Row(plan.y + row)) + plan.x;
        auto* o = reinterpret_cast<uint16_t*>(plan.output.Row(row));
        if (vector != nullptr) {
            vector->composite565(o, p, m, b, plan.width, keys, 0);
            continue;
        }
        for (int col = 0; col < plan.width; ++col)
            o[col] = pixel_rows::Composite565(p[col], m[col], b[col], keys);
    }
}

void Composite565Plain(const Composite& plan, uint32_t alpha) {
    if (alpha == 255 || alpha == 0) {
        CopyRows(plan, alpha == 255, 2);
        return;
    }
    // Alpha brought down to the 0 to 31 steps of a 5-bit field: 128 gives 31 * 128 / 255 = 15, and
    // 1 to 8 give 0.
    const uint32_t a = 31 * alpha / 255;
    const pixel_rows::VectorRows* vector = VectorFor(plan, 2);
    for (int row = 0; row < plan.height; ++row) {
        auto* p = reinterpret_cast<const uint16_t*>(plan.picture.Row(row));
        auto* b = reinterpret_cast<const uint16_t*>(plan.background.Row(plan.y + row)) + plan.x;
        auto* o = reinterpret_cast<uint16_t*>(plan.output.Row(row));
        if (vector != nullptr) {
            vector->composite565(o, p, nullptr, b, plan.width, pixel_rows::Keys565{}, a);
        } else {
            for (int col = 0; col < plan.width; ++col) o[col] = pixel_rows::SpreadBlend(p[col], b[col], a);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing forms

enum class WorkFill { Copy, Stretch };
enum class ResultCopy { Copy, Stretch };

// Says where and how a drawing form works. The defaults copy pixels one to one at the picture's
// size; a form changes only the fields it needs.
struct Placement {
    int x = 0;
    int y = 0;
    int width = 0;  // the DC rectangle of the stretch forms
    int height = 0;
    int copyWidth = -1;  // the clipped form's area; -1 for the picture's size
    int copyHeight = -1;
    WorkFill fill = WorkFill::Copy;
    ResultCopy result = ResultCopy::Copy;
};

// The composite needs a background bitmap of the picture's depth, so the DC's pixels are copied
// into one, blended and put back. Work bitmap, memory DC and output belong to this call and are
// deleted before it returns. After the setup the result is the composite's; what the blits return
// is not looked at.
HRESULT DrawThroughMask(HDC dc, HBITMAP picture, HBITMAP mask, int alpha, int topDown, const Placement& at) {
    if (dc == nullptr) return E_INVALIDARG;
    DibView view;
    if (!Describe(picture, &view)) return E_FAIL;
    if (view.bitsPerPixel != 16 && view.bitsPerPixel != 24) return E_NOTIMPL;
    int width = view.width, height = view.height;
    int copyWidth = at.copyWidth < 0 ? width : std::min(width, at.copyWidth);
    int copyHeight = at.copyHeight < 0 ? height : std::min(height, at.copyHeight);
    if (copyWidth <= 0 || copyHeight <= 0) return E_INVALIDARG;

    // Full picture size even for a clipped draw, because PrepareComposite refuses a background
    // smaller than the area. Pixels outside the clip are blended but not drawn.
    HBITMAP work = CreateRGBDIBEx(dc, width, height, nullptr, topDown, view.bitsPerPixel);
    if (work == nullptr) return E_OUTOFMEMORY;
    HDC memory = CreateCompatibleDC(dc);
    if (memory == nullptr) {
        DeleteObject(work);
        return E_OUTOFMEMORY;
    }
    HGDIOBJ previous = SelectObject(memory, work);
    if (at.fill == WorkFill::Stretch) {
        StretchBlt(memory, 0, 0, width, height, dc, at.x, at.y, at.width, at.height, SRCCOPY);
    } else {
        BitBlt(memory, 0, 0, copyWidth, copyHeight, dc, at.x, at.y, SRCCOPY);
    }
    // The composite reads the work bitmap's pixels: it must not be selected while they change.
    SelectObject(memory, previous);

    HBITMAP output = nullptr;
    HRESULT hr = view.bitsPerPixel == 24
                     ? [&] {
                           COLORREF white = 0xFFFFFF, black = 0;
                           return AlphaMaskComposite24(picture, mask, &white, &black, work, 0, 0, &output, alpha,
                                                       topDown);
                       }()
                     : AlphaMaskComposite565(picture, mask, 0xFFFF, 0, work, 0, 0, &output, alpha, topDown);
    DibView result;
    if (SUCCEEDED(hr) && Describe(output, &result)) {
        // A smaller mask makes a smaller result: only that much is drawn.
        int areaWidth = result.width, areaHeight = result.height;
        previous = SelectObject(memory, output);
        if (at.result == ResultCopy::Stretch) {
            // The area keeps the picture's scale: stretched over the whole rectangle, a smaller
            // result would be magnified over pixels it never covered.
            auto scaled = [](int extent, int part, int whole) {
                // In a rectangle 200 wide, a 100-wide picture whose mask leaves 50 columns is
                // drawn 200 * 50 / 100 = 100 wide.
                return static_cast<int>(int64_t{extent} * part / whole);
            };
            StretchBlt(dc, at.x, at.y, scaled(at.width, areaWidth, width),
                       scaled(at.height, areaHeight, height), memory, 0, 0, areaWidth, areaHeight, SRCCOPY);
        } else {
            BitBlt(dc, at.x, at.y, std::min(copyWidth, areaWidth), std::min(copyHeight, areaHeight), memory,
                   0, 0, SRCCOPY);
        }
        // GDI does not delete a bitmap that is selected into a DC, so the old one goes back first.
        SelectObject(memory, previous);
    }
    DeleteDC(memory);
    if (output != nullptr) DeleteObject(output);
    DeleteObject(work);
    return hr;
}

}  // namespace

HBITMAP CreateRGBDIBEx(HDC dc, int width, int height, void** bits, int topDown, int bitsPerPixel) {
    // CreateRGBDIB gets the flag in the opposite sense: nonzero topDown is passed as 0.
    return CreateRGBDIB(dc, width, height, bits, topDown != 0 ? 0 : 1, bitsPerPixel);
}

HRESULT FillDIB(HBITMAP bitmap, const COLORREF* colour, int reserved) {
    (void)reserved;
    DibView view;
    if (!Describe(bitmap, &view) || !view.section || view.bits == nullptr) return E_FAIL;
    if (colour == nullptr) return E_INVALIDARG;
    size_t rowBytes = static_cast<size_t>(view.rowBytes);
    if (view.bitsPerPixel == 24) {
        uint8_t r = GetRValue(*colour), g = GetGValue(*colour), b = GetBValue(*colour);
        if (r == g && g == b) {
            std::memset(view.bits, r, rowBytes * static_cast<size_t>(view.height));
            return S_OK;
        }
        uint8_t* first = view.bits;
        for (int x = 0; x < view.width; ++x) first[x * 3] = b, first[x * 3 + 1] = g, first[x * 3 + 2] = r;
    } else if (view.bitsPerPixel == 16) {
        std::fill_n(reinterpret_cast<uint16_t*>(view.bits), view.width, To565Word(*colour));
    } else {
        return S_OK;
    }
    // The other rows by doubling copies of the rows already written.
    int written = 1;
    // Ten rows are filled with copies of 1, 2, 4 and then 2 rows. count never exceeds written, so
    // source and target do not overlap.
    while (written < view.height) {
        int count = std::min(written, view.height - written);
        std::memcpy(view.Row(written), view.bits, rowBytes * static_cast<size_t>(count));
        written += count;
    }
    return S_OK;
}

HRESULT AlphaMaskComposite24(HBITMAP picture, HBITMAP mask, const COLORREF* keyA, const COLORREF* keyB,
                             HBITMAP background, int x, int y, HBITMAP* output, int alpha, int topDown) {
    // Keys must be valid and differ in their low 24 bits, but bad or null keys matter only with a
    // mask. PrepareComposite has refused them by then, so the dereferences behind plan.hasMask
    // never meet a null.
    bool keysValid = keyA != nullptr && keyB != nullptr && ((*keyA ^ *keyB) & 0xFFFFFF) != 0 &&
                     Valid24Key(*keyA) && Valid24Key(*keyB);
    Composite plan;
    HRESULT hr = PrepareComposite(24, picture, mask, keysValid, background, x, y, output, topDown, &plan);
    if (FAILED(hr)) return hr;
    // A negative alpha counts as 0 and one above 255 as 255; larger values would overflow the byte
    // weights.
    auto a = static_cast<uint32_t>(std::clamp(alpha, 0, 255));
    if (plan.hasMask && (*keyA & 0xFFFFFF) == 0xFFFFFF && (*keyB & 0xFFFFFF) == 0) {
        Composite24WhiteOverBlack(plan, a);
    } else if (plan.hasMask) {
        Composite24Masked(plan, *keyA, *keyB, a);
    } else {
        Composite24Plain(plan, a);
    }
    return S_OK;
}

HRESULT AlphaMaskComposite565(HBITMAP picture, HBITMAP mask, COLORREF keyA, COLORREF keyB, HBITMAP background,
                              int x, int y, HBITMAP* output, int alpha, int topDown) {
    uint16_t a565 = To565Word(keyA), b565 = To565Word(keyB);
    bool keysValid = a565 != b565 && Valid565Key(a565) && Valid565Key(b565);
    Composite plan;
    HRESULT hr = PrepareComposite(16, picture, mask, keysValid, background, x, y, output, topDown, &plan);
    if (FAILED(hr)) return hr;
    auto a = static_cast<uint32_t>(std::clamp(alpha, 0, 255));
    if (plan.hasMask) {
        Composite565Masked(plan, a565, b565, a);
    } else {
        Composite565Plain(plan, a);
    }
    return S_OK;
}

// Walks the result's pixels, turns each one back into the source and mixes the four source pixels
// around that point. The angle is in radians. Points outside the picture get the background
// colour, and the caller owns the bitmap returned.
HBITMAP RotateBitmap(HBITMAP bitmap, float angle, COLORREF background) {
    DibView source;
    if (!Describe(bitmap, &source) || !source.section || source.bits == nullptr) return nullptr;
    // A negative height marks a top-down section, and the row arithmetic below expects a bottom-up
    // one.
    if (source.headerHeight < 0) return nullptr;
    if (source.compression != BI_RGB && source.compression != BI_BITFIELDS) return nullptr;
    // The pixels are read as 5-6-5 words; any other depth would be misread.
    if (source.bitsPerPixel != 16) return nullptr;
    const int w = source.width, h = source.height;
    // DIB rows end on 4-byte limits: 5 pixels are 80 bits, rounded up to 96, or 12 bytes.
    const ptrdiff_t sourceRow = ((static_cast<ptrdiff_t>(w) * source.bitsPerPixel + 31) & ~ptrdiff_t{31}) / 8;

    const float c = std::cos(angle), s = std::sin(angle);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // Three corners turned about the fourth, which stays at 0, 0 and enters the minimum as the
    // literal 0. A quarter turn of a 4 x 3 picture gives x from -3 to 0 and y from 0 to 4, a 3 x 4
    // result.
    const int64_t xs[3] = {static_cast<int64_t>(fw * c), static_cast<int64_t>(-fh * s),
                           static_cast<int64_t>(fw * c - fh * s)};
    const int64_t ys[3] = {static_cast<int64_t>(fw * s), static_cast<int64_t>(fh * c),
                           static_cast<int64_t>(fh * c + fw * s)};
    const int64_t minX = std::min({int64_t{0}, xs[0], xs[1], xs[2]});
    const int64_t minY = std::min({int64_t{0}, ys[0], ys[1], ys[2]});
    const int64_t maxX = std::max({xs[0], xs[1], xs[2]});
    const int64_t maxY = std::max({ys[0], ys[1], ys[2]});
    const int64_t outWidth = maxX - minX, outHeight = maxY - minY;
    if (outWidth <= 0 || outHeight <= 0 || outWidth > INT32_MAX || outHeight > INT32_MAX) return nullptr;

    void* bits = nullptr;
    HBITMAP rotated =
        CreateRGBDIBEx(nullptr, static_cast<int>(outWidth), static_cast<int>(outHeight), &bits, 1, 16);
    if (rotated == nullptr) return nullptr;
    DibView out;
    if (!Describe(rotated, &out) || bits == nullptr) {
        DeleteObject(rotated);
        return nullptr;
    }
    std::memset(out.bits, 0, static_cast<size_t>(out.rowBytes) * static_cast<size_t>(out.height));

    const uint16_t fill = PackRgb565(background);
    // Fixed point with 8 fraction bits: 0.5 becomes 128. u and t below are therefore source
    // positions in 1/256 pixels, and the limits are scaled alike.
    const int64_t C = static_cast<int64_t>(c * 256.0f), S = static_cast<int64_t>(s * 256.0f);
    const int64_t uLimit = int64_t{256} * w, tLimit = int64_t{256} * h;
    // The source is bottom-up and the result top-down: rows are taken in picture order (row t of
    // the picture is memory row h - 1 - t) so that the result stands upright.
    const uint8_t* topRow = source.bits + static_cast<ptrdiff_t>(h - 1) * sourceRow;
    // A neighbour past the last column or row counts as background, which softens those edges.
    // Negative positions are not tested, as the loop has turned them away before.
    auto sample = [&](int64_t u, int64_t t) -> uint32_t {
        if (u >= uLimit || t >= tLimit) return fill;
        return reinterpret_cast<const uint16_t*>(topRow - (t >> 8) * sourceRow)[u >> 8];
    };
    for (int y = 0; y < out.height; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(out.Row(y));
        const int64_t Y = y + minY;
        for (int x = 0; x < out.width; ++x) {
            const int64_t X = x + minX;
            const int64_t u = X * C + Y * S, t = Y * C - X * S;
            // The mask rounds down even below zero: -1 becomes -256 and is caught as outside,
            // where a division would give 0.
            const int64_t u0 = u & ~int64_t{255}, t0 = t & ~int64_t{255};
            if (u0 < 0 || u0 >= uLimit || t0 < 0 || t0 >= tLimit) {
                row[x] = fill;
                continue;
            }
            const uint32_t fu = static_cast<uint32_t>(u - u0), ft = static_cast<uint32_t>(t - t0);
            const uint32_t p00 = sample(u0, t0), p10 = sample(u0 + 256, t0);
            const uint32_t p01 = sample(u0, t0 + 256), p11 = sample(u0 + 256, t0 + 256);
            // The four weights add up to 256 * 256 = 65536, which the shift by 16 divides out.
            // With fu 64 and ft 0 they are 49152, 16384, 0 and 0.
            const uint32_t w00 = (256 - fu) * (256 - ft), w10 = fu * (256 - ft);
            const uint32_t w01 = ft * (256 - fu), w11 = fu * ft;
            auto channel = [&](int shift, uint32_t bitsMask) {
                uint32_t v = (w00 * ((p00 >> shift) & bitsMask) + w10 * ((p10 >> shift) & bitsMask) +
                              w01 * ((p01 >> shift) & bitsMask) + w11 * ((p11 >> shift) & bitsMask)) >>
                             16;
                return v << shift;
            };
            row[x] = static_cast<uint16_t>(channel(11, 0x1F) | channel(5, 0x3F) | channel(0, 0x1F));
        }
    }
    return rotated;
}

HRESULT AlphaBlitBitmap(HDC dc, int x, int y, HBITMAP picture, HBITMAP mask, int alpha) {
    Placement at;
    at.x = x;
    at.y = y;
    return DrawThroughMask(dc, picture, mask, std::clamp(alpha, 0, 255), 0, at);
}

HRESULT BlitMaskedBitmapEx(HDC dc, int x, int y, HBITMAP picture, HBITMAP mask, int topDown) {
    Placement at;
    at.x = x;
    at.y = y;
    return DrawThroughMask(dc, picture, mask, 255, topDown, at);
}

HRESULT BlitMaskedBitmapClipped(HDC dc, int left, int top, int right, int bottom, HBITMAP picture,
                                HBITMAP mask) {
    Placement at;
    at.x = left;
    at.y = top;
    // Kept at 0 or more, since a negative size would mean the whole picture; 0 makes
    // DrawThroughMask return E_INVALIDARG.
    at.copyWidth = std::max(0, right - left);
    at.copyHeight = std::max(0, bottom - top);
    return DrawThroughMask(dc, picture, mask, 255, 0, at);
}

HRESULT StretchMaskedBitmap(HDC dc, int x, int y, int width, int height, HBITMAP picture, HBITMAP mask) {
    Placement at;
    at.x = x;
    at.y = y;
    at.width = width;
    at.height = height;
    // Only the result is stretched; the background is read from the DC unscaled, at the picture's
    // size.
    at.result = ResultCopy::Stretch;
    return DrawThroughMask(dc, picture, mask, 255, 0, at);
}

HRESULT StretchMaskedBitmapEx(HDC dc, int x, int y, int width, int height, HBITMAP picture, HBITMAP mask,
                              int topDown) {
    Placement at;
    at.x = x;
    at.y = y;
    at.width = width;
    at.height = height;
    // The DC rectangle is scaled to the picture's size first, so the blending happens at the
    // picture's scale and the result is stretched back.
    at.fill = WorkFill::Stretch;
    at.result = ResultCopy::Stretch;
    return DrawThroughMask(dc, picture, mask, 255, topDown, at);
}
