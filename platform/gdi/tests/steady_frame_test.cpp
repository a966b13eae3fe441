// A steady frame allocates nothing: the blits, blends and fills of a frame, once warmed up,
// take no memory from the heap (counted by this program's operator new).
#include <atomic>
#include <cstdlib>
#include <new>

#include "gdi_test_support.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<int> g_allocations{0};
}  // namespace

void* operator new(size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// This operator new takes its memory from malloc, so free is the matching release (out of line,
// where the compiler does not take it for a mismatch).
__attribute__((noinline)) static void Release(void* p) {
    std::free(p);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete(void* p, size_t) noexcept {
    Release(p);
}

using namespace gdi_test;

TEST(SteadyFrame, DrawsWithoutHeapAllocations) {
    Dib frame(96, 64, Depth::Rgb565), picture(32, 32, Depth::Bgra8888), tile(16, 16, Depth::Rgb565);
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    HBRUSH pattern = CreatePatternBrush(tile.bitmap());
    RECT band{0, 0, 96, 8};
    BLENDFUNCTION over{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}, fade{AC_SRC_OVER, 0, 100, 0};
    HRGN area = CreateRectRgn(4, 4, 90, 60);
    auto draw = [&] {
        SelectClipRgn(frame.dc(), nullptr);
        FillRect(frame.dc(), &band, brush);
        HGDIOBJ old = SelectObject(frame.dc(), pattern);
        PatBlt(frame.dc(), 0, 8, 96, 8, PATCOPY);
        SelectObject(frame.dc(), old);
        BitBlt(frame.dc(), 0, 16, 32, 32, picture.dc(), 0, 0, SRCCOPY);
        StretchBlt(frame.dc(), 32, 16, 48, 48, tile.dc(), 0, 0, 16, 16, SRCCOPY);
        AlphaBlend(frame.dc(), 40, 10, 32, 32, picture.dc(), 0, 0, 32, 32, over);
        AlphaBlend(frame.dc(), 0, 0, 64, 64, picture.dc(), 0, 0, 32, 32, fade);
        TransparentImage(frame.dc(), 60, 30, 16, 16, tile.dc(), 0, 0, 16, 16, RGB(255, 0, 255));
        IntersectClipRect(frame.dc(), 0, 0, 50, 50);
        BitBlt(frame.dc(), 1, 1, 60, 60, frame.dc(), 0, 0, SRCCOPY);
    };
    draw();  // warms the scratch rows of this thread
    g_allocations = 0;
    g_counting = true;
    for (int i = 0; i < 10; ++i) draw();
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    DeleteObject(area);
    DeleteObject(pattern);
    DeleteObject(brush);
}
