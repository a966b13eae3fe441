// Text drawn again, as a steady frame of labels draws it, takes nothing from the heap.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "canvas.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

// Every allocation of the test program, the library's included, passes here.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace hs::text::testing {
namespace {

TEST(SteadyDraw, AllocatesNothing) {
    Canvas canvas(320, 80);
    canvas.UseFont(Font(L"Tahoma", -24));
    const std::wstring line = L"Missed calls: 3 (Today 12:45)";
    RECT box{0, 0, 320, 80};
    RECT narrow{0, 0, 120, 80};
    auto frame = [&] {
        DrawTextW(canvas.dc(), line.c_str(), -1, &box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        DrawTextW(canvas.dc(), L"&Menu item", -1, &box, DT_SINGLELINE);
        DrawTextW(canvas.dc(), line.c_str(), -1, &narrow, DT_WORDBREAK | DT_END_ELLIPSIS | DT_CENTER);
        ExtTextOutW(canvas.dc(), 4, 40, ETO_CLIPPED, &narrow, line.c_str(), UINT(line.size()), nullptr);
        SIZE size{};
        GetTextExtentPoint32W(canvas.dc(), line.c_str(), int(line.size()), &size);
    };
    frame();  // renders the glyphs and sizes the scratch space
    long before = g_allocations.load();
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(g_allocations.load() - before, 0);
    EXPECT_GT(canvas.Darkness(), 0);
}

}  // namespace
}  // namespace hs::text::testing
