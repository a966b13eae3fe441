// Held signals of the boot: held until released, a waiter goes on at the release, and a new set of
// holds releases the ones it leaves out.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "handset/host/boot_holds.h"

namespace {

using hs::init::IsHeld;

DWORD WINAPI WaitForShellApi(LPVOID) {
    hs::init::WaitUntilReleased(L"shellapi");
    return 0;
}

TEST(BootHolds, AWaiterGoesOnAtTheReleaseAndANewSetReleasesTheRest) {
    ASSERT_TRUE(hs::init::SetBootHolds({L"shellapi", L"statestore"}));
    EXPECT_TRUE(IsHeld(L"shellapi"));
    EXPECT_TRUE(IsHeld(L"statestore"));
    EXPECT_FALSE(IsHeld(L"awake"));

    HANDLE waiter = CreateThread(nullptr, 0, WaitForShellApi, nullptr, 0, nullptr);
    ASSERT_NE(waiter, nullptr);
    EXPECT_EQ(WaitForSingleObject(waiter, 0), DWORD(WAIT_TIMEOUT));
    ASSERT_TRUE(hs::init::ReleaseHold(L"shellapi"));
    EXPECT_EQ(WaitForSingleObject(waiter, 10000), DWORD(WAIT_OBJECT_0));
    CloseHandle(waiter);

    // Held again by a later boot, a waiter waits again.
    ASSERT_TRUE(hs::init::SetBootHolds({L"shellapi"}));
    EXPECT_FALSE(IsHeld(L"statestore"));
    waiter = CreateThread(nullptr, 0, WaitForShellApi, nullptr, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(waiter, 0), DWORD(WAIT_TIMEOUT));
    ASSERT_TRUE(hs::init::SetBootHolds({}));
    EXPECT_EQ(WaitForSingleObject(waiter, 10000), DWORD(WAIT_OBJECT_0));
    CloseHandle(waiter);
}

TEST(BootHolds, OnlyAHeldSignalIsReleased) {
    std::string error;
    EXPECT_FALSE(hs::init::ReleaseHold(L"awake", &error));
    EXPECT_EQ(error, "awake is not held");
    EXPECT_FALSE(hs::init::ReleaseHold(L"sunrise", &error));
    EXPECT_EQ(error, "\"sunrise\" is no signal of the boot");
    EXPECT_FALSE(hs::init::SetBootHolds({L"sunrise"}));
    hs::init::WaitUntilReleased(L"booted");  // not held: returns at once
}

}  // namespace
