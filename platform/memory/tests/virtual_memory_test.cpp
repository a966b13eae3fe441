/*
 * Checks VirtualAlloc and VirtualFree against real memory. One test takes a block through its
 * whole life, one tries commits and releases that do not fit a reservation, and one covers
 * single-call allocation and bad arguments. Several steps read or write the pages themselves, so a
 * page left closed would crash the test instead of failing an expectation.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

namespace {

constexpr SIZE_T kMiB = 1024 * 1024;

TEST(VirtualMemory, ReserveCommitDecommitRelease) {
    auto* base = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * kMiB, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(uintptr_t(base) % (64 * 1024), 0u);

    ASSERT_EQ(VirtualAlloc(base, 100000, MEM_COMMIT, PAGE_READWRITE), base);
    // Reads one byte in every 4096, which makes 25 reads for 100000 bytes, the last at 98304.
    for (size_t i = 0; i < 100000; i += 4096) ASSERT_EQ(base[i], 0);
    std::memset(base, 0x5A, 100000);

    // A second commit of a smaller size after a decommit sees zeros again.
    ASSERT_TRUE(VirtualFree(base, 100000, MEM_DECOMMIT));
    ASSERT_EQ(VirtualAlloc(base, 8192, MEM_COMMIT, PAGE_READWRITE), base);
    EXPECT_EQ(base[0], 0);
    EXPECT_EQ(base[8191], 0);

    // Decommit to the end of the block with size 0; the reservation stays and commits again.
    ASSERT_TRUE(VirtualFree(base, 0, MEM_DECOMMIT));
    ASSERT_EQ(VirtualAlloc(base + kMiB, 4096, MEM_COMMIT, PAGE_READWRITE), base + kMiB);
    // The write shows that the page is open again after the decommit of the whole block.
    base[kMiB] = 1;

    ASSERT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    // Once released, the addresses are no reservation any more.
    SetLastError(0);
    EXPECT_EQ(VirtualAlloc(base, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ADDRESS));
}

TEST(VirtualMemory, CommitsOnlyInsideAReservation) {
    auto* base = static_cast<uint8_t*>(VirtualAlloc(nullptr, 64 * 1024, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    // The first range covers 60 to 68 KiB of a 64 KiB block, the second begins 4096 bytes below
    // the base, and the third is the address of this local array, which lies in no reservation.
    struct Case {
        const char* what;
        uint8_t* address;
        SIZE_T size;
    } cases[] = {
        {"runs past the end", base + 60 * 1024, 8192},
        {"starts before the block", base - 4096, 8192},
        {"a heap address", reinterpret_cast<uint8_t*>(&cases), 16},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(VirtualAlloc(c.address, c.size, MEM_COMMIT, PAGE_READWRITE), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ADDRESS)) << c.what;
    }
    // An address inside a page commits the whole page.
    EXPECT_EQ(VirtualAlloc(base + 4100, 10, MEM_COMMIT, PAGE_READWRITE), base + 4096);
    // Both refused releases must leave the block in place, or the correct release after them would
    // fail.
    EXPECT_FALSE(VirtualFree(base + 4096, 0, MEM_RELEASE)) << "release names the base";
    EXPECT_FALSE(VirtualFree(base, 4096, MEM_RELEASE)) << "release takes size 0";
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(base, 0, MEM_RELEASE)) << "twice";
}

TEST(VirtualMemory, ReserveAndCommitAtOnceAndBadArguments) {
    auto* p =
        static_cast<uint8_t*>(VirtualAlloc(nullptr, 3 * kMiB, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    // Touching the last byte shows that the commit reached the full size, not just the first
    // pages.
    p[3 * kMiB - 1] = 7;
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    // A commit with no address reserves too.
    p = static_cast<uint8_t*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    p[0] = 1;
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));

    // In order: no size, no allocation type, an unknown protection, and a size too large to
    // reserve. Each must return null.
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_RESERVE, PAGE_NOACCESS), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 4096, 0, PAGE_NOACCESS), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_RESERVE, 0x77), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, ~SIZE_T(0), MEM_RESERVE, PAGE_NOACCESS), nullptr);
    EXPECT_FALSE(VirtualFree(nullptr, 0, MEM_RELEASE));
}

}  // namespace
