// The item library as the Today screen loads it: ordinal 240, the item window's answers, and the
// guarded close of the shell when the item is unloaded while disabled.
#include <gtest/gtest.h>

#include "close_guard.h"
#include "today_item.h"
#include "today_settings.h"

namespace today {
namespace {

using InitializeFn = HWND (*)(TODAYLISTITEM*, HWND);

// Plays the Today screen for the item. Answering both requests with 0 makes each requested colour
// read as black and leaves the watermark undrawn.
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kGetColor || message == kDrawWatermark) return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

// Closes seen by a window of the shell's class.
WPARAM g_closeW = 0;
// Both halves of the last WM_CLOSE are kept, since the test checks the pair and not just the
// arrival of a message.
LPARAM g_closeL = 0;
// Swallows WM_CLOSE after noting it. DefWindowProcW would destroy the window, and the test still
// needs it afterwards.
LRESULT CALLBACK ShellProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        g_closeW = wParam;
        g_closeL = lParam;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The result of RegisterClassW is not looked at: SetUp runs for each test, and in one process the
// second registration of the host class fails while the first still serves. A class name must
// therefore keep the same procedure throughout.
HWND MakeWindow(const wchar_t* className, WNDPROC proc) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    return CreateWindowExW(0, className, L"", 0, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
}

// Gives each test a loaded library, its entry point, a host window and an enabled record. A failed
// ASSERT in SetUp skips the test body but still runs TearDown, hence the null checks there.
class PluginWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryW(L"Pelara2DPlugin.dll");
        ASSERT_NE(module_, nullptr);
        initialize_ = reinterpret_cast<InitializeFn>(
            GetProcAddressW(module_, MAKEINTRESOURCE(TODAY_INITIALIZE_ORDINAL)));
        ASSERT_NE(initialize_, nullptr);
        host_ = MakeWindow(L"DesktopExplorerWindow", HostProc);
        ASSERT_NE(host_, nullptr);
        item_.fEnabled = TRUE;
    }
    void TearDown() override {
        // The host goes first: destroying it also destroys an item window left inside it, whose
        // window procedure is in the library and must still be mapped at that moment.
        if (host_) DestroyWindow(host_);
        if (module_) FreeLibrary(module_);
    }

    HMODULE module_ = nullptr;
    InitializeFn initialize_ = nullptr;
    HWND host_ = nullptr;
    TODAYLISTITEM item_{};
};

TEST_F(PluginWindowTest, RefusesWhatIsNoItemRecord) {
    EXPECT_EQ(initialize_(nullptr, host_), nullptr);
    EXPECT_EQ(initialize_(&item_, nullptr), nullptr);
    // Cleared last, so that the call before it is refused for the missing parent alone.
    item_.fEnabled = FALSE;
    EXPECT_EQ(initialize_(&item_, host_), nullptr);
}

TEST_F(PluginWindowTest, TheWindowWaitsHiddenAndAnswersTheTodayProtocol) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    HWND window = initialize_(&item_, host_);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetParent(window), host_);
    // The item asks for four times the height above the work area: with a work area starting at
    // 26, cyp is 104.
    EXPECT_EQ(item_.cyp, DWORD(work.top * 4));
    EXPECT_FALSE(IsWindowVisible(window)) << "hidden until the system is ready";
    EXPECT_EQ(SendMessageW(window, kGetState, 0, 0), 0);

    // A fresh record with cyp 0 shows that the second call fills in the height itself, although it
    // creates no window.
    TODAYLISTITEM again{};
    again.fEnabled = TRUE;
    EXPECT_EQ(initialize_(&again, host_), window) << "a second call only refreshes the height";
    EXPECT_EQ(again.cyp, item_.cyp);

    EXPECT_FALSE(SendMessageW(window, kQueryRefreshCache, 0, 0));
    EXPECT_FALSE(SendMessageW(window, kQueryRefreshCache, reinterpret_cast<WPARAM>(&item_), 0));
    TODAYLISTITEM stale{};
    // The answer is TRUE only when the height in the record had to change: item_ already holds it,
    // while this record starts with 0 and is corrected.
    EXPECT_TRUE(SendMessageW(window, kQueryRefreshCache, reinterpret_cast<WPARAM>(&stale), 0));
    EXPECT_EQ(stale.cyp, item_.cyp);

    struct Key {
        WPARAM key;
        BOOL accepted;
    };
    // The accepted keys come last, so that the selection bit checked next is set by them.
    for (Key k : {Key{VK_LEFT, FALSE}, Key{VK_RETURN, FALSE}, Key{VK_UP, TRUE}, Key{VK_DOWN, TRUE}}) {
        EXPECT_EQ(SendMessageW(window, kReceivedSelection, k.key, 0), k.accepted) << k.key;
    }
    // Only bit 0 of the user data is the selection mark; the mask leaves the other bits out of the
    // test.
    EXPECT_EQ(GetWindowLongW(window, GWL_USERDATA) & 1, 1);
    SendMessageW(window, kLostSelection, 0, 0);
    EXPECT_EQ(GetWindowLongW(window, GWL_USERDATA) & 1, 0);

    // Destroying the window stops the waiting worker; the next record initialises anew.
    DestroyWindow(window);
    HWND next = initialize_(&item_, host_);
    ASSERT_NE(next, nullptr);
    // State 1 is kStartSkipped, where the first window of this test began in 0, kWaiting.
    EXPECT_EQ(SendMessageW(next, kGetState, 0, 0), 1) << "the destroyed item left the start skipped";
    DestroyWindow(next);
}

TEST_F(PluginWindowTest, UnloadedWhileDisabledItClosesTheShellWithTheGuardPair) {
    HWND shell = MakeWindow(L"QorPelara2D", ShellProc);
    ASSERT_NE(shell, nullptr);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Today\\Items\\Lumetra", 0, nullptr,
                              0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD enabled = 1;
    RegSetValueExW(key, L"Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enabled), sizeof enabled);

    // Enabled: the shell stays untouched.
    FreeLibrary(module_);
    // Loaded again so that there is a second unload to observe, this time with the item disabled.
    module_ = LoadLibraryW(L"Pelara2DPlugin.dll");
    ASSERT_NE(module_, nullptr);
    MSG msg;
    while (PeekMessageW(&msg, shell, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // The queue is emptied first, so a posted close would have been seen by now; 0 is still the
    // starting value.
    EXPECT_EQ(g_closeW, 0u);

    // Changed only after the reload: a value read at load time would still be 1, so the close
    // expected below depends on reading it at unload.
    enabled = 0;
    RegSetValueExW(key, L"Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enabled), sizeof enabled);
    RegCloseKey(key);
    FreeLibrary(module_);
    // Keeps TearDown from freeing the library a second time.
    module_ = nullptr;
    while (PeekMessageW(&msg, shell, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_EQ(g_closeW, kPluginCloseWParam);
    EXPECT_EQ(g_closeL, kPluginCloseLParam);
    DestroyWindow(shell);
}

}  // namespace
}  // namespace today
