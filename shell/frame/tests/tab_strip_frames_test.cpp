// Figures of the tab strip's painting at 480 x 640: an idle frame takes nothing from the heap
// (counted by this program's operator new), and the CPU time per frame of a tab switch (the first
// frame of the new tab, which renders its background) and of the slider drag that animates the
// switch (the darkened snapshot with the big icon and the tab's name) is printed.
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tab_strip_fixture.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<int> g_allocations{0};
}  // namespace

// Every form of new and delete goes through malloc and free here, so that the counting sees
// them all and the pairs match.
namespace {
void* Counted(size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
__attribute__((noinline)) void Release(void* p) {
    std::free(p);
}
}  // namespace

void* operator new(size_t size) {
    if (void* p = Counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    if (void* p = Counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return Counted(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return Counted(size);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, size_t) noexcept {
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p);
}

using namespace tab_strip_testing;

namespace {

double ThreadMs() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

#if defined(PELARA_SANITIZED)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST_F(TabStripTest, AnIdleFrameWithABadgeAllocatesNothing) {
    CRegHelper reg;
    ASSERT_TRUE(reg.OpenCurrentUser(L"System\\State\\Messages\\SMS\\Unread"));
    ASSERT_TRUE(reg.SetDWORD(L"Count", 120));
    Build(kSixTabs);
    strip_->SwitchToTab(4, false);  // the messaging tab: its badge rides on the slider
    Dib565 screen(480, 640);
    strip_->RenderStrip(screen.dc(), nullptr);  // fills the background cache
    strip_->RenderStrip(screen.dc(), nullptr);
    g_allocations = 0;
    g_counting = true;
    for (int i = 0; i < 10; ++i) strip_->RenderStrip(screen.dc(), nullptr);
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
}

TEST_F(TabStripTest, SwitchAndDragFramesAt480x640) {
    Build(kSixTabs);
    Dib565 screen(480, 640);
    strip_->RenderStrip(screen.dc(), nullptr);
    constexpr int kFrames = 40;

    double start = ThreadMs();
    for (int i = 0; i < kFrames; ++i) {
        strip_->SwitchToTab(i % 2 == 0 ? 2 : 3, false);
        strip_->RenderStrip(screen.dc(), nullptr);  // the new tab's first frame
    }
    const double switchMs = (ThreadMs() - start) / kFrames;

    ASSERT_TRUE(strip_->OnLButtonDown(strip_->GetSliderRect().x + 70, 600));
    start = ThreadMs();
    for (int i = 0; i < kFrames; ++i) {
        strip_->OnMouseMove(strip_->GetSliderRect().x + 70 + (i % 2 == 0 ? 8 : -8), 600);
        strip_->RenderStrip(screen.dc(), nullptr);
    }
    const double dragMs = (ThreadMs() - start) / kFrames;
    strip_->OnLButtonUp(strip_->GetSliderRect().x + 70, 600);

    start = ThreadMs();
    for (int i = 0; i < kFrames; ++i) strip_->RenderStrip(screen.dc(), nullptr);
    const double idleMs = (ThreadMs() - start) / kFrames;

    std::printf("tab strip at 480x640, CPU ms per frame: switch %.3f, slider drag %.3f, idle %.3f\n",
                switchMs, dragMs, idleMs);
    RecordProperty("switch_ms", std::to_string(switchMs));
    RecordProperty("drag_ms", std::to_string(dragMs));
    if (!kSanitized) {
        EXPECT_LT(switchMs, 4.0);
        EXPECT_LT(dragMs, 4.0);
    }
}

}  // namespace
