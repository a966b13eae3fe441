// The service's entry points in this process, with no vibrator to reach: the worker owns its
// events from the start, and a context of another shape is left alone.
#include <gtest/gtest.h>

#include <windows.h>

namespace {

using InitFn = DWORD_PTR (*)(DWORD_PTR, LPCVOID);
using DeinitFn = BOOL (*)(DWORD_PTR);

bool EventExists(int n) {
    wchar_t name[64];
    StringCchPrintfW(name, 64, L"APPLICATION_BTN_VIBRATE%d", n);
    HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, name);
    if (event == nullptr) return false;
    CloseHandle(event);
    return true;
}

TEST(DevServiceTest, InitOwnsTheEventsAndDeinitTakesOnlyItsOwnContext) {
    HMODULE module = LoadLibraryW(L"qorDevService.dll");
    ASSERT_NE(module, nullptr);
    auto init = reinterpret_cast<InitFn>(GetProcAddressW(module, L"QDS_Init"));
    auto deinit = reinterpret_cast<DeinitFn>(GetProcAddressW(module, L"QDS_Deinit"));
    ASSERT_NE(init, nullptr);
    ASSERT_NE(deinit, nullptr);

    DWORD_PTR context = init(0, nullptr);
    ASSERT_NE(context, 0u);
    EXPECT_EQ(reinterpret_cast<DWORD*>(context)[0], 8u);
    EXPECT_EQ(reinterpret_cast<DWORD*>(context)[1], 0xFFFFFFFFu);
    for (int n = 1; n <= 7; ++n) EXPECT_TRUE(EventExists(n)) << n;

    DWORD other[2] = {7, 0};
    EXPECT_TRUE(deinit(0));
    EXPECT_TRUE(deinit(reinterpret_cast<DWORD_PTR>(other)));
    EXPECT_TRUE(EventExists(1)) << "the worker still runs";

    // A second start replaces the running worker; one stop ends it.
    DWORD_PTR second = init(0, nullptr);
    ASSERT_NE(second, 0u);
    EXPECT_TRUE(EventExists(7));
    EXPECT_TRUE(deinit(second));
    EXPECT_FALSE(EventExists(1));
    EXPECT_TRUE(deinit(context));  // no worker left: frees the context only
    FreeLibrary(module);
}

}  // namespace
