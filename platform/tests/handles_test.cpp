/*
 * Checks a handle's life through a probe object that raises a flag when destroyed: added, found,
 * removed, then refused as stale.
 */
#include <gtest/gtest.h>

#include "handset/errors.h"
#include "handset/host/handles.h"

namespace {
struct Probe : hs::HandleObject {
    explicit Probe(bool* gone) : gone_(gone) {}
    ~Probe() override { *gone_ = true; }
    const char* Kind() const override { return "probe"; }
    bool* gone_;
};
}  // namespace

TEST(Handles, EntriesLiveUntilRemovedAndStaleHandlesFail) {
    bool gone = false;
    HANDLE h = hs::AddHandle(std::make_shared<Probe>(&gone));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_NE(hs::LookupHandleAs<Probe>(h), nullptr);
    EXPECT_TRUE(hs::RemoveHandle(h));
    // Removal must drop the last reference, so the destructor has run by now.
    EXPECT_TRUE(gone);
    EXPECT_EQ(hs::LookupHandle(h), nullptr);
    // Cleared first, so that the code read below can come from the second removal alone.
    SetLastError(0);
    EXPECT_FALSE(hs::RemoveHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(hs::RemoveHandle(nullptr));
    EXPECT_FALSE(hs::RemoveHandle(INVALID_HANDLE_VALUE));
}
