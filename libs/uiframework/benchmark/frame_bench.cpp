// qorFrame's drawing figures, each beside what a user would pick instead:
//   the edit frame's nine-grid alpha draw and an unscaled alpha block against pixman compositing
//   the same pieces OVER a 5-6-5 frame; BlendColorIntoDIB of a 480 x 640 screen against pixman
//   copying it and putting a solid colour OVER it;
//   a 480 x 640 viewport scroll step (CPU time, allocations per step);
//   DoModal to first paint of a scene dialog, the first in the process and the next (printed).
// Before timing, each pair is checked to give the same pixels (within one 5-6-5 step).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "qfwControls.h"
#include "qfwDraw.h"
#include "qfwHosts.h"

// Allocations of this program (the libraries' included), counted per scroll step.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Shared with the lists' figures of this program.
extern std::atomic<long> g_allocations;
// Constant-initialised, so it is ready for allocations made by other static initialisers before
// main.
std::atomic<long> g_allocations{0};
// Replaces the global operator new for the whole program; the default array form calls it too, so
// arrays are counted as well. malloc may return null for 0 bytes, which would look like a failure,
// so at least 1 byte is requested. Relaxed order is enough because only the total is read.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Both deletes must pair with the malloc above. The sized form is replaced too, as the compiler
// may call either.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// A 32-bit premultiplied picture (a DIB section) and a pixman image over its pixels.
struct Picture {
    HBITMAP bitmap = nullptr;
    uint32_t* bits = nullptr;
    int width, height;
    pixman_image_t* image = nullptr;
    Picture(int w, int h) : width(w), height(h) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // A negative height makes the section top-down, so the first row in memory is the top one,
        // as pixman expects.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        // pixman uses the section's memory in place and doesn't own it. With 32-bit pixels a row
        // is w * 4 bytes and needs no padding.
        image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, bits, w * 4);
    }
    ~Picture() {
        // The image goes first, because it points into the bitmap's memory.
        pixman_image_unref(image);
        DeleteObject(bitmap);
    }
};

// A 16-bit top-down frame, a memory DC holding it and a pixman image over the same pixels.
struct Frame {
    HBITMAP bitmap = nullptr;
    WORD* bits = nullptr;
    int width, height, stride;
    HDC dc = nullptr;
    HGDIOBJ previous = nullptr;
    pixman_image_t* image = nullptr;
    // DIB rows are padded to a multiple of 4 bytes: 449 pixels take 898 bytes and get a stride of
    // 900, while 448 take 896 and need no padding.
    Frame(int w, int h) : width(w), height(h), stride((w * 2 + 3) & ~3) {
        void* p = nullptr;
        bitmap = CreateDIB16(nullptr, w, h, &p, TRUE, 16);
        bits = static_cast<WORD*>(p);
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, bitmap);
        image = pixman_image_create_bits(PIXMAN_r5g6b5, w, h, reinterpret_cast<uint32_t*>(bits), stride);
    }
    ~Frame() {
        pixman_image_unref(image);
        // GDI can't delete a bitmap that is still selected into a DC, so the old one is put back
        // before the DC and the bitmap go.
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    WORD At(int x, int y) const {
        // The stride counts bytes, so the row is found through a BYTE pointer before the cast back
        // to 16-bit pixels.
        return reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(bits) + y * stride)[x];
    }
    // Each pixel to the right adds one step of green and one of blue (0x21), each row down one of
    // red and one of blue (0x801); carries and wrap-around do no harm. Two frames to be compared
    // need the same seed, because an alpha draw lets the background show through.
    void Fill(WORD seed) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                reinterpret_cast<WORD*>(reinterpret_cast<BYTE*>(bits) + y * stride)[x] =
                    WORD(seed + x * 0x21 + y * 0x801);
    }
};

// An input-frame-like picture: two blocks of a rounded border with a soft edge.
void DrawFrame(Picture& p, int blocks) {
    const int bw = p.width / blocks;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int bx = x % bw;
            // Distance to the nearest border of the block, 0 on the outermost pixels. It is taken
            // per block, so each block has a complete border of its own.
            const int edge = std::min(std::min(bx, bw - 1 - bx), std::min(y, p.height - 1 - y));
            // The soft edge: alpha 80, 135 and 190 for distances 0, 1 and 2, then opaque.
            const uint32_t a = edge >= 3 ? 255 : uint32_t(80 + edge * 55);
            const uint32_t grey = edge >= 2 ? 255 : 150;
            // Premultiplies the grey, as both drawing paths expect: at distance 0, 150 * 80 / 255
            // = 47. Without this, colours could exceed their alpha and OVER would give wrong sums.
            const uint32_t c = grey * a / 255;
            p.bits[y * p.width + x] = (a << 24) | (c << 16) | (c << 8) | c;
        }
}

int Channels565Diff(WORD a, WORD b) {
    // Red and blue have 5 bits and green has 6, so the green difference is halved to count in the
    // same steps. The division truncates: a green difference of 3 still counts as 1.
    const int dr = std::abs((a >> 11) - (b >> 11)), dg = std::abs(((a >> 5) & 63) - ((b >> 5) & 63));
    const int db = std::abs((a & 31) - (b & 31));
    return std::max(dr, std::max(dg / 2, db));
}

// The share of pixels that differ by more than one step, and the largest difference.
bool SamePixels(const Frame& a, const Frame& b, double allowedShare, const char* what) {
    long off = 0;
    // Both frames must have the same size, since the loop bounds come from the first one alone.
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) off += Channels565Diff(a.At(x, y), b.At(x, y)) > 1;
    const double share = double(off) / (a.width * a.height);
    // A share equal to the allowance passes, so 0.0 means that no pixel may be more than one step
    // off.
    if (share > allowedShare) {
        std::fprintf(stderr, "%s: %.4f of the pixels differ by more than one step\n", what, share);
        return false;
    }
    return true;
}

// pixman's nine pieces of a grid, each composited OVER with nearest sampling.
void PixmanNineGrid(pixman_image_t* source, pixman_image_t* target, int sx, int sy, int sw, int sh, RECT grid,
                    int dx, int dy, int dw, int dh) {
    // Widths of the four borders, which keep their size; only the middle stretches. With kGrid in
    // a 450 x 49 block all four are 6. On a 448 x 49 target the middle column then goes from 438
    // to 436 pixels, and the middle row stays at 37.
    const int lw = grid.left - sx, rw = sx + sw - grid.right, th = grid.top - sy, bh = sy + sh - grid.bottom;
    const int mw = dw - lw - rw, mh = dh - th - bh, gw = grid.right - grid.left, gh = grid.bottom - grid.top;
    struct Piece {
        int x, y, w, h, px, py, pw, ph;
    } pieces[9] = {
        {dx, dy, lw, th, sx, sy, lw, th},
        {dx + dw - rw, dy, rw, th, grid.right, sy, rw, th},
        {dx, dy + dh - bh, lw, bh, sx, grid.bottom, lw, bh},
        {dx + dw - rw, dy + dh - bh, rw, bh, grid.right, grid.bottom, rw, bh},
        {dx + lw, dy, mw, th, grid.left, sy, gw, th},
        {dx + lw, dy + dh - bh, mw, bh, grid.left, grid.bottom, gw, bh},
        {dx, dy + th, lw, mh, sx, grid.top, lw, gh},
        {dx + dw - rw, dy + th, rw, mh, grid.right, grid.top, rw, gh},
        {dx + lw, dy + th, mw, mh, grid.left, grid.top, gw, gh},
    };
    pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (const Piece& p : pieces) {
        // A target no larger than its borders leaves no middle to draw; skipping it also keeps a
        // zero width or height out of the divisions below.
        if (p.w <= 0 || p.h <= 0) continue;
        pixman_transform_t t;
        // A pixman transform maps target to source, so the scale is source size over target size.
        // For the middle column that is 438 / 436 in 16.16 fixed point, 28704768 / 436 = 65836,
        // slightly more than one source pixel per target pixel.
        pixman_transform_init_scale(&t, pixman_int_to_fixed(p.pw) / p.w, pixman_int_to_fixed(p.ph) / p.h);
        pixman_image_set_transform(source, &t);
        // With the scale, the source origin is given in destination units.
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target, p.px * p.w / p.pw,
                                 p.py * p.h / p.ph, 0, 0, p.x, p.y, p.w, p.h);
    }
    // The transform belongs to the source image and would otherwise scale the next composite made
    // from it.
    pixman_image_set_transform(source, nullptr);
}

// Two blocks of 450 pixels side by side, drawn into a field of 448, so the nine-grid really has to
// scale across.
constexpr int kFrameWidth = 900, kFrameHeight = 49, kFieldWidth = 448;
// Relative to one block, with right and bottom exclusive: 450 - 444 and 49 - 43 leave 6 pixels on
// those sides, like the 6 at left and top.
const RECT kGrid{6, 6, 444, 43};

void BM_EditFrameNineGrid(benchmark::State& state) {
    Picture picture(kFrameWidth, kFrameHeight);
    DrawFrame(picture, 2);
    CqBitmapGDI image;
    image.SetBitmap(picture.bitmap, 2, nullptr);
    RECT grid = kGrid;
    image.SetBltMode(BLT_NINEGRID, &grid);
    image.SetTrasparentMode(TRANS_ALPHA, 0);
    Frame ours(kFieldWidth, kFrameHeight), theirs(kFieldWidth, kFrameHeight);
    // The same seed for both, as their backgrounds show through the soft edge.
    ours.Fill(3);
    theirs.Fill(3);
    image.Draw(ours.dc, RECT{0, 0, kFieldWidth, kFrameHeight}, 0, nullptr);
    PixmanNineGrid(picture.image, theirs.image, 0, 0, 450, kFrameHeight, kGrid, 0, 0, kFieldWidth,
                   kFrameHeight);
    // One percent of 448 x 49 pixels allows 219 of them to differ, as two nearest-sampling scalers
    // may pick different source columns. After SkipWithError the timing loop below doesn't run.
    if (!SamePixels(ours, theirs, 0.01, "nine-grid"))
        state.SkipWithError("the nine-grid draws differ from pixman's");
    for (auto _ : state) {
        image.Draw(ours.dc, RECT{0, 0, kFieldWidth, kFrameHeight}, 0, nullptr);
        // Makes the compiler treat the pixels as read, so the drawing can't be dropped as unused.
        benchmark::ClobberMemory();
    }
    // The bitmap belongs to picture, whose destructor deletes it, so image lets go of it first.
    image.SetBitmap(nullptr, 1, nullptr);
}
BENCHMARK(BM_EditFrameNineGrid);

void BM_PixmanEditFrameNineGrid(benchmark::State& state) {
    Picture picture(kFrameWidth, kFrameHeight);
    DrawFrame(picture, 2);
    Frame theirs(kFieldWidth, kFrameHeight);
    // No comparison here: BM_EditFrameNineGrid checks the same pair of draws.
    theirs.Fill(3);
    for (auto _ : state) {
        PixmanNineGrid(picture.image, theirs.image, 0, 0, 450, kFrameHeight, kGrid, 0, 0, kFieldWidth,
                       kFrameHeight);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PixmanEditFrameNineGrid);

constexpr int kThumb = 36;

void BM_AlphaBlock(benchmark::State& state) {
    Picture picture(kThumb * 2, kThumb);
    DrawFrame(picture, 2);
    CqBitmapGDI image;
    image.SetBitmap(picture.bitmap, 2, nullptr);
    image.SetTrasparentMode(TRANS_ALPHA, 0);
    Frame ours(64, 64), theirs(64, 64);
    ours.Fill(9);
    theirs.Fill(9);
    // Block 1 is the right-hand one; pixman reaches it below with a source x of kThumb.
    image.Draw(ours.dc, RECT{10, 10, 10 + kThumb, 10 + kThumb}, 1, nullptr);
    pixman_image_composite32(PIXMAN_OP_OVER, picture.image, nullptr, theirs.image, kThumb, 0, 0, 0, 10, 10,
                             kThumb, kThumb);
    // Nothing is scaled here, so no pixel may be more than a step off.
    if (!SamePixels(ours, theirs, 0.0, "alpha block"))
        state.SkipWithError("the alpha block differs from pixman's");
    for (auto _ : state) {
        image.Draw(ours.dc, RECT{10, 10, 10 + kThumb, 10 + kThumb}, 1, nullptr);
        benchmark::ClobberMemory();
    }
    image.SetBitmap(nullptr, 1, nullptr);
}
BENCHMARK(BM_AlphaBlock);

void BM_PixmanAlphaBlock(benchmark::State& state) {
    Picture picture(kThumb * 2, kThumb);
    DrawFrame(picture, 2);
    Frame theirs(64, 64);
    theirs.Fill(9);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, picture.image, nullptr, theirs.image, kThumb, 0, 0, 0, 10,
                                 10, kThumb, kThumb);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PixmanAlphaBlock);

constexpr int kScreenWidth = 480, kScreenHeight = 640;
constexpr int kAlpha = 16;  // of 32: the dimming behind message boxes

void PixmanTint(Frame& source, pixman_image_t* target, pixman_image_t* solid) {
    // Each call copies the screen afresh. Tinting the same target again and again would make it
    // darker with every iteration and no longer match what BlendColorIntoDIB does.
    pixman_image_composite32(PIXMAN_OP_SRC, source.image, nullptr, target, 0, 0, 0, 0, 0, 0, kScreenWidth,
                             kScreenHeight);
    pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, target, 0, 0, 0, 0, 0, 0, kScreenWidth,
                             kScreenHeight);
}

void BM_BlendColorIntoDIB(benchmark::State& state) {
    Frame screen(kScreenWidth, kScreenHeight), check(kScreenWidth, kScreenHeight);
    screen.Fill(5);
    HBITMAP target = CreateDIB16(nullptr, kScreenWidth, kScreenHeight, nullptr, FALSE, 16);
    // Check against pixman on a top-down copy of the same result.
    HBITMAP topDown = check.bitmap;
    // The function takes the address of a handle; a local copy keeps check.bitmap unchanged for
    // check's destructor.
    if (BlendColorIntoDIB(0x000000, kAlpha, kScreenWidth, kScreenHeight, screen.bitmap, 0, 0, &topDown) !=
        S_OK)
        state.SkipWithError("BlendColorIntoDIB failed");
    Frame theirs(kScreenWidth, kScreenHeight);
    // pixman's colours have 16 bits per channel, so 16 of 32 becomes 16 * 65535 / 32 = 32767,
    // about half. Black needs no premultiplying.
    pixman_color_t black = {0, 0, 0, uint16_t(kAlpha * 0xFFFF / 32)};
    pixman_image_t* solid = pixman_image_create_solid_fill(&black);
    PixmanTint(screen, theirs.image, solid);
    pixman_image_unref(solid);
    if (!SamePixels(check, theirs, 0.0, "tint")) state.SkipWithError("the tint differs from pixman's");
    for (auto _ : state) {
        BlendColorIntoDIB(0x000000, kAlpha, kScreenWidth, kScreenHeight, screen.bitmap, 0, 0, &target);
        benchmark::ClobberMemory();
    }
    DeleteObject(target);
}
BENCHMARK(BM_BlendColorIntoDIB);

void BM_PixmanTint(benchmark::State& state) {
    Frame screen(kScreenWidth, kScreenHeight), theirs(kScreenWidth, kScreenHeight);
    screen.Fill(5);
    pixman_color_t black = {0, 0, 0, uint16_t(kAlpha * 0xFFFF / 32)};
    pixman_image_t* solid = pixman_image_create_solid_fill(&black);
    for (auto _ : state) {
        PixmanTint(screen, theirs.image, solid);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(solid);
}
BENCHMARK(BM_PixmanTint);

// ------------------------------------------------------------------------------------------
// A scene of rows taller than the screen, in a window of the screen's size.
class RowsScene : public CqSceneWnd {
public:
    // The skin file has to exist before the window is created, so the benchmarks call
    // WriteBenchSkin first.
    RowsScene() {
        SetSkinFilename(L"qfw_bench.xml");
        SetSceneName(L"Rows");
    }
};

void WriteBenchSkin() {
    std::string xml =
        "<UI version=\"1.0\"><Global><ColorList><Color Id=\"1\" ColorValue=\"230,232,236\"/>"
        "</ColorList></Global><Scene name=\"Rows\" Pos=\"0,0,480,4000\" BgColorId=\"1\">";
    // 60 rows of 64 pixels, each a button with a slider lying over its right part. The last row
    // starts at 3776 and its button ends at 3832, inside the scene's height of 4000. Button ids
    // run from 100 to 159 and slider ids from 300 to 359, so they don't collide.
    for (int i = 0; i < 60; ++i) {
        const int top = i * 64;
        xml += "<Button Id=\"" + std::to_string(100 + i) + "\" Style=\"268438530\" Pos=\"16," +
               std::to_string(top + 8) + ",464," + std::to_string(top + 56) + "\"/>";
        xml += "<Slider Id=\"" + std::to_string(300 + i) + "\" Style=\"268435456\" Pos=\"200," +
               std::to_string(top + 12) + ",460," + std::to_string(top + 52) + "\"/>";
    }
    xml += "</Scene></UI>";
    // CREATE_ALWAYS replaces an earlier file, so either benchmark can write the skin without
    // knowing whether the other has run.
    HANDLE file =
        CreateFileW(L"\\Windows\\qfw_bench.xml", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, xml.data(), DWORD(xml.size()), &written, nullptr);
    CloseHandle(file);
}

void BM_ViewportScrollStep(benchmark::State& state) {
    WriteBenchSkin();
    RowsScene scene;
    scene.Create(nullptr, L"", WS_POPUP | WS_VISIBLE, RECT{0, 0, kScreenWidth, kScreenHeight}, nullptr, 0,
                 GetModuleHandleW(nullptr));
    UpdateWindow(scene.GetSafeHwnd());
    int y = 0, step = 24;
    scene.SetScrollPos(POINT{0, step});  // the first step makes what later steps reuse
    // Taken after the first scroll, so creating the window and that first step don't count.
    const long before = g_allocations.load();
    long steps = 0;
    for (auto _ : state) {
        y += step;
        // The direction turns after a step beyond the limit, so the highest position is 3024. That
        // is still below 3360, the 4000 of the scene less the 640 of the window, so downward steps
        // really move the view.
        if (y > 3000 || y < 0) step = -step;
        scene.SetScrollPos(POINT{0, y});
        ++steps;
    }
    // Counts allocations on any thread during the loop. The divisor falls back to 1 when no step
    // ran.
    state.counters["allocations_per_step"] =
        double(g_allocations.load() - before) / double(steps ? steps : 1);
    DestroyWindow(scene.GetSafeHwnd());
}
BENCHMARK(BM_ViewportScrollStep)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// ------------------------------------------------------------------------------------------
// DoModal until the scene dialog's first paint has reached the window.
class FirstPaintDialog : public CqSceneDialog {
public:
    FirstPaintDialog() : CqSceneDialog(GetModuleHandleW(nullptr), nullptr) {
        SetSkinFilename(L"qfw_bench.xml");
        SetSceneName(L"Rows");
    }
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The base class paints first, so the time noted below includes the whole first paint.
        const LRESULT result = CqSceneDialog::WndProc(message, wParam, lParam);
        if (message == WM_PAINT && !painted) {
            painted = std::chrono::steady_clock::now();
            // Posted rather than sent, so this paint returns before the dialog handles the OK that
            // ends DoModal.
            PostMessageW(GetSafeHwnd(), WM_COMMAND, IDOK, 0);
        }
        return result;
    }
    std::optional<std::chrono::steady_clock::time_point> painted;
};

double DoModalToFirstPaintMs() {
    FirstPaintDialog dialog;
    const auto start = std::chrono::steady_clock::now();
    dialog.DoModal(nullptr);
    // Stays at -1 when the dialog closed without painting.
    return dialog.painted ? std::chrono::duration<double, std::milli>(*dialog.painted - start).count() : -1.0;
}

void BM_DoModalToFirstPaint(benchmark::State& state) {
    // The static runs once per process, even if the library calls this function several times. The
    // comma writes the skin before the dialog that needs it, and all of this comes before the
    // loop, so the first, cold run stays out of the timed ones.
    static const double first = (WriteBenchSkin(), DoModalToFirstPaintMs());
    for (auto _ : state) {
        const double ms = DoModalToFirstPaintMs();
        // Manual time is given in seconds. Only the span up to the first paint counts, not closing
        // the dialog.
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["first_in_process_ms"] = first;
}
BENCHMARK(BM_DoModalToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
