// QorScroll.dll and QorScroll2.dll as their clients bind them: by name, at run time.
#include <gtest/gtest.h>

#include <vector>

#include "QorScroll.h"

namespace {

using CreateFn = HRESULT (*)(IQorScroll**);
using DestroyFn = HRESULT (*)(IQorScroll*);
using IndicatorFn = HRESULT (*)(int, int, int, int*);

// A failed load leaves the three function pointers null, so a test checks handle before it calls
// through them. The destructor unloads the library, so objects made by New() have to go back
// through destroy while their Module is still alive.
struct Module {
    explicit Module(const wchar_t* name) : handle(LoadLibraryW(name)) {
        if (!handle) return;
        create = reinterpret_cast<CreateFn>(GetProcAddress(handle, L"CreateQorScrollInstance"));
        destroy = reinterpret_cast<DestroyFn>(GetProcAddress(handle, L"DestroyQorScrollInstance"));
        indicator = reinterpret_cast<IndicatorFn>(GetProcAddress(handle, L"GetIndicatorInfo"));
    }
    ~Module() {
        if (handle) FreeLibrary(handle);
    }
    IQorScroll* New() {
        IQorScroll* scroll = nullptr;
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a
        // failed create the caller gets whatever the module left in scroll, which starts as null.
        EXPECT_EQ(create(&scroll), S_OK);
        return scroll;
    }
    HMODULE handle;
    CreateFn create = nullptr;
    DestroyFn destroy = nullptr;
    IndicatorFn indicator = nullptr;
};

struct Recorder {
    std::vector<std::vector<int>> events;
    // Static, so that it converts to a plain function pointer; the Recorder's own address travels
    // in user and is cast back here.
    static int Proc(int event, int direction, int a, int b, DWORD_PTR user) {
        reinterpret_cast<Recorder*>(user)->events.push_back({event, direction, a, b});
        return 0;
    }
};

bool g_expired = false;
void CALLBACK Expired(HWND, UINT, UINT_PTR, DWORD) {
    g_expired = true;
}

template <class Done>
bool PumpUntil(Done done) {
    g_expired = false;
    // With no window, SetTimer ignores the id 0 and returns a new one, which KillTimer needs
    // below. The timer's message also wakes GetMessageW when nothing else arrives, so a lost event
    // ends the wait after 5 seconds.
    const UINT_PTR limit = SetTimer(nullptr, 0, 5000, &Expired);
    MSG msg;
    while (!done() && !g_expired && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    KillTimer(nullptr, limit);
    // Asked again after the loop, so a condition met by the very last message still counts even if
    // the limit has expired.
    return done();
}

TEST(ScrollModuleTest, BothModulesExportTheEngine) {
    for (const wchar_t* name : {L"QorScroll.dll", L"QorScroll2.dll"}) {
        // Index 9 is the character right after the nine letters of QorScroll: a dot in the first
        // name, a 2 in the second.
        SCOPED_TRACE(testing::Message() << (name[9] == L'2' ? "QorScroll2" : "QorScroll"));
        Module module(name);
        ASSERT_NE(module.handle, nullptr);
        ASSERT_TRUE(module.create && module.destroy && module.indicator);
        EXPECT_EQ(module.create(nullptr), E_FAIL);
        EXPECT_EQ(module.destroy(nullptr), S_OK);

        IQorScroll* scroll = module.New();
        ASSERT_NE(scroll, nullptr);
        Recorder recorder;
        EXPECT_EQ(scroll->Init(&Recorder::Proc, reinterpret_cast<DWORD_PTR>(&recorder)), S_OK);
        const POINT p{30, 60};
        EXPECT_EQ(scroll->OnPenDown(&p), S_OK);
        EXPECT_EQ(scroll->OnPenUp(&p), S_OK);
        // No message is dispatched between the two pen calls, so the hold timer can't have fired:
        // both events come from the calls themselves.
        EXPECT_EQ(recorder.events, (std::vector<std::vector<int>>{{0, 0, 30, 60}, {1, 0, 30, 60}}));
        EXPECT_EQ(scroll->SetScrollRange(1000, 100, 0), S_OK);
        EXPECT_EQ(scroll->SetBounce(0, FALSE), TRUE);
        EXPECT_FALSE(scroll->IsFlicking());
        EXPECT_FALSE(scroll->IsBouncingBack());
        EXPECT_EQ(module.destroy(scroll), S_OK);

        int out[2] = {};
        EXPECT_EQ(module.indicator(1000, 100, 0, out), S_OK);
        // The thumb's length is view * view / content, 100 * 100 / 1000 = 10.
        EXPECT_EQ(out[1], 10);
    }
}

TEST(ScrollModuleTest, VersionTwoRaisesHoldFromAHoldGesture) {
    Module module(L"QorScroll2.dll");
    ASSERT_NE(module.handle, nullptr);
    // static_cast checks nothing at run time; it holds only because the object comes from
    // QorScroll2.dll.
    auto* scroll = static_cast<IQorScroll2*>(module.New());
    Recorder recorder;
    scroll->Init(&Recorder::Proc, reinterpret_cast<DWORD_PTR>(&recorder));
    constexpr UINT kGesture = 0x119;
    constexpr WPARAM kHold = 9, kPan = 4;

    EXPECT_EQ(scroll->OnGesture(nullptr, kGesture, kHold, 0), S_OK);  // pen up: nothing to hold
    const POINT p{12, 34};
    scroll->OnPenDown(&p);
    EXPECT_EQ(scroll->OnGesture(nullptr, kGesture, kPan, 0), S_OK);
    EXPECT_EQ(scroll->OnGesture(nullptr, WM_TIMER, kHold, 0), E_INVALIDARG);
    // Checked before the last gesture, so the single event 7 below can come only from the hold
    // made with the pen down. Its point is that of the pen-down, as the gesture passes 0 for
    // lParam.
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(scroll->OnGesture(nullptr, kGesture, kHold, 0), S_OK);
    EXPECT_EQ(recorder.events, (std::vector<std::vector<int>>{{7, 0, 12, 34}}));
    module.destroy(scroll);
}

TEST(ScrollModuleTest, EachModuleKeepsItsOwnHoldTimer) {
    Module one(L"QorScroll.dll"), two(L"QorScroll2.dll");
    ASSERT_TRUE(one.handle && two.handle);
    IQorScroll* a = one.New();
    IQorScroll* b = two.New();
    Recorder ra, rb;
    a->Init(&Recorder::Proc, reinterpret_cast<DWORD_PTR>(&ra));
    b->Init(&Recorder::Proc, reinterpret_cast<DWORD_PTR>(&rb));
    const POINT p{5, 5};
    a->OnPenDown(&p);
    b->OnPenDown(&p);
    // The pen rests on both: each is pressed by its own module's hold timer.
    EXPECT_TRUE(PumpUntil([&] { return !ra.events.empty() && !rb.events.empty(); }));
    EXPECT_EQ(ra.events, (std::vector<std::vector<int>>{{0, 0, 5, 5}}));
    EXPECT_EQ(rb.events, (std::vector<std::vector<int>>{{0, 0, 5, 5}}));
    // Both objects go back to the module that made them before the Module destructors unload the
    // libraries.
    one.destroy(a);
    two.destroy(b);
}

}  // namespace
