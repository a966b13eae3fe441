// The SIM manager as programs call it, by ordinal of cellcore.dll, over the SIM in the phone store.
#include <gtest/gtest.h>
#include <windows.h>

#include "handset/host/registry.h"
#include "handset/host/sim.h"
#include "handset/sim.h"

namespace {

using Initialize = HRESULT (*)(DWORD, SIMCALLBACK, DWORD, LPHSIM);
using Deinitialize = HRESULT (*)(HSIM);
using DeleteMessage = HRESULT (*)(HSIM, DWORD, DWORD);
using LockingStatus = HRESULT (*)(HSIM, DWORD, LPWSTR, BOOL*);

// Each test gets its own library handle and session, with the calls looked up by ordinal as a
// program would. The SIM behind them lives in the phone store and outlasts a test, so SetUp
// switches both flags off, and tests write the slots they rely on.
class Sim : public ::testing::Test {
protected:
    void SetUp() override {
        cellcore = LoadLibraryW(L"cellcore.dll");
        ASSERT_NE(cellcore, nullptr);
        init = reinterpret_cast<Initialize>(GetProcAddressW(cellcore, MAKEINTRESOURCE(1)));
        deinit = reinterpret_cast<Deinitialize>(GetProcAddressW(cellcore, MAKEINTRESOURCE(2)));
        remove = reinterpret_cast<DeleteMessage>(GetProcAddressW(cellcore, MAKEINTRESOURCE(16)));
        ASSERT_TRUE(init && deinit && remove);
        ASSERT_EQ(init(0, nullptr, 0, &sim), S_OK);
        ASSERT_TRUE(hs::sim::SetFailDeletes(false));
        ASSERT_TRUE(hs::sim::SetPinLock(false));
    }
    // Runs even when an assertion in SetUp stopped it halfway, hence the two checks. The session
    // is closed first because deinit points into the library that is freed next.
    void TearDown() override {
        if (sim) {
            EXPECT_EQ(deinit(sim), S_OK);
        }
        if (cellcore) FreeLibrary(cellcore);
    }
    // Uses EXPECT_TRUE because the ASSERT macros need a function returning void. After a failed
    // read the list is empty and the answer is false.
    bool Holds(int slot) {
        hs::sim::SimState state;
        EXPECT_TRUE(hs::sim::ReadSimState(&state));
        for (const hs::sim::SimSlot& s : state.slots) {
            if (s.slot == slot) return true;
        }
        return false;
    }

    HMODULE cellcore = nullptr;
    Initialize init = nullptr;
    Deinitialize deinit = nullptr;
    DeleteMessage remove = nullptr;
    HSIM sim = nullptr;
};

TEST_F(Sim, DeletingFreesTheSlotOnceAndAWornCardKeepsIt) {
    ASSERT_TRUE(hs::sim::WriteSlot(2, L"+4917012345", L"Kept on the SIM"));
    ASSERT_TRUE(hs::sim::WriteSlot(3, L"+4917012345", L"Another"));
    // With the flag on, the deletion must fail and leave the message where it was.
    ASSERT_TRUE(hs::sim::SetFailDeletes(true));
    EXPECT_EQ(remove(sim, SIM_SMSSTORAGE_SIM, 2), SIM_E_SIMFAILURE);
    EXPECT_TRUE(Holds(2));
    ASSERT_TRUE(hs::sim::SetFailDeletes(false));
    EXPECT_EQ(remove(sim, SIM_SMSSTORAGE_SIM, 2), S_OK);
    EXPECT_FALSE(Holds(2));
    // Slot 3 has the same address as slot 2, so this shows that deletion goes by slot number
    // alone.
    EXPECT_TRUE(Holds(3));
    EXPECT_EQ(remove(sim, SIM_SMSSTORAGE_SIM, 2), SIM_E_NOTFOUND);
}

// Slot 4 is filled first, so that the check near the end can show that no refused call deleted it.
TEST_F(Sim, BadArgumentsAreRefused) {
    ASSERT_TRUE(hs::sim::WriteSlot(4, L"+49", L"x"));
    EXPECT_EQ(remove(sim, SIM_SMSSTORAGE_BROADCAST, 4), E_INVALIDARG);
    EXPECT_EQ(remove(sim, SIM_SMSSTORAGE_SIM, 0), SIM_E_INVALIDINDEX);
    // As a signed int this index would be negative and slip under the upper limit; the call
    // compares it as an unsigned DWORD, so it is too large.
    EXPECT_EQ(remove(sim, SIM_SMSSTORAGE_SIM, 0x80000000u), SIM_E_INVALIDINDEX);
    EXPECT_EQ(remove(nullptr, SIM_SMSSTORAGE_SIM, 4), E_INVALIDARG);
    EXPECT_TRUE(Holds(4));
    EXPECT_FALSE(hs::sim::WriteSlot(256, L"+49", L"x"));
    EXPECT_EQ(init(0, nullptr, 0, nullptr), E_INVALIDARG);
}

TEST_F(Sim, OnlyThePinLockFacilityFollowsThePinLock) {
    auto status = reinterpret_cast<LockingStatus>(GetProcAddressW(cellcore, MAKEINTRESOURCE(38)));
    ASSERT_NE(status, nullptr);
    // Starts as TRUE so that the FALSE expected below must have been written by the call.
    BOOL enabled = TRUE;
    EXPECT_EQ(status(sim, SIM_LOCKFACILITY_SIM, const_cast<LPWSTR>(L""), &enabled), S_OK);
    EXPECT_FALSE(enabled);
    ASSERT_TRUE(hs::sim::SetPinLock(true));
    EXPECT_EQ(status(sim, SIM_LOCKFACILITY_SIM, nullptr, &enabled), S_OK);
    EXPECT_TRUE(enabled);
    // The PIN lock is still on here, yet another facility within the range reports FALSE with
    // S_OK.
    EXPECT_EQ(status(sim, SIM_LOCKFACILITY_FIXEDDIALING, nullptr, &enabled), S_OK);
    EXPECT_FALSE(enabled);
    // 9 lies outside the range of facilities the call accepts, so it is refused instead of being
    // reported as off.
    EXPECT_EQ(status(sim, 9, nullptr, &enabled), E_INVALIDARG);
}

TEST_F(Sim, ReadyIsBitEightAlone) {
    // The bytes are little-endian, and the explicit length keeps the zero bytes, at which a plain
    // C string would end.
    const std::string bits("\x05\x02\x00\x00", 4);  // 0x205: bits of others
    ASSERT_EQ(hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, L"System\\State\\Phone", L"Radio Ready State",
                                           REG_DWORD, bits),
              ERROR_SUCCESS);
    ASSERT_TRUE(hs::sim::SetRadioReady(true));
    DWORD type = 0;
    std::string data;
    ASSERT_EQ(hs::registry::QueryStoredValue(HKEY_LOCAL_MACHINE, L"System\\State\\Phone",
                                             L"Radio Ready State", &type, &data),
              ERROR_SUCCESS);
    // 0x205 | 0x100 = 0x305: the second byte goes from 02 to 03 and the bits set before survive.
    EXPECT_EQ(data, std::string("\x05\x03\x00\x00", 4));
    hs::sim::SimState state;
    ASSERT_TRUE(hs::sim::ReadSimState(&state));
    EXPECT_TRUE(state.ready);
    ASSERT_TRUE(hs::sim::SetRadioReady(false));
    ASSERT_TRUE(hs::sim::ReadSimState(&state));
    EXPECT_FALSE(state.ready);
}

}  // namespace
